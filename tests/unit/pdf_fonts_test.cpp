// Fonts of the PDF writer: base-font names, the metric-file reader, text
// widths, the font list and texts in fonts without a metric file.
#include "pdf_test_support.h"

namespace {

using pdftest::PdfFixture;
using pdftest::readFile;
using pdftest::writeFile;

// Each decimal digit of the style works as a flag, 1 for italic and 2 for bold, so 12 and 21 both
// give bold italic and the order of digits does not matter. The 3 in 123 adds underline, which
// leaves the name alone. Times names its slanted faces Italic, the other families Oblique.
TEST_F(PdfFixture, FontNumberAndStyleGiveTheBaseFont) {
    struct Case {
        int font, size, style;
        const char* name;
    };
    const std::vector<Case> cases = {
        {2, 12, 0, "Times-Roman"},       {2, 12, 1, "Times-Italic"},      {2, 12, 2, "Times-Bold"},
        {2, 12, 12, "Times-BoldItalic"}, {2, 12, 21, "Times-BoldItalic"}, {0, 10, 0, "Helvetica"},
        {0, 10, 2, "Helvetica-Bold"},    {0, 10, 1, "Helvetica-Oblique"}, {0, 10, 123, "Helvetica-BoldOblique"},
        {1, 8, 2, "Courier-Bold"},       {3, 10, 2, "Symbol-Bold"},       {4, 9, 1, "ZapfDingbats-Oblique"},
    };
    auto w = makeWriter();
    for (const auto& c : cases) {
        w->PDFSetFont(c.font, c.size, c.style);
        EXPECT_EQ(w->currentFontName(), c.name) << c.font << "/" << c.style;
        EXPECT_EQ(w->currentFontSize(), c.size);
    }
    EXPECT_TRUE(messages.empty());

    // An unknown font number drops the style as well: 9 with style 2 gives Times-Roman, not
    // Times-Bold. It comes after the check for no messages, so the one message expected below
    // belongs to this call.
    w->PDFSetFont(9, 10, 2);
    EXPECT_EQ(w->currentFontName(), "Times-Roman");
    expectMessages({{"Font name - vqePDF 1.0", "Font name set incorrectly : 9.\r\nFont set to Times New Roman."}});
}

TEST_F(PdfFixture, UnderlineStaysOnUntilATextIsWritten) {
    auto w = pointWriter();
    // Style 3 asks for underline. The style 0 that follows does not take it back; the first text
    // written uses it up.
    w->PDFSetFont(0, 10, 3);
    w->PDFSetFont(0, 10, 0);
    w->PDFBeginDoc();
    w->PDFTextOut("a", 10, 10);  // underlined
    w->PDFTextOut("b", 10, 30);  // not
    w->PDFEndPage();
    w->PDFEndDoc();
    const std::string content = pageContent(readFile(dir / "out.pdf"), 1);
    // Equal first and last positions mean at most one bar, but would also hold for none. The next
    // check rules that out.
    EXPECT_EQ(content.find(" re f"), content.rfind(" re f")) << content;  // one bar
    // The bar is as wide as its text: "a" is 556 units wide in Helvetica, so 556 * 10 / 1000 =
    // 5.56 points.
    EXPECT_NE(content.find("(a) Tj\r\nET\r\n11.00 830.00 5.56 -0.01 re f\r\nQ"), std::string::npos);
}

TEST_F(PdfFixture, StringWidthsComeFromTheMetricFiles) {
    auto w = makeWriter();
    w->PDFLoadAfm(fonts({"Helvetica", "Helvetica-Bold", "Courier", "Times-Roman"}));
    // Sets the current font, which the row with an empty font name relies on.
    w->PDFSetFont(0, 10, 0);
    struct Case {
        const char* text;
        const char* font;
        int size;
        double width;
    };
    // A width is the sum of the character widths in thousandths, times size / 1000. "AB" in
    // Helvetica is (667 + 667) * 10 / 1000 = 13.34, and in Helvetica-Bold at 12 it is (722 + 722)
    // * 12 / 1000 = 17.328.
    const std::vector<Case> cases = {
        {"AB", "Helvetica", 10, 13.34},
        {"AB", "", 10, 13.34},  // the current font
        {"", "Helvetica", 10, 0},
        {"up", "Helvetica", 10, 11.12},
        {"AB", "Helvetica-Bold", 12, 17.328},
        {"iiii", "Courier", 10, 24},
        {"Hi", "Times-Roman", 20, 20},
        {"\xE2\x82\xAC", "Helvetica", 10, 0},  // euro sign: not encoded in the metric file
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(w->PDFGetStringWidth(c.text, c.font, c.size), c.width, 1e-9) << c.text << " " << c.font;
    }
    // A font without a loaded metric file throws, whereas a character missing from a loaded one
    // just adds 0.
    EXPECT_THROW(w->PDFGetStringWidth("AB", "Symbol-Bold", 10), pdf::PdfError);
}

TEST(PdfAfm, ReaderKeepsTheWidthsUpToItsStopLine) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<int, int>> widths;  // code, expected width
    };
    // Widths are whole numbers with the fraction cut off, so 600.9 reads as 600, and a code
    // without an entry stays 0. Reading ends at EndCharMetrics or at code -1; without either the
    // whole table stays 0. In the row with codes 40, 70 and 50 the last one read is 50, so 70 lies
    // outside the kept range and gives 0. A bad line is skipped without ending the table: 66 is
    // still read after the garbage.
    const std::vector<Case> cases = {
        {"plain",
         "StartFontMetrics 2.0\nC 65 ; WX 667 ; N A ;\nStartCharMetrics 3\nC 65 ; WX 667 ; N A ;\n"
         "C 66 ; WX 600.9 ; N B ;\nEndCharMetrics\nC 67 ; WX 5 ; N C ;\n",
         {{65, 667}, {66, 600}, {67, 0}, {64, 0}}},
        {"CR LF, blank lines and blanks",
         "StartCharMetrics 2\r\n\r\nC  65 ;  WX 667 ; N A ;\r\n   \r\nC 66 ; WX 10 ;\r\nEndCharMetrics\r\n",
         {{65, 667}, {66, 10}}},
        {"unencoded character ends the table",
         "StartCharMetrics\nC 32 ; WX 278 ; N space ;\nC 65 ; WX 667 ;\n"
         "C -1 ; WX 250 ; N space ;\nC 66 ; WX 999 ;\n",
         {{32, 278}, {65, 667}, {66, 0}}},
        {"no stop line gives no widths", "StartCharMetrics\nC 65 ; WX 667 ;\n", {{65, 0}}},
        {"only codes from the first to the last one read count",
         "StartCharMetrics\nC 40 ; WX 4 ;\nC 70 ; WX 7 ;\n"
         "C 50 ; WX 5 ;\nEndCharMetrics\n",
         {{40, 4}, {50, 5}, {70, 0}}},
        {"codes out of range and garbage skipped",
         "StartCharMetrics\nC 0 ; WX 9 ;\nC 256 ; WX 9 ;\ngarbage\nC x ; WX 9 ;\nC 65 ; WX y ;\nC 66 ; WX 3 ;\n"
         "C 67\nEndCharMetrics\n",
         {{0, 0}, {65, 0}, {66, 3}, {255, 0}}},
        {"nothing", "", {{65, 0}}},
    };
    for (const auto& c : cases) {
        const pdf::WidthTable t = pdf::parseAfmWidths(c.text);
        for (const auto& [code, width] : c.widths) {
            EXPECT_EQ(t[static_cast<std::size_t>(code)], width) << c.name << " code " << code;
        }
    }
}

