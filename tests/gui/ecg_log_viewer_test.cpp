// The ECG log viewer offscreen: a known log drawn (START in its colours, LV
// right of VP), an empty log, scrolling, the cursors, printing on a PDF
// printer (three bands a page and the footer, read back with poppler's
// tools), and the log let go when the window closes.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "ecg/ecg_log_viewer.h"

namespace {

constexpr QRgb kBlack = 0x000000;
constexpr QRgb kMagenta = 0xFF00FF;
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kGrid = 0xEEEEEE;
constexpr QRgb kWhite = 0xFFFFFF;
const QSize kPicture(995, 300);

class EcgLogViewerTest : public ::testing::Test {
protected:
    std::filesystem::path file(const char* name) const {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }

    // A log of `n` records with a gentle wave; `edit` changes single records.
    template <typename Edit>
    std::filesystem::path writeLog(const char* name, int n, EcgLogLayout layout, Edit edit) {
        const auto path = file(name);
        std::ofstream out(path, std::ios::binary);
        for (int k = 1; k <= n; ++k) {
            ThrLogRec r;
            for (std::size_t s = 0; s < r.Ecg.Samples.size(); ++s)
                r.Ecg.Samples[s] = static_cast<std::uint8_t>(100 + (k * 7 + s) % 40);
            edit(k, r);
            if (layout == EcgLogLayout::Threshold) {
                const auto b = toBytes(r);
                out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
            } else {
                const auto b = toBytes(r.Ecg);
                out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
            }
        }
        return path;
    }
    std::filesystem::path writeLog(const char* name, int n) {
        return writeLog(name, n, EcgLogLayout::Ecg, [](int, ThrLogRec&) {});
    }

    EcgLogViewer* open(const std::filesystem::path& path, EcgLogLayout layout = EcgLogLayout::Ecg) {
        auto* v = new EcgLogViewer(nullptr, kPicture);
        viewer = v;
        EXPECT_TRUE(v->load(path, layout)) << v->errorText().toStdString();
        return v;
    }
    void TearDown() override {
        if (viewer) delete viewer.data();
    }

    QRgb px(int x, int y) const { return viewer->picture().pixel(x, y) & 0xFFFFFF; }
    int count(QRect r, QRgb colour) const {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += px(x, y) == colour;
        return n;
    }
    template <typename T>
    T* child(const char* name) const {
        return viewer->findChild<T*>(QString::fromLatin1(name));
    }

    QTemporaryDir dir;
    QPointer<EcgLogViewer> viewer;
};

bool haveTool(const char* tool) {
    return QProcess::execute(QStringLiteral("sh"),
                             {QStringLiteral("-c"), QStringLiteral("command -v %1 >/dev/null").arg(tool)}) == 0;
}

// The ink of a text drawn alone in `font` with its top-left corner at `at`.
QRect inkOf(const QString& text, const QFont& font, QPoint at) {
    const QFontMetrics m(font);
    QImage img(m.horizontalAdvance(text) + 2 * m.height(), 2 * m.height(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(m.height(), m.ascent()), text);
    }
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ink |= QRect(x, y, 1, 1);
    return ink.translated(at - QPoint(m.height(), 0));
}

// Row ranges of a page picture that hold the red trace.
int redBands(const QImage& page) {
    int bands = 0;
    bool inBand = false;
    int gap = 0;
    for (int y = 0; y < page.height(); ++y) {
        bool red = false;
        for (int x = 0; x < page.width() && !red; ++x) {
            const QColor c = page.pixelColor(x, y);
            red = c.red() > 180 && c.green() < 120 && c.blue() < 120;
        }
        if (red) {
            if (!inBand) ++bands;
            inBand = true;
            gap = 0;
        } else if (inBand && ++gap > 8) {
            inBand = false;
        }
    }
    return bands;
}

}  // namespace

