#include <gtest/gtest.h>

#include "ecg/ecg_frame.h"
#include "ecg/strip_geometry.h"
#include "ecg_test_frames.h"

using ecgtest::flat;
using ecgtest::rxWithFrame;

TEST(EcgTimeStamp, DifferenceWrapsAt256) {
    struct Case {
        std::uint8_t earlier, later, diff;
    };
    for (const Case& c : {Case{250, 4, 10}, Case{4, 4, 0}, Case{4, 250, 246}, Case{0, 255, 255}, Case{255, 0, 1}})
        EXPECT_EQ(absdiff(c.earlier, c.later), c.diff) << int(c.earlier) << "->" << int(c.later);
}

TEST(EcgFrame, FindsFirstFrameAndItsMarkerItems) {
    auto rx = rxWithFrame(flat(123), 77, {0x51, 9, 4}, 5);
    rx[0] = 6;  // a lone type byte without the length is no frame start
    const auto f = firstEcgFrame(rx);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->start, 5u);
    EXPECT_EQ(f->stamp, 77);
    EXPECT_EQ(f->samples[0], 123);
    EXPECT_EQ(f->samples[32], 123);
    ASSERT_TRUE(f->markerFits);
    EXPECT_EQ(std::vector<std::uint8_t>(f->markerItems.begin(), f->markerItems.end()),
              (std::vector<std::uint8_t>{0x51, 9, 4}));
}

// A frame or a marker frame cut off by the end of the buffer is never read
// past the end: the frame is skipped, or its markers are marked as not fitting.
TEST(EcgFrame, FramesThatDoNotFitAreBoundsChecked) {
    struct Case {
        std::size_t at;
        std::size_t size;
        std::uint8_t markerLength;  // 0: as built
        bool frame;
        bool markerFits;
    };
    const Case cases[] = {
        {0, 101, 0, true, true},    {55, 101, 0, true, true},  // marker items end at 98
        {60, 101, 0, true, false},                             // marker length at 100, items beyond
        {62, 101, 0, true, false},                             // samples fit, marker frame beyond the buffer
        {65, 101, 0, true, false},                             // stamp at 100
        {66, 101, 0, false, false},                            // stamp beyond the buffer
        {91, 140, 0, false, false},                            // frame starts are searched only up to 90
        {0, 101, 255, true, false},                            // a length that runs far past the buffer
        {0, 101, 1, true, true},                               // a length below 2 carries no items
        {0, 101, 0, true, true},
    };
    for (const Case& c : cases) {
        auto rx = rxWithFrame(flat(1), 1, {0x51, 2, 3}, c.at, c.size);
        if (c.markerLength) rx[c.at + 40] = c.markerLength;
        const auto f = firstEcgFrame(rx);
        EXPECT_EQ(bool(f), c.frame) << "frame at " << c.at;
        if (f) {
            EXPECT_EQ(f->markerFits, c.markerFits) << "frame at " << c.at;
            if (c.markerLength == 1) {
                EXPECT_TRUE(f->markerItems.empty());
            }
        }
    }
    EXPECT_FALSE(firstEcgFrame({}));
}

TEST(StripGeometry, ScalingByStripHeight) {
    struct Case {
        int height, base, div, offset, markY;
    };
    for (const Case& c : {Case{129, 96, 5, 70, 32}, Case{150, 113, 5, 87, 38}, Case{200, 150, 4, 117, 50}}) {
        const StripGeometry g = stripGeometry(700, c.height);
        EXPECT_EQ(g.EcgBase, c.base) << c.height;
        EXPECT_EQ(g.EcgDiv, c.div) << c.height;
        EXPECT_EQ(g.EcgOffset, c.offset) << c.height;
        EXPECT_EQ(g.EcgMarkY, c.markY) << c.height;
    }
    // A very tall strip would divide by zero or less: the divisor stays 1.
    EXPECT_EQ(stripGeometry(700, 1000).EcgDiv, 1);
}

