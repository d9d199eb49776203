// The live strip drawn offscreen: trace scaling, the ring and the sweep,
// markers, heart rate, freezing and the ECG log.
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "own_log_root.h"
#include "program_state.h"
#include "../unit/ecg_test_frames.h"
#include "../unit/pdf_test_support.h"
#include "ecg/ecg.h"
#include "ecg/ecg_strip.h"
#include "ecg/record_file.h"
#include "model/app_state.h"

using ecgtest::flat;
using ecgtest::rxWithFrame;

namespace {

constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kMagenta = 0xFF00FF;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;

class EcgStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        window = std::make_unique<QWidget>();
        view = new QWidget(window.get());
        view->setObjectName(QStringLiteral("Picture1"));
        view->setGeometry(0, 0, 700, 129);
        auto* line1 = new QFrame(view);
        line1->setObjectName(QStringLiteral("Line1"));
        line1->setGeometry(8, 0, 1, 129);
        lblHR = named(new QLabel(QStringLiteral("HR"), window.get()), "lblHR");
        picHR = named(new QWidget(window.get()), "picHR");
        Laprd = named(new QLabel(window.get()), "Laprd");
        Lvprd = named(new QLabel(window.get()), "Lvprd");
        Lavprd = named(new QLabel(window.get()), "Lavprd");
        strip = attachEcgStrip(window.get());
        restartStrip();
        // Every test starts without the ECG logs of earlier tests, whichever
        // model they were written for: each has a log root of its own.
        logRoot_.emplace();
    }
    void TearDown() override {
        window.reset();
        logRoot_.reset();
    }

    template <typename W>
    static W* named(W* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    void setHeight(int h) {
        view->resize(700, h);
        restartStrip();
    }
    void feed(const std::array<std::uint8_t, 33>& samples, std::uint8_t stamp = 0,
              const std::vector<std::uint8_t>& items = {}) {
        const auto rx = rxWithFrame(samples, stamp, items);
        drawEcgFrame(rx);
    }
    QRgb px(int x, int y) const { return strip->drawBuffer().pixel(x, y) & 0xFFFFFF; }
    // Rows of column x between y0 and y1 (inclusive) that have this colour.
    int count(int x, int y0, int y1, QRgb colour) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y) n += px(x, y) == colour;
        return n;
    }
    std::filesystem::path ecgLog() const {
        std::filesystem::path log = ecgLogBasePath();
        log += ".mex";
        return log;
    }

    std::optional<OwnLogRoot> logRoot_;
    std::unique_ptr<QWidget> window;
    QWidget* view = nullptr;
    QLabel* lblHR = nullptr;
    QWidget* picHR = nullptr;
    QLabel *Laprd = nullptr, *Lvprd = nullptr, *Lavprd = nullptr;
    EcgStrip* strip = nullptr;
};

}  // namespace

TEST_F(EcgStripTest, FlatTraceLiesOnTheBaseLine) {
    feed(flat(123));
    EXPECT_EQ(strip->drawColumn(), 11);
    for (int x = 0; x < 11; ++x) {
        EXPECT_EQ(px(x, 96), kRed) << x;
        EXPECT_EQ(count(x, 0, 128, kRed), 1) << x;
    }
    EXPECT_EQ(px(11, 96), kWhite);
}

TEST_F(EcgStripTest, TraceScalesWithTheStripHeight) {
    struct Case {
        int height;
        std::uint8_t value;
        int y;
    };
    for (const Case& c :
         {Case{129, 255, 70}, Case{129, 0, 121}, Case{150, 123, 113}, Case{200, 123, 150}, Case{200, 255, 117}}) {
        setHeight(c.height);
        feed(flat(c.value));
        EXPECT_EQ(px(5, c.y), kRed) << c.height << " " << int(c.value);
        EXPECT_EQ(count(5, 0, c.height - 1, kRed), 1) << c.height;
    }
}

TEST_F(EcgStripTest, RingColumn329IsDrawnAnd330WrapsToZero) {
    for (int f = 0; f < 30; ++f) feed(flat(123));
    EXPECT_EQ(strip->drawColumn(), 330);
    EXPECT_EQ(px(329, 96), kRed);
    feed(flat(255));
    EXPECT_EQ(strip->drawColumn(), 11);
    EXPECT_EQ(px(5, 70), kRed);
    EXPECT_EQ(px(5, 96), kWhite);  // the old trace was cleared at the wrap
    EXPECT_EQ(px(329, 96), kRed);
}