TEST_F(EcgLogViewerTest, DrawsAKnownLog) {
    // Record 3 (x 22) starts a step on the ventricle, record 10 (x 99) on the
    // atrium; record 20 (x 209) paces VP at column 2 with LV three delay steps later.
    const auto path = writeLog("C501.mex", 40, EcgLogLayout::Ecg, [](int k, ThrLogRec& r) {
        if (k == 3) setTextField(r.Ecg.TxtV, "STAR");
        if (k == 10) setTextField(r.Ecg.TxtA, "STAR");
        if (k == 20) {
            r.Ecg.VEvent = 0x84;
            r.Ecg.VPos = 0x32;
        }
        if (k == 30) {
            r.Ecg.AEvent = 3;
            r.Ecg.APos = 5;
        }
    });
    open(path);
    EXPECT_EQ(viewer->objectName(), "FIdx");
    EXPECT_EQ(viewer->windowTitle(), "Marker-ECG Window: Sr.No.-C501");
    const ViewerGeometry& g = viewer->geometry();
    const int M = g.markY;

    // START from TxtV in black at x 11, from TxtA in magenta at x 88, both at the top.
    const QRect startV(11, 2, 30, 12);
    const QRect startA(88, 2, 30, 12);
    EXPECT_GT(count(startV, kBlack), 10);
    EXPECT_EQ(count(startV, kMagenta), 0);
    EXPECT_GT(count(startA, kMagenta), 10);
    EXPECT_EQ(count(startA, kBlack), 0);

    // The paced ventricle at column 211 and the LV 6 pixels right of it, both
    // ticks going up from the marker line, nothing between them.
    for (int y = M - 10; y <= M; ++y) {
        EXPECT_EQ(px(211, y), kBlack) << y;
        EXPECT_EQ(px(217, y), kBlack) << y;
    }
    EXPECT_EQ(count(QRect(212, M - 10, 5, 10), kBlack), 0);
    EXPECT_EQ(px(211, M + 2), kWhite);  // a paced event's tick goes up only

    // The atrial pace of record 30 at column 324 in the atrial pen's colour.
    EXPECT_EQ(px(324, M - 10), 0xF000F0u);
    // The trace, the marker line and the grid.
    EXPECT_GT(count(QRect(0, 0, 400, g.height), kRed), 400);
    EXPECT_EQ(px(5, M), 0x999999u);
    EXPECT_EQ(px(440, 5), kGrid);  // column 440 = 20 x 22, past the last record
    EXPECT_FALSE(child<QScrollBar>("HScroll1")->isVisible());
}

TEST_F(EcgLogViewerTest, ThresholdLogLabelsCarryTheValueUnderTest) {
    // In a threshold log a bi-ventricular pace is one "LV-" label at its own
    // column, and the atrial label carries the value under test.
    const auto path = writeLog("C502.thx", 30, EcgLogLayout::Threshold, [](int k, ThrLogRec& r) {
        setTextField(r.ThrVal, "4.5V");
        if (k == 20) {
            r.Ecg.VEvent = 0x84;
            r.Ecg.VPos = 0x32;
        }
        if (k == 25) {
            r.Ecg.AEvent = 1;
            r.Ecg.APos = 0;
        }
    });
    open(path, EcgLogLayout::Threshold);
    EXPECT_EQ(viewer->windowTitle(), "Marker-ECG Window: Sr.No.-C502");
    const int M = viewer->geometry().markY;
    EXPECT_EQ(px(211, M - 5), kBlack);
    EXPECT_NE(px(217, M - 5), kBlack);
    EXPECT_GT(count(QRect(200, M - 25, 50, 12), kBlack), 10);    // "LV-4.5V"
    EXPECT_EQ(px(264, M + 5), 0xF000F0u);                        // AS tick at x 264
    EXPECT_GT(count(QRect(253, M + 30, 50, 12), kMagenta), 10);  // "AS-4.5V"
}

TEST_F(EcgLogViewerTest, AnEmptyLogShowsTheGrid) {
    const auto path = file("C7.mex");
    std::ofstream(path, std::ios::binary).close();
    open(path);
    EXPECT_EQ(viewer->recordCount(), 0);
    EXPECT_EQ(count(QRect(QPoint(0, 0), kPicture - QSize(1, 1)), kRed), 0);
    for (int x : {0, 22, 990}) EXPECT_EQ(px(x, 150), kGrid) << x;
    EXPECT_EQ(px(11, 150), kWhite);
    EXPECT_FALSE(child<QScrollBar>("HScroll1")->isVisibleTo(viewer));
    EXPECT_EQ(viewer->pages(), 1);
}

