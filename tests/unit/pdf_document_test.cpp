// Document structure of the PDF writer: exact bytes of a minimal document,
// object numbering, cross-reference table, catalogue options, page settings,
// setter messages and failures.
#include <algorithm>
#include <regex>

#include "pdf_test_support.h"

namespace {

using pdftest::obj;
using pdftest::PdfFixture;
using pdftest::readFile;

// Checks the cross-reference table of a written file against the file
// itself: every entry is 20 bytes and points at its "n 0 obj" line, and
// startxref points at "xref".
void expectConsistentXref(const std::string& file) {
    // The line break in front keeps this from matching the end of "startxref"; the keyword itself
    // begins two bytes later, which is the offset startxref has to give. Searching from the end of
    // the file finds the table and not the same bytes in a page.
    const auto xref = file.rfind("\r\nxref\r\n");
    ASSERT_NE(xref, std::string::npos);
    const auto startxref = file.rfind("startxref\r\n");
    ASSERT_NE(startxref, std::string::npos);
    EXPECT_EQ(std::stoll(file.substr(startxref + 11)), static_cast<long long>(xref + 2));
    // 8 skips the line break, "xref" and its own line break. For a document of eight objects the
    // line there is "0 9": the first number, then the count of entries, which includes entry 0.
    std::size_t pos = xref + 8;
    const auto eol = file.find("\r\n", pos);
    const int size = std::stoi(file.substr(pos + 2, eol - pos - 2));
    pos = eol + 2;
    EXPECT_EQ(file.substr(pos, 20), "0000000000 65535 f\r\n");
    // Entries have a fixed width, so entry n starts at 20 * n; entry 0, the head of the free list,
    // has been checked already. Ten digits hold the offset and the other ten bytes are fixed. A
    // mismatch in these stops the helper before it reads an offset from a misplaced line.
    for (int n = 1; n < size; ++n) {
        const std::string entry = file.substr(pos + 20 * n, 20);
        ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << "entry " << n;
        const auto offset = std::stoull(entry.substr(0, 10));
        EXPECT_EQ(file.substr(offset, std::to_string(n).size() + 8), std::to_string(n) + " 0 obj\r\n")
            << "object " << n;
    }
    EXPECT_EQ(file.substr(pos + 20 * size, 9), "trailer\r\n");
    EXPECT_TRUE(file.ends_with("\r\n\r\n%%EOF\r\n"));
}

TEST_F(PdfFixture, EmptyOnePageDocumentIsExactlyAsLaidOut) {
    auto w = pointWriter();
    w->PDFBeginDoc();
    w->PDFEndPage();
    w->PDFEndDoc();

    // Built in the order of the file: information, page content, its length, font, page tree,
    // resources, page, catalogue. References such as "7 0 R" in the page tree point ahead, so the
    // writer must know the numbers before it writes those objects. The exact comparison also needs
    // a fixed creation time from the fixture.
    std::string expected = "%PDF-1.3\r\n";
    expected += obj(1,
                    "<<\r\n/Producer ()\r\n/Author ()\r\n/CreationDate (D:20261212102030)\r\n"
                    "/Creator ()\r\n/Keywords ()\r\n/Subject ()\r\n/Title ()\r\n/ModDate ()\r\n>>\r\n");
    expected += obj(2, "<< /Length 3 0 R\r\n >>\r\nstream\r\nendstream\r\n");
    // The length is an object of its own after the stream, and 0 here, because nothing has been
    // drawn.
    expected += obj(3, "0\r\n");
    expected += obj(4,
                    "<< /Type /Font\r\n/Subtype /Type1\r\n/Name /F1\r\n/BaseFont /Helvetica\r\n"
                    "/Encoding /WinAnsiEncoding\r\n>>\r\n");
    expected += obj(5, "<< /Type /Pages\r\n/Kids [\r\n7 0 R\r\n]\r\n/Count 1\r\n>>\r\n");
    expected += obj(6,
                    "<< /ProcSet [ /PDF /Text /ImageC]\r\n/XObject << \r\n>>\r\n/Font << \r\n"
                    "/F1 4 0 R \r\n>>\r\n>>\r\n");
    expected += obj(7,
                    "<< /Type /Page\r\n/Parent 5 0 R\r\n/MediaBox [ 0 0 595.28 841.89]\r\n"
                    "/Resources 6 0 R\r\n/Contents 2 0 R\r\n>>\r\n");
    expected += obj(8,
                    "<<\r\n/Type /Catalog\r\n/Pages 5 0 R\r\n/OpenAction [7 0 R /Fit]\r\n"
                    "/PageLayout /SinglePage\r\n>>\r\n");
    // Taken before the table is added: this is the offset that startxref gives at the end.
    const std::size_t xrefAt = expected.size();
    expected += "xref\r\n0 9\r\n0000000000 65535 f\r\n";
    for (int n = 1; n <= 8; ++n) {
        char line[32];
        // The search text begins with a line break, so 2 is added to reach the number itself. The
        // header line supplies the break in front of object 1. Ten digits, the generation and the
        // break make the 20 bytes of an entry.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n",
                      expected.find("\r\n" + std::to_string(n) + " 0 obj\r\n") + 2);
        expected += line;
    }
    expected += "trailer\r\n<< /Size 9\r\n/Root 8 0 R\r\n/Info 1 0 R\r\n>>\r\nstartxref\r\n" + std::to_string(xrefAt) +
                "\r\n\r\n%%EOF\r\n";

