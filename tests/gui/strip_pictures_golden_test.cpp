// The stored-log strips as they are drawn, pixel for pixel and byte for
// byte: the ECG log viewer's picture of an ECG log and of a threshold log,
// its printout on a page printer, and the PDF report's strip pages (the
// strip pictures and the whole file), each over logs that hold every atrial
// and ventricular code at every column, "STAR" starts, intervals and the
// value under test. A change in any pixel or byte shows here; a change meant
// to alter a picture takes its new fingerprint along. Texts are drawn in the
// system's faces (the report's in the sans-serif one, the viewer's in the
// fixed-pitch one), so the comparison runs where those are the faces the
// fingerprints were taken with.
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPointer>
#include <QPrinter>
#include <QScrollBar>
#include <cstdio>
#include <gtest/gtest.h>

#include "../unit/pdf_test_support.h"
#include "../unit/report_test_support.h"
#include "ecg/ecg_log_viewer.h"
#include "reports/report_pdf_document.h"
#include "reports/report_strip_painter.h"

using pdftest::checksum;
using namespace reporttest;

namespace {

// The faces the fingerprints were taken with: the program's default face
// (Arial, drawn as its metric twin) and the system's fixed-pitch face.
constexpr const char* kFingerprintFace = "Liberation Sans";
constexpr const char* kFingerprintFixedFace = "DejaVu Sans Mono";

bool fingerprintFaceInUse() {
    return QFontInfo(QFont()).family() == QLatin1String(kFingerprintFace) &&
           QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family() ==
               QLatin1String(kFingerprintFixedFace);
}

std::string fourChars(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%4d", value % 10000);
    return buf;
}

// Record k of the fixture logs: a wave over the whole sample range, and in
// turn every atrial and ventricular code (bi-ventricular ones with every
// A-LV delay) at every column, some in a column the record does not have.
ThrLogRec fixtureRecord(int k) {
    static constexpr std::uint8_t kAtrial[] = {0, 1, 0, 3, 6, 0, 7, 2};
    static constexpr std::uint8_t kVentricular[] = {0, 2, 4, 0, 6, 0x84, 0xC4, 0xA4, 0xE4, 0x80, 5, 0x86, 0x94};
    ThrLogRec r;
    for (std::size_t s = 0; s < r.Ecg.Samples.size(); ++s)
        r.Ecg.Samples[s] = static_cast<std::uint8_t>((k * 37 + static_cast<int>(s) * 11) % 256);
    r.Ecg.AEvent = kAtrial[k % std::size(kAtrial)];
    r.Ecg.APos = static_cast<std::uint8_t>(k % 12);
    r.Ecg.VEvent = kVentricular[k % std::size(kVentricular)];
    r.Ecg.VPos = static_cast<std::uint8_t>(((k * 5) % 16) << 4 | (k * 3) % 12);
    setTextField(r.Ecg.TxtA, k % 17 == 0 ? "STAR" : fourChars(300 + 7 * k));
    setTextField(r.Ecg.TxtV, k % 13 == 0 ? "STAR" : fourChars(290 + 5 * k));
    setTextField(r.ThrVal, k % 2 ? "2.5 V " : "0.75mA");
    return r;
}

void writeFixtureLog(const fs::path& path, int records, EcgLogLayout layout) {
    Bytes out;
    for (int k = 1; k <= records; ++k) {
        const ThrLogRec r = fixtureRecord(k);
        if (layout == EcgLogLayout::Threshold) {
            const auto b = toBytes(r);
            out.insert(out.end(), b.begin(), b.end());
        } else {
            const auto b = toBytes(r.Ecg);
            out.insert(out.end(), b.begin(), b.end());
        }
    }
    writeBytes(path, out);
}

std::uint64_t fingerprint(const QImage& image) { return checksum(image.constBits(), image.sizeInBytes()); }

// The report's strip painter, keeping the bits of every strip picture it paints.
class KeepingPainter : public report::StripPainter {
public:
    bool paint(const std::vector<LogStripOp>& ops, int width, int height, dib::cImage& out) override {
        if (!qt.paint(ops, width, height, out)) return false;
        bits.append(reinterpret_cast<const char*>(out.DIBitsPtr()),
                    static_cast<std::size_t>(out.BytesPerScanLine()) * static_cast<std::size_t>(out.Height()));
        ++strips;
        return true;
    }
    report::QtStripPainter qt;
    std::string bits;
    int strips = 0;
};

}  // namespace

