// Line controls: the line runs between the corners of the control's box, so
// a control that is moved or stretched (the strip's sweep cursor) draws its
// whole length.
#include <QImage>
#include <gtest/gtest.h>

#include "platform/twips.h"
#include "shell/line_control.h"

namespace {

TEST(LineControl, StretchedLineCoversItsNewLengthAndKeepsItsDirection) {
    struct Case {
        QPointF from, to;  // twips
        QRect stretched;   // new geometry in the container's pixels
        QPoint onLine[2];  // ends expected drawn, in the control's pixels
        QPoint offLine;
    };
    const QRect tall(10, 0, 1, 300);
    const QRect box(0, 0, 100, 50);
    const Case cases[] = {
        {{120, 0}, {120, 1920}, tall, {{0, 0}, {0, 299}}, {}},
        {{0, 600}, {600, 0}, box, {{0, 49}, {99, 0}}, {0, 0}},  // rising: bottom-left to top-right
        {{0, 0}, {600, 600}, box, {{0, 0}, {99, 49}}, {0, 49}},
    };
    for (const Case& c : cases) {
        QWidget container;
        container.resize(400, 400);
        auto* line = new LineControl(&container, QStringLiteral("Line1"), c.from, c.to, Qt::black);
        line->setGeometry(c.stretched);
        const QImage img = line->grab().toImage();
        ASSERT_EQ(img.size(), c.stretched.size());
        for (const QPoint& p : c.onLine) EXPECT_EQ(img.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
        if (!c.offLine.isNull() || c.stretched != tall) {
            EXPECT_NE(img.pixelColor(c.offLine), QColor(Qt::black));
        }
    }
}

}  // namespace
