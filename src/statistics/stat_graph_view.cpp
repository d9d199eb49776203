/*
 * Shows a graph given as a list of lines and texts placed in twips. A new or cleared list
 * schedules a repaint, and the screen and the exported image go through the same paint(), so both
 * show the same drawing.
 */
#include "statistics/stat_graph_view.h"

#include <QPainter>

#include "platform/text_display.h"
#include "platform/twips.h"

namespace {
QColor colourOf(const statistics::Rgb& c) { return QColor(c.r, c.g, c.b); }
constexpr int kTextBoxPx = 2000;  // room for a text drawn from its top left corner
// The labels' size: the histogram's value labels stand 300 twips apart and
// the lead labels 400, and "0.00" and "LOW" fit that with room between.
constexpr double kLabelPoints = 7;
}  // namespace

StatGraphView::StatGraphView(double widthTwips, double heightTwips, QWidget* parent) : QWidget(parent) {
    setFixedSize(twipsToPixelsX(widthTwips), twipsToPixelsY(heightTwips));
    QFont labels(QString::fromLatin1(kDesignFace));
    labels.setPointSizeF(kLabelPoints);
    // paint() takes the font from the widget, so the image gets these labels too.
    setFont(labels);
    // paint() draws no background of its own; the white palette fill supplies it on screen.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void StatGraphView::setGraph(statistics::Graph graph) {
    graph_ = std::move(graph);
    update();
}

void StatGraphView::clear() {
    graph_.clear();
    update();
}

// Computed from the whole-pixel size, so it can differ slightly from the width given to the
// constructor.
double StatGraphView::widthTwips() const { return pixelsToTwipsX(width()); }
double StatGraphView::heightTwips() const { return pixelsToTwipsY(height()); }

QImage StatGraphView::image() const {
    QImage img(size(), QImage::Format_RGB32);
    // A new QImage has undefined contents, so it must be filled before drawing.
    img.fill(Qt::white);
    QPainter painter(&img);
    paint(painter);
    return img;
}

void StatGraphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
}

void StatGraphView::paint(QPainter& painter) const {
    // Pixels per twip: at 15 twips per pixel, x = 300 lands at pixel 20. Line widths are in pixels
    // already and are not scaled.
    const double sx = 1.0 / twipsPerPixelX();
    const double sy = 1.0 / twipsPerPixelY();
    painter.setFont(font());
    // Drawn in list order, so later entries cover earlier ones.
    for (const auto& op : graph_) {
        if (op.kind == statistics::GraphOp::Kind::Line) {
            QPen pen(colourOf(op.colour));
            pen.setWidth(op.widthPx);
            // A flat cap ends the line at its end points; Qt's default square cap would run half
            // the width past them.
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(op.x1 * sx, op.y1 * sy), QPointF(op.x2 * sx, op.y2 * sy));
        } else {
            painter.setPen(colourOf(op.colour));
            const QRectF box(op.x1 * sx, op.y1 * sy, kTextBoxPx, kTextBoxPx);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(op.text.c_str()));
        }
    }
}
