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

// Maps the design face to its metric twin for every font made afterwards;
// called once at start-up, before the first window.
void useDesignFaceMetrics();

// A stored text as a label shows it: its carriage returns (alone or before a
// line feed) become line breaks.
QString shownText(QString text);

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
