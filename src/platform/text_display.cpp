#include "platform/text_display.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <QStringList>
#include <QHash>
#include <algorithm>

void useDesignFaceMetrics() {
    QFont::insertSubstitution(QString::fromLatin1(kDesignFace), QString::fromLatin1(kDesignFaceMetricTwin));
    QApplication::setFont(designFont(kDesignFace, kDesignPointSize));
}

QFont designFont(const char* face, double points) {
    QFont f;
    f.setFamilies({QString::fromLatin1(face), QString::fromLatin1(kDesignFaceMetricTwin)});
    f.setPointSizeF(points);
    return f;
}

QString shownText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

namespace {

struct MeasuredText {
    QFont font;
    qreal dpi;
    QString text;
    bool operator==(const MeasuredText& o) const { return dpi == o.dpi && text == o.text && font == o.font; }
};
size_t qHash(const MeasuredText& m, size_t seed = 0) { return qHashMulti(seed, m.font, m.dpi, m.text); }

// Enough for every caption of the windows many times over; the widths are
// forgotten all at once when it fills up.
constexpr qsizetype kMeasuredTextsKept = 8192;

}  // namespace

int textWidth(const QFont& font, const QString& text) {
    thread_local QHash<MeasuredText, int> widths;
    const QFontMetrics metrics(font);
    MeasuredText key{font, metrics.fontDpi(), text};
    if (const auto it = widths.constFind(key); it != widths.constEnd()) return *it;
    if (widths.size() >= kMeasuredTextsKept) widths.clear();
    const int width = metrics.horizontalAdvance(text);
    widths.insert(std::move(key), width);
    return width;
}

namespace {

// Height given to wrapped text while it is measured.
constexpr int kUnboundedPx = 1 << 20;

bool fits(const QFont& font, const QStringList& lines, QSizeF room, bool wrap) {
    const QFontMetrics m(font);
    if (wrap) {
        // Broken at blanks into lines of the room's width; no word wider.
        const QRect r = m.boundingRect(QRect(0, 0, static_cast<int>(room.width()), kUnboundedPx), Qt::TextWordWrap,
                                       lines.join(QLatin1Char('\n')));
        return r.width() <= room.width() && r.height() <= room.height();
    }
    if (m.height() * lines.size() > room.height()) return false;
    for (const QString& line : lines)
        if (textWidth(font, line) > room.width()) return false;
    return true;
}

}  // namespace

double fittingPointSize(const QFont& font, const QString& text, QSize room, double minimumPt, bool wrap) {
    const double own = font.pointSizeF();
    if (text.isEmpty() || own <= 0) return own;
    const QStringList lines = shownText(text).split(QLatin1Char('\n'));
    QFont f = font;
    // Steps of a quarter point: fine enough that a caption loses no more
    // than it must, coarse enough to stay a handful of measurements.
    constexpr double kStepPt = 0.25;
    for (double size = own; size >= minimumPt; size -= kStepPt) {
        f.setPointSizeF(size);
        if (fits(f, lines, room, wrap)) return size;
    }
    return std::min(own, minimumPt);
}

namespace {

constexpr const char* kDesignSizeProperty = "designPointSize";
constexpr double kSmallestCaptionPt = 4.0;
// A frame's title starts this far in from either edge.
constexpr int kTitleInsetPx = 8;
// A button's text keeps clear of its raised edges.
constexpr int kButtonEdgePx = 2;

}  // namespace

void setDesignPointSize(QWidget* w, double pointSize) {
    if (!w) return;
    w->setProperty(kDesignSizeProperty, pointSize);
    QFont f = w->font();
    f.setPointSizeF(pointSize);
    w->setFont(f);
    fitCaption(w);
}

QString captionOf(const QWidget* w) {
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    return {};
}

QSize captionRoom(const QWidget* w) {
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        // The title band ends where the frame's first control begins.
        int band = g->height();
        for (const QObject* o : g->children())
            if (auto* child = qobject_cast<const QWidget*>(o); child && !child->isWindow())
                band = std::min(band, child->y());
        return {g->width() - 2 * kTitleInsetPx, band};
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const QStyle* s = w->style();
        const int box = s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                        s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        return {w->width() - box, w->height()};
    }
    if (qobject_cast<const QLabel*>(w)) return w->contentsRect().size();
    if (qobject_cast<const QAbstractButton*>(w)) return {w->width() - 2 * kButtonEdgePx, w->height() - kButtonEdgePx};
    return w->size();
}

void fitCaption(QWidget* w) {
    if (!w) return;
    // Only a control whose size was given to it has a size to come back to.
    const QVariant design = w->property(kDesignSizeProperty);
    if (!design.isValid()) return;
    QFont f = w->font();
    f.setPointSizeF(design.toDouble());
    auto* label = qobject_cast<QLabel*>(w);
    const bool wrap = label && label->wordWrap();
    const double size = fittingPointSize(f, captionOf(w), captionRoom(w), kSmallestCaptionPt, wrap);
    if (size > 0 && size != w->font().pointSizeF()) {
        f.setPointSizeF(size);
        w->setFont(f);
    }
}

void uncoverCaption(QWidget* caption, const QWidget* cover) {
    if (!caption || !cover) return;
    const QRect c = caption->geometry();
    const QRect k = cover->geometry();
    if (!c.intersects(k)) return;
    const int left = k.left() - c.width();
    const QWidget* parent = caption->parentWidget();
    const int leftmost = parent ? parent->contentsRect().left() + 1 : 0;
    if (left >= leftmost && left < c.left())
        caption->move(left, c.top());
    else
        caption->move(c.left(), k.bottom() + 1);
}
