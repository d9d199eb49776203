#pragma once
// How the program's texts reach the screen: the face the window definitions
// name ("Arial") drawn with a face of the same metrics, line breaks of the
// stored texts shown as line breaks, and a caption drawn at the largest size
// (up to its own) that fits the control that carries it.
#include <QFont>
#include <QSize>
#include <QString>

// The face the window definitions name, and the installed face with its
// metrics that draws it.
inline constexpr const char* kDesignFace = "Arial";
inline constexpr const char* kDesignFaceMetricTwin = "Liberation Sans";
// The size of every control's font where its window names none other.
inline constexpr double kDesignPointSize = 8.25;
// The face the statistics grids name: a bitmap face of Windows, drawn here
// with the design face's twin, an outline face that scales and prints and
// whose widths come within a pixel or two (a grid's 17-character date and
// time stamp is 89 pixels wide in it, 91 in the bitmap face).
inline constexpr const char* kGridFace = "MS Sans Serif";

// A font of `face` at `points`, drawn with the design face's twin where no
// face of that name is installed.
QFont designFont(const char* face, double points);

// Maps the design face to its metric twin for every font made afterwards,
// and makes it, at the design size, the font of every control whose window
// names none; called once at start-up, before the first window.
void useDesignFaceMetrics();

// A stored text as a label shows it: its carriage returns (alone or before a
// line feed) become line breaks.
QString shownText(QString text);

// The width of `text` drawn on one line in `font`, as
// QFontMetrics(font).horizontalAdvance gives it. Widths are kept per font,
// resolution and text: the same captions are measured again and again (a
// picker measures every button each time it lays itself out).
int textWidth(const QFont& font, const QString& text);

// The point size, at most `font`'s own and not below `minimumPt`, at which
// every line of `text` fits `room` (width and line height), or with `wrap`
// the text broken at blanks into lines of the room's width does; `font`'s
// size when it fits already or the text is empty.
double fittingPointSize(const QFont& font, const QString& text, QSize room, double minimumPt = 4.0, bool wrap = false);

class QWidget;

// The font size the layout gave a control, which its caption never exceeds.
void setDesignPointSize(QWidget* w, double pointSize);
// The control's caption drawn at the largest size up to its design size that
// fits it (a control without a design size is left as it is): a check box's text beside its box, a frame's title in the
// band above the frame's contents, a label's or a button's text inside it.
void fitCaption(QWidget* w);
// The room a control gives its caption, in pixels.
QSize captionRoom(const QWidget* w);
// The control's caption as it draws it; empty for a control without one.
QString captionOf(const QWidget* w);
// A caption that a control beside it covers moves the least that shows it
// whole: left, as far as the room inside its parent allows, or else below
// the control.
void uncoverCaption(QWidget* caption, const QWidget* cover);
