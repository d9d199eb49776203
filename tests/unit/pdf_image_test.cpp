// JPEG images in PDF documents: the checks of the file to place, the
// placement operators, and documents with images checked by qpdf and pdfimages.
#include "docwriters/jpeg_encoder.h"
#include "jpeg_test_support.h"
#include "pdf_test_support.h"

namespace {

using pdftest::haveTool;
using pdftest::readFile;
using pdftest::run;

// Adds the two ends of an image test to the fixture: making a JPEG file with the project's
// encoder, and closing the document to get its bytes.
class PdfImageTest : public pdftest::PdfFixture {
protected:
    // Writes a picture of our encoder; grey or colour.
    std::string picture(const std::string& name, int width, int height, bool grey = false) {
        const auto image = jpegtest::MakePicture(width, height, jpegtest::SmoothColour);
        jpeg::cJpeg encoder;
        // Sampling factors of 0 for the second and third components leave a single one, which
        // makes the picture grey. They have to be set before SampleHDC takes the pixels.
        if (grey) encoder.SetSamplingFrequencies(1, 1, 0, 0, 0, 0);
        EXPECT_EQ(encoder.SampleHDC(image, width, height, 0, 0), 0);
        const std::string path = (dir / name).string();
        // Clears an older file of that name, so that it cannot pass for the one saved next.
        // Removing a missing file is no error.
        std::filesystem::remove(path);
        EXPECT_EQ(encoder.SaveFile(path), jpeg::cJpeg::kSaved);
        return path;
    }