TEST_F(EcgLogViewerTest, LogsThatCannotBeOpenedAreReported) {
    auto* v = new EcgLogViewer(nullptr, kPicture);
    viewer = v;
    const auto missing = file("absent/C1.mex");
    EXPECT_FALSE(v->load(missing, EcgLogLayout::Ecg));
    EXPECT_TRUE(v->errorText().contains(QString::fromStdString(missing.string())));
    EXPECT_FALSE(v->logOpen());
}

TEST_F(EcgLogViewerTest, ScrollingThroughALongLog) {
    open(writeLog("C9.mex", 2000));
    auto* bar = child<QScrollBar>("HScroll1");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(viewer));
    EXPECT_EQ(bar->maximum(), 1910);
    EXPECT_EQ(bar->singleStep(), 2);
    EXPECT_EQ(bar->pageStep(), 10);
    EXPECT_EQ(viewer->shownRecords(), (RecordWindow{1, 91}));
    const QImage before = viewer->picture();
    bar->setValue(100);
    EXPECT_EQ(viewer->shownRecords(), (RecordWindow{101, 191}));
    EXPECT_NE(viewer->picture(), before);
    EXPECT_EQ(viewer->pages(), 8);
    EXPECT_EQ(viewer->seconds(), 200);
}

TEST_F(EcgLogViewerTest, CursorsMeasureInMsAndBpm) {
    open(writeLog("C11.mex", 100));
    viewer->show();
    auto* picture = child<QWidget>("ecglog");
    auto* line1 = child<QWidget>("Line1");
    auto* line2 = child<QWidget>("Line2");
    auto* ms = child<QLabel>("lblms");
    auto* bpm = child<QLabel>("lblbpm");
    ASSERT_TRUE(picture && line1 && line2 && ms && bpm);
    EXPECT_EQ(ms->text(), "1000 ms");
    EXPECT_FALSE(line1->isVisible());

    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_TRUE(line1->isVisible());
    EXPECT_EQ(line1->x(), 100);
    EXPECT_EQ(line2->x(), 130);

    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(130, 50));
    QTest::mouseMove(picture, QPoint(144, 50));
    EXPECT_EQ(line2->x(), 144);
    EXPECT_EQ(ms->text(), " 400 ms");
    EXPECT_EQ(bpm->text(), " 150 bpm");
    QTest::mouseMove(picture, QPoint(133, 50));
    EXPECT_EQ(ms->text(), " 290 ms");
    EXPECT_EQ(bpm->text(), " 206 bpm");
    QTest::mouseMove(picture, QPoint(100, 50));
    EXPECT_EQ(ms->text(), " 0 ms");
    EXPECT_EQ(bpm->text(), " 60000 bpm");
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(100, 50));

    // A line dragged out of the picture takes both away.
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(picture, QPoint(-5, 50));
    EXPECT_FALSE(line1->isVisible());
    EXPECT_FALSE(line2->isVisible());
}

TEST_F(EcgLogViewerTest, PrintButtonThermalStripesAndCaption) {
    open(writeLog("C12.mex", 120));
    QSignalSpy print(viewer.data(), &EcgLogViewer::printRequested);
    child<QPushButton>("ecgPrint")->click();
    EXPECT_EQ(print.count(), 1);
    EXPECT_EQ(child<QPushButton>("ecgPrint")->text(), "&Print");

    EXPECT_EQ(viewer->stripes(), 124);
    // A stripe has a bit for every non-white pixel of its rows.
    const Stripe s = viewer->stripe(10);
    const int base = viewer->geometry().base;
    for (int row = 0; row < 69; ++row) {
        std::uint8_t expected = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (px(80 + bit, base + 34 - row) != kWhite) expected |= static_cast<std::uint8_t>(1 << bit);
        EXPECT_EQ(s[static_cast<std::size_t>(row)], expected) << row;
    }
    viewer->setSending(true);
    EXPECT_EQ(viewer->windowTitle(), "Marker-ECG Window: Sr.No.-C12   ***Please wait(approx 20Sec),Sending data***");
    viewer->setSending(false);
    EXPECT_EQ(viewer->windowTitle(), "Marker-ECG Window: Sr.No.-C12");
}

