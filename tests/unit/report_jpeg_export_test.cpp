// The JPEG export's parts without the window: the free-name rule and the
// encoding of a bitmap into a new file with every result checked.
#include "reports/report_jpeg_export.h"

#include <set>

#include "pdf_test_support.h"
#include "report_test_support.h"

using namespace reporttest;

namespace {

std::optional<std::string> freeName(const std::string& chosen, std::set<std::string> taken) {
    // The set plays the part of the disk: a path is taken when the set holds exactly that string,
    // so no files are needed.
    return report::freeJpegName(chosen, [&](const std::string& p) { return taken.count(p) > 0; });
}

dib::cImage picture(int w, int h) {
    dib::cImage image;
    image.Create(w, h, 24);
    std::uint8_t* bits = image.DIBitsPtr();
    // BytesPerScanLine() * h also covers any padding at the row ends. The values run as i * 7
    // modulo 256, so the picture is not one flat colour.
    for (int i = 0; i < image.BytesPerScanLine() * h; ++i) bits[i] = static_cast<std::uint8_t>(i * 7);
    return image;
}

}  // namespace

// A taken name gets the next free number before its extension, and a numbered name ends in
// lower-case .jpg whatever was chosen. An underscore already in the name or folder is no number:
// a_b.jpg becomes a_b_1.jpg. Blanks around the name are trimmed before the lookup.
TEST(ReportJpegExport, FreeNames) {
    const struct {
        const char* chosen;
        std::set<std::string> taken;
        const char* written;
    } cases[] = {
        {"report.jpg", {}, "report.jpg"},
        {"report.jpg", {"report.jpg"}, "report_1.jpg"},
        {"report.jpg", {"report.jpg", "report_1.jpg"}, "report_2.jpg"},
        {"/logs/Trevane/P512.jpg", {"/logs/Trevane/P512.jpg", "/logs/Trevane/P512_1.jpg"}, "/logs/Trevane/P512_2.jpg"},
        {"a_b.jpg", {"a_b.jpg"}, "a_b_1.jpg"},
        {"a_b.jpg", {"a_b.jpg", "a_b_1.jpg"}, "a_b_2.jpg"},
        {"Report.JPG", {"Report.JPG"}, "Report_1.jpg"},  // any letter case
        {"shot.Jpg", {"shot.Jpg", "shot_1.jpg"}, "shot_2.jpg"},
        {"report", {}, "report"},  // a new name without extension is used as given
        {"/data/my_folder/report", {"/data/my_folder/report"}, "/data/my_folder/report_1.jpg"},
        {"/data/old.jpg.d/report.jpg", {"/data/old.jpg.d/report.jpg"}, "/data/old.jpg.d/report_1.jpg"},
        {"/data/a_b/report.jpg", {"/data/a_b/report.jpg", "/data/a_b/report_1.jpg"}, "/data/a_b/report_2.jpg"},
        {"  report.jpg ", {"report.jpg"}, "report_1.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(freeName(c.chosen, c.taken), std::optional<std::string>(c.written)) << c.chosen;

    std::set<std::string> all = {"x.jpg"};
    // Numbers run from 1 to 255. With all of them and the plain name taken there is no result, and
    // freeing x_255.jpg shows that the last number is still tried.
    for (int n = 1; n <= 255; ++n) all.insert("x_" + std::to_string(n) + ".jpg");
    EXPECT_EQ(freeName("x.jpg", all), std::nullopt);
    all.erase("x_255.jpg");
    EXPECT_EQ(freeName("x.jpg", all), std::optional<std::string>("x_255.jpg"));
}

TEST(ReportJpegExport, WritesANewJpegAndReportsFailures) {
    TempDir dir;
    const std::string path = (dir.path / "report.jpg").string();
    const auto ok = report::writeJpegFile(picture(40, 24), path);
    ASSERT_TRUE(ok.ok) << ok.error;
    const std::string bytes = pdftest::readFile(path);
    ASSERT_GT(bytes.size(), 4u);
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
    // The picture size is checked only where djpeg is installed; its PNM header gives width and
    // height as text within the first 20 bytes.
    if (pdftest::haveTool("djpeg")) {
        const auto [out, status] = pdftest::run("djpeg -pnm '" + path + "' | head -c 20");
        EXPECT_EQ(status, 0);
        EXPECT_NE(out.find("40 24"), std::string::npos) << out;
    }

    const auto again = report::writeJpegFile(picture(40, 24), path);
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.error.find("exists"), std::string::npos);
    EXPECT_EQ(pdftest::readFile(path), bytes);  // never replaced

    EXPECT_FALSE(report::writeJpegFile(picture(4, 4), "").ok);
    // An image without Create() has nothing to encode, and the last check of this test proves that
    // the failure leaves no file behind.
    EXPECT_FALSE(report::writeJpegFile(dib::cImage(), (dir.path / "none.jpg").string()).ok);
    const auto noFolder = report::writeJpegFile(picture(4, 4), (dir.path / "no" / "x.jpg").string());
    EXPECT_FALSE(noFolder.ok);
    EXPECT_FALSE(noFolder.error.empty());
    EXPECT_FALSE(fs::exists(dir.path / "none.jpg"));
}