    // Needs a page still open and a writer whose output name is out.pdf in the test folder. The
    // writer's document is finished afterwards.
    std::string writeAndRead(vqePDF& w) {
        w.PDFEndPage();
        w.PDFEndDoc();
        return readFile(dir / "out.pdf");
    }
};

TEST_F(PdfImageTest, PlacementInMillimetres) {
    const std::string file = picture("strip.jpg", 600, 150);
    auto w = makeWriter();
    w->PDFLoadAfm(fonts({"Helvetica"}));
    w->PDFSetUnit(1);
    w->PDFFileName((dir / "out.pdf").string());
    w->PDFBeginDoc();
    w->PDFImage(file, 10, 20, 50, 25);
    EXPECT_EQ(w->PDFGetX(), 60);  // the image's lower right corner
    EXPECT_EQ(w->PDFGetY(), 45);
    const std::string pdfFile = writeAndRead(*w);
    // Millimetres become points by 72 / 25.4, so 50 x 25 gives 141.73 x 70.87 and x = 10 gives
    // 28.35. PDF counts y upwards from the bottom of the page while the call counts down from the
    // top, so the lower edge lies at 841.89 - (20 + 25) * 72 / 25.4 = 714.33.
    EXPECT_NE(pageContent(pdfFile, 1).find("q\r\n141.73 0 0 70.87 28.35 714.33 cm /ImgJPEG1 Do Q\r\n"),
              std::string::npos)
        << pageContent(pdfFile, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PdfImageTest, SizeRules) {
    const std::string file = picture("strip.jpg", 600, 150);
    struct Case {
        double w, h;
        std::string line;
    };
    // A zero side follows from the other by the picture's 600:150 ratio: height 50 gives width
    // 200, width 300 gives height 75. The y value moves with the resulting height, as in 841.89 -
    // 20 - 75 = 746.89.
    const Case cases[] = {
        {0, 50, "200.00 0 0 50.00 10.00 771.89 cm /ImgJPEG1 Do Q"},
        {300, 0, "300.00 0 0 75.00 10.00 746.89 cm /ImgJPEG1 Do Q"},
        {0, 0, "600.00 0 0 150.00 10.00 671.89 cm /ImgJPEG1 Do Q"},  // one pixel per point
    };
    for (const auto& c : cases) {
        // A new writer for each case starts the image numbers again, so each expected line can
        // name /ImgJPEG1.
        auto w = pointWriter();
        w->PDFBeginDoc();
        w->PDFImage(file, 10, 20, c.w, c.h);
        EXPECT_NE(pageContent(writeAndRead(*w), 1).find(c.line), std::string::npos) << c.w << " x " << c.h;
    }
    // The size in pixels can be asked for without beginning a document.
    auto w = pointWriter();
    EXPECT_EQ(w->PDFImageWidth(file), 600);
    EXPECT_EQ(w->PDFImageHeight(file), 150);
}

TEST_F(PdfImageTest, RefusedFilesShowTheirMessageAndPlaceNothing) {
    const std::string good = picture("good.jpg", 64, 48);
    const std::string bytes = readFile(good);
    // The content is a good JPEG, so only the upper-case extension can cause the refusal.
    pdftest::writeFile(dir / "upper.JPG", bytes);
    // Cut to 247 bytes plus an end-of-image marker: the file starts and ends like a JPEG but lacks
    // most of its content.
    pdftest::writeFile(dir / "short.jpg", bytes.substr(0, 247) + "\xFF\xD9");
    // A single byte after the end-of-image marker is enough for a refusal.
    pdftest::writeFile(dir / "trailing.jpg", bytes + std::string(1, '\0'));
    // A start marker and a JFIF header with density unit 7, where 0 to 2 are valid. The explicit
    // length 16 is needed because the header contains zero bytes, which would end a plain literal
    // early.
    std::string app0 = "\xFF\xD8\xFF\xE0" + std::string("\x00\x10JFIF\x00\x01\x01\x07\x00\x48\x00\x48\x00\x00", 16);
    // The first two bytes are dropped because app0 already brings the start-of-image marker.
    pdftest::writeFile(dir / "density.jpg", app0 + bytes.substr(2));
    std::string twoComponents = bytes;
    // In the frame header the component count follows the marker (2 bytes), length (2), precision
    // (1), height (2) and width (2), hence offset 9. Two components are neither grey nor colour.
    twoComponents[bytes.find("\xFF\xC0") + 9] = 2;
    pdftest::writeFile(dir / "two.jpg", twoComponents);

    const std::string nonJpeg = "File Image is non JPEG\r\nCannot add image to PDF file.";
    struct Case {
        std::string name;
        std::string title;
        std::string text;
    };
    // The name is checked before the file is opened: "noextension" does not exist either, yet gets
    // the message about its extension, while missing.jpg gets the one for a file that is no JPEG.
    const Case cases[] = {
        {(dir / "upper.JPG").string(), "Image File - vqePDF 1.0",
         "Image format not supported.\r\nOnly JPEG images are supported.\r\nImpossible to include image in PDF file."},
        {"noextension", "Image File - vqePDF 1.0",
         "File noextension does not have an extension\r\nInvalid filename specified."},
        {(dir / "short.jpg").string(), "File Image - vqePDF 1.0", nonJpeg},
        {(dir / "missing.jpg").string(), "File Image - vqePDF 1.0", nonJpeg},
        {(dir / "two.jpg").string(), "File Image - vqePDF 1.0", nonJpeg},
        {(dir / "trailing.jpg").string(), "File Image - vqePDF 1.0",
         "Invalid JPEG marker\r\nCannot add iamge to PDF file."},
        {(dir / "density.jpg").string(), "File Image - vqePDF 1.0",
         "Invalid image resolution7Valid resolution is: 0, 1, 2.\r\nCannot add image to PDF file."},
    };
    for (const auto& c : cases) {
        messages.clear();
        auto w = pointWriter();
        w->PDFBeginDoc();
        w->PDFImage(c.name, 10, 10, 100, 50);
        // Stops the test here if the count is wrong, since the lines below index the first
        // message.
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].title, c.title) << c.name;
        EXPECT_EQ(messages[0].text, c.text) << c.name;
        EXPECT_TRUE(messages[0].critical);
        // Asked after the message checks, so that anything this call reports cannot disturb the
        // count of one.
        EXPECT_EQ(w->PDFImageWidth(c.name), 0) << c.name;
        // A refused image does not spoil the document, which can still be finished and written.
        const std::string file = writeAndRead(*w);
        EXPECT_EQ(file.find("/ImgJPEG"), std::string::npos) << c.name;
    }
}

