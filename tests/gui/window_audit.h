#pragma once
// What a clinician sees of a window, checked by geometry: no shown control
// lies on a shown neighbour; no control is cut by the edge of its frame or
// window; inside a frame nothing stands in its title band; every caption fits its
// control in the control's own font (labels, buttons, check boxes, frame
// titles, tabs, list entries, text boxes, grid cells); every tab of a tab
// control is in view; the window fits the screen; and the texts a picture
// paints (recorded while it paints, or as the picture reports them) neither
// run into each other, nor lie under the ground of a text drawn later, nor
// into its bars. Each fault is one line of text naming the controls.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextItem>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace audit {

// Pairs of controls that lie over each other by design, by object name: two
// siblings (a button meant to overlap the picture it adjusts, the ticks of a
// legend on its baseline), or a control and the frame in whose title band it
// stands (a close button beside the title).
using Overlaps = std::set<std::pair<QString, QString>>;

// What a window does by design that would otherwise count as a fault.
struct Design {
    Overlaps overlaps;
    // The window's size leaves controls wholly outside it unshown (a picker
    // shows only its first buttons); otherwise a control outside its parent
    // is lost.
    bool sizeHidesControls = false;
};

inline constexpr double kHalfPixel = 0.5;

inline QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// A stored text's lines as they are drawn.
inline QStringList linesOf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

inline int widestLine(const QFontMetrics& m, const QString& text) {
    int widest = 0;
    for (const QString& line : linesOf(text)) widest = std::max(widest, m.horizontalAdvance(line));
    return widest;
}

// Where a line's glyphs begin and end, from its origin: leading and
// trailing blanks and the side bearings of its first and last glyph count
// as room, not as text.
inline std::pair<double, double> inkOf(const QFontMetricsF& m, const QString& line) {
    qsizetype lead = 0;
    while (lead < line.size() && line[lead].isSpace()) ++lead;
    qsizetype end = line.size();
    while (end > lead && line[end - 1].isSpace()) --end;
    if (end == lead) return {0, 0};
    return {m.horizontalAdvance(line.left(lead)) + m.leftBearing(line[lead]),
            m.horizontalAdvance(line.left(end)) - m.rightBearing(line[end - 1])};
}

// Whether `text` fits `room` in `font` placed with `align`: each line's
// glyphs within the width (a centred or right-aligned line placed by its
// advance, as it is drawn) and all lines within the height; with `wrap`,
// broken at blanks into lines of the room's width, no word wider.
inline bool textFits(const QFont& font, const QString& text, QSize room, bool wrap,
                     Qt::Alignment align = Qt::AlignLeft) {
    const QFontMetrics m(font);
    if (wrap) {
        const QRect r = m.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, linesOf(text).join('\n'));
        return r.width() <= room.width() && r.height() <= room.height();
    }
    const QFontMetricsF mf(font);
    for (const QString& line : linesOf(text)) {
        const double advance = mf.horizontalAdvance(line);
        const double origin = align & Qt::AlignHCenter ? (room.width() - advance) / 2
                              : align & Qt::AlignRight ? room.width() - advance
                                                       : 0;
        // Less than half a pixel over the edge is rounding, not a cut glyph.
        const auto [left, right] = inkOf(mf, line);
        if (origin + left < -kHalfPixel || origin + right > room.width() + kHalfPixel) return false;
    }
    return m.height() * linesOf(text).size() <= room.height();
}

