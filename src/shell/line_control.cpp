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
    from_ = a - topLeft;
    to_ = b - topLeft;
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(colour_);
    p.drawLine(from_, to_);
}