    EXPECT_EQ(readFile(dir / "out.pdf"), expected);
    EXPECT_EQ(w->PDFNbPage(), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PdfFixture, ObjectNumbersFollowPagesThenFontsThenTreeResourcesAndPages) {
    auto w = makeWriter();
    // Loaded with the bold font first, so that /F1 for Helvetica below shows the order of names
    // and not of loading.
    w->PDFLoadAfm(fonts({"Helvetica-Bold", "Helvetica"}));
    w->PDFFileName((dir / "three.pdf").string());
    // The page count is -1 before the document begins and 1 as long as it is open, whichever page
    // is current; the real count of 3 is there after PDFEndDoc. PDFPageNumber follows the current
    // page from the start.
    EXPECT_EQ(w->PDFNbPage(), -1);
    EXPECT_EQ(w->PDFPageNumber(), 0);
    w->PDFBeginDoc();
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(w->PDFPageNumber(), page);
        EXPECT_EQ(w->PDFNbPage(), 1);
        w->PDFEndPage();
        // PDFBeginDoc has opened page 1 already, so three pages need two calls.
        if (page < 3) w->PDFNewPage();
    }
    w->PDFEndDoc();
    EXPECT_EQ(w->PDFNbPage(), 3);

    const std::string file = readFile(dir / "three.pdf");
    expectConsistentXref(file);
    // N = 3 pages, F = 2 fonts: contents 2, 4, 6 with lengths 3, 5, 7; fonts 8
    // and 9 in name order; page tree 10; resources 11; pages 12 to 14.
    for (int page = 1; page <= 3; ++page) {
        EXPECT_NE(file.find(std::to_string(2 * page) + " 0 obj\r\n<< /Length " + std::to_string(2 * page + 1) +
                            " 0 R\r\n >>\r\nstream\r\n"),
                  std::string::npos);
        EXPECT_NE(file.find(std::to_string(11 + page) + " 0 obj\r\n<< /Type /Page\r\n/Parent 10 0 R\r\n"),
                  std::string::npos);
        EXPECT_NE(file.find("/Contents " + std::to_string(2 * page) + " 0 R"), std::string::npos);
    }
    EXPECT_NE(file.find("8 0 obj\r\n<< /Type /Font\r\n/Subtype /Type1\r\n/Name /F1\r\n/BaseFont /Helvetica\r\n"),
              std::string::npos);
    EXPECT_NE(file.find("9 0 obj\r\n<< /Type /Font\r\n/Subtype /Type1\r\n/Name /F2\r\n/BaseFont /Helvetica-Bold\r\n"),
              std::string::npos);
    // With N pages and F fonts the page tree is object 2N + F + 2, here 6 + 2 + 2 = 10. The
    // resources follow, then the pages from 2N + F + 4, and the catalogue is 3N + F + 4 = 15. The
    // empty document above fits the same count: tree 5, page 7 and catalogue 8 for one page and
    // one font.
    EXPECT_NE(file.find("10 0 obj\r\n<< /Type /Pages\r\n/Kids [\r\n12 0 R\r\n13 0 R\r\n14 0 R\r\n]\r\n/Count 3\r\n"),
              std::string::npos);
    EXPECT_NE(file.find("11 0 obj\r\n<< /ProcSet [ /PDF /Text /ImageC]\r\n/XObject << \r\n>>\r\n"
                        "/Font << \r\n/F1 8 0 R \r\n/F2 9 0 R \r\n>>\r\n>>\r\n"),
              std::string::npos);
    EXPECT_NE(file.find("15 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 10 0 R\r\n/OpenAction [12 0 R /Fit]"),
              std::string::npos);
    // Size is the highest object number plus one, because entry 0 counts.
    EXPECT_NE(file.find("trailer\r\n<< /Size 16\r\n/Root 15 0 R\r\n/Info 1 0 R\r\n>>"), std::string::npos);
}