inline QString sizeText(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

inline void checkText(const QWidget* w, const QString& what, const QString& text, const QFont& font, QSize room,
                      bool wrap, QStringList& faults, Qt::Alignment align = Qt::AlignLeft) {
    if (text.trimmed().isEmpty() || textFits(font, text, room, wrap, align)) return;
    const QFontMetrics m(font);
    faults << QStringLiteral("%1%2 \"%3\" needs %4 in %5")
                  .arg(nameOf(w), what, text)
                  .arg(sizeText(QSize(widestLine(m, text), m.height() * static_cast<int>(linesOf(text).size()))),
                       sizeText(room));
}

// Where a frame's title is drawn, as the style places it.
inline QRect frameTitleRect(const QGroupBox* g) {
    QStyleOptionGroupBox o;
    o.initFrom(g);
    o.text = g->title();
    o.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    return g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
}

// A frame's title within the frame.
inline void checkFrameTitle(const QGroupBox* g, QStringList& faults) {
    if (g->title().isEmpty()) return;
    const QRect label = frameTitleRect(g);
    const int needed = g->fontMetrics().horizontalAdvance(g->title());
    if (!g->rect().contains(label) || label.width() < needed)
        faults << QStringLiteral("%1 title \"%2\" needs %3, drawn in %4 of a frame %5 wide")
                      .arg(nameOf(g), g->title())
                      .arg(needed)
                      .arg(label.width())
                      .arg(g->width());
}

// Every tab in view, none behind scroll arrows or elided, each caption
// within its tab.
inline void checkTabBar(const QTabBar* bar, QStringList& faults) {
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
        if (arrow->isVisibleTo(bar))
            faults << QStringLiteral("%1 scrolls its tabs (%2 of them)").arg(nameOf(bar)).arg(bar->count());
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) continue;
        const QRect tab = bar->tabRect(i);
        if (!bar->rect().contains(tab))
            faults << QStringLiteral("%1 tab %2 \"%3\" out of view").arg(nameOf(bar)).arg(i).arg(bar->tabText(i));
        const int needed = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
        if (tab.width() < needed)
            faults << QStringLiteral("%1 tab %2 \"%3\" needs %4 in %5")
                          .arg(nameOf(bar))
                          .arg(i)
                          .arg(bar->tabText(i))
                          .arg(needed)
                          .arg(tab.width());
    }
}

// Every cell's text within its cell (its span), in the cell's font, less
// the grid line and the text margins the view keeps on either side.
inline void checkGrid(const QTableWidget* grid, QStringList& faults) {
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int line = grid->showGrid() ? 1 : 0;
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->isRowHidden(r)) continue;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QTableWidgetItem* item = grid->item(r, c);
            if (!item || grid->isColumnHidden(c)) continue;
            // A cell covered by another's span shows nothing of its own.
            if (grid->rowSpan(r, c) < 1 || grid->columnSpan(r, c) < 1) continue;
            bool covered = false;
            for (int rr = 0; rr <= r && !covered; ++rr)
                for (int cc = 0; cc <= c && !covered; ++cc)
                    covered =
                        (rr != r || cc != c) && rr + grid->rowSpan(rr, cc) > r && cc + grid->columnSpan(rr, cc) > c;
            if (covered) continue;
            int width = 0, height = 0;
            for (int k = 0; k < grid->columnSpan(r, c); ++k) width += grid->columnWidth(c + k);
            for (int k = 0; k < grid->rowSpan(r, c); ++k) height += grid->rowHeight(r + k);
            const QSize room(width - line - 2 * margin, height - line);
            const QFont font = item->data(Qt::FontRole).isValid() ? item->font() : grid->font();
            checkText(grid, QStringLiteral(" cell %1,%2").arg(r).arg(c), item->text(), font, room, grid->wordWrap(),
                      faults, Qt::Alignment(item->textAlignment()));
        }
    }
}

// Every column of a grid in view side by side, none behind the horizontal
// scroll bar or cut by the grid's edge.
inline void checkColumnsInView(const QTableWidget* grid, QStringList& faults) {
    int width = 0;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) width += grid->columnWidth(c);
    if (width > grid->viewport()->width())
        faults
            << QStringLiteral("%1 columns need %2 in %3").arg(nameOf(grid)).arg(width).arg(grid->viewport()->width());
}

inline void checkCombo(const QComboBox* box, QStringList& faults) {
    QStyleOptionComboBox o;
    o.initFrom(box);
    o.editable = box->isEditable();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, box);
    for (int i = 0; i < box->count(); ++i)
        checkText(box, QStringLiteral(" entry %1").arg(i), box->itemText(i), box->font(), field.size(), false, faults);
}

inline void checkLineEdit(const QLineEdit* edit, QStringList& faults) {
    QStyleOptionFrame o;
    o.initFrom(edit);
    o.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, edit) : 0;
    const QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &o, edit);
    // The text box keeps two pixels of room either side of its text.
    checkText(edit, QString(), edit->text(), edit->font(), QSize(r.width() - 4, r.height()), false, faults);
}

