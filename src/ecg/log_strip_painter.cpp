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

QFont logStripFont(int pixelHeight, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelHeight);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void paintLogStrip(QImage& picture, const std::vector<LogStripOp>& ops, const QFont& font) {
    if (picture.isNull()) return;
    QPainter p(&picture);
    p.setFont(font);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    const int ascent = QFontMetrics(font).ascent();
    for (const LogStripOp& op : ops) {
        if (op.kind == LogStripOp::Kind::Span) {
            p.fillRect(QRect(op.x, op.y0, 1, op.y1 - op.y0 + 1), colourOf(op.colour));
        } else {
            p.setPen(colourOf(op.colour));
            p.drawText(QPoint(op.x, op.y0 + ascent), shownText(op.text));
        }
    }
}
