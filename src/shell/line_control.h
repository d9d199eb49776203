#pragma once
// A line control: a straight line between two points of its container,
// given in twips, drawn in one colour. The ends lie on the corners of the
// control's box, so moving or resizing the control moves or stretches the
// line (the ECG strip's cursor follows the strip's height this way).
#include <QColor>
#include <QWidget>

class LineControl : public QWidget {
public:
    LineControl(QWidget* parent, const QString& name, QPointF fromTwips, QPointF toTwips, QColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool rising_ = false;  // from the bottom-left to the top-right corner
    QColor colour_;
};