struct CatalogCase {
    const char* name;
    std::function<void(vqePDF&)> set;
    const char* lines;  // the catalogue lines after "/Pages 5 0 R"
};

TEST_F(PdfFixture, CatalogueCarriesZoomLayoutPanesAndViewerPreferences) {
    // Some rules show by comparison: with nothing set the catalogue still carries /Fit and
    // /SinglePage; layout 3 writes no /PageLayout at all; and preferences of 0 write an empty
    // dictionary, while leaving them unset writes none.
    const std::vector<CatalogCase> cases = {
        {"defaults", [](vqePDF&) {}, "/OpenAction [7 0 R /Fit]\r\n/PageLayout /SinglePage\r\n"},
        {"fit width, one column",
         [](vqePDF& w) {
             w.PDFSetZoomMode(1);
             w.PDFSetLayoutMode(1);
         },
         "/OpenAction [7 0 R /FitH null]\r\n/PageLayout /OneColumn\r\n"},
        {"actual size, two columns",
         [](vqePDF& w) {
             w.PDFSetZoomMode(2);
             w.PDFSetLayoutMode(2);
         },
         "/OpenAction [7 0 R /XYZ null null 1]\r\n/PageLayout /TwoColumnLeft\r\n"},
        {"zoom 150, viewer's layout",
         [](vqePDF& w) {
             // A zoom other than the named modes is a percentage and is written as a factor: 150 /
             // 100 = 1.50. A negative value is written in the same way, as the case of -100 shows.
             w.PDFSetZoomMode(150);
             w.PDFSetLayoutMode(3);
         },
         "/OpenAction [7 0 R /XYZ null null 1.50]\r\n"},
        {"zoom -100", [](vqePDF& w) { w.PDFSetZoomMode(-100); },
         "/OpenAction [7 0 R /XYZ null null -1.00]\r\n/PageLayout /SinglePage\r\n"},
        {"both panes without bookmarks",
         [](vqePDF& w) {
             w.PDFUseThumbs(true);
             w.PDFUseOutlines(true);
         },
         "/OpenAction [7 0 R /Fit]\r\n/PageLayout /SinglePage\r\n/PageMode /UseThumbs\r\n"
         "/PageMode /UseOutlines\r\n"},
        {"viewer preferences 16", [](vqePDF& w) { w.PDFSetViewerPreferences(16); },
         "/OpenAction [7 0 R /Fit]\r\n/PageLayout /SinglePage\r\n/ViewerPreferences<<\r\n"
         "/HideToolbar true\r\n/DisplayDocTitle true\r\n>>\r\n"},
        {"all viewer preferences in their order", [](vqePDF& w) { w.PDFSetViewerPreferences(1234567890); },
         "/OpenAction [7 0 R /Fit]\r\n/PageLayout /SinglePage\r\n/ViewerPreferences<<\r\n"
         "/HideMenubar true\r\n/HideToolbar true\r\n/HideWindowUI true\r\n/DisplayDocTitle true\r\n"
         "/CenterWindow true\r\n/FitWindow true\r\n>>\r\n"},
        {"viewer preferences 0", [](vqePDF& w) { w.PDFSetViewerPreferences(0); },
         "/OpenAction [7 0 R /Fit]\r\n/PageLayout /SinglePage\r\n/ViewerPreferences<<\r\n>>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = pointWriter();
        c.set(*w);
        w->PDFBeginDoc();
        w->PDFEndPage();
        w->PDFEndDoc();
        const std::string file = readFile(dir / "out.pdf");
        // The expected text runs from the object line to "endobj", so a missing, additional or
        // reordered catalogue line fails the case.
        const std::string expected =
            "8 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 5 0 R\r\n" + std::string(c.lines) + ">>\r\nendobj\r\n";
        EXPECT_NE(file.find(expected), std::string::npos) << file.substr(file.find("8 0 obj"));
        expectConsistentXref(file);
    }
}

TEST_F(PdfFixture, PageSizesFollowFormatOrientationAndPageEntries) {
    struct Case {
        const char* name;
        std::function<void(vqePDF&)> set;
        double width, height;
        const char* mediaBox;
    };
    const std::vector<Case> cases = {
        {"A4 portrait rounds to whole points",
         [](vqePDF& w) {
             // The format alone keeps 595.28 by 841.89; it is PDFOrientation that rounds both
             // sides to whole points, here to 595 and 842.
             w.PDFFormatPage(0);
             w.PDFOrientation(1);
         },
         595, 842, "[ 0 0 595 842]"},
        {"A4 landscape",
         [](vqePDF& w) {
             w.PDFFormatPage(0);
             w.PDFOrientation(0);
         },
         842, 595, "[ 0 0 842 595]"},
        {"landscape twice swaps back",
         [](vqePDF& w) {
             // Landscape exchanges the width and height already set instead of choosing the longer
             // side, so a second call gives portrait again.
             w.PDFOrientation(0);
             w.PDFOrientation(0);
         },
         595, 842, "[ 0 0 595 842]"},
        {"A3", [](vqePDF& w) { w.PDFFormatPage(1); }, 841.89, 1190.55, "[ 0 0 841.89 1190.55]"},
        {"A5", [](vqePDF& w) { w.PDFFormatPage(2); }, 420.94, 595.28, "[ 0 0 420.94 595.28]"},
        {"Letter", [](vqePDF& w) { w.PDFFormatPage(3); }, 612, 792, "[ 0 0 612 792]"},
        {"Legal", [](vqePDF& w) { w.PDFFormatPage(4); }, 612, 1008, "[ 0 0 612 1008]"},
        {"own size then portrait",
         [](vqePDF& w) {
             // 500.5 is a tie and goes to the even 500.
             w.PDFFormatPage(500.5, 700);
             w.PDFOrientation(1);
         },
         500, 700, "[ 0 0 500 700]"},
        {"width and height set directly",
         [](vqePDF& w) {
             // Sizes set directly are not rounded to whole points and reach the page entry with
             // their decimals.
             w.PDFPageWidth(28.3464566929134);
             w.PDFPageHeight(100);
         },
         28.3464566929134, 100, "[ 0 0 28.3464566929134 100]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = pointWriter();
        c.set(*w);
        EXPECT_DOUBLE_EQ(w->PDFGetPageWidth(), c.width);
        EXPECT_DOUBLE_EQ(w->PDFGetPageHeight(), c.height);
        w->PDFBeginDoc();
        w->PDFEndPage();
        w->PDFEndDoc();
        EXPECT_NE(readFile(dir / "out.pdf").find(std::string("/MediaBox ") + c.mediaBox), std::string::npos);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PdfFixture, SettingsBetweenEndPageAndNewPageApplyToTheNextPage) {
    auto w = pointWriter();
    w->PDFFormatPage(0);
    w->PDFOrientation(1);
    w->PDFBeginDoc();
    w->PDFEndPage();
    // Set while no page is open, this applies from the next PDFNewPage on; page 1 is finished and
    // stays 595 by 842.
    w->PDFOrientation(0);
    w->PDFNewPage();
    w->PDFEndPage();
    w->PDFNewPage();  // keeps the landscape entry of page 2
    w->PDFEndPage();
    w->PDFEndDoc();
    const std::string file = readFile(dir / "out.pdf");
    const std::regex box("/MediaBox \\[ 0 0 ([0-9.]+) ([0-9.]+)\\]");
    std::vector<std::string> boxes;
    for (std::sregex_iterator it(file.begin(), file.end(), box), end; it != end; ++it) {
        boxes.push_back((*it)[1].str() + "x" + (*it)[2].str());
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"595x842", "842x595", "842x595"}));
}

TEST_F(PdfFixture, InvalidSettingsShowTheirMessageAndTakeTheFallBack) {
    struct Case {
        const char* name;
        std::function<void(vqePDF&)> set;
        const char* title;
        const char* text;
        std::function<void(vqePDF&)> check;
    };
    const std::vector<Case> cases = {
        {"unit 7",
         [](vqePDF& w) {
             // A valid unit other than centimetres first, so that the getter's "cm" proves the
             // fall-back and not a setting left alone. Letter before format 9 does the same below:
             // its width of 612 has to change to 595.28.
             w.PDFSetUnit(0);
             w.PDFSetUnit(7);
         },
         "Error in measurement unit - vqePDF 1.0", "Incorrect Unit of Measure : 7.\r\nUsing centimeter ",
         [](vqePDF& w) { EXPECT_EQ(w.PDFGetUnit(), "cm"); }},
        {"layout -1", [](vqePDF& w) { w.PDFSetLayoutMode(-1); }, "Layout Mode - vqePDF 1.0",
         "Layout incorrect : -1.\r\nLayout will be set to simple single page.",
         [](vqePDF& w) { EXPECT_EQ(w.PDFGetLayoutMode(), 0); }},
        {"layout 4", [](vqePDF& w) { w.PDFSetLayoutMode(4); }, "Layout Mode - vqePDF 1.0",
         "Layout incorrect : 4.\r\nLayout will be set to simple single page.",
         [](vqePDF& w) { EXPECT_EQ(w.PDFGetLayoutMode(), 0); }},
        {"format 9",
         [](vqePDF& w) {
             w.PDFFormatPage(3);
             w.PDFFormatPage(9);
         },
         "Format Page - vqePDF 1.0", "Format page set incorrectly : 9.\r\nFormat page set to A4.",
         [](vqePDF& w) { EXPECT_DOUBLE_EQ(w.PDFGetPageWidth(), 595.28); }},
        {"orientation 2", [](vqePDF& w) { w.PDFOrientation(2); }, "Error in orientation - vqePDF 1.0",
         "Orientation set incorrectly: 2.\r\nOrientation set to portrait.",
         [](vqePDF& w) { EXPECT_DOUBLE_EQ(w.PDFGetPageHeight(), 842); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        auto w = makeWriter();
        c.set(*w);
        // Stops the test unless there is exactly one message, because the lines below read the
        // first one.
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_EQ(messages[0].title, c.title);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_TRUE(messages[0].critical);
        c.check(*w);
    }
}

TEST_F(PdfFixture, UnitsMarginsAndDefaults) {
    auto w = makeWriter();
    EXPECT_EQ(w->PDFGetUnit(), "cm");
    EXPECT_EQ(w->PDFGetLeftMargin(), 1);
    EXPECT_EQ(w->PDFGetCellMargin(), 3);
    // An unset mode has no value, which is not the same as the 0 a refused layout falls back to.
    EXPECT_FALSE(w->PDFGetZoomMode().has_value());
    EXPECT_FALSE(w->PDFGetLayoutMode().has_value());
    w->PDFSetUnit(1);
    EXPECT_EQ(w->PDFGetUnit(), "mm");
    w->PDFSetUnit(0);
    EXPECT_EQ(w->PDFGetUnit(), "pt");
    w->PDFSetZoomMode(-7);
    EXPECT_EQ(w->PDFGetZoomMode(), -7);

    // Margins are held as whole numbers and ties go to the even one: 2.5 becomes 2, 3.5 becomes 4
    // and 4.5 becomes 4.
    w->PDFSetLeftMargin(2.5);
    EXPECT_EQ(w->PDFGetLeftMargin(), 2);
    w->PDFSetLeftMargin(3.5);
    EXPECT_EQ(w->PDFGetLeftMargin(), 4);
    w->PDFSetCellMargin(4.5);
    EXPECT_EQ(w->PDFGetCellMargin(), 4);
    // Two values serve for both sides: right takes the first and bottom the second. With four,
    // right and bottom have their own, the third and the fourth.
    w->PDFSetMargins(10, 20);
    EXPECT_EQ(w->PDFGetRightMargin(), 10);
    EXPECT_EQ(w->PDFGetBottomMargin(), 20);
    w->PDFSetMargins(10, 20, 5, 6);
    EXPECT_EQ(w->PDFGetRightMargin(), 5);
    EXPECT_EQ(w->PDFGetBottomMargin(), 6);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PdfFixture, InformationStringsAreEscapedAndWrittenInWindowsAnsi) {
    auto w = pointWriter();
    w->PDFTitle("Report (copy) \\ 1");
    w->PDFAuthor("Dr. M\xC3\xBCller");  // u with diaeresis in UTF-8
    w->PDFSubject("10 \xE2\x82\xAC");   // euro sign
    w->PDFBeginDoc();
    w->PDFEndPage();
    w->PDFEndDoc();
    const std::string file = readFile(dir / "out.pdf");
    EXPECT_NE(file.find("/Title (Report \\(copy\\) \\\\ 1)\r\n"), std::string::npos);
    // One byte for each character: the two UTF-8 bytes of the umlaut become FC, and the three of
    // the euro sign become 80, its place in Windows code page 1252.
    EXPECT_NE(file.find("/Author (Dr. M\xFCller)\r\n"), std::string::npos);
    EXPECT_NE(file.find("/Subject (10 \x80)\r\n"), std::string::npos);
}

TEST_F(PdfFixture, FailuresAreReportedToTheCaller) {
    {
        auto w = makeWriter();
        // An empty name is accepted here and refused when the document begins. The font is loaded
        // so that a missing metric file cannot be the reason for the error.
        w->PDFFileName("");
        EXPECT_EQ(w->PDFGetFileName(), "");
        w->PDFLoadAfm(fonts({"Helvetica"}));
        try {
            w->PDFBeginDoc();
            ADD_FAILURE() << "a document without an output file was begun";
        } catch (const pdf::PdfError& e) {
            EXPECT_STREQ(e.what(), "cannot write PDF: no output file");
        }
    }
    {
        auto w = makeWriter();
        const std::string name = (dir / "missing" / "x.pdf").string();
        try {
            // A missing folder is reported as soon as the name is given, with the system's own
            // text for the reason.
            w->PDFFileName(name);
            ADD_FAILURE() << "a file in a missing folder was reported as created";
        } catch (const pdf::PdfError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot write " + name + ": No such file or directory");
        }
    }
    {
        // No metric file anywhere: reported when the document begins, before
        // any byte is written; the file never takes the name.
        auto w = makeWriter();
        w->PDFFileName((dir / "nofonts.pdf").string());
        EXPECT_THROW(w->PDFBeginDoc(), pdf::PdfError);
        // The writer is destroyed before the check, so that a file it might still create on the
        // way out would be seen.
        w.reset();
        EXPECT_FALSE(std::filesystem::exists(dir / "nofonts.pdf"));
    }
    {
        auto w = makeWriter();
        EXPECT_THROW(w->PDFLoadAfm((dir / "no-such-folder").string()), pdf::PdfError);
    }
    {
        // Page and document steps outside an open document.
        auto w = pointWriter("twice.pdf");
        // The order is begin, page steps, end. A step out of order throws and leaves the document
        // usable: the file is whole at the end although a second PDFBeginDoc was tried in the
        // middle.
        EXPECT_THROW(w->PDFNewPage(), pdf::PdfError);
        EXPECT_THROW(w->PDFEndDoc(), pdf::PdfError);
        w->PDFBeginDoc();
        EXPECT_THROW(w->PDFBeginDoc(), pdf::PdfError);
        w->PDFEndPage();
        w->PDFEndDoc();
        EXPECT_THROW(w->PDFEndDoc(), pdf::PdfError);
        EXPECT_TRUE(readFile(dir / "twice.pdf").ends_with("%%EOF\r\n"));
    }
}

// The document takes its file's name only once it is whole: an older file
// of that name stays byte for byte until PDFEndDoc, and for good when the
// document is never ended; nothing else is left in the folder either way.
// A link is followed (the file it names is replaced), and a device is
// written in place.
TEST_F(PdfFixture, AnOlderFileIsReplacedOnlyByTheWholeDocument) {
    namespace fs = std::filesystem;
    const fs::path folder = dir / "out";
    fs::create_directories(folder);
    const fs::path target = folder / "report.pdf";
    const std::string older = "%PDF-1.3 the older report\r\n";
    // Every name in the folder, the hidden ones too.
    const auto names = [&] {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(folder)) all.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(all.begin(), all.end());
        return all;
    };
    // Returns a writer with its one page finished but the document still open. The caller decides
    // how it ends: PDFEndDoc completes the file, and destroying the writer abandons it.
    const auto begun = [&](const fs::path& name) {
        auto w = makeWriter();
        w->PDFLoadAfm(fonts({"Helvetica"}));
        w->PDFSetUnit(0);
        w->PDFFileName(name.string());
        w->PDFBeginDoc();
        w->PDFSetFont(0, 10, 0);
        w->PDFTextOut("new report", 10, 10);
        w->PDFEndPage();
        return w;
    };
    {
        SCOPED_TRACE("never ended");
        pdftest::writeFile(target, older);
        // Destroys the writer without PDFEndDoc. The single name found afterwards shows that no
        // unfinished output stays behind.
        begun(target).reset();
        EXPECT_EQ(readFile(target), older);
        EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});
    }
    {
        SCOPED_TRACE("ended");
        auto w = begun(target);
        // Still the older bytes, although a page has been finished: until PDFEndDoc the target
        // does not change.
        EXPECT_EQ(readFile(target), older);
        w->PDFEndDoc();
        const std::string written = readFile(target);
        EXPECT_TRUE(written.starts_with("%PDF-1.3\r\n")) << written.substr(0, 40);
        EXPECT_TRUE(written.ends_with("%%EOF\r\n"));
        EXPECT_NE(written.find("(new report) Tj"), std::string::npos);
        EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});
    }
    {
        SCOPED_TRACE("through a link");
        const fs::path link = folder / "link.pdf";
        fs::create_symlink(target, link);
        // The block before has left a complete new document here. Without the older text put back,
        // the check on the ending could pass on that one.
        pdftest::writeFile(target, older);
        begun(link)->PDFEndDoc();
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(readFile(target).ends_with("%%EOF\r\n"));
        EXPECT_EQ(names(), (std::vector<std::string>{"link.pdf", "report.pdf"}));
    }
    {
        SCOPED_TRACE("through a link to a file not there yet");
        const fs::path link = folder / "ahead.pdf";
        // A relative link counts from its own folder, so the file has to appear next to the link
        // and not in the working directory. The blocks share the folder and the lists of names
        // grow from one to the next, so their order matters.
        fs::create_symlink("later.pdf", link);
        begun(link)->PDFEndDoc();
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(readFile(folder / "later.pdf").ends_with("%%EOF\r\n"));
        EXPECT_EQ(names(), (std::vector<std::string>{"ahead.pdf", "later.pdf", "link.pdf", "report.pdf"}));
    }
    {
        SCOPED_TRACE("through a link into a missing folder");
        const fs::path link = folder / "lost.pdf";
        fs::create_symlink("gone/lost.pdf", link);
        try {
            begun(link);
            ADD_FAILURE() << "no error";
        } catch (const pdf::PdfError& e) {
            // The message gives the name the caller passed, the link, and not the path it leads
            // to.
            EXPECT_EQ(std::string(e.what()), "cannot write " + link.string() + ": No such file or directory");
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(names(), (std::vector<std::string>{"ahead.pdf", "later.pdf", "link.pdf", "lost.pdf", "report.pdf"}));
    }
    {
        SCOPED_TRACE("a device");
        // Nothing can be read back from the null device, so the check is that the document ends
        // without an error.
        EXPECT_NO_THROW(begun("/dev/null")->PDFEndDoc());
    }
}

