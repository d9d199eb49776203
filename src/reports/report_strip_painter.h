#pragma once
// The strip pictures of the PDF report drawn off-screen with QPainter, and
// the PDF report written with them: the Qt side of the report's strip pages.
#include "reports/report_pdf_document.h"
#include "reports/report_strip_pages.h"

namespace report {

// Paints a strip's spans and texts on a white QImage (texts in the strip's
// small font, 10 pixels high) and copies it into a 24-bit bitmap.
class QtStripPainter : public StripPainter {
public:
    bool paint(const std::vector<LogStripOp>& ops, int width, int height, dib::cImage& out) override;
};

// writePdfReport() with the strips drawn by QtStripPainter.
PdfReportResult writePdfReport(const PdfReportInputs& in, const ReportMessageSink& messages);

}  // namespace report
