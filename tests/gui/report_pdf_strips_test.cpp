// The report's Qt side: strip pictures painted off-screen with QPainter, the
// PDF report written with them (read back with pdfimages and pdftoppm), and
// Save As JPG's capture of a given widget through the program's encoder.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QWidget>

#include "../unit/pdf_test_support.h"
#include "../unit/report_test_support.h"
#include "docwriters/dib_capture.h"
#include "reports/report_jpeg_grab.h"
#include "reports/report_strip_painter.h"

using namespace reporttest;
using pdftest::haveTool;
using pdftest::run;

namespace {

// Stops at the first pixel that passes the test, so it says that a colour occurs, not how much of
// it there is. The bounds are inclusive because QRect's bottom() and right() are the last row and
// column inside the rectangle. An empty area gives false.
bool hasColour(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y))) return true;
    return false;
}

// Thresholds rather than exact values, because antialiasing, scaling and JPEG coding shift the
// shades. Blue alone parts the two tests: the marker colour (240, 0, 240) passes isMagenta and
// fails isRed, pure red the other way round.
bool isRed(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }
bool isMagenta(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() > 180; }

// The parent owns the new widget. Without the auto-filled background a plain child would not paint
// its palette colour, and the parent's would show through.
QWidget* coloured(QWidget* parent, const QColor& colour, const QRect& geometry) {
    auto* w = new QWidget(parent);
    w->setGeometry(geometry);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    return w;
}

// A JPEG decoded by djpeg, as a QImage (PPM).
QImage decoded(const QString& path) {
    // The path stands in single quotes for the shell, so it must hold none itself. The byte count
    // is passed on because pixel data may contain zero bytes. A failed run gives a null image,
    // which the caller asserts against.
    const auto [ppm, status] = run("djpeg -pnm '" + path.toStdString() + "'");
    if (status != 0) return {};
    return QImage::fromData(QByteArray(ppm.data(), static_cast<qsizetype>(ppm.size())), "PPM");
}

}  // namespace

TEST(ReportStripPainter, PaintsTraceMarkersAndTexts) {
    std::vector<LogStripOp> ops;
    const LogStripGeometry g = logStripGeometry(report::kStripOuterWidth, report::kStripOuterHeight);
    int prevY = g.base;
    ThrLogRec rec;
    rec.Ecg = ecgRecord(200, 1, 3, 4, 6, "STAR", " 800");
    appendLogStripGrid(g, report::kStripGridFirstX, ops);
    appendLogStripRecord(rec, EcgLogLayout::Ecg, 0, g, report::kStripPagesStyle, prevY, ops);
    report::QtStripPainter painter;
    dib::cImage bitmap;
    ASSERT_TRUE(painter.paint(ops, report::kStripInsideWidth, report::kStripInsideHeight, bitmap));
    // The same 573 x 149 pixels are looked for again in the PDF's image list by the next test.
    EXPECT_EQ(bitmap.Width(), 573);
    EXPECT_EQ(bitmap.Height(), 149);
    EXPECT_EQ(bitmap.BitCount(), 24);
    const QImage image = dib::ToQImage(bitmap);
    // Exact colours can be asked for here, since the bitmap is read before any JPEG coding.
    EXPECT_EQ(image.pixelColor(300, 140), QColor(Qt::white));           // nothing drawn there
    EXPECT_EQ(image.pixelColor(43, 130), QColor(0xEE, 0xEE, 0xEE));     // vertical grid
    EXPECT_EQ(image.pixelColor(5, g.markY), QColor(0x99, 0x99, 0x99));  // marker line
    // The trace: samples of 200 stand at 81 + round(55 / 4) = 95.
    EXPECT_EQ(image.pixelColor(8, 95), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(3, g.markY + 5), QColor(0xF0, 0x00, 0xF0));  // atrial stroke down
    EXPECT_EQ(image.pixelColor(6, g.markY - 5), QColor(Qt::black));         // ventricular stroke up
    // Magenta texts: "START" at the top, "AS" below the marker line.
    EXPECT_TRUE(hasColour(image, QRect(0, 2, 30, 10), isMagenta));
    // One matching pixel in the area is enough, as the shapes of the letters depend on the font.
    EXPECT_TRUE(hasColour(image, QRect(3, g.markY + 35, 12, 10), isMagenta));
    // Black "VP" above it.
    EXPECT_TRUE(hasColour(image, QRect(6, g.markY - 25, 12, 10), [](QColor c) { return c == QColor(Qt::black); }));
}

