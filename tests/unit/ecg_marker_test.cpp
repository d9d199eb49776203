#include <gtest/gtest.h>

#include "ecg/marker_decoder.h"
#include "ecg_test_frames.h"

using ecgtest::flat;
using ecgtest::rxWithFrame;

namespace {

// Decodes one frame with the given stamp and items.
MarkerTexts decode(MarkerState& s, const MarkerParams& p, std::uint8_t stamp, const std::vector<std::uint8_t>& items) {
    const auto rx = rxWithFrame(flat(100), stamp, items);
    const auto frame = firstEcgFrame(rx);
    EXPECT_TRUE(frame && frame->markerFits);
    return decodeMarkerFrame(s, p, *frame);
}

// What the strip does after drawing the markers of a frame.
void markersDrawn(MarkerState& s) {
    s.MarkAEvent = 0;
    s.MarkVEvent = 0;
    s.EventOffset = 0;
    s.MarkALate = false;
    s.MarkVLate = false;
}

MarkerParams model(int code, std::uint8_t image19 = 0, std::uint8_t image24 = 0, int programmedMode = 0,
                   int workingMode = 0) {
    MarkerParams p;
    p.modelCode = code;
    p.image19 = image19;
    p.image24 = image24;
    p.programmedMode = programmedMode;
    p.workingMode = workingMode;
    return p;
}

}  // namespace

// Model 12 in DDD: an AS, then a VP 300 stamp units after it, counted across
// the frames between them.
TEST(MarkerDecoder, DualChamberAtrialThenVentricularIntervals) {
    MarkerState s;
    const MarkerParams ddd = model(12, 124);
    MarkerTexts t = decode(s, ddd, 100, {0x51, 90, 1});
    EXPECT_EQ(s.MarkAEvent, kEventAS);
    EXPECT_EQ(s.MarkAPos, 4);  // Int(90 / 19.8)
    EXPECT_EQ(s.Laprd, "45");
    EXPECT_FALSE(t.TxtV);
    markersDrawn(s);

    decode(s, ddd, 200, {});  // a frame without items: 100 units pass
    t = decode(s, ddd, 140, {0x51, 134, 4});
    EXPECT_EQ(s.MarkVEvent, kEventVP);
    EXPECT_EQ(s.GapToV, 300);
    EXPECT_EQ(s.Laprd, "45");
    EXPECT_EQ(s.Lvprd, "195");
    EXPECT_EQ(s.Lavprd, "150");
    ASSERT_TRUE(t.TxtV);
    EXPECT_EQ(*t.TxtV, "195");
    EXPECT_FALSE(s.ASeen);
    EXPECT_EQ(s.LastAV, 300);
}

// Each row of the single-chamber families: the mode picks the chamber, the
// code the event; a stamp of 60 units gives the interval label 30.
TEST(MarkerDecoder, SingleChamberRows) {
    struct Case {
        const char* what;
        MarkerParams params;
        std::uint8_t code;
        int aEvent, vEvent;
    };
    const Case cases[] = {
        {"model 1 AAI, paced", model(1, 8), 0x0C, kEventAP, 0},
        {"model 9 AAT, sensed", model(9, 16 | 3), 0x02, kEventAS, 0},
        {"model 2 VVI, paced", model(2, 0), 0x04, 0, kEventVP},
        {"model 3 VVI, sensed", model(3, 64), 0x0A, 0, kEventVS},
        {"model 1 AAI, code of no event", model(1, 8), 0x01, 0, 0},
        {"model 11 atrial mode", model(11, 59), 0x04, kEventAP, 0},
        {"model 11 ventricular mode", model(11, 10), 0x02, 0, kEventVS},
        {"model 13 atrial paced (80)", model(13, 144), 0x50, kEventAP, 0},
        {"model 25 atrial AS-AP", model(25, 184), 0x30, kEventASAP, 0},
        {"model 27 ventricular sensed", model(27, 0), 0x20, 0, kEventVS},
        {"model 30 ventricular VS-VP", model(30, 0), 0x3F, 0, kEventVSVP},
        {"model 16 AAIR", model(16, 0, 0, 22), 0x06, kEventASAP, 0},
        {"model 19 AOO", model(19, 0, 0, 5), 0x04, kEventAP, 0},
        {"model 19 VVI", model(19, 0, 0, 0), 0x06, 0, kEventVSVP},
        {"model 16 VVI, code 8", model(16, 0, 0, 0), 0x08, 0, 0},
    };
    for (const Case& c : cases) {
        MarkerState s;
        const MarkerTexts t = decode(s, c.params, 200, {0x51, 60, c.code});
        EXPECT_EQ(s.MarkAEvent, c.aEvent) << c.what;
        EXPECT_EQ(s.MarkVEvent, c.vEvent) << c.what;
        const bool atrialMode = c.aEvent > 0 || std::string(c.what).find("AAI") != std::string::npos;
        if (atrialMode) {
            EXPECT_EQ(s.Laprd, "30") << c.what;
            EXPECT_EQ(s.MarkAPos, 3) << c.what;
            ASSERT_TRUE(t.TxtA) << c.what;
            EXPECT_EQ(*t.TxtA, "30");
        } else {
            EXPECT_EQ(s.Lvprd, "30") << c.what;
            EXPECT_EQ(s.MarkVPos, 3) << c.what;
            ASSERT_TRUE(t.TxtV) << c.what;
        }
    }
}