TEST_F(EcgStripTest, SweepStartsInTheEleventhFrameAndClosesTheSplash) {
    QWidget splash;
    splash.setObjectName(QStringLiteral("Fautosplash"));
    splash.show();
    for (int f = 0; f < 10; ++f) feed(flat(123));
    EXPECT_TRUE(splash.isVisible());
    EXPECT_FALSE(strip->sweepOn());
    EXPECT_EQ(strip->showColumn(), 0);
    EXPECT_EQ(strip->showBuffer().pixel(0, 96) & 0xFFFFFF, kWhite);

    feed(flat(123));
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(strip->sweepOn());
    EXPECT_EQ(strip->showColumn(), 11);
    EXPECT_EQ(strip->showBuffer().pixel(0, 96) & 0xFFFFFF, kRed);
    EXPECT_EQ(view->findChild<QFrame*>(QStringLiteral("Line1"))->x(), 11);
    // The picture shows the display buffer.
    const QImage picture = view->grab().toImage();
    EXPECT_EQ(picture.pixel(5, 96) & 0xFFFFFF, kRed);
    EXPECT_EQ(picture.pixel(20, 96) & 0xFFFFFF, kWhite);
}

TEST_F(EcgStripTest, DisplayColumnWrapsNearThePictureWidth) {
    // 700 pixels wide: the display column wraps once it exceeds 697.
    for (int f = 0; f < 10 + 63; ++f) feed(flat(123));
    EXPECT_EQ(strip->showColumn(), 693);
    feed(flat(123));
    EXPECT_EQ(strip->showColumn(), 6);
    EXPECT_EQ(strip->showBuffer().pixel(697, 96) & 0xFFFFFF, kRed);
    EXPECT_EQ(strip->showBuffer().pixel(698, 96) & 0xFFFFFF, kWhite);
}

TEST_F(EcgStripTest, MarkersInTheirColoursAndDirections) {
    struct Case {
        const char* what;
        int model;
        std::uint8_t code;
        QRgb colour;
        bool up, down;
    };
    const Case cases[] = {
        {"AS", 12, 0x01, kMagenta, false, true},   {"AP", 12, 0x03, kMagenta, true, false},
        {"AS-AP", 24, 0x08, kMagenta, true, true}, {"VS", 12, 0x02, kBlack, false, true},
        {"VP", 12, 0x04, kBlack, true, false},     {"VS-VP", 12, 0x0E, kBlack, true, true},
    };
    for (const Case& c : cases) {
        resetProgramState();
        strip->markers() = MarkerState{};  // the strip owns its decoder state
        ecgState().strip = strip;
        ecgState().MarkerOn = true;
        appState().ModelCode = static_cast<std::int16_t>(c.model);
        appState().ParaImage[19] = 124;  // DDD
        setHeight(200);                  // marker line at 50, texts clear of the ticks
        const int h = QFontMetrics(window->font()).height();
        ASSERT_LT(2 * h + 2, 36) << "ventricular texts would reach the ticks";
        // 40 stamp units: two columns into the frame.
        feed(flat(123), 100, {0x51, 40, c.code});
        const int x = 2;
        EXPECT_EQ(count(x, 36, 49, c.colour), c.up ? 14 : 0) << c.what;
        EXPECT_EQ(count(x, 51, 64, c.colour), c.down ? 14 : 0) << c.what;
        EXPECT_EQ(count(x + 1, 36, 64, c.colour), 0) << c.what;
        EXPECT_EQ(strip->markers().MarkAEvent + strip->markers().MarkVEvent, 0) << c.what;
    }
}

TEST_F(EcgStripTest, IntervalLabelsAndTexts) {
    ecgState().MarkerOn = true;
    appState().ModelCode = 12;
    appState().ParaImage[19] = 124;
    feed(flat(123), 100, {0x51, 90, 1});
    feed(flat(123), 200);
    feed(flat(123), 140, {0x51, 134, 4});
    EXPECT_EQ(Laprd->text(), QStringLiteral("45"));
    EXPECT_EQ(Lvprd->text(), QStringLiteral("195"));
    EXPECT_EQ(Lavprd->text(), QStringLiteral("150"));
    // The ventricular label and its interval are copied in at the top of the
    // strip, one column per drawn column, from the frame of the marker on.
    int textPixels = 0;
    for (int x = 23; x < 33; ++x)
        for (int y = 0; y < 20; ++y) textPixels += qGray(strip->drawBuffer().pixel(x, y)) < 128;
    EXPECT_GT(textPixels, 0);
}