TEST(StripPicturesGolden, ViewerPicturesOfBothLogsAsBefore) {
    if (!fingerprintFaceInUse())
        GTEST_SKIP() << "texts would be drawn in other faces than the fingerprints were taken with";
    TempDir dir;
    const struct {
        const char* file;
        EcgLogLayout layout;
        QSize picture;
        int records;
        int scrollTo;
        std::uint64_t first, scrolled;  // the picture at position 0 and after the scroll
    } cases[] = {
        {"C501.mex", EcgLogLayout::Ecg, {995, 300}, 300, 150, 0x25d8ad8d4dc78477ull, 0x664d3877c4e3c723ull},
        {"C501.thx", EcgLogLayout::Threshold, {995, 300}, 300, 150, 0x0f7ed20f7a55f597ull, 0xff4ec809bb6a0e73ull},
        {"C502.mex", EcgLogLayout::Ecg, {600, 460}, 200, 77, 0xde61c6d083aa9492ull, 0x896d14167c76f5b2ull},
        {"C502.thx", EcgLogLayout::Threshold, {600, 460}, 200, 77, 0x1c5a9fd33f8bb1e1ull, 0xf4a483aa93be7c61ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path log = dir.path / c.file;
        writeFixtureLog(log, c.records, c.layout);
        QPointer<EcgLogViewer> viewer = new EcgLogViewer(nullptr, c.picture);
        ASSERT_TRUE(viewer->load(log, c.layout));
        // A picture that differs is kept beside the log (PACER_KEEP_REPORT keeps the folder).
        const auto expectPicture = [&](std::uint64_t expected, const char* suffix) {
            const std::uint64_t got = fingerprint(viewer->picture());
            EXPECT_EQ(got, expected) << std::hex << got;
            if (got != expected) viewer->picture().save(QString::fromStdString(log.string() + suffix));
        };
        expectPicture(c.first, ".png");
        viewer->findChild<QScrollBar*>(QStringLiteral("HScroll1"))->setValue(c.scrollTo);
        expectPicture(c.scrolled, ".scrolled.png");
        delete viewer.data();
    }
}

TEST(StripPicturesGolden, ViewerPrintoutAsBefore) {
    if (!fingerprintFaceInUse())
        GTEST_SKIP() << "texts would be drawn in other faces than the fingerprints were taken with";
    if (!pdftest::haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    TempDir dir;
    const fs::path log = dir.path / "C501.thx";
    writeFixtureLog(log, 300, EcgLogLayout::Threshold);
    QPointer<EcgLogViewer> viewer = new EcgLogViewer(nullptr, QSize(995, 300));
    ASSERT_TRUE(viewer->load(log, EcgLogLayout::Threshold));
    // Three bands of records on page 1, drawn again record by record.
    const fs::path pdf = dir.path / "printout.pdf";
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    ASSERT_TRUE(viewer->printRecords(printer, 1, 260));
    delete viewer.data();
    const fs::path page = dir.path / "page";
    ASSERT_EQ(
        pdftest::run("pdftoppm -r 60 -f 1 -l 1 -singlefile -png '" + pdf.string() + "' '" + page.string() + "'").second,
        0);
    const QImage picture = QImage(QString::fromStdString(page.string() + ".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(fingerprint(picture), 0x8968f1c0707c0d9dull) << std::hex << fingerprint(picture);
}

TEST(StripPicturesGolden, ReportStripPagesAsBefore) {
    if (!fingerprintFaceInUse())
        GTEST_SKIP() << "texts would be drawn in other faces than the fingerprints were taken with";
    TempDir dir;
    report::PdfReportInputs in = sampleReportInputs(dir.path);
    in.now.tm_year = 126;
    in.now.tm_mon = 1;
    in.now.tm_mday = 3;
    in.now.tm_hour = 9;
    in.now.tm_min = 52;
    in.now.tm_sec = 36;
    // 230 ECG records fill four strips and start a page; 60 threshold records make two strips.
    in.ecgLog = dir.path / "C501.mex";
    writeFixtureLog(in.ecgLog, 230, EcgLogLayout::Ecg);
    in.thresholdLog = dir.path / "C501.thx";
    writeFixtureLog(in.thresholdLog, 60, EcgLogLayout::Threshold);
    KeepingPainter painter;
    std::vector<pdf::Message> messages;
    const auto r = report::writePdfReport(in, painter, [&](const pdf::Message& m) { messages.push_back(m); });
    ASSERT_TRUE(r.saved) << r.error;
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(painter.strips, 7);
    EXPECT_EQ(checksum(painter.bits), 0xa8fac5e01579cd72ull) << std::hex << checksum(painter.bits);
    const std::string file = pdftest::readFile(in.output);
    EXPECT_EQ(file.size(), 238317u);
    EXPECT_EQ(checksum(file), 0x2498de36cca55b1full) << std::hex << checksum(file);
}