// The caption of a label, button, check box or frame within the control.
inline void checkCaption(const QWidget* w, QStringList& faults) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText ||
            (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            return;
        const int m = l->margin();
        checkText(l, QString(), l->text(), l->font(), l->contentsRect().adjusted(m, m, -m, -m).size(), l->wordWrap(),
                  faults, l->alignment());
    } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const QStyle* s = w->style();
        const int box = s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                        s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        const auto* b = static_cast<const QAbstractButton*>(w);
        checkText(w, QString(), b->text(), w->font(), QSize(w->width() - box, w->height()), false, faults);
    } else if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        // A button's caption stands in its middle, inside a raised edge of a pixel on each side.
        checkText(w, QString(), b->text(), w->font(), QSize(w->width() - 2, w->height() - 2), false, faults,
                  Qt::AlignHCenter);
    } else if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        checkFrameTitle(g, faults);
    } else if (auto* t = qobject_cast<const QTableWidget*>(w)) {
        checkGrid(t, faults);
    } else if (auto* c = qobject_cast<const QComboBox*>(w)) {
        checkCombo(c, faults);
    } else if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        checkLineEdit(e, faults);
    }
}

// Controls made of parts the toolkit places itself are checked as a whole.
inline bool isWhole(const QWidget* w) {
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QSlider*>(w) || qobject_cast<const QMenuBar*>(w) ||
           qobject_cast<const QToolBar*>(w) || qobject_cast<const QStatusBar*>(w) ||
           qobject_cast<const QAbstractButton*>(w);
}

inline std::vector<QWidget*> shownChildren(const QWidget* parent) {
    std::vector<QWidget*> out;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden()) out.push_back(w);
    return out;
}

void controlFaults(QWidget* parent, QStringList& faults, const Design& design = {});

// A tab control: its bar, then each shown tab's page as the tab brings it
// up (the tab that was current is current again afterwards).
inline void tabFaults(QTabWidget* tabs, QStringList& faults, const Design& design) {
    if (tabs->tabBar()->isVisibleTo(tabs)) checkTabBar(tabs->tabBar(), faults);
    const int current = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        tabs->setCurrentIndex(i);
        QWidget* page = tabs->widget(i);
        if (!tabs->rect().contains(page->geometry().translated(page->parentWidget()->mapTo(tabs, QPoint(0, 0)))))
            faults << QStringLiteral("%1 page %2 reaches out of it").arg(nameOf(tabs)).arg(i);
        controlFaults(page, faults, design);
    }
    tabs->setCurrentIndex(current);
}

// The shown children of `parent` and, recursively, theirs.
inline void controlFaults(QWidget* parent, QStringList& faults, const Design& design) {
    const std::vector<QWidget*> kids = shownChildren(parent);
    auto allowedPair = [&](const QWidget* a, const QWidget* b) {
        const Overlaps& o = design.overlaps;
        return o.count({a->objectName(), b->objectName()}) || o.count({b->objectName(), a->objectName()});
    };
    for (std::size_t i = 0; i < kids.size(); ++i)
        for (std::size_t j = i + 1; j < kids.size(); ++j)
            if (kids[i]->geometry().intersects(kids[j]->geometry()) && !allowedPair(kids[i], kids[j]))
                faults << QStringLiteral("%1 overlaps %2").arg(nameOf(kids[i]), nameOf(kids[j]));
    // Inside a frame its contents stand below the band of its title.
    if (auto* g = qobject_cast<const QGroupBox*>(parent); g && !g->title().isEmpty()) {
        const int band = g->fontMetrics().height();
        for (const QWidget* k : kids)
            if (k->y() < band && !allowedPair(k, g))
                faults << QStringLiteral("%1 in the title band of %2 (%3 < %4)")
                              .arg(nameOf(k), nameOf(g))
                              .arg(k->y())
                              .arg(band);
    }
    for (QWidget* k : kids) {
        const bool inside = parent->rect().contains(k->geometry());
        const bool partly = parent->rect().intersects(k->geometry());
        if (!inside && (partly || !design.sizeHidesControls))
            faults << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(nameOf(k), sizeText(k->size()) + QStringLiteral("@%1,%2").arg(k->x()).arg(k->y()),
                               partly ? QStringLiteral("cut by the edge of") : QStringLiteral("lost outside"),
                               nameOf(parent), sizeText(parent->size()));
        checkCaption(k, faults);
        if (auto* tabs = qobject_cast<QTabWidget*>(k)) {
            tabFaults(tabs, faults, design);
        } else if (auto* stack = qobject_cast<QStackedWidget*>(k)) {
            if (stack->currentWidget()) controlFaults(stack->currentWidget(), faults, design);
        } else if (auto* area = qobject_cast<QScrollArea*>(k)) {
            if (area->widget()) controlFaults(area->widget(), faults, design);
        } else if (!isWhole(k)) {
            controlFaults(k, faults, design);
        }
    }
}