TEST_F(EcgLogViewerTest, PagePrinterThreeBandsAPageAndTheFooter) {
    if (!haveTool("pdftotext") || !haveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils not installed";
    open(writeLog("C501.mex", 2000));
    const QString pdf = dir.filePath(QStringLiteral("ecg.pdf"));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // 300 records: 89 to a band, three bands on page 1 and one on page 2.
    ASSERT_TRUE(viewer->printRecords(printer, 1, 300));

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromLatin1(text.readAllStandardOutput());
    EXPECT_EQ(out.count(QStringLiteral("Marker-ECG Window: Sr.No.-C501")), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Page\\s+1\\s+of\\s+8")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Page\\s+2\\s+of\\s+8")))) << out.toStdString();
    EXPECT_EQ(out.count(QChar('\f')), 2);  // two pages

    const QString prefix = dir.filePath(QStringLiteral("page"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), pdf, prefix}),
              0);
    const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(redBands(QImage(dir.filePath(pages[0]))), 3);
    EXPECT_EQ(redBands(QImage(dir.filePath(pages[1]))), 1);
}

#ifdef __linux__
TEST_F(EcgLogViewerTest, ClosingLetsGoOfTheLog) {
    const auto path = writeLog("C13.mex", 50);
    const auto openHandles = [&] {
        int n = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(fd.path(), ec) == path) ++n;
        }
        return n;
    };
    open(path);
    viewer->show();
    EXPECT_EQ(openHandles(), 1);  // kept open while shown
    QSignalSpy closed(viewer.data(), &EcgLogViewer::closed);
    viewer->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(openHandles(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isNull(), 5000);  // unloaded
}
#endif

TEST_F(EcgLogViewerTest, ThresholdLogTextsStandApart) {
    // A ventricular threshold test pacing every `apart` records, each event
    // with its label and interval, each step of three events started on the
    // record before its first. Three records are 33 pixels: room for an
    // interval text ("nnnnms") and "START" in the texts' 5 pixels a character,
    // but not for a label, "VP-" and the six characters of the value under
    // test (45 pixels), which stands clear from four records (44 pixels) on.
    const struct {
        int apart;
        bool withLabels;
    } cases[] = {{3, false}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apart);
        const auto path = writeLog("C503.thx", 60, EcgLogLayout::Threshold, [&](int k, ThrLogRec& r) {
            setTextField(r.ThrVal, "3.5V");
            if (k % c.apart != 1) return;
            const int event = k / c.apart;
            if (event % 4 == 0) {
                setTextField(r.Ecg.TxtV, "STAR");
                return;
            }
            r.Ecg.VEvent = 4;
            r.Ecg.VPos = 5;
            setTextField(r.Ecg.TxtV, event % 2 ? " 298" : " 297");
        });
        open(path, EcgLogLayout::Threshold);
        struct Drawn {
            QString text;
            QRect box, ink;
        };
        std::vector<Drawn> drawn;
        for (const LogStripTextPlace& t : viewer->drawnTexts()) {
            if (!c.withLabels && t.text.startsWith(QStringLiteral("VP-"))) continue;
            drawn.push_back({t.text, t.box, inkOf(t.text, viewer->textFont(), t.box.topLeft())});
        }
        ASSERT_GE(drawn.size(), 20u);
        for (const Drawn& t : drawn) {
            EXPECT_EQ(t.box.width(), 5 * t.text.size()) << t.text.toStdString();
            if (t.text == QLatin1String("START")) {
                EXPECT_LE(t.ink.width(), 25);
            }
        }
        // No text's ink is touched by another's, nor covered by the white
        // ground of a text drawn after it.
        for (std::size_t i = 0; i < drawn.size(); ++i)
            for (std::size_t j = i + 1; j < drawn.size(); ++j)
                EXPECT_FALSE(drawn[i].ink.intersects(drawn[j].box) || drawn[i].ink.intersects(drawn[j].ink))
                    << drawn[i].text.toStdString() << " at " << drawn[i].box.x() << " and "
                    << drawn[j].text.toStdString() << " at " << drawn[j].box.x();
        delete viewer.data();
    }
}
