/*
 * Draws the toolbar pictures in code, so no image files are loaded. toolbarIcon prepares a
 * transparent pixmap and a painter, glyph chooses the strokes by key, and the finished pixmap
 * becomes the icon. Keys are compared exactly, case included; an unknown key gives a fully
 * transparent icon.
 */
#include "shell/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
constexpr int kSize = 24;

// Coordinates are pixels from the top left corner, y growing downwards. Branches change pen and
// brush without restoring them, which works because each painter draws one picture.
void glyph(QPainter& p, const QString& key) {
    const QColor ink(20, 40, 110);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (key == "intro") {  // reading from the implant: arrow into a tray
        p.drawLine(12, 3, 12, 15);
        p.drawLine(7, 10, 12, 15);
        p.drawLine(17, 10, 12, 15);
        p.drawLine(4, 20, 20, 20);
    } else if (key == "prog") {  // writing to the implant: arrow out of a tray
        p.drawLine(12, 16, 12, 4);
        p.drawLine(7, 9, 12, 4);
        p.drawLine(17, 9, 12, 4);
        p.drawLine(4, 20, 20, 20);
    } else if (key == "marker") {  // a paced spike with its tick
        p.drawLine(3, 16, 8, 16);
        p.drawLine(8, 16, 10, 5);
        p.drawLine(10, 5, 12, 16);
        p.drawLine(12, 16, 21, 16);
        p.setPen(QPen(QColor(200, 0, 200), 2));
        p.drawLine(10, 19, 10, 22);
    } else if (key == "stat") {  // bar chart
        p.setBrush(ink);
        // The bars share one base line at y = 20: 13 + 7, 7 + 13 and 10 + 10.
        p.drawRect(4, 13, 3, 7);
        p.drawRect(10, 7, 3, 13);
        p.drawRect(16, 10, 3, 10);
    } else if (key == "imp") {  // ohm sign
        QFont f(QStringLiteral("Arial"));
        // A size in pixels keeps the sign fitted to the square whatever the screen's resolution.
        f.setPixelSize(18);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString(QChar(0x03A9)));
    } else if (key == "temp") {  // clock
        p.drawEllipse(4, 4, 16, 16);
        p.drawLine(12, 12, 12, 7);
        p.drawLine(12, 12, 16, 14);
    } else if (key == "thr") {  // falling steps
        p.drawLine(3, 5, 8, 5);
        p.drawLine(8, 5, 8, 11);
        p.drawLine(8, 11, 14, 11);
        p.drawLine(14, 11, 14, 17);
        p.drawLine(14, 17, 21, 17);
    } else if (key == "new") {  // list of models
        for (int y : {6, 12, 18}) {
            // The round pen cap turns a single point into a visible bullet.
            p.drawPoint(5, y);
            p.drawLine(9, y, 20, y);
        }
    } else if (key == "urgen") {  // red exclamation mark
        p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(12, 4, 12, 14);
        p.drawPoint(12, 19);
    } else if (key == "Life") {  // battery
        p.drawRect(3, 8, 16, 9);
        p.setBrush(ink);
        // The terminal starts where the case ends, at x = 3 + 16 = 19.
        p.drawRect(19, 10, 2, 5);
        p.setBrush(QColor(0, 150, 0));
        // Without this the green charge would get an ink outline.
        p.setPen(Qt::NoPen);
        p.drawRect(5, 10, 9, 5);
    } else if (key == "ECG") {  // recording dot and a trace
        p.drawLine(2, 14, 6, 14);
        p.drawLine(6, 14, 8, 6);
        p.drawLine(8, 6, 10, 18);
        p.drawLine(10, 18, 12, 14);
        p.drawLine(12, 14, 15, 14);
        // Switched off only after the trace is drawn, so the dot is a plain filled circle.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 0, 0));
        p.drawEllipse(16, 3, 6, 6);
    }
}
}  // namespace

QIcon toolbarIcon(const QString& key) {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    glyph(p, key);
    // Painting ends before the pixmap is copied into the icon, so no painter is still active on
    // it.
    p.end();
    return QIcon(pm);
}