// A window on a screen of `screen` pixels: the window with its title bar
// within the screen, then its controls.
inline QStringList windowFaults(QWidget* window, QSize screen, const Design& design = {}) {
    QStringList faults;
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const QRect outer =
        window->frameGeometry().adjusted(0, window->frameGeometry() == window->geometry() ? -titleBar : 0, 0, 0);
    if (outer.width() > screen.width() || outer.height() > screen.height())
        faults << QStringLiteral("%1 %2 with its title bar does not fit the screen %3")
                      .arg(nameOf(window), sizeText(outer.size()), sizeText(screen));
    controlFaults(window, faults, design);
    return faults;
}

// ---- Pictures: what a widget's painting draws, recorded by a paint device
// of the widget's size.

struct DrawnText {
    QString text;
    QRectF ink;     // the glyphs' extent, leading and trailing blanks left out
    QRectF ground;  // the box an opaque text fills behind its glyphs; empty when drawn transparent
};

// `text` drawn in `font` with its base line starting at `origin`: its ink
// is found by drawing it alone, pixel by pixel, since a face's metrics
// place hinted or unsmoothed glyphs up to two pixels off.
inline DrawnText drawnText(const QFont& font, QPointF origin, const QString& text) {
    const QFontMetricsF m(font);
    const int room = static_cast<int>(std::ceil(m.height()));
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    QImage alone(static_cast<int>(std::ceil(m.horizontalAdvance(text))) + 2 * room, 3 * room, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(room, 2 * room) + (origin - whole), text);
    }
    QRect ink;
    for (int y = 0; y < alone.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(alone.constScanLine(y));
        for (int x = 0; x < alone.width(); ++x)
            if ((row[x] & 0xFFFFFF) != 0xFFFFFF) ink |= QRect(x, y, 1, 1);
    }
    return {text.trimmed(), QRectF(ink).translated(whole - QPointF(room, 2 * room)), {}};
}

struct DrawnPicture {
    std::vector<DrawnText> texts;
    std::vector<QRectF> bars;  // lines drawn wider than a frame line, as the area they cover
};

class RecordingEngine : public QPaintEngine {
public:
    explicit RecordingEngine(DrawnPicture& out) : QPaintEngine(AllFeatures), out_(out) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& s) override {
        if (s.state() & DirtyPen) pen_ = s.pen();
        if (s.state() & DirtyTransform) transform_ = s.transform();
        if (s.state() & DirtyBackgroundMode) opaque_ = s.backgroundMode() == Qt::OpaqueMode;
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QString text = item.text();
        if (text.trimmed().isEmpty()) return;
        DrawnText drawn = drawnText(item.font(), p, text);
        drawn.ink = transform_.mapRect(drawn.ink);
        if (opaque_) {
            const QFontMetricsF m(item.font());
            drawn.ground = transform_.mapRect(QRectF(p.x(), p.y() - m.ascent(), m.horizontalAdvance(text), m.height()));
        }
        out_.texts.push_back(drawn);
    }
    void drawLines(const QLineF* lines, int count) override {
        const double w = pen_.widthF();
        // Frame lines are two pixels wide; bars are wider.
        if (w <= 2) return;
        for (int i = 0; i < count; ++i) {
            const QLineF l = transform_.map(lines[i]);
            out_.bars.push_back(QRectF(l.p1(), l.p2()).normalized().adjusted(-w / 2, 0, w / 2, 0));
        }
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return User; }

private:
    DrawnPicture& out_;
    QPen pen_;
    QTransform transform_;
    bool opaque_ = false;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(QSize size, DrawnPicture& out) : size_(size), engine_(out) {}
    QPaintEngine* paintEngine() const override { return const_cast<RecordingEngine*>(&engine_); }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDpiX:
            case PdmPhysicalDpiX:
                return 96;
            case PdmDpiY:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 1 << 24;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(m);
        }
    }

