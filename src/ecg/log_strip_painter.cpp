/*
 * Paints the strip's operations one after another on an image and reports the box of each text, so
 * callers can tell where labels landed.
 */
#include "ecg/log_strip_painter.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

QColor colourOf(LogStripColour c) { return QColor(c.r, c.g, c.b); }

// A record's text as it is drawn: bytes as ANSI characters, control bytes of
// a damaged log as blanks.
QString shownText(const std::string& raw) {
    QString out;
    out.reserve(static_cast<qsizetype>(raw.size()));
    for (unsigned char c : raw) out += (c < 0x20 || c == 0x7F) ? QChar(' ') : QChar::fromLatin1(static_cast<char>(c));
    return out;
}

}  // namespace

QFont logStripFont(int pixelHeight, QFont::Weight weight, QFont face) {
    face.setPixelSize(pixelHeight);
    face.setWeight(weight);
    face.setStyleStrategy(QFont::NoAntialias);
    return face;
}

std::vector<LogStripTextPlace> paintLogStrip(QImage& picture, const std::vector<LogStripOp>& ops, const QFont& font) {
    std::vector<LogStripTextPlace> placed;
    // A null image has nothing to paint on, so the result is empty.
    if (picture.isNull()) return placed;
    QPainter p(&picture);
    p.setFont(font);
    // In opaque mode drawText fills the background behind the characters, which is what lets a
    // label hide earlier marks.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    const QFontMetrics metrics(font);
    const int ascent = metrics.ascent();
    for (const LogStripOp& op : ops) {
        if (op.kind == LogStripOp::Kind::Span) {
            // Both ends are included, hence the extra 1: y 46 to 60 is 15 pixels high.
            p.fillRect(QRect(op.x, op.y0, 1, op.y1 - op.y0 + 1), colourOf(op.colour));
        } else {
            const QString text = shownText(op.text);
            // drawText places the baseline, so the ascent is added to turn the operation's top
            // edge into one.
            const QPoint origin(op.x, op.y0 + ascent);
            p.setPen(colourOf(op.colour));
            p.drawText(origin, text);
            placed.push_back({text, QRect(op.x, op.y0, metrics.horizontalAdvance(text), metrics.height())});
        }
    }
    return placed;
}
