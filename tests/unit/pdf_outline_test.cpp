// Bookmarks of the PDF writer: the outline items and root, their links and
// destinations, and the catalogue entry that names the root.
#include "pdf_test_support.h"

namespace {

using pdftest::obj;
using pdftest::PdfFixture;
using pdftest::readFile;

TEST_F(PdfFixture, BookmarksAtLevelsZeroOneZeroAreLinkedIntoATree) {
    auto w = pointWriter();
    w->PDFUseOutlines(true);
    w->PDFBeginDoc();
    // Positions count down from the top of the page and destinations count up from the bottom, so
    // on a page 841.89 points high 100 becomes 741.89.
    w->PDFSetBookmark("One (1)", 0, 100);
    w->PDFSetBookmark("Child", 1, 200);
    w->PDFSetBookmark("Two", 0, 300);
    w->PDFEndPage();
    w->PDFEndDoc();
    const std::string file = readFile(dir / "out.pdf");
    // Objects 1 to 7 are the document core of one page and one font.
    const std::string expected =
        obj(8,
            "<</Title (One \\(1\\))\r\n/Parent 11 0 R\r\n/Next 10 0 R\r\n/First 9 0 R\r\n/Last 9 0 R\r\n"
            "/Dest [7 0 R /XYZ 0 741.89 null]\r\n/Count 0>>\r\n") +
        obj(9, "<</Title (Child)\r\n/Parent 8 0 R\r\n/Dest [7 0 R /XYZ 0 641.89 null]\r\n/Count 0>>\r\n") +
        obj(10,
            "<</Title (Two)\r\n/Parent 11 0 R\r\n/Prev 8 0 R\r\n/Dest [7 0 R /XYZ 0 541.89 null]\r\n/Count 0>>\r\n") +
        obj(11, "<</Type /Outlines /First 8 0 R\r\n/Last 10 0 R>>\r\n") +
        obj(12,
            "<<\r\n/Type /Catalog\r\n/Pages 5 0 R\r\n/OpenAction [7 0 R /Fit]\r\n/PageLayout /SinglePage\r\n"
            "/Outlines 11 0 R\r\n/PageMode /UseOutlines\r\n>>\r\n");
    // The search text is how obj() begins object 8. Objects 8 to 12 are then compared as one
    // string, so their order and the bytes between them count too.
    const auto at = file.find("%DEBUT_OBJ/%\r\n8 0 obj");
    // This must be fatal, because substr would throw if it were given npos.
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(file.substr(at, expected.size()), expected);
    // The size is one more than the highest object number, 12, since the cross-reference table
    // also has an entry 0.
    EXPECT_NE(file.find("<< /Size 13\r\n/Root 12 0 R"), std::string::npos);
}

TEST_F(PdfFixture, SiblingsChildrenAndDestinations) {
    auto w = pointWriter();
    w->PDFSetUnit(1);  // millimetres for the bookmark positions
    w->PDFBeginDoc();
    // 10 mm are 28.35 points, and 841.89 - 28.35 gives the 813.54 expected below.
    w->PDFSetBookmark("A", 0, 10);
    w->PDFSetBookmark("B", 0, 20);
    w->PDFSetBookmark("B.1", 1, 30);
    w->PDFSetBookmark("B.2", 1, 40);
    w->PDFEndPage();
    w->PDFNewPage();
    w->PDFTextOut("x", 10, 50);  // current y 50 + 10
    w->PDFSetBookmark("C", 0);   // at the current position
    w->PDFEndPage();
    w->PDFEndDoc();
    const std::string f = readFile(dir / "out.pdf");
    // Two pages: page objects 9 and 10, items 11 to 15, root 16.
    EXPECT_NE(f.find("11 0 obj\r\n<</Title (A)\r\n/Parent 16 0 R\r\n/Next 12 0 R\r\n/Dest [9 0 R /XYZ 0 813.54 null]"),
              std::string::npos)
        << f;
    // The next sibling of B is C, object 15: the two children numbered in between are reached
    // through /First and /Last only.
    EXPECT_NE(f.find("12 0 obj\r\n<</Title (B)\r\n/Parent 16 0 R\r\n/Prev 11 0 R\r\n/Next 15 0 R\r\n/First 13 0 R\r\n"
                     "/Last 14 0 R\r\n"),
              std::string::npos);
    // /Next follows /Parent directly in the searched text, so a /Prev on this first child would
    // fail the match.
    EXPECT_NE(f.find("13 0 obj\r\n<</Title (B.1)\r\n/Parent 12 0 R\r\n/Next 14 0 R\r\n"), std::string::npos);
    EXPECT_NE(f.find("14 0 obj\r\n<</Title (B.2)\r\n/Parent 12 0 R\r\n/Prev 13 0 R\r\n"), std::string::npos);
    // C was given no position and takes the current one, 60 mm or 170.08 points from the top:
    // 841.89 - 170.08 = 671.81. It points to the second page, object 10, as that page was open
    // when the bookmark was set.
    EXPECT_NE(f.find("15 0 obj\r\n<</Title (C)\r\n/Parent 16 0 R\r\n/Prev 12 0 R\r\n/Dest [10 0 R /XYZ 0 671.81 null]"),
              std::string::npos);
    EXPECT_NE(f.find("16 0 obj\r\n<</Type /Outlines /First 11 0 R\r\n/Last 15 0 R>>"), std::string::npos);
    // Without the outline pane the catalogue does not name the root.
    EXPECT_EQ(f.find("/Outlines 16 0 R"), std::string::npos);
}

TEST_F(PdfFixture, NoBookmarksMeansNoOutlineObjects) {
    auto w = pointWriter();
    w->PDFUseOutlines(true);
    w->PDFBeginDoc();
    w->PDFEndPage();
    w->PDFEndDoc();
    const std::string f = readFile(dir / "out.pdf");
    // The slash matters: "/UseOutlines" does not contain "/Outlines", so the page mode checked
    // next does not disturb this search.
    EXPECT_EQ(f.find("/Outlines"), std::string::npos);
    EXPECT_NE(f.find("/PageMode /UseOutlines\r\n>>"), std::string::npos);
    // Seven core objects, the catalogue as object 8 and entry 0 make 9; an empty outline root
    // would raise the number.
    EXPECT_NE(f.find("<< /Size 9\r\n"), std::string::npos);
}

TEST_F(PdfFixture, BookmarkLevelsMustRiseOneAtATime) {
    auto w = pointWriter();
    w->PDFBeginDoc();
    // A first bookmark has no item above it that could be its parent, so only level 0 is accepted.
    EXPECT_THROW(w->PDFSetBookmark("deep first", 1, 10), pdf::PdfError);
    w->PDFSetBookmark("top", 0, 10);
    EXPECT_THROW(w->PDFSetBookmark("skips a level", 2, 10), pdf::PdfError);
    EXPECT_THROW(w->PDFSetBookmark("negative", -1, 10), pdf::PdfError);
    // Level 1 is still measured from "top" at level 0, so the two refused calls must not have
    // changed the level reached.
    w->PDFSetBookmark("child", 1, 10);
    w->PDFSetBookmark("grandchild", 2, 10);
    // Going back may skip levels, here from 2 straight to 0; only the way down is limited to one
    // step.
    w->PDFSetBookmark("back to top", 0, 10);
    w->PDFEndPage();
    // The refused bookmarks must leave the document fit to be finished, with no trace of their
    // titles in the file.
    EXPECT_NO_THROW(w->PDFEndDoc());
    const std::string f = readFile(dir / "out.pdf");
    EXPECT_EQ(f.find("skips a level"), std::string::npos);
    EXPECT_NE(f.find("(grandchild)"), std::string::npos);
}

}  // namespace