TEST_F(PdfImageTest, AcceptedNamesAndDensityUnits) {
    const std::string bytes = readFile(picture("base.jpg", 64, 48));
    // The same header as in the refusal test but with density unit 1, which is valid.
    const std::string app0 =
        "\xFF\xD8\xFF\xE0" + std::string("\x00\x10JFIF\x00\x01\x01\x01\x00\x48\x00\x48\x00\x00", 16);
    // The extension counts from the last dot, so a dot inside the name does no harm.
    pdftest::writeFile(dir / "a.b.jpg", bytes);
    pdftest::writeFile(dir / "long.jpeg", bytes);
    pdftest::writeFile(dir / "jfif.jpg", app0 + bytes.substr(2));
    for (const std::string name : {"a.b.jpg", "long.jpeg", "jfif.jpg"}) {
        messages.clear();
        auto w = pointWriter();
        EXPECT_EQ(w->PDFImageWidth((dir / name).string()), 64) << name;
        EXPECT_EQ(w->PDFImageHeight((dir / name).string()), 48) << name;
        EXPECT_TRUE(messages.empty()) << name;
    }
}

TEST_F(PdfImageTest, TwoPicturesPassQpdfAndPdfimagesListsBoth) {
    const std::string colour = picture("colour.jpg", 600, 150);
    const std::string grey = picture("grey.jpg", 120, 90, true);
    auto w = pointWriter();
    w->PDFBeginDoc();
    w->PDFImage(colour, 10, 20, 300, 75);
    w->PDFNewPage();
    w->PDFImage(grey, 10, 20, 120, 90);
    // The picture file may go away once placed: its bytes are held.
    std::filesystem::remove(grey);
    const std::string file = writeAndRead(*w);
    // Image numbers run through the whole document, not per page: the picture on the second page
    // is number 2. The blank after the 1 keeps a longer number from matching.
    EXPECT_NE(file.find("/ImgJPEG1 "), std::string::npos);
    EXPECT_NE(file.find("/Name /ImgJPEG2>>"), std::string::npos);
    EXPECT_NE(file.find("/ColorSpace /DeviceGray"), std::string::npos);

    const std::string path = (dir / "out.pdf").string();
    if (haveTool("qpdf")) {
        const auto [out, status] = run("qpdf --check '" + path + "' 2>&1");
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
    }
    // Skips only the listing; the checks above have already run and still count.
    if (!haveTool("pdfimages")) GTEST_SKIP() << "pdfimages not installed";
    const auto [list, status] = run("pdfimages -list '" + path + "' 2>&1");
    EXPECT_EQ(status, 0) << list;
    std::istringstream lines(list);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        // Keeps the image rows and drops the table's heading lines, which do not contain "jpeg".
        if (line.find("jpeg") != std::string::npos) rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 2u) << list;
    // The columns are width, height, colour space, components, bits per component and encoding.
    // The second row shows one grey component, so the grey picture was not widened to colour.
    EXPECT_NE(rows[0].find("600   150  rgb     3   8  jpeg"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("120    90  gray    1   8  jpeg"), std::string::npos) << rows[1];
}

TEST_F(PdfImageTest, EmbeddedBytesDecodeToThePicture) {
    if (!haveTool("pdfimages") || !jpegtest::HaveTool("djpeg")) GTEST_SKIP() << "pdfimages or djpeg not installed";
    const std::string colour = picture("colour.jpg", 200, 100);
    auto w = pointWriter();
    w->PDFBeginDoc();
    w->PDFImage(colour, 10, 20, 200, 100);
    // Called for the file it leaves on disk, which pdfimages reads next.
    writeAndRead(*w);
    const auto [out, status] =
        run("pdfimages -j '" + (dir / "out.pdf").string() + "' '" + (dir / "x").string() + "' 2>&1");
    ASSERT_EQ(status, 0) << out;
    // Embedded unchanged: the extracted file is ours byte for byte.
    EXPECT_EQ(readFile(dir / "x-000.jpg"), readFile(colour));
}

}  // namespace
