/*
 * Draws a report strip off-screen and hands it over as a bitmap; the report function lends such a
 * painter to the overload that takes one.
 */
#include "reports/report_strip_painter.h"

#include <QImage>

#include "docwriters/dib_capture.h"
#include "ecg/log_strip_painter.h"

namespace report {

namespace {

constexpr int kStripFontPixels = 10;

}  // namespace

bool QtStripPainter::paint(const std::vector<LogStripOp>& ops, int width, int height, dib::cImage& out) {
    QImage picture(width, height, QImage::Format_RGB32);
    // Qt returns a null image when it cannot allocate the size asked for.
    if (picture.isNull()) return false;
    picture.fill(Qt::white);
    paintLogStrip(picture, ops, logStripFont(kStripFontPixels, QFont::Normal));
    std::int16_t bitCount = 0;
    return dib::CopyStdPicture(out, picture, bitCount);
}

PdfReportResult writePdfReport(const PdfReportInputs& in, const ReportMessageSink& messages) {
    QtStripPainter painter;
    return writePdfReport(in, painter, messages);
}

}  // namespace report
