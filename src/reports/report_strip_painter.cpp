#include "reports/report_strip_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "docwriters/dib_capture.h"

namespace report {

namespace {

constexpr int kStripFontPixels = 10;

QColor colourOf(ViewerColour c) { return QColor(c.r, c.g, c.b); }

// A record's text as it is drawn: bytes as ANSI characters, control bytes of
// a damaged log as blanks.
QString shownText(const std::string& raw) {
    QString out;
    out.reserve(static_cast<qsizetype>(raw.size()));
    for (unsigned char c : raw) out += (c < 0x20 || c == 0x7F) ? QChar(' ') : QChar::fromLatin1(static_cast<char>(c));
    return out;
}

}  // namespace

bool QtStripPainter::paint(const std::vector<ViewerOp>& ops, int width, int height, dib::cImage& out) {
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull()) return false;
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        QFont font;
        font.setPixelSize(kStripFontPixels);
        font.setWeight(QFont::Normal);
        font.setStyleStrategy(QFont::NoAntialias);  // labels keep their pens' colours
        p.setFont(font);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::white);
        const int ascent = QFontMetrics(font).ascent();
        for (const ViewerOp& op : ops) {
            if (op.kind == ViewerOp::Kind::Span) {
                p.fillRect(QRect(op.x, op.y0, 1, op.y1 - op.y0 + 1), colourOf(op.colour));
            } else {
                p.setPen(colourOf(op.colour));
                p.drawText(QPoint(op.x, op.y0 + ascent), shownText(op.text));
            }
        }
    }
    std::int16_t bitCount = 0;
    return dib::CopyStdPicture(out, picture, bitCount);
}

PdfReportResult writePdfReport(const PdfReportInputs& in, const ReportMessageSink& messages) {
    QtStripPainter painter;
    return writePdfReport(in, painter, messages);
}

}  // namespace report
