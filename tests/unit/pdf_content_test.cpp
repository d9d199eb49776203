// Page content of the PDF writer: the exact operator lines of texts, lines,
// shapes, cells and links, colours and dash patterns, cell layout and the
// current position after each operation.
#include "pdf_test_support.h"

namespace {

using pdftest::PdfFixture;
using pdftest::readFile;

// The texts of a page content's Tj lines, in order.
std::vector<std::string> shownTexts(const std::string& content) {
    std::vector<std::string> texts;
    // Each hit is the closing parenthesis of a shown text, and the text runs from the nearest
    // opening parenthesis before it. That holds for texts without parentheses of their own, since
    // an escaped one inside would be taken as the start. An empty text gives an empty string.
    for (std::size_t at = content.find(") Tj"); at != std::string::npos; at = content.find(") Tj", at + 1)) {
        const auto open = content.rfind('(', at);
        texts.push_back(content.substr(open + 1, at - open - 1));
    }
    return texts;
}

// Runs `draw` on the first page of a point-unit A4 document with Helvetica
// and returns that page's content.
class PdfContentTest : public PdfFixture {
protected:
    // Each call uses its own writer, so colours, modes and the position set by one drawing do not
    // reach the next. The file is read only after PDFEndDoc, when the finished document has taken
    // its name.
    std::string contentOf(const std::function<void(vqePDF&)>& draw) {
        auto w = pointWriter();
        w->PDFSetFont(0, 10, 0);
        w->PDFBeginDoc();
        draw(*w);
        w->PDFEndPage();
        w->PDFEndDoc();
        file = readFile(dir / "out.pdf");
        return pageContent(file, 1);
    }
    // The whole document of the last contentOf call. Annotations belong to the page object and not
    // to its content stream, so the link test looks for them here.
    std::string file;
};

TEST_F(PdfContentTest, TextLineIsNineOperatorLines) {
    int x = 0, y = 0;
    const std::string content = contentOf([&](vqePDF& w) {
        w.PDFTextOut("Hi", 20, 30);
        x = w.PDFGetX();
        y = w.PDFGetY();
    });
    // Callers measure y down from the top edge, while PDF counts up from the bottom: 841.89 - 30
    // is 811.89. The text starts one point right of the given x, at 21.00, but the position
    // afterwards counts from 20 and moves down by the font size, 30 + 10.
    EXPECT_EQ(content,
              "q 0 g \r\n%DEBUT_TEXT/%\r\nBT\r\n21.00 811.89 Td\r\n/F1 10.00 Tf\r\n(Hi) Tj\r\nET\r\n"
              "Q\r\n%FIN_TEXT/%\r\n");
    EXPECT_EQ(x, 29);  // 20 + 9.44 ("H" 722 + "i" 222 at 10 points)
    EXPECT_EQ(y, 40);
}

TEST_F(PdfContentTest, TextEscapesParenthesesAndBackslashAndStartsAtTheCurrentPosition) {
    const std::string content = contentOf([](vqePDF& w) {
        w.PDFSetFont(0, 12, 0);
        w.PDFTextOut("AB", 10, 20);  // ends at x 10 + 16.008, y 32
        w.PDFTextOut("f(x) \\ g", 0, 0);
    });
    // Zero for both coordinates means the current position. It keeps its fraction: 26.008 plus the
    // one point is 27.008, written as 27.01, where a position cut to 26 would give 27.00. The
    // height is 841.89 - 32.
    EXPECT_NE(content.find("27.01 809.89 Td\r\n/F1 12.00 Tf\r\n(f\\(x\\) \\\\ g) Tj\r\n"), std::string::npos)
        << content;
}

TEST_F(PdfContentTest, RotatedTextUsesAMatrixOnceThenTdAgain) {
    const std::string content = contentOf([](vqePDF& w) {
        w.PDFSetRotation(90);
        w.PDFTextOut("up", 100, 200);
        w.PDFTextOut("flat", 100, 200);
    });
    // cos and sin of -90 degrees with pi taken as 3.1416; the tiny cosine
    // rounds to an unsigned zero.
    EXPECT_NE(content.find("BT\r\n0.00000 1.00000 -1.00000 0.00000 100.00 641.89 Tm\r\n/F1 10.00 Tf\r\n(up) Tj"),
              std::string::npos)
        << content;
    // The same coordinates without a turn: the first text has used the rotation up, and Td adds
    // the one point to x that the matrix, at 100.00, leaves out.
    EXPECT_NE(content.find("BT\r\n101.00 641.89 Td\r\n/F1 10.00 Tf\r\n(flat) Tj"), std::string::npos);
}

TEST_F(PdfContentTest, LinesAndShapesWriteTheirOperatorLines) {
    struct Case {
        const char* name;
        std::function<void(vqePDF&)> draw;
        const char* content;
        // A line leaves the larger x and the larger y of its ends, a rectangle its left edge and
        // its bottom, 20 + 50 = 70, and an ellipse the point where its path begins.
        int x, y;  // current position afterwards
    };
    const std::vector<Case> cases = {
        {"line", [](vqePDF& w) { w.PDFDrawLine(10, 20, 110, 20); },
         "%DEBUT_LN/%\r\n\r\n10.00 821.89 m\r\n110.00 821.89 l\r\n0 G\r\n0.57 w S\r\n%FIN_LN/%\r\n", 110, 20},
        {"line backwards keeps the larger ends", [](vqePDF& w) { w.PDFDrawLine(50, 60, 10, 80); },
         "%DEBUT_LN/%\r\n\r\n50.00 781.89 m\r\n10.00 761.89 l\r\n0 G\r\n0.57 w S\r\n%FIN_LN/%\r\n", 50, 80},
        {"horizontal line in red, dashed",
         [](vqePDF& w) {
             w.PDFSetLineColor(255);
             w.PDFSetLineStyle(1);
             // The third number is a length, so the line ends at 10 + 30 = 40. The place of the
             // dash pattern in the block stays blank until a style is set.
             w.PDFDrawLineHor(10, 20, 30);
         },
         "%DEBUT_LNH/%\r\n[16 8 ] 0 d\r\n10.00 821.89 m\r\n40.00 821.89 l\r\n1.000 0.000 0.000 RG\r\n"
         "0.57 w S\r\n%FIN_LNH/%\r\n",
         40, 20},
        {"vertical line",
         [](vqePDF& w) {
             w.PDFSetLineWidth(2);
             w.PDFDrawLineVer(10, 20, 30);
         },
         "%DEBUT_LNV/%\r\n\r\n10.00 821.89 m\r\n10.00 791.89 l\r\n0 G\r\n2.00 w S\r\n%FIN_LNV/%\r\n", 10, 50},
        {"outlined rectangle", [](vqePDF& w) { w.PDFDrawRectangle(10, 20, 100, 50); },
         "%DEBUT_RECT/%\r\n0 G\r\n\r\n10.00 821.89 100.00 -50.00 re s\r\n0.57 w S\r\n%FIN_RECT/%\r\n", 10, 70},
        {"filled rectangle",
         [](vqePDF& w) {
             // Mode 1 writes the fill colour and fills (f), mode 2 writes both colours and does
             // both (B), and without a mode the outline is stroked (s). The height is negative in
             // all three, since the rectangle hangs down from its top edge.
             w.PDFSetDrawMode(1);
             w.PDFSetDrawColor({128, 128, 128});
             w.PDFDrawRectangle(10, 20, 100, 50);
         },
         "%DEBUT_RECT/%\r\n0.502 0.502 0.502 rg\r\n\r\n10.00 821.89 100.00 -50.00 re f\r\n0.57 w S\r\n%FIN_RECT/%\r\n",
         10, 70},
        {"filled and outlined rectangle",
         [](vqePDF& w) {
             w.PDFSetDrawMode(2);
             w.PDFDrawRectangle(10, 20, 100, 50);
         },
         "%DEBUT_RECT/%\r\n0 g\r\n0 G\r\n\r\n10.00 821.89 100.00 -50.00 re B\r\n0.57 w S\r\n%FIN_RECT/%\r\n", 10, 70},
        {"filled circle",
         [](vqePDF& w) {
             w.PDFSetDrawMode(1);
             // A zero height repeats the width: a box of 40 by 40 with its corner at 100, 100. The
             // path starts and ends at the middle of the left side, 841.89 - 120 = 721.89, and its
             // control points lie 11 from the axis points, 0.55 of the radius 20.
             w.PDFDrawEllipse(100, 100, 40, 0);
         },
         "0 g\r\n\r\n100.00 721.89 m\r\n100.00 732.89 109.00 741.89 120.00 741.89 c\r\n"
         "131.00 741.89 140.00 732.89 140.00 721.89 c\r\n140.00 710.89 131.00 701.89 120.00 701.89 c\r\n"
         "109.00 701.89 100.00 710.89 100.00 721.89 c\r\n0.57 w h f\r\n",
         100, 120},
        {"triangle",
         [](vqePDF& w) {
             w.PDFDrawPolygon({10, 10, 50, 10, 30, 40});
         },
         "0 G\r\n%DEBUT_POLY/%\r\n\r\n10.00 831.89 m\r\n50.00 831.89 l\r\n30.00 801.89 l\r\n10.00 831.89 l\r\n"
         "0.57 w s\r\n%FIN_POLY/%\r\n",
         1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int x = 0, y = 0;
        // x and y are filled while this comparison evaluates its first argument, so the position
        // checks have to follow it.
        EXPECT_EQ(contentOf([&](vqePDF& w) {
                      c.draw(w);
                      x = w.PDFGetX();
                      y = w.PDFGetY();
                  }),
                  c.content);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST_F(PdfContentTest, ShapesLeaveTheirColourSideEffects) {
    auto w = makeWriter();
    w->PDFSetLineColor("#FF8000");
    // Drawing changes the writer's state even with no document begun. The line's colour becomes
    // the draw colour as well; 128 / 255 gives the 0.502 of #FF8000.
    w->PDFDrawLineHor(1, 1, 1);
    EXPECT_EQ(w->PDFGetDrawColor(), "1.000 0.502 0.000 rg");
    w->PDFSetTextColor(0);
    w->PDFDrawRectangle(1, 1, 1, 1);
    EXPECT_EQ(w->PDFGetTextColor(), "1.000 1.000 1.000 rg");
    // Back to black first; otherwise the white left by the rectangle would satisfy the check on
    // the ellipse.
    w->PDFSetTextColor(0);
    w->PDFDrawEllipse(1, 1, 1, 1);
    EXPECT_EQ(w->PDFGetTextColor(), "1.000 1.000 1.000 rg");
}

TEST_F(PdfContentTest, ColourFormsAndTheirMessages) {
    struct Case {
        // One type takes a hex string, a number or a list of three parts. In a number the lowest
        // byte is red, so 255 is red and 16711680, or 0xFF0000, is blue. A fraction is cut off:
        // rounded up, 16711680.7 would add a trace of red, 1 / 255 = 0.004. 16777216 is one past
        // the largest 24-bit value and is refused.
        pdf::ColorValue color;
        const char* text;     // text colour afterwards
        const char* message;  // empty when the colour is valid
    };
    const std::vector<Case> cases = {
        {"#FF8000", "1.000 0.502 0.000 rg", ""},
        {255, "1.000 0.000 0.000 rg", ""},
        {16711680.7, "0.000 0.000 1.000 rg", ""},
        {{0, 0, 255}, "0.000 0.000 1.000 rg", ""},
        {{255, 192, 203}, "1.000 0.753 0.796 rg", ""},
        {"red", "0.000 0.000 0.000 rg", "Invalid HTMl color setred.\r\nSet color to  black."},
        {"#GG0000", "0.000 0.000 0.000 rg", "Invalid HTMl color set#GG0000.\r\nSet color to  black."},
        {16777216, "0.000 0.000 0.000 rg", "Invalid HTMl color set16777216.\r\nSet color to  black."},
        {{1, 2}, "0.000 0.000 0.000 rg", "Invalid HTMl color set(1, 2).\r\nSet color to  black."},
    };
    for (const auto& c : cases) {
        messages.clear();
        auto w = makeWriter();
        w->PDFSetTextColor(c.color);
        EXPECT_EQ(w->PDFGetTextColor(), c.text) << c.text;
        if (*c.message == '\0') {
            EXPECT_TRUE(messages.empty());
        } else {
            expectMessages({{"Text Color vqePDF 1.0", c.message}});
        }
    }
    messages.clear();
    auto w = makeWriter();
    w->PDFSetLineColor("blue");
    w->PDFSetDrawColor("x");
    EXPECT_EQ(w->PDFGetLineColor(), "0.000 0.000 0.000 RG");
    EXPECT_EQ(w->PDFGetDrawColor(), "0.000 0.000 0.000 rg");
    expectMessages({{"Line Color - vqePDF 1.0", "Invalid line color set blue.\r\nSetting line color to black."},
                    {"Draw Color - vqePDF 1.0", "Invalid Draw Color set x.\r\nUsing black."}});
}

TEST_F(PdfContentTest, DashPatternsAreFixedWhenSet) {
    struct Case {
        int unit, style;
        const char* line;
    };
    const std::vector<Case> cases = {
        {0, 0, "[] 0 d"},
        {0, 1, "[16 8 ] 0 d"},
        {1, 1, "[45 22 ] 0 d"},
        {2, 1, "[453 226 ] 0 d"},
        {0, 2, "[8 7 2 7 ] 0 d"},
        {1, 2, "[22 19 5 19 ] 0 d"},
        {2, 3, "[226 113 56 113 56 113 ] 0 d"},
        {1, 3, "[22 11 5 11 5 11 ] 0 d"},
    };
    for (const auto& c : cases) {
        const std::string content = contentOf([&](vqePDF& w) {
            // The unit has to come before the style, because the pattern is computed when the
            // style is set. Its lengths in points are multiplied by the unit and cut, not rounded:
            // 8 * 2.8346 = 22.68 gives 22 for millimetres, and 16 * 28.346 = 453.5 gives 453 for
            // centimetres.
            w.PDFSetUnit(c.unit);
            w.PDFSetLineStyle(c.style);
            w.PDFSetUnit(0);  // a later unit does not recompute the pattern
            w.PDFDrawLine(1, 1, 2, 2);
        });
        // The pattern is the second line of the block; 13 skips the opening marker and its line
        // break, 11 + 2 characters.
        EXPECT_EQ(content.substr(13, content.find("\r\n", 13) - 13), c.line) << c.unit << "/" << c.style;
    }
    auto w = makeWriter();
    w->PDFSetLineStyle(7);
    w->PDFSetDrawMode(5);
    expectMessages({{"Line Style - vqePDF 1.0", "Line style set incorrectly : 7.\r\nLine style set to solid."},
                    {"Object Rectangle - vqePDF 1.0", "Draw Mode set incorrectly : 5.\r\nDraw mode set to normal"}});
}

TEST_F(PdfContentTest, FramedCentredCellOnOneLine) {
    int x = 0, y = 0;
    const std::string content = contentOf([&](vqePDF& w) {
        w.PDFSetAlignement(0);
        w.PDFSetBorder(1);
        w.PDFCell("AB", 10, 20, 100, 15);
        x = w.PDFGetX();
        y = w.PDFGetY();
    });
    // The frame starts one cell margin left of the given x, 10 - 3 = 7, and runs the full width to
    // 107. Afterwards the position is its right edge and its bottom, 20 + 15 = 35.
    EXPECT_EQ(content,
              "%DEBUT_CELL/%\r\n0 G\r\n0 g\r\n0.57 w\r\n"
              "7.00 821.89 m 7.00 806.89 l S\r"
              "7.00 821.89 m 107.00 821.89 l S \r"
              "107.00 821.89 m 107.00 806.89 l S \r"
              "7.00 806.89 m 107.00 806.89 l S \r\r\n"
              "q 0 g \r\nBT\r\n/F1 10 Tf\r\n51.00 811.39 Td\r\n(AB) Tj\r\nET\r\nQ\r\n%FIN_CELL/%\r\n");
    EXPECT_EQ(x, 107);
    EXPECT_EQ(y, 35);
}

TEST_F(PdfContentTest, CellWrapsAtBlanksAndFramesFirstMiddleAndLastLines) {
    // Limit (60 - 6) * 10 / 10 = 54 points of summed widths per line.
    const std::string content = contentOf([](vqePDF& w) {
        w.PDFSetAlignement(1);
        w.PDFSetBorder(2345);  // LRTB: framed
        w.PDFCell("aaaa bbbb cccc dddd eeee", 10, 20, 60, 10);
    });
    // "aaaa bbbb" sums to 54 points (rounded after each character); the next
    // character overflows, so the line breaks at the last blank and drops it.
    std::vector<std::string> sides;
    EXPECT_EQ(shownTexts(content), (std::vector<std::string>{"aaaa bbbb", "cccc dddd", "eeee"}));
    // First line left, top, right; middle line left and right; last line left,
    // right and bottom.
    for (std::size_t at = content.find("0.57 w\r\n"); at != std::string::npos;
         at = content.find("0.57 w\r\n", at + 1)) {
        // 8 skips "0.57 w" and its line break. Each side of the frame ends with a lone carriage
        // return and the group with a full line break, so counting the carriage returns before
        // that break counts the sides drawn for this line.
        const auto end = content.find("\r\n", at + 8);
        const std::string held = content.substr(at + 8, end - at - 8);
        sides.push_back(std::to_string(std::count(held.begin(), held.end(), '\r')));
    }
    EXPECT_EQ(sides, (std::vector<std::string>{"3", "2", "3"}));
    EXPECT_NE(content.find("7.00 821.89 m 7.00 811.89 l S\r7.00 821.89 m 67.00 821.89 l S \r67.00 821.89 m"),
              std::string::npos);
    // The height given is that of one text line: the third runs from 821.89 - 20 to 821.89 - 30,
    // and the cell grows downwards with its text.
    EXPECT_NE(
        content.find(
            "7.00 801.89 m 7.00 791.89 l S\r67.00 801.89 m 67.00 791.89 l S \r7.00 791.89 m 67.00 791.89 l S \r\r\n"),
        std::string::npos);
}

TEST_F(PdfContentTest, CellCutsWordsWiderThanTheLimitBetweenCharacters) {
    struct Case {
        double width;
        std::vector<std::string> lines;
    };
    // "W" is 9.44 points at 10 points; the limit is (w - 6) * 10 / 10.
    const std::vector<Case> cases = {
        {30, {"WW", "WW", "WW"}},                  // limit 24
        {10, {"W", "W", "W", "W", "W", "W", ""}},  // limit 4: one character per line
        {100, {"WWWWWW"}},
    };
    for (const auto& c : cases) {
        // At limit 24 two letters take 18.88 and a third would pass it. At limit 4 even one letter
        // is too wide, yet each line still takes one, so the text is used up; an empty last line
        // follows.
        const std::string content = contentOf([&](vqePDF& w) { w.PDFCell("WWWWWW", 0, 0, c.width, 10); });
        EXPECT_EQ(shownTexts(content), c.lines) << c.width;
    }
}

TEST_F(PdfContentTest, JustifiedCellSpacesEveryLineAndEndsWithZeroSpacing) {
    const std::string content = contentOf([](vqePDF& w) {
        w.PDFSetAlignement(3);
        w.PDFCell("aaaa bbbb cccc dddd eeee", 10, 20, 60, 10);
    });
    EXPECT_EQ(shownTexts(content), (std::vector<std::string>{"aaaa bbbb", "cccc dddd", "eeee"}));
    // 60 - 2 * 3 - 47.26 ("aaaa bbbb") over one blank; "eeee" has none and
    // divides by 1: 60 - 3 - 22.24.
    EXPECT_NE(content.find("6.740 Tw\r\n"), std::string::npos) << content;
    EXPECT_NE(content.find("34.760 Tw\r\n"), std::string::npos);
    // Word spacing stays in force after the end of a text object, so without this reset texts
    // drawn later could be stretched.
    EXPECT_TRUE(content.ends_with("0 Tw\r\n%FIN_CELL/%\r\n"));
}

TEST_F(PdfContentTest, EmptyCellStillDrawsItsFillAndBorder) {
    const std::string content = contentOf([](vqePDF& w) {
        w.PDFSetFill(true);
        w.PDFSetBorder(1);
        w.PDFCell("", 10, 20, 50, 10);
    });
    EXPECT_NE(content.find("7.00 821.89 50.00 -10.00 re f\r"), std::string::npos) << content;
    EXPECT_NE(content.find("() Tj"), std::string::npos);
}

TEST_F(PdfContentTest, CellWithoutAFontUsesTenPoints) {
    auto w = pointWriter();
    w->PDFBeginDoc();
    w->PDFCell("x", 10, 20, 50, 10);
    EXPECT_EQ(w->currentFontSize(), 10);
}

TEST_F(PdfContentTest, BorderAndAlignmentNumbers) {
    auto w = makeWriter();
    EXPECT_EQ(w->PDFGetAlignement(), "Left");
    const std::vector<std::pair<int, const char*>> alignments = {{0, "Center"}, {1, "Left"}, {2, "Right"}, {3, "Left"}};
    for (const auto& [n, name] : alignments) {
        w->PDFSetAlignement(n);
        EXPECT_EQ(w->PDFGetAlignement(), name);
    }
    // Right first, so that the Left read below comes from the fall-back and not from an earlier
    // setting.
    w->PDFSetAlignement(2);
    w->PDFSetAlignement(8);
    EXPECT_EQ(w->PDFGetAlignement(), "Left");
    expectMessages({{"Alignment - vqePDF 1.0", "Invalid alignment set. : 8.\r\nUsing left alignment."}});
}

TEST_F(PdfContentTest, LinkWritesUnderlinedTextAndAnAnnotation) {
    const std::string content = contentOf([](vqePDF& w) { w.PDFLink(20, 30, "Site", "http://a.b/(x)\\y"); });
    EXPECT_EQ(content,
              "%DEBUT_LINK/%\r\nq 0 g \r\n%DEBUT_TEXT/%\r\nBT\r\n21.00 811.89 Td\r\n/F1 10.00 Tf\r\n(Site) Tj\r\n"
              "ET\r\n21.00 810.00 17.23 -0.03 re f\r\nQ\r\n%FIN_TEXT/%\r\n%FIN_LINK/%\r\n");
    // The clickable area starts at the given x, without the one point of the text, and ends at 20
    // + 17.23, cut to 37. Parentheses and the backslash in the address are escaped, since they
    // would otherwise end or alter the PDF string.
    EXPECT_NE(file.find("/Annots [<</Type /Annot /Subtype /Link /Rect [20 811.89 37 801.89] /Border [0 0 0] "
                        "/A <</S /URI /URI (http://a.b/\\(x\\)\\\\y)>>>>\r\n]\r\n/Contents 2 0 R"),
              std::string::npos);
}

TEST_F(PdfContentTest, LinksAreNumberedPerPageAndShapesCarryTheirs) {
    auto w = pointWriter();
    w->PDFSetFont(0, 10, 0);
    w->PDFBeginDoc();
    w->PDFLink(20, 30, "one");  // target: the text
    w->PDFDrawRectangle(10, 100, 80, 20, "http://r");
    w->PDFEndPage();
    w->PDFNewPage();
    w->PDFLink(20, 30, "", "");  // empty target: a closed annotation
    w->PDFEndPage();
    w->PDFEndDoc();
    const std::string f = readFile(dir / "out.pdf");
    // 20 + 16.68 is cut to 36. The rectangle's area starts 5 right of and 10 below its corner: 10
    // + 5 = 15 and 841.89 - 110 = 731.89.
    EXPECT_NE(f.find("/Annots [<</Type /Annot /Subtype /Link /Rect [20 811.89 36 801.89] /Border [0 0 0] "
                     "/A <</S /URI /URI (one)>>>>\r\n"
                     "<</Type /Annot /Subtype /Link /Rect [15 731.89 95 721.89] /Border [0 0 0] "
                     "/A <</S /URI /URI (http://r)>>>>\r\n]\r\n"),
              std::string::npos)
        << f;
    // The second page lists its own link alone. An empty text has no width, so both x values are
    // 20, and without a target there is no action.
    EXPECT_NE(f.find("/Annots [<</Type /Annot /Subtype /Link /Rect [20 811.89 20 801.89] /Border [0 0 0] >>\r\n]"),
              std::string::npos);
    // The rectangle's link text lies between the rectangle's markers.
    const std::string page1 = pageContent(f, 1);
    const auto rect = page1.find("%DEBUT_RECT/%");
    // Searching from the rectangle on passes over the link "one", which comes first on the page.
    // If the link's marker is missing, the result is npos, the largest value, and the comparison
    // below fails too.
    const auto link = page1.find("%DEBUT_LINK/%", rect);
    EXPECT_LT(link, page1.find("%FIN_RECT/%"));
    EXPECT_NE(page1.find("() Tj", link), std::string::npos);
}

}  // namespace