TEST(StripGeometry, TraceYFromMeanOfThreeSamples) {
    const StripGeometry g = stripGeometry(700, 129);
    struct Case {
        double mean;
        int y;
    };
    for (const Case& c : {Case{123, 96}, Case{(100 + 101 + 105) / 3.0, 100}, Case{255, 70}, Case{0, 121},
                          Case{(100 + 100 + 101) / 3.0, 100}})
        EXPECT_EQ(traceY(c.mean, g), c.y) << c.mean;
}

TEST(StripGeometry, LateMarkersCountFromThePreviousFramesColumns) {
    struct Case {
        int col;
        bool late;
        int base;
    };
    for (const Case& c :
         {Case{5, false, 5}, Case{5, true, 318}, Case{0, true, 318}, Case{11, true, 0}, Case{200, true, 189}})
        EXPECT_EQ(markerBaseColumn(c.col, c.late), c.base) << c.col << " late " << c.late;
}

TEST(HeartRate, PeaksSevenFramesApartGive86) {
    HeartRateState s;
    constexpr int offset = 70, sens = 20;
    std::vector<std::optional<int>> shown;
    std::vector<bool> beats;
    for (int frame = 0; frame < 15; ++frame) {
        const bool peak = frame % 7 == 0;
        for (int k = 0; k < 33; k += 3) notePeak(s, peak && k == 0 ? 250 : 60, k);
        const HeartRateResult r = beatTest(s, offset, sens);
        shown.push_back(r.bpm);
        beats.push_back(r.beat);
    }
    EXPECT_TRUE(beats[0] && beats[7] && beats[14]);
    EXPECT_FALSE(beats[1] || beats[6] || beats[13]);
    EXPECT_EQ(shown[7], 86);
    EXPECT_EQ(shown[14], 86);
    EXPECT_FALSE(shown[0]);  // the first beat has nothing to count from
}

TEST(HeartRate, BeatsTooCloseShowNoRateButRestartTheCount) {
    HeartRateState s;
    auto frame = [&](bool peak, int at) {
        for (int k = 0; k < 33; k += 3) notePeak(s, peak && k == at ? 250 : 60, k);
        return beatTest(s, 70, 20);
    };
    EXPECT_TRUE(frame(true, 0).beat);
    const HeartRateResult second = frame(true, 30);  // 99 + 90 ms: too short for a rate
    EXPECT_TRUE(second.beat);
    EXPECT_FALSE(second.bpm);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(frame(false, 0).beat);
    // 99 - 90 + 5 x 99 + 0 = 504 ms after the second beat.
    EXPECT_EQ(frame(true, 0).bpm, 60000 / 504);
}

TEST(MarkerLabels, AtrialAndVentricularLabels) {
    const std::optional<std::string> none;
    const std::optional<std::string> thr("2.5 V");
    EXPECT_EQ(atrialMarkerLabel(3, none), "AP");
    EXPECT_EQ(atrialMarkerLabel(1, none), "AS");
    EXPECT_EQ(atrialMarkerLabel(6, none), "AS-AP");
    EXPECT_EQ(atrialMarkerLabel(6, thr), "AS-AP-2.5 V");
    EXPECT_EQ(atrialMarkerLabel(2, none), "");

    struct Case {
        int code;
        LvSettings lv;
        bool test;
        const char* label;
    };
    const Case cases[] = {
        {4, {}, false, "VP"},
        {2, {}, false, "VS"},
        {6, {}, false, "VS-VP"},
        {4, {true, true, false}, false, "LV VP"},
        {4, {true, true, true}, false, "LV"},
        {4, {true, false, false}, false, "VP LV"},
        {4, {true, false, true}, false, " LV"},
        {4, {true, true, false}, true, "VP-2.5 V"},
        {132, {true, false, false}, true, "LV-2.5 V"},
        {2, {}, true, "VS-2.5 V"},
        {6, {}, true, "VS-VP -2.5 V"},
        {1, {}, false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ventricularMarkerLabel(c.code, c.lv, c.test ? thr : none), c.label) << c.code;
}