TEST_F(PdfFixture, ConfirmationAndViewerGoThroughTheHost) {
    auto w = makeWriter();
    w->PDFLoadAfm(fonts({"Helvetica"}));
    const std::string name = (dir / "shown.pdf").string();
    w->PDFFileName(name);
    w->PDFConfirm(true);
    w->PDFView(true);
    w->PDFBeginDoc();
    w->PDFEndPage();
    // Both were asked for before the document began, yet nothing happens until PDFEndDoc, when the
    // file has its name and can be opened.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(opened.empty());
    w->PDFEndDoc();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].title, "Generated PDF file - vqePDF 1.0");
    EXPECT_EQ(messages[0].text, "PDF file generated.");
    EXPECT_FALSE(messages[0].critical);
    EXPECT_EQ(opened, std::vector<std::string>{name});
}

TEST(PdfNumberFormat, DecimalsGeneralFormAndRounding) {
    struct Case {
        double value;
        int decimals;
        const char* fixed;
    };
    // Values halfway between two results go to the even digit: 1.5 and 2.5 both give 2, and 0.125,
    // exact in binary, gives 0.12. A negative value that rounds to zero loses its sign, and 841.89
    // - 20 gives 821.89 whatever binary error the subtraction leaves.
    for (const Case& c : std::vector<Case>{{12.5, 2, "12.50"},
                                           {-3, 2, "-3.00"},
                                           {0.567, 2, "0.57"},
                                           {841.89 - 20, 2, "821.89"},
                                           {1.5, 0, "2"},
                                           {2.5, 0, "2"},
                                           {0.125, 2, "0.12"},
                                           {-0.001, 2, "0.00"},
                                           {1.0 / 255 * 128, 3, "0.502"},
                                           {1234567.891, 5, "1234567.89100"}}) {
        EXPECT_EQ(pdf::FormatDecimal(c.value, c.decimals), c.fixed) << c.value;
    }
    EXPECT_EQ(pdf::formatGeneral(595.28), "595.28");
    EXPECT_EQ(pdf::formatGeneral(842), "842");
    // Written with 15 significant digits; a whole number such as 842 gets no decimals.
    EXPECT_EQ(pdf::formatGeneral(72 / 2.54), "28.3464566929134");
    EXPECT_EQ(pdf::roundHalfEven(2.5), 2);
    EXPECT_EQ(pdf::roundHalfEven(3.5), 4);
    EXPECT_EQ(pdf::roundHalfEven(-2.5), -2);
    // Converting a double outside the range of int is undefined in C++, so the value is held at
    // the largest int.
    EXPECT_EQ(pdf::roundHalfEven(1e300), INT_MAX);
    // Down and not towards zero, which would give 0.
    EXPECT_EQ(pdf::floorToInt(-0.5), -1);
}

