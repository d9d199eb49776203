// Documents of the PDF writer checked by PDF tools we did not write: qpdf
// checks the structure, pdftotext reads the texts back, pdffonts lists the
// fonts, pdftoppm renders a page, and qpdf's JSON shows the bookmarks. Each
// test is skipped when its tool is not installed.
#include "pdf_test_support.h"

namespace {

using pdftest::haveTool;
using pdftest::PdfFixture;
using pdftest::readFile;
using pdftest::run;

class PdfToolsTest : public PdfFixture {
protected:
    // A two-page report-like document in points with all standard fonts: texts
    // with characters that need escaping, a framed cell, a grey rectangle
    // (100, 100, 200 x 100), a link, a dashed line, an ellipse and bookmarks.
    std::string writeSample() {
        auto w = makeWriter();
        w->PDFLoadAfm(PACER_FONTS_DIR);
        const std::string path = (dir / "sample.pdf").string();
        w->PDFFileName(path);
        w->PDFTitle("Sample (1)");
        w->PDFSetUnit(0);
        w->PDFFormatPage(0);
        w->PDFOrientation(1);
        w->PDFUseOutlines(true);
        w->PDFBeginDoc();
        w->PDFSetBookmark("First page", 0, 20);
        w->PDFSetFont(0, 12, 2);
        w->PDFTextOut("Report (draft) C:\\LogFiles", 40, 40);
        w->PDFSetFont(2, 10, 0);
        w->PDFSetBorder(1);
        w->PDFSetAlignement(1);
        w->PDFCell("Patient Name", 40, 60, 150, 14);
        w->PDFSetDrawMode(1);
        w->PDFSetDrawColor({128, 128, 128});
        w->PDFDrawRectangle(100, 100, 200, 100);
        w->PDFSetDrawMode(0);
        w->PDFSetTextColor(0);
        w->PDFSetFont(0, 10, 0);
        w->PDFLink(40, 260, "Clinic site", "http://example.org/a(b)");
        w->PDFSetLineStyle(1);
        w->PDFDrawLine(40, 300, 500, 300);
        w->PDFSetLineStyle(0);
        w->PDFDrawEllipse(400, 350, 60, 30);
        w->PDFDrawPolygon({40, 400, 80, 400, 60, 440});
        w->PDFSetBookmark("Details", 1, 300);
        w->PDFEndPage();
        w->PDFNewPage();
        w->PDFSetBookmark("Second page", 0, 10);
        w->PDFSetTextColor(0);  // the ellipse left text white
        w->PDFSetFont(1, 10, 0);
        w->PDFTextOut("Page two", 40, 40);
        w->PDFSetAlignement(3);
        w->PDFCell("justified text that wraps over more than one line of the cell", 40, 80, 120, 12);
        w->PDFEndPage();
        w->PDFEndDoc();
        return path;
    }
};

TEST_F(PdfToolsTest, QpdfFindsNoErrors) {
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
    const std::string path = writeSample();
    const auto [out, status] = run("qpdf --check '" + path + "' 2>&1");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

TEST_F(PdfToolsTest, PdftotextReadsTheTextsBack) {
    if (!haveTool("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
    const std::string path = writeSample();
    const auto [out, status] = run("pdftotext -layout '" + path + "' - 2>&1");
    EXPECT_EQ(status, 0) << out;
    for (const char* text : {"Report (draft) C:\\LogFiles", "Patient Name", "Clinic site", "Page two", "justified"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    }
}

TEST_F(PdfToolsTest, PdffontsListsTheType1Fonts) {
    if (!haveTool("pdffonts")) GTEST_SKIP() << "pdffonts not installed";
    const std::string path = writeSample();
    const auto [out, status] = run("pdffonts '" + path + "' 2>&1");
    EXPECT_EQ(status, 0) << out;
    for (const char* font : {"Helvetica-Bold", "Times-Roman", "Helvetica ", "Courier "}) {
        const auto at = out.find(font);
        ASSERT_NE(at, std::string::npos) << font << "\n" << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_NE(line.find("Type 1"), std::string::npos) << line;
        EXPECT_NE(line.find("WinAnsi"), std::string::npos) << line;
    }
}

TEST_F(PdfToolsTest, PdftoppmRendersTheGreyRectangleWhereItBelongs) {
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm not installed";
    const std::string path = writeSample();
    const std::string prefix = (dir / "page").string();
    const auto [out, status] = run("pdftoppm -r 72 -gray -singlefile -f 1 -l 1 '" + path + "' '" + prefix + "' 2>&1");
    ASSERT_EQ(status, 0) << out;
    const std::string pgm = readFile(prefix + ".pgm");
    // Binary PGM: "P5", width, height, maximum, one byte per pixel.
    std::istringstream head(pgm);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    head >> magic >> width >> height >> maxval;
    ASSERT_EQ(magic, "P5");
    ASSERT_EQ(width, 595);
    ASSERT_EQ(height, 842);
    const std::size_t data = static_cast<std::size_t>(head.tellg()) + 1;
    ASSERT_EQ(pgm.size(), data + static_cast<std::size_t>(width * height));
    const auto pixel = [&](int x, int y) {
        return static_cast<unsigned char>(pgm[data + static_cast<std::size_t>(y * width + x)]);
    };
    // Inside the rectangle (100..300, 100..200 from the top-left corner).
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{110, 110}, {200, 150}, {290, 190}}) {
        EXPECT_NEAR(pixel(x, y), 128, 3) << x << "," << y;
    }
    // Just outside it: white paper.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{95, 150}, {305, 150}, {200, 95}, {200, 205}}) {
        EXPECT_EQ(pixel(x, y), 255) << x << "," << y;
    }
}

TEST_F(PdfToolsTest, QpdfJsonShowsTheBookmarks) {
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
    const std::string path = writeSample();
    const auto [out, status] = run("qpdf --json --json-key=outlines '" + path + "' 2>&1");
    EXPECT_EQ(status, 0) << out;
    for (const char* title : {"\"First page\"", "\"Details\"", "\"Second page\""}) {
        EXPECT_NE(out.find(title), std::string::npos) << title << "\n" << out;
    }
    // "Details" is the one kid of "First page" (qpdf writes a bookmark's keys
    // in name order, so its kids come before its title).
    const auto kids = out.find("\"kids\": [\n");
    ASSERT_NE(kids, std::string::npos);
    EXPECT_LT(kids, out.find("\"Details\""));
    EXPECT_LT(out.find("\"Details\""), out.find("\"First page\""));
    EXPECT_LT(out.find("\"First page\""), out.find("\"Second page\""));
}

}  // namespace
