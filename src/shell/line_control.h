#pragma once
// A line control: a straight line between two points of its container,
// given in twips, drawn in one colour.
#include <QColor>
#include <QWidget>

class LineControl : public QWidget {
public:
    LineControl(QWidget* parent, const QString& name, QPointF fromTwips, QPointF toTwips, QColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint from_, to_;
    QColor colour_;
};
