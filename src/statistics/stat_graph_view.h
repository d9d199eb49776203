#pragma once
// A picture box of the statistics window: it paints a graph's drawing
// operations (twips from its top left corner) and keeps them until the next
// graph or a clear, so the drawing survives being covered.
#include <QImage>
#include <QWidget>

#include "statistics/stat_graphs.h"

class StatGraphView : public QWidget {
    Q_OBJECT
public:
    // `widthTwips` x `heightTwips`: the picture's design size.
    StatGraphView(double widthTwips, double heightTwips, QWidget* parent = nullptr);

    void setGraph(statistics::Graph graph);
    void clear();
    const statistics::Graph& graph() const { return graph_; }
    bool isBlank() const { return graph_.empty(); }

    // The picture's size in twips, read when a graph is computed.
    double widthTwips() const;
    double heightTwips() const;

    // The picture as drawn, in its own size (for printing and checks).
    QImage image() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paint(QPainter& painter) const;
    statistics::Graph graph_;
};
