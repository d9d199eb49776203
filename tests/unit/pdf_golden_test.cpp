// A fixed document byte for byte: every operation that writes numbers (cells
// of every border and alignment, texts turned and underlined, colours, lines,
// shapes, an image, links, bookmarks, page sizes, a watermark) in three
// units, with the size and checksum of the file the writer wrote when these
// values were taken. Any change in how a number or a line is written shows
// up here.
#include <cstdint>

#include "docwriters/jpeg_encoder.h"
#include "jpeg_test_support.h"
#include "pdf_test_support.h"

namespace {

using pdftest::checksum;
using pdftest::PdfFixture;
using pdftest::readFile;

// Cells as the report tables write them, with values that give long
// decimal expansions in millimetres and centimetres.
void cellPage(vqePDF& w, int page) {
    for (int cell = 0; cell < 60; ++cell) {
        w.PDFSetBorder(cell % 7 == 6 ? 12345 : cell % 6);
        w.PDFSetAlignement(cell % 4);
        w.PDFSetFill(cell % 5 == 0);
        w.PDFCell("Value " + std::to_string(cell) + " of page " + std::to_string(page) +
                      (cell % 3 == 0 ? " with a (long) text that wraps over lines \\ here" : ""),
                  10 + (cell % 4) * 45.37, 10 + (cell / 4) * 5.113, 45.37, 5.113);
    }
}

TEST_F(PdfFixture, FixedDocumentIsByteForByteAsBefore) {
    const auto image = jpegtest::MakePicture(40, 30, jpegtest::SmoothColour);
    jpeg::cJpeg encoder;
    ASSERT_EQ(encoder.SampleHDC(image, 40, 30, 0, 0), 0);
    const std::string picture = (dir / "picture.jpg").string();
    ASSERT_EQ(encoder.SaveFile(picture), jpeg::cJpeg::kSaved);

    auto w = makeWriter();
    w->PDFLoadAfm(fonts({"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Times-Roman", "Courier"}));
    w->PDFFileName((dir / "golden.pdf").string());
    w->PDFTitle("Golden (document)");
    w->PDFAuthor("Tests");
    w->PDFSetZoomMode(150);
    w->PDFSetLayoutMode(2);
    w->PDFSetViewerPreferences(2615);
    w->PDFUseOutlines(true);
    w->PDFWatermark("DRAFT");
    w->PDFSetUnit(1);
    w->PDFFormatPage(500.123456789, 700.5);
    w->PDFBeginDoc();

    // Page 1, millimetres: cells, colours, lines and shapes.
    w->PDFSetBookmark("Cells", 0);
    w->PDFSetFont(0, 8, 0);
    w->PDFSetTextColor("#1A2B3C");
    w->PDFSetDrawColor({12.4, 200.5, 99.5});
    w->PDFSetLineColor(0x00336699);
    cellPage(*w, 1);
    w->PDFSetBookmark("Shapes", 1, 120.7);
    for (int style = 0; style < 4; ++style) {
        w->PDFSetLineStyle(style);
        w->PDFSetLineWidth(0.1 + style * 0.3333);
        w->PDFSetDrawMode(style % 3);
        w->PDFDrawLine(5.5, 150 + style * 3.3, 80.25, 151.125 + style);
        w->PDFDrawLineHor(1 / 3.0, 160 + style, 99.999);
        w->PDFDrawLineVer(2 / 3.0, 170 + style, -0.0001);
        w->PDFDrawRectangle(20.05, 180 + style * 7, 33.333, -4.4444, style == 2 ? "https://example.org/(r)" : "");
        w->PDFDrawEllipse(90.1 + style * 20, 190.7, 15.55, style == 1 ? 0 : 9.05);
    }
    w->PDFDrawPolygon({10, 230, 30.3, 231.1, 50.05, 260.26, 12.5, 255, 7});
    w->PDFEndPage();

    // Page 2, centimetres: texts turned and underlined, links, an image.
    w->PDFNewPage();
    w->PDFSetUnit(2);
    w->PDFSetBookmark("Texts", 0);
    w->PDFSetFont(2, 11, 3);
    w->PDFTextOut("Underlined (text)", 2.54, 3.1);
    w->PDFSetFont(0, 9, 1);
    w->PDFSetRotation(30);
    w->PDFTextOut("Turned", 5.5, 6.6);
    w->PDFSetRotation(-123.456);
    w->PDFTextOut("Turned back", 7.25, 9.125);
    w->PDFSetFont(1, 10, 0);
    w->PDFLink(3.3, 12.7, "A link", "https://example.org/a");
    w->PDFSetTextColor(255);
    w->PDFSetLineColor("#00FF7F");
    w->PDFSetAlignement(3);
    w->PDFSetBorder(1);
    w->PDFCell("Justified text with several blanks in it to spread", 1.1, 14.2, 9.99, 0.77);
    w->PDFImage(picture, 2.2, 16.6, 5.05, 0, "https://example.org/image");
    w->PDFImage(picture, 8.8, 16.6, 0, 0);
    w->PDFSetBookmark("Picture", 1);
    w->PDFEndPage();

    // Page 3, points, another size and a landscape turn: the bench's cells.
    w->PDFNewPage();
    w->PDFSetUnit(0);
    w->PDFFormatPage(3);
    w->PDFOrientation(0);
    w->PDFSetFont(0, 8, 0);
    cellPage(*w, 3);
    w->PDFDrawLine(-0.004, -0.001, 0.0049, 1e-9);
    w->PDFDrawRectangle(-1e-7, 0.005, 1234567.891, -2.675);
    w->PDFEndPage();
    w->PDFEndDoc();

    const std::string file = readFile(dir / "golden.pdf");
    EXPECT_EQ(file.size(), 86154u);
    EXPECT_EQ(checksum(file), 0xb78ae63e35c4ff79ull) << std::hex << checksum(file);
    if (pdftest::haveTool("qpdf")) {
        EXPECT_EQ(pdftest::run("qpdf --check '" + (dir / "golden.pdf").string() + "' >/dev/null 2>&1").second, 0);
    }
}

}  // namespace
