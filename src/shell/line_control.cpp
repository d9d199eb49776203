/*
 * Spans the box between two points given in twips with a child widget and draws the diagonal that
 * joins them, so mouse events pass through to what lies beneath.
 */
#include "shell/line_control.h"

#include <QPainter>
#include <algorithm>

#include "platform/twips.h"

LineControl::LineControl(QWidget* parent, const QString& name, QPointF fromTwips, QPointF toTwips, QColor colour)
    : QWidget(parent), colour_(colour) {
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QPoint a(twipsToPixelsX(fromTwips.x()), twipsToPixelsY(fromTwips.y()));
    const QPoint b(twipsToPixelsX(toTwips.x()), twipsToPixelsY(toTwips.y()));
    const QPoint topLeft(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    setGeometry(QRect(topLeft, QSize(std::abs(a.x() - b.x()) + 1, std::abs(a.y() - b.y()) + 1)));
    // The product is negative when y falls as x grows: (0, 10) to (10, 0) gives -100.
    rising_ = (a.x() - b.x()) * (a.y() - b.y()) < 0;
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(colour_);
    const QRect r = rect();
    if (rising_)
        p.drawLine(r.bottomLeft(), r.topRight());
    else
        p.drawLine(r.topLeft(), r.bottomRight());
}