TEST_F(EcgStripTest, HeartRateFromPeaksSevenFramesApart) {
    auto withPeak = flat(60);
    withPeak[0] = withPeak[1] = withPeak[2] = 250;
    std::vector<bool> shown;
    for (int f = 0; f < 15; ++f) {
        feed(f % 7 == 0 ? withPeak : flat(60));
        shown.push_back(!picHR->isHidden());
        if (f == 7) {
            EXPECT_EQ(lblHR->text(), QStringLiteral("86"));
        }
    }
    EXPECT_TRUE(shown[0] && shown[7] && shown[14]);
    EXPECT_FALSE(shown[1] || shown[8]);
    EXPECT_EQ(lblHR->text(), QStringLiteral("86"));
}

TEST_F(EcgStripTest, HeartRateShowsOnStripsOfEveryHeight) {
    // A heart at about 70 beats per minute as the wand streams it: a base
    // line at 128, an R wave up to 200 and a T wave up to 146, one beat in
    // about nine frames (891 ms).
    auto beat = flat(128);
    beat[9] = beat[10] = beat[11] = 200;
    auto tWave = flat(128);
    tWave[12] = tWave[13] = tWave[14] = 146;
    for (const int height : {129, 245, 340, 480}) {
        setHeight(height);
        lblHR->setText(QString());
        for (int f = 0; f < 30; ++f) feed(f % 9 == 0 ? beat : f % 9 == 3 ? tWave : flat(128));
        EXPECT_EQ(lblHR->text(), QString::number(60000 / 891)) << height << " px";
    }
}

TEST_F(EcgStripTest, FreezingStopsTheDisplayWhileTheRingAdvances) {
    for (int f = 0; f < 12; ++f) feed(flat(123));
    const QFrame* line1 = view->findChild<QFrame*>(QStringLiteral("Line1"));
    const int cursor = line1->x();
    const int showCol = strip->showColumn();
    const QImage shown = strip->showBuffer().copy();
    ecgState().EcgFrozen = true;
    for (int f = 0; f < 5; ++f) feed(flat(200));
    EXPECT_EQ(strip->drawColumn(), 17 * 11);
    EXPECT_EQ(strip->showColumn(), showCol);
    EXPECT_EQ(line1->x(), cursor);
    EXPECT_EQ(strip->showBuffer(), shown);
    ecgState().EcgFrozen = false;
    feed(flat(200));
    EXPECT_EQ(strip->showColumn(), showCol + 11);
    EXPECT_EQ(line1->x(), showCol + 11);
    // The sweep resumes at the ring column where it stopped.
    EXPECT_EQ(strip->showBuffer().pixel(showCol, 96) & 0xFFFFFF, kRed);
}

TEST_F(EcgStripTest, RecordsEveryFrameWhileMarkersOrRecordingAreOn) {
    appState().ModelCode = 12;
    feed(flat(1));  // neither on: nothing written
    EXPECT_FALSE(std::filesystem::exists(ecgLog()));
    strip->startEcgLogCounter();
    EXPECT_EQ(strip->ecgRecordNo(), 2);
    ecgState().MarkerOn = true;
    feed(flat(7));
    ecgState().MarkerOn = false;
    ecgState().EcgRecOn = true;
    feed(flat(8));
    EXPECT_EQ(strip->ecgRecordNo(), 4);
    ASSERT_EQ(wholeRecords(ecgLog(), 45), 4);
    EXPECT_EQ(getRecord(ecgLog(), 45, 3)->at(0), 7);
    EXPECT_EQ(getRecord(ecgLog(), 45, 4)->at(32), 8);
}