private:
    QSize size_;
    RecordingEngine engine_;
};

// What `picture` draws when it paints itself.
inline DrawnPicture drawnPicture(QWidget* picture) {
    DrawnPicture out;
    RecordingDevice device(picture->size(), out);
    picture->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

// The line most bars stand on; a stroke that starts there and hangs below
// it (a stub that marks a value below the scale) is no bar.
inline double footOf(const std::vector<QRectF>& bars) {
    std::map<long, int> count;
    for (const QRectF& b : bars) ++count[std::lround(b.bottom())];
    long foot = 0;
    int most = 0;
    for (const auto& [y, n] : count)
        if (n > most) most = n, foot = y;
    return static_cast<double>(foot);
}

// What a picture draws by design that would otherwise count as a fault.
struct PictureDesign {
    // The picture is a window onto a longer strip: texts of the records at
    // either end run past its left or right edge and show whole once the
    // strip is scrolled.
    bool stripRunsPastSides = false;
    // Texts matching `pattern` whose glyphs start exactly `apart` pixels
    // after one another's may run into each other.
    struct CloseTexts {
        QString pattern;
        double apart = 0;
    };
    std::vector<CloseTexts> closeTexts;
};

// Texts drawn over each other (their glyphs less than a pixel apart), a
// text's glyphs under the opaque ground of one drawn after it, a text over
// a bar, or cut by the picture's edge; `name` leads each line.
inline QStringList pictureFaults(const QString& name, QSizeF size, const DrawnPicture& drawn,
                                 const PictureDesign& design = {}) {
    QStringList faults;
    const QRectF area(QPointF(0, 0), size);
    auto within = [&](const QRectF& ink) {
        if (!design.stripRunsPastSides) return area.contains(ink);
        return ink.top() >= area.top() && ink.bottom() <= area.bottom();
    };
    const double foot = footOf(drawn.bars);
    std::vector<std::pair<QRegularExpression, double>> close;
    for (const PictureDesign::CloseTexts& c : design.closeTexts)
        close.emplace_back(QRegularExpression(c.pattern), c.apart);
    auto mayRunTogether = [&](const DrawnText& a, const DrawnText& b) {
        for (const auto& [pattern, apart] : close)
            if (pattern.match(a.text).hasMatch() && pattern.match(b.text).hasMatch() &&
                std::abs(std::abs(a.ink.x() - b.ink.x()) - apart) < kHalfPixel)
                return true;
        return false;
    };
    auto where = [](const DrawnText& t) {
        return QStringLiteral("\"%1\"@%2,%3").arg(t.text).arg(t.ink.x(), 0, 'f', 0).arg(t.ink.y(), 0, 'f', 0);
    };
    for (std::size_t i = 0; i < drawn.texts.size(); ++i) {
        const DrawnText& a = drawn.texts[i];
        if (!within(a.ink)) faults << QStringLiteral("%1 %2 cut by its edge").arg(name, where(a));
        for (std::size_t j = i + 1; j < drawn.texts.size(); ++j) {
            const DrawnText& b = drawn.texts[j];
            if (mayRunTogether(a, b)) continue;
            if (a.ink.adjusted(-0.5, -0.5, 0.5, 0.5).intersects(b.ink.adjusted(-0.5, -0.5, 0.5, 0.5)))
                faults << QStringLiteral("%1 %2 runs into %3").arg(name, where(a), where(b));
            else if (a.ink.intersects(b.ground))
                faults << QStringLiteral("%1 %2 covered by the ground of %3").arg(name, where(a), where(b));
        }
        for (const QRectF& bar : drawn.bars)
            if (bar.top() < foot - 0.5 && a.ink.intersects(bar))
                faults << QStringLiteral("%1 %2 cut by the bar at x %3")
                              .arg(name, where(a))
                              .arg(bar.center().x(), 0, 'f', 0);
    }
    return faults;
}

// The faults of what `picture` draws when it paints itself.
inline QStringList pictureFaults(QWidget* picture, const PictureDesign& design = {}) {
    return pictureFaults(nameOf(picture), QSizeF(picture->size()), drawnPicture(picture), design);
}

}  // namespace audit
