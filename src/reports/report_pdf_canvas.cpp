/*
 * Forwards the report's drawing calls one to one to the PDF writer. The canvas keeps no state of
 * its own: unit, font, colours and alignment live in the writer, so a setting made here lasts
 * until changed and is shared with other users of the same writer. The writer is held by reference
 * and must outlive the canvas.
 */
#include "reports/report_pdf_canvas.h"

#include "docwriters/pdf_document.h"

namespace report {

void PdfCanvas::setUnit(int unit) { pdf_.PDFSetUnit(unit); }
void PdfCanvas::setFont(int font, int size, int style) { pdf_.PDFSetFont(font, size, style); }
void PdfCanvas::setTextColor(int colour) { pdf_.PDFSetTextColor(colour); }
void PdfCanvas::setDrawColor(int colour) { pdf_.PDFSetDrawColor(colour); }
void PdfCanvas::setDrawMode(int mode) { pdf_.PDFSetDrawMode(mode); }
void PdfCanvas::setLineWidth(double width) { pdf_.PDFSetLineWidth(width); }
void PdfCanvas::setAlignment(int alignment) { pdf_.PDFSetAlignement(alignment); }
void PdfCanvas::setBorder(int border) { pdf_.PDFSetBorder(border); }
void PdfCanvas::textOut(const std::string& text, double x, double y) { pdf_.PDFTextOut(text, x, y); }
// The writer takes one more text than the interface offers; cells, rectangles and images all pass
// it empty.
void PdfCanvas::cell(const std::string& text, double x, double y, double w, double h) {
    pdf_.PDFCell(text, x, y, w, h, std::string());
}
void PdfCanvas::drawLine(double x1, double y1, double x2, double y2) { pdf_.PDFDrawLine(x1, y1, x2, y2); }
void PdfCanvas::drawRectangle(double x, double y, double w, double h) {
    pdf_.PDFDrawRectangle(x, y, w, h, std::string());
}
void PdfCanvas::image(const std::string& jpegFile, double x, double y, double w, double h) {
    pdf_.PDFImage(jpegFile, x, y, w, h, std::string());
}
// Asks the writer at each call, so the number is not a stored copy that could fall behind
// newPage().
int PdfCanvas::pageNumber() const { return pdf_.PDFPageNumber(); }
double PdfCanvas::pageWidth() const { return pdf_.PDFGetPageWidth(); }
double PdfCanvas::pageHeight() const { return pdf_.PDFGetPageHeight(); }
void PdfCanvas::endPage() { pdf_.PDFEndPage(); }
void PdfCanvas::newPage() { pdf_.PDFNewPage(); }

}  // namespace report