// A late event is drawn in the previous frame's columns and recorded with the
// previous frame; the frame itself is recorded with its own samples. This
// holds for recording without markers too.
TEST_F(EcgStripTest, LateEventGoesToThePreviousRecord) {
    appState().ModelCode = 12;
    appState().ParaImage[19] = 124;
    ecgState().EcgRecOn = true;
    strip->startEcgLogCounter();
    feed(flat(11), 50, {0x51, 40});             // the stamp comes in this frame
    feed(flat(22), 150, {0x03});                // the AP without its stamp, one frame late
    EXPECT_EQ(count(2, 18, 31, kMagenta), 14);  // drawn in the first frame's columns
    EXPECT_EQ(count(13, 18, 31, kMagenta), 0);
    const auto first = ecgLogRecFromBytes(*getRecord(ecgLog(), 45, 3));
    const auto second = ecgLogRecFromBytes(*getRecord(ecgLog(), 45, 4));
    EXPECT_EQ(first.Samples[0], 11);
    EXPECT_EQ(first.AEvent, 3);
    EXPECT_EQ(first.APos, 2);
    EXPECT_EQ(second.Samples[0], 22);
    EXPECT_EQ(second.AEvent, 0);
    EXPECT_EQ(strip->ecgRecordNo(), 4);
}

TEST_F(EcgStripTest, FrameWhoseMarkerFrameDoesNotFitIsSkippedWhileDecoding) {
    const auto rx = rxWithFrame(flat(123), 0, {0x51, 40, 1}, 62);
    ecgState().MarkerOn = true;
    drawEcgFrame(rx);
    EXPECT_EQ(strip->drawColumn(), 0);
    ecgState().MarkerOn = false;
    drawEcgFrame(rx);  // without markers the samples alone are drawn
    EXPECT_EQ(strip->drawColumn(), 11);
    const auto cut = rxWithFrame(flat(123), 0, {}, 66);
    drawEcgFrame(cut);
    EXPECT_EQ(strip->drawColumn(), 11);
}

TEST_F(EcgStripTest, UnloadReleasesTheBuffers) {
    feed(flat(123));
    releaseStrip();
    EXPECT_TRUE(strip->drawBuffer().isNull());
    EXPECT_TRUE(strip->showBuffer().isNull());
    feed(flat(123));
    EXPECT_EQ(strip->drawColumn(), 11);
    restartStrip();
    EXPECT_EQ(strip->drawColumn(), 0);
    EXPECT_FALSE(strip->sweepOn());
    EXPECT_EQ(px(5, 96), kWhite);
}

// Ten minutes of streaming (about ten frames a second) with markers and
// recording: every frame is recorded, and the buffers keep their size.
TEST_F(EcgStripTest, TenMinutesOfFramesKeepBuffersAndRecordEveryFrame) {
    appState().ModelCode = 12;
    appState().ParaImage[19] = 124;
    ecgState().MarkerOn = true;
    strip->startEcgLogCounter();
    const QSize drawSize = strip->drawBuffer().size();
    const QSize showSize = strip->showBuffer().size();
    constexpr int kFrames = 6000;
    window->show();
    std::uint8_t stamp = 0;
    for (int f = 0; f < kFrames; ++f) {
        auto samples = flat(static_cast<std::uint8_t>(100 + f % 50));
        stamp = static_cast<std::uint8_t>(stamp + 198);
        const std::uint8_t code = f % 8 == 0 ? 1 : f % 8 == 2 ? 4 : 0;
        feed(samples, stamp,
             code ? std::vector<std::uint8_t>{0x51, static_cast<std::uint8_t>(stamp - 100), code}
                  : std::vector<std::uint8_t>{});
        QCoreApplication::processEvents();  // the picture repaints what changed
    }
    EXPECT_EQ(strip->drawBuffer().size(), drawSize);
    EXPECT_EQ(strip->showBuffer().size(), showSize);
    EXPECT_EQ(strip->ecgRecordNo(), 2 + kFrames);
    EXPECT_EQ(wholeRecords(ecgLog(), 45), 2 + kFrames);
    EXPECT_LE(strip->drawColumn(), 330);
    EXPECT_LT(strip->showColumn(), 700);
}