TEST(ReportStripPainter, PdfReportCarriesTheStripPictures) {
    if (!haveTool("pdfimages") || !haveTool("pdftoppm") || !haveTool("qpdf")) GTEST_SKIP() << "PDF tools missing";
    TempDir dir;
    report::PdfReportInputs in = sampleReportInputs(dir.path);
    in.ecgLog = dir.path / "C501.mex";
    writeEcgLog(in.ecgLog, 120);
    std::vector<pdf::Message> messages;
    const auto r = report::writePdfReport(in, [&](const pdf::Message& m) { messages.push_back(m); });
    ASSERT_TRUE(r.saved) << r.error;
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(r.pages, 3);
    // The tool's own output is thrown away and its exit status echoed, so the text captured is the
    // status alone. qpdf ends with a status other than 0 for warnings too, not just for errors.
    EXPECT_EQ(run("qpdf --check '" + in.output.string() + "' >/dev/null 2>&1; echo $?").first, "0\n");
    const std::string list = run("pdfimages -list '" + in.output.string() + "'").first;
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2 + 3) << list;  // heading lines and 3 strips
    // The columns are page 3, image number 0, width, height, colour space, 3 components of 8 bits,
    // and encoding. Number 0 means that no image comes before it on pages 1 and 2. The spacing is
    // part of the match.
    EXPECT_NE(list.find("   3     0 image     573   149  rgb     3   8  jpeg"), std::string::npos) << list;

    // Page 3 at 72 dpi: the first strip stands at (5, 29) points, 562 x 138.
    const std::string prefix = (dir.path / "page").string();
    // Only page 3 is rendered, so the folder gets a single PNG. It is found by its extension
    // below, because pdftoppm adds a page number to the prefix. At 72 dpi one pixel is one point.
    ASSERT_EQ(run("pdftoppm -r 72 -f 3 -l 3 -png '" + in.output.string() + "' '" + prefix + "'").second, 0);
    QImage page;
    for (const auto& f : fs::directory_iterator(dir.path))
        if (f.path().extension() == ".png") page.load(QString::fromStdString(f.path().string()));
    ASSERT_FALSE(page.isNull());
    // One pixel inside the strip on each side: x 6 to 565 of 5 to 566, y 30 to 165 of 29 to 166.
    // The band checked next ends at row 24, above the strip, and must hold no red.
    EXPECT_TRUE(hasColour(page, QRect(6, 30, 560, 136), isRed));
    EXPECT_FALSE(hasColour(page, QRect(0, 0, 595, 25), isRed));
    // Nothing of the private folder stays.
    for (const auto& f : fs::directory_iterator(dir.path)) EXPECT_FALSE(f.is_directory()) << f.path();
}

TEST(ReportJpegGrab, SavesTheWidgetItselfUnderAFreeName) {
    if (!haveTool("djpeg")) GTEST_SKIP() << "djpeg missing";
    TempDir dir;
    QWidget window;
    window.resize(120, 80);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(20, 200, 40));
    window.setPalette(p);
    window.setAutoFillBackground(true);
    coloured(&window, QColor(230, 30, 30), QRect(10, 10, 40, 30));
    QWidget* hiddenButton = coloured(&window, QColor(0, 0, 255), QRect(70, 40, 40, 30));
    // Hidden explicitly, so showing the parent later does not bring it back. Its place must then
    // show the window's own green.
    hiddenButton->hide();
    window.show();
    // Another window lying over it never gets into the picture.
    QWidget other;
    other.setGeometry(window.geometry());
    QPalette op = other.palette();
    op.setColor(QPalette::Window, QColor(250, 250, 0));
    other.setPalette(op);
    other.setAutoFillBackground(true);
    other.show();
    other.raise();

    const QString chosen = QString::fromStdString((dir.path / "report.jpg").string());
    // The chosen name is taken from the start, so the first save has to go to report_1 and, with
    // that one there as well, the second to report_2. The old bytes are read back to show that
    // nothing was written over them.
    writeBytes(dir.path / "report.jpg", {'o', 'l', 'd'});
    const report::JpegExportResult first = report::saveWidgetAsJpeg(&window, chosen);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.path.toStdString(), (dir.path / "report_1.jpg").string());
    EXPECT_EQ(pdftest::readFile(dir.path / "report.jpg"), "old");
    const report::JpegExportResult second = report::saveWidgetAsJpeg(&window, chosen);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.path.toStdString(), (dir.path / "report_2.jpg").string());

    const QImage picture = decoded(first.path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(120, 80));
    // JPEG is lossy, so each channel may be off by up to 23. The two points compared lie in the
    // middle of the red child and of the hidden one, away from edges where colours bleed into each
    // other.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
               std::abs(a.blue() - b.blue()) < 24;
    };
    EXPECT_TRUE(near(picture.pixelColor(30, 25), QColor(230, 30, 30)));
    EXPECT_TRUE(near(picture.pixelColor(90, 55), QColor(20, 200, 40)));  // the hidden child is not there
    EXPECT_FALSE(hasColour(picture, picture.rect(), [&](QColor c) { return near(c, QColor(250, 250, 0)); }));

    // Failures come back as results.
    EXPECT_FALSE(report::saveWidgetAsJpeg(nullptr, chosen).ok);
    // The folder "no" is never made, so the file cannot be created there. The result must carry a
    // message as well as the failure.
    const report::JpegExportResult noFolder =
        report::saveWidgetAsJpeg(&window, QString::fromStdString((dir.path / "no" / "x.jpg").string()));
    EXPECT_FALSE(noFolder.ok);
    EXPECT_FALSE(noFolder.error.isEmpty());
}