TEST(MarkerDecoder, DualChamberItemRows) {
    struct Case {
        const char* what;
        MarkerParams params;
        std::uint8_t code;
        int aEvent, vEvent;
        bool aSeen;
    };
    const Case cases[] = {
        {"21 AP", model(21, 124), 0x03, kEventAP, 0, true},
        {"28 AS with high bits", model(28, 124), 0x11, kEventAS, 0, true},
        {"21 c=11", model(21, 124), 0x0B, 3, 0, true},
        {"21 VS", model(21, 124), 0x02, 0, kEventVS, false},
        {"21 c=12", model(21, 124), 0x0C, 0, kEventVP, false},
        {"21 c=6 in AAT is atrial", model(21, 124, 0, 0, 6), 0x06, kEventASAP, 0, true},
        {"28 c=6 in AATR is atrial", model(28, 124, 0, 0, 24), 0x06, kEventASAP, 0, true},
        {"21 c=6 in DDD is ventricular", model(21, 124, 0, 0, 8), 0x06, 0, kEventVSVP, false},
        {"21 c=5 is neither", model(21, 124), 0x05, 0, 0, false},
        {"12 AS", model(12, 124), 0x01, kEventAS, 0, true},
        {"12 AP", model(12, 124), 0x03, kEventAP, 0, true},
        {"12 c=6 is an atrial item without event", model(12, 124), 0x06, 0, 0, true},
        {"12 c=8", model(12, 124), 0x08, 0, 0, true},
        {"24 c=8 is AS and AP", model(24, 124), 0x08, kEventASAP, 0, true},
        {"12 c=14", model(12, 124), 0x0E, 0, kEventVSVP, false},
        {"5 VP", model(5, 0, 48), 0x04, 0, kEventVP, false},
        {"10 c=13 is neither", model(10, 0, 48), 0x0D, 0, 0, false},
    };
    for (const Case& c : cases) {
        MarkerState s;
        decode(s, c.params, 200, {0x51, 60, c.code});
        EXPECT_EQ(s.MarkAEvent, c.aEvent) << c.what;
        EXPECT_EQ(s.MarkVEvent, c.vEvent) << c.what;
        EXPECT_EQ(s.ASeen, c.aSeen) << c.what;
        EXPECT_FALSE(s.MarkALate || s.MarkVLate) << c.what;
    }
}

// The older dual-chamber and DR families flag an event without its own time
// stamp as late; models 21 and 28 never do.
TEST(MarkerDecoder, EventWithoutStampIsLate) {
    MarkerState s;
    decode(s, model(12, 124), 50, {0x51, 40});
    EXPECT_EQ(s.MarkAEvent, 0);
    decode(s, model(12, 124), 150, {0x03});
    EXPECT_EQ(s.MarkAEvent, kEventAP);
    EXPECT_TRUE(s.MarkALate);
    EXPECT_FALSE(s.MarkVLate);

    MarkerState v;
    decode(v, model(7, 0, 48), 150, {0x04});
    EXPECT_TRUE(v.MarkVLate);

    MarkerState newer;
    decode(newer, model(21, 124), 150, {0x03});
    EXPECT_EQ(newer.MarkAEvent, kEventAP);
    EXPECT_FALSE(newer.MarkALate);

    // Single chamber: a stamp whose event item did not come in its frame.
    MarkerState single;
    decode(single, model(1, 8), 150, {0x51, 100});
    EXPECT_TRUE(single.MarkALate);
    EXPECT_FALSE(single.MarkVLate);  // the atrial mode clears the other chamber's flag
}