TEST(PdfText, EscapingAndWindowsAnsi) {
    EXPECT_EQ(pdf::escapeText("a(b)c\\d"), "a\\(b\\)c\\\\d");
    EXPECT_EQ(pdf::toWinAnsi("plain"), "plain");
    EXPECT_EQ(pdf::toWinAnsi("\xC3\xA9\xE2\x80\x93\xE2\x82\xAC"), "\xE9\x96\x80");  // é – €
    // One question mark for the whole character, not one for each of its three bytes.
    EXPECT_EQ(pdf::toWinAnsi("\xE4\xB8\xAD"), "?");                                 // a character 1252 lacks
    // E9 opens a three-byte character in UTF-8, but the t after it cannot continue one, so the
    // text is handed on unchanged.
    EXPECT_EQ(pdf::toWinAnsi("\xE9t\xE9"), "\xE9t\xE9");                            // already 8-bit
    EXPECT_EQ(pdf::toWinAnsi("\xC3"), "\xC3");                                      // cut short
}

}  // namespace

namespace {

using pdftest::PdfFixture;
using pdftest::readFile;

std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    // Moves on by one character, so overlapping hits would count separately; the pieces searched
    // for here cannot overlap.
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST_F(PdfFixture, WatermarkIsDrawnAtPageEndsAndPageStarts) {
    auto w = makeWriter();
    // The mark is set in Helvetica-Bold, so its metrics are loaded too; by order of names it is
    // /F2.
    w->PDFLoadAfm(fonts({"Helvetica", "Helvetica-Bold"}));
    w->PDFSetUnit(0);
    w->PDFFileName((dir / "mark.pdf").string());
    w->PDFWatermark("DRAFT");
    w->PDFBeginDoc();
    w->PDFEndPage();
    w->PDFNewPage();
    w->PDFEndPage();
    w->PDFEndDoc();
    const std::string file = readFile(dir / "mark.pdf");
    const std::string page1 = pageContent(file, 1), page2 = pageContent(file, 2);
    // Page 1: at its end. Page 2: at its start, at its end and at the end of
    // the document, each at the same place.
    EXPECT_EQ(countOf(page1, "(DRAFT) Tj"), 1U);
    EXPECT_EQ(countOf(page2, "(DRAFT) Tj"), 3U);
    // Pink Helvetica-Bold 50 points, turned 45 degrees, centred by the
    // watermark's own formula.
    const std::string mark =
        "q 1.000 0.753 0.796 rg \r\n%DEBUT_TEXT/%\r\nBT\r\n0.70711 0.70711 -0.70711 0.70711 184.11 383.27 Tm\r\n"
        "/F2 50.00 Tf\r\n(DRAFT) Tj\r\nET\r\nQ\r\n%FIN_TEXT/%\r\n";
    // Comparing the whole content also shows that nothing else is on the pages and that the three
    // copies on page 2 are at the place used on page 1.
    EXPECT_EQ(page1, mark);
    EXPECT_EQ(page2, mark + mark + mark);
}

TEST_F(PdfFixture, EmptyWatermarkStillTurnsItOn) {
    auto w = makeWriter();
    w->PDFLoadAfm(fonts({"Helvetica", "Helvetica-Bold"}));
    w->PDFFileName((dir / "mark.pdf").string());
    // An empty text is not the same as no watermark: the drawing steps still run and show an empty
    // string.
    w->PDFWatermark("");
    w->PDFBeginDoc();
    w->PDFEndPage();
    w->PDFEndDoc();
    // The only page is also the last: drawn at its end and at the document's.
    EXPECT_EQ(countOf(pageContent(readFile(dir / "mark.pdf"), 1), "() Tj"), 2U);
}

}  // namespace