TEST_F(PdfFixture, FontListIsSortedAndKeptWhenAFolderHasNone) {
    auto w = makeWriter();
    const std::string folder = fonts({"Times-Roman", "Courier", "Helvetica"});
    // Neither this file nor README may be listed: .afm has to be the end of the name, not just
    // part of it.
    writeFile(dir / "fonts" / "notes.afm.txt", "x");
    writeFile(dir / "fonts" / "README", "x");
    EXPECT_TRUE(w->PDFLoadAfm(folder));
    EXPECT_EQ(w->fontFiles(), (std::vector<std::string>{"Courier", "Helvetica", "Times-Roman"}));
    // The folder has to exist, so that the call below meets one without metric files and not a
    // missing one.
    std::filesystem::create_directories(dir / "empty");
    EXPECT_FALSE(w->PDFLoadAfm((dir / "empty").string()));
    EXPECT_EQ(w->fontFiles(), (std::vector<std::string>{"Courier", "Helvetica", "Times-Roman"}));
    EXPECT_NEAR(w->PDFGetStringWidth("AB", "Helvetica", 10), 13.34, 1e-9);  // folder kept too
}

TEST_F(PdfFixture, MetricFilesBesideTheProgramAreFoundAtConstruction) {
    fonts({"Helvetica"});
    // The copy must be in place before makeWriter, because the constructor does the search and
    // PDFLoadAfm is not called here.
    std::filesystem::copy_file(dir / "fonts" / "Helvetica.afm", dir / "app" / "Helvetica.afm");
    auto w = makeWriter();
    EXPECT_EQ(w->fontFiles(), std::vector<std::string>{"Helvetica"});
}

TEST_F(PdfFixture, TextInAFontWithoutMetricsFailsBeforeWritingAnything) {
    auto w = pointWriter();
    w->PDFBeginDoc();
    w->PDFSetFont(3, 10, 2);  // Symbol-Bold: no metric file
    EXPECT_THROW(w->PDFTextOut("x", 10, 10), pdf::PdfError);
    EXPECT_THROW(w->PDFCell("x", 10, 10, 50, 10), pdf::PdfError);
    w->PDFSetFont(0, 10, 0);
    w->PDFTextOut("ok", 10, 10);
    w->PDFEndPage();
    w->PDFEndDoc();
    const std::string content = pageContent(readFile(dir / "out.pdf"), 1);
    // The page opens directly with the start of the "ok" text, so the two calls that threw left
    // nothing in the stream, not even an opening q.
    EXPECT_TRUE(content.starts_with("q 0 g \r\n%DEBUT_TEXT/%")) << content;
    EXPECT_EQ(content.find("/F0"), std::string::npos);
}

TEST_F(PdfFixture, TextBeforeAnyFontUsesTheFirstListedFontAtTenPoints) {
    auto w = pointWriter();
    w->PDFBeginDoc();
    w->PDFTextOut("AB", 10, 20);
    EXPECT_EQ(w->currentFontSize(), 10);
    // The first listed font is Helvetica, where "AB" is 13.34 wide. The position 23.34 reads back
    // as 23, without its fraction.
    EXPECT_EQ(w->PDFGetX(), 23);  // 10 + 13.34
    w->PDFEndPage();
    w->PDFEndDoc();
    EXPECT_NE(pageContent(readFile(dir / "out.pdf"), 1).find("/F1 10.00 Tf\r\n(AB) Tj"), std::string::npos);
}

}  // namespace