TEST(MarkerDecoder, ShortIntervalsAndEmptyFramesChangeNoLabel) {
    struct Case {
        std::uint8_t stamp;
        std::vector<std::uint8_t> items;
        const char* lvprd;
    };
    const Case cases[] = {
        {200, {0x51, 34, 4}, "7"},   // 17 ms: unchanged
        {200, {0x51, 35, 4}, "18"},  // 17.5 rounds to the even 18
        {200, {0x51, 37, 4}, "18"},  // 18.5 rounds to the even 18
        {200, {}, "7"},              // m = 2: no items
        {200, {0x51}, "7"},          // a lone stamp byte is read as an event code
    };
    for (const Case& c : cases) {
        MarkerState s;
        s.Lvprd = "7";
        decode(s, model(12, 84), c.stamp, c.items);
        EXPECT_EQ(s.Lvprd, c.lvprd) << int(c.items.size());
    }
}

TEST(MarkerDecoder, DualChamberModeColumns) {
    struct Case {
        const char* what;
        MarkerParams params;
        std::uint8_t atrialCode;
        const char *laprd, *lvprd, *lavprd;
        long long gapToA, gapToV;
    };
    // An atrial item 90 units in, then a VP 300 units after it two frames later.
    const Case cases[] = {
        {"12 AAI: atrial only", model(12, 20), 1, "45", "0", "0", 90, 300},
        {"12 OAO: A-A count restarts", model(12, 16), 1, "0", "0", "0", 0, 300},
        {"12 VVI: ventricular only", model(12, 84), 1, "0", "150", "0", 90, 300},
        {"24 OVO: V-V count restarts", model(24, 80), 1, "0", "150", "0", 90, 0},
        {"12 VDD after AS", model(12, 120), 1, "45", "195", "150", 90, 300},
        {"12 VDD after an atrial item without event", model(12, 120), 6, "0", "195", "0", 90, 300},
        {"12 DDD after an atrial item without event", model(12, 124), 6, "0", "195", "150", 90, 300},
        {"7 DDD", model(7, 0, 48), 3, "45", "195", "150", 90, 300},
        {"6 AAI", model(6, 0, 0), 3, "45", "0", "0", 90, 300},
        {"8 VVI", model(8, 0, 16), 3, "0", "150", "0", 90, 300},
    };
    for (const Case& c : cases) {
        MarkerState s;
        decode(s, c.params, 100, {0x51, 90, c.atrialCode});
        markersDrawn(s);
        decode(s, c.params, 200, {});
        decode(s, c.params, 140, {0x51, 134, 4});
        EXPECT_EQ(s.Laprd, c.laprd) << c.what;
        EXPECT_EQ(s.Lvprd, c.lvprd) << c.what;
        EXPECT_EQ(s.Lavprd, c.lavprd) << c.what;
        EXPECT_EQ(s.GapToA, c.gapToA) << c.what;
        EXPECT_EQ(s.GapToV, c.gapToV) << c.what;
    }
}

// The older dual-chamber family marks the ventricular code with 0x80 while
// bi-ventricular pacing is on.
TEST(MarkerDecoder, OlderFamilyBiventricularMark) {
    MarkerState s;
    MarkerParams p = model(10, 0, 48);
    p.biv = true;
    decode(s, p, 140, {0x51, 134, 4});
    EXPECT_EQ(s.MarkVEvent, 0x84);
}

// A ventricular position counts from the atrial event of the same frame,
// except in the older families when that atrial event came late.
TEST(MarkerDecoder, VentricularPositionAfterAtrialEvent) {
    struct Case {
        MarkerParams params;
        long long aPos, vPos;
        bool aLate;
    };
    for (const Case& c : {Case{model(21, 124), 3, 5, false}, Case{model(28, 124), 3, 5, false},
                          Case{model(12, 124), 3, 2, true}, Case{model(7, 0, 48), 3, 2, true}}) {
        MarkerState s;
        decode(s, c.params, 100, {0x51, 60});         // the atrial event's stamp, 3 columns in
        decode(s, c.params, 200, {3, 0x51, 140, 4});  // AP without stamp, then a VP 2 columns in
        EXPECT_EQ(s.MarkAPos, c.aPos) << c.params.modelCode;
        EXPECT_EQ(s.MarkVPos, c.vPos) << c.params.modelCode;
        EXPECT_EQ(s.MarkALate, c.aLate) << c.params.modelCode;
        EXPECT_FALSE(s.MarkVLate);
    }
}