// Bi-ventricular pacing: the LV tick follows the ventricular one by twice the
// A-LV delay index, and the record carries the pacing in its event bytes.
TEST_F(EcgStripTest, BiventricularPacingDrawsTheLvTickAndRecordsIt) {
    struct Case {
        std::int16_t lvFirst, lvOnly;
        int vTicks, lvTicks;
        std::uint8_t vEvent;
    };
    for (const Case& c :
         {Case{0, 0, 14, 14, 0x84}, Case{1, 0, 14, 14, 0xC4}, Case{0, 1, 0, 14, 0xA4}, Case{1, 1, 14, 0, 0xE4}}) {
        resetProgramState();
        strip->markers() = MarkerState{};  // the strip owns its decoder state
        ecgState().strip = strip;
        ecgState().MarkerOn = true;
        appState().ModelCode = 12;
        appState().ParaImage[19] = 124;
        appState().WorkingParams.lbiv = -1;
        appState().WorkingParams.lalvi = 3;
        appState().ProgrammedParams.chkLvFst = c.lvFirst;
        appState().ProgrammedParams.chkLVOnly = c.lvOnly;
        setHeight(200);
        strip->startEcgLogCounter();
        feed(flat(123), 100, {0x51, 40, 4});
        EXPECT_EQ(count(2, 36, 49, kBlack), c.vTicks) << c.lvFirst << c.lvOnly;
        EXPECT_EQ(count(8, 36, 49, kBlack), c.lvTicks) << c.lvFirst << c.lvOnly;
        const auto rec = ecgLogRecFromBytes(*getRecord(ecgLog(), 45, strip->ecgRecordNo()));
        EXPECT_EQ(rec.VEvent, c.vEvent);
        EXPECT_EQ(rec.VPos, 0x32);
    }
}

// A long stream drawn pixel for pixel as before: a trace over the whole
// sample range, atrial and ventricular markers of every kind with their
// intervals and labels, bi-ventricular ticks, the ring and the sweep
// wrapping several times. The drawing and display buffers are compared by
// fingerprint, so a change in any pixel shows. The texts are drawn in the
// window's face: the comparison runs where it is the one the fingerprints
// were taken with.
TEST_F(EcgStripTest, ALongStreamIsDrawnAsBefore) {
    if (QFontInfo(window->font()).family() != QLatin1String("Liberation Sans"))
        GTEST_SKIP() << "texts would be drawn in another face than the fingerprints were taken with";
    struct Case {
        int height;
        std::int16_t biv;
        std::uint64_t drawn, shown;
    };
    for (const Case& c : {Case{129, 0, 11266750414082156203u, 15920153455307257450u},
                        Case{200, 0, 3906872325256675706u, 7830049944770442167u},
                        Case{340, -1, 688696857612145724u, 4143869557967280501u}}) {
        resetProgramState();
        strip->markers() = MarkerState{};
        ecgState().strip = strip;
        ecgState().MarkerOn = true;
        appState().ModelCode = 12;
        appState().ParaImage[19] = 124;  // DDD
        appState().WorkingParams.lbiv = c.biv;
        appState().WorkingParams.lalvi = 3;
        setHeight(c.height);
        strip->startEcgLogCounter();
        static constexpr std::uint8_t kCodes[] = {0x01, 0x04, 0x03, 0x02, 0x0E, 0x08, 0x84, 0x01, 0x06};
        std::uint8_t stamp = 0;
        for (int f = 0; f < 200; ++f) {
            std::array<std::uint8_t, 33> samples{};
            for (std::size_t s = 0; s < samples.size(); ++s)
                samples[s] = static_cast<std::uint8_t>((f * 37 + static_cast<int>(s) * 11) % 256);
            stamp = static_cast<std::uint8_t>(stamp + 198);
            const std::uint8_t code = kCodes[f % std::size(kCodes)];
            feed(samples, stamp,
                 f % 3 == 2 ? std::vector<std::uint8_t>{}
                            : std::vector<std::uint8_t>{0x51, static_cast<std::uint8_t>(stamp - 20 * (f % 9)), code});
        }
        const QImage& drawn = strip->drawBuffer();
        const QImage& shown = strip->showBuffer();
        EXPECT_EQ(pdftest::checksum(drawn.constBits(), static_cast<std::size_t>(drawn.sizeInBytes())), c.drawn)
            << c.height << " px";
        EXPECT_EQ(pdftest::checksum(shown.constBits(), static_cast<std::size_t>(shown.sizeInBytes())), c.shown)
            << c.height << " px";
    }
}
