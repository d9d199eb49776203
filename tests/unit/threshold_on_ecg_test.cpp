// The threshold test on the live strip: the threshold decoder's events and
// intervals by family, the "START"/"STAR" marks, the threshold record and
// the automatic countdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "threshold/threshold_on_ecg.h"
#include "threshold/threshold_rules.h"

namespace {

using namespace threshold;
using Bytes = std::vector<std::uint8_t>;

// An ECG frame with stamp `frameStamp` followed by a marker frame whose
// payload is `items` (its length byte is items.size()).
Bytes ecg(std::uint8_t frameStamp, const Bytes& items) {
    Bytes f = {6, 0x22};
    for (int i = 0; i < 33; ++i) f.push_back(0x80);
    f.push_back(frameStamp);
    f.insert(f.end(), {0x12, 0x34, 0xFF, 7, static_cast<std::uint8_t>(items.size())});
    f.insert(f.end(), items.begin(), items.end());
    f.insert(f.end(), {0x11, 0x22, 0xFF});
    return f;
}
Bytes buffer(Bytes b) {
    b.resize(101, 0);
    return b;
}

std::string text(const std::array<char, 4>& a) { return std::string(a.begin(), a.end()); }

struct Decoded {
    MarkerState s;
    ThrDecodeResult r;
};

// Two frames: the first (stamp 0) starts the count, the second carries an
// event `gap` stamp units later.
Decoded decode(const ThrDecodeParams& p, int gap, const Bytes& itemsAfterStamp) {
    Decoded d;
    Decode_ThrVal(d.s, p, buffer(ecg(0, {0, 0})));
    Bytes items = {0x51, static_cast<std::uint8_t>(gap)};
    items.insert(items.end(), itemsAfterStamp.begin(), itemsAfterStamp.end());
    d.r = Decode_ThrVal(d.s, p, buffer(ecg(static_cast<std::uint8_t>(gap + 4), items)));
    return d;
}

ThrDecodeParams params(std::int16_t model, const char* mode, int chamber = kVentricle) {
    ThrDecodeParams p;
    p.modelCode = model;
    p.modeCaption = mode;
    p.rateMsCaption = "857 ms";
    p.chamber = chamber;
    return p;
}

TEST(ThresholdOnEcg, OlderFamiliesTellSensedFromPacedByTheInterval) {
    // The basic period is 857 ms: a sensed beat comes before 842 ms.
    struct Case {
        std::int16_t model;
        const char* mode;
        int chamber;
        int gapUnits;
        int aEvent, vEvent;
    };
    const Case cases[] = {
        {12, "DDD", kVentricle, 200, 0, 2},  // 100 ms: sensed
        {12, "DDD", kAtrium, 200, 1, 0},    {12, "DDD", kVentricle, 250, 0, 2}, {5, "VVI", kVentricle, 200, 0, 2},
        {5, "AAI", kVentricle, 200, 1, 0},  {5, "OAO", kVentricle, 200, 1, 0},  {2, "VVI", kNoChamber, 200, 0, 2},
        {11, "AAI", kNoChamber, 200, 1, 0},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(params(c.model, c.mode, c.chamber), c.gapUnits, {0, 0});
        EXPECT_TRUE(d.r.ok);
        EXPECT_EQ(d.s.MarkAEvent, c.aEvent) << c.model << " " << c.mode;
        EXPECT_EQ(d.s.MarkVEvent, c.vEvent) << c.model << " " << c.mode;
    }
    // Paced: the interval reaches the period.
    ThrDecodeParams p = params(12, "DDD", kVentricle);
    p.rateMsCaption = "60 ms";
    const Decoded paced = decode(p, 200, {0, 0});
    EXPECT_EQ(paced.s.MarkVEvent, 4);
    EXPECT_EQ(paced.s.Lvprd, "100");
    EXPECT_EQ(paced.r.TxtV, "100");
    p.chamber = kAtrium;
    EXPECT_EQ(decode(p, 200, {0, 0}).s.MarkAEvent, 3);
}

TEST(ThresholdOnEcg, ShortIntervalsChangeNothing) {
    const Decoded d = decode(params(12, "DDD"), 50, {0, 0});  // 25 ms
    EXPECT_EQ(d.s.MarkVEvent, 0);
    EXPECT_EQ(d.s.MarkAEvent, 0);
    EXPECT_FALSE(d.r.TxtV);
}

TEST(ThresholdOnEcg, CodedFamiliesReadTheirEventCode) {
    struct Case {
        std::int16_t model;
        const char* mode;
        std::int16_t programmedMode;
        bool biv;
        int chamber;
        std::uint8_t code;
        int aEvent, vEvent;
    };
    const Case cases[] = {
        {25, "VVI", 0, false, kNoChamber, 0x20, 0, 2},    {25, "AAI", 4, false, kNoChamber, 0x20, 1, 0},
        {13, "VVI", 0, false, kNoChamber, 0x10, 0, 4},    {30, "AAI", 4, false, kNoChamber, 0x10, 3, 0},
        {28, "DDD", 8, false, kVentricle, 112, 7, 0},     {28, "DDD", 8, false, kVentricle, 16, 1, 0},
        {28, "DDD", 8, false, kVentricle, 48, 3, 0},      {28, "DDD", 8, false, kVentricle, 32, 0, 2},
        {21, "DDD", 8, true, kLeftVentricle, 64, 0, 132}, {21, "DDD", 8, true, kVentricle, 64, 0, 4},
        {16, "AAI", 4, false, kVentricle, 32, 1, 0},      {19, "VVI", 0, false, kVentricle, 32, 0, 2},
        {16, "VVI", 0, false, kVentricle, 64, 0, 4},      {19, "AAI", 22, false, kVentricle, 64, 3, 0},
    };
    for (const Case& c : cases) {
        ThrDecodeParams p = params(c.model, c.mode, c.chamber);
        p.programmedMode = c.programmedMode;
        p.biv = c.biv;
        const Decoded d = decode(p, 200, {0, 0, c.code, 0, 0});  // length 7: code at the fifth item byte
        EXPECT_EQ(d.s.MarkAEvent, c.aEvent) << c.model << " code " << int(c.code);
        EXPECT_EQ(d.s.MarkVEvent, c.vEvent) << c.model << " code " << int(c.code);
    }
    // Models 16 and 19 also label the ventricular interval with an atrial event.
    ThrDecodeParams p = params(16, "AAI");
    p.programmedMode = 4;
    const Decoded d = decode(p, 200, {0, 0, 32, 0, 0});
    EXPECT_EQ(d.r.TxtA, "100");
    EXPECT_EQ(d.r.TxtV, "100");
}

TEST(ThresholdOnEcg, OnlyTheFirstFrameInTheBufferIsDecoded) {
    // Two frames in one buffer: each strip step decodes its own frame, so an
    // event in the second is counted once, by the second step.
    const ThrDecodeParams p = params(25, "VVI", kNoChamber);
    MarkerState s;
    Decode_ThrVal(s, p, buffer(ecg(10, {0, 0})));
    Bytes two = ecg(30, {0, 0});
    const Bytes second = ecg(240, {0x51, 230, 0, 0, 0x20, 0, 0});
    two.insert(two.end(), second.begin(), second.end());
    Decode_ThrVal(s, p, buffer(two));
    EXPECT_EQ(s.MarkVEvent, 0);
    EXPECT_EQ(s.LastStamp, 30);
    // The receive handler clears the first frame's start before the next step.
    Bytes next = buffer(two);
    next[0] = 0;
    Decode_ThrVal(s, p, next);
    EXPECT_EQ(s.MarkVEvent, 2);
}

TEST(ThresholdOnEcg, MarkerFrameBeyondTheBufferEndsTheStep) {
    Bytes b = ecg(10, {0x51, 5, 0, 0, 0x20, 0, 0});
    Bytes late(60, 0);
    late.insert(late.end(), b.begin(), b.begin() + 41);  // frame at 60, buffer ends at its marker length
    MarkerState s;
    const ThrDecodeResult r = Decode_ThrVal(s, params(25, "VVI"), late);
    EXPECT_FALSE(r.ok);
}

TEST(ThresholdOnEcg, StepStartMarksOneEventAndFillsTheRecord) {
    StripShare share;
    share.startMark = true;
    ThrStripInputs in;
    in.decode = params(28, "DDD", kAtrium);
    MarkerState s;
    ThrLogRec rec;
    thresholdStripStep(s, rec, share, in, buffer(ecg(10, {0, 0})));
    const ThrStripOutcome o = thresholdStripStep(s, rec, share, in, buffer(ecg(214, {0x51, 210, 0, 0, 16, 0, 0})));
    EXPECT_TRUE(o.startAtrium);
    EXPECT_FALSE(o.startVentricle);
    EXPECT_FALSE(share.startMark);
    EXPECT_EQ(text(rec.Ecg.TxtA), "STAR");
    EXPECT_EQ(text(rec.Ecg.TxtV), "    ");
    EXPECT_EQ(rec.Ecg.AEvent, 0);  // the marked event gets no marker of its own
    EXPECT_EQ(s.MarkAEvent, 0);

    // The next event is an ordinary one, with its interval text: 4 units
    // after the first event's frame, then 192 more.
    const ThrStripOutcome next = thresholdStripStep(s, rec, share, in, buffer(ecg(160, {0x51, 150, 0, 0, 48, 0, 0})));
    EXPECT_FALSE(next.startAtrium);
    EXPECT_EQ(rec.Ecg.AEvent, 3);
    EXPECT_EQ(text(rec.Ecg.TxtA), "98  ");
}

TEST(ThresholdOnEcg, CountdownFindsTheThresholdOnASensedThirdEvent) {
    struct Case {
        std::int16_t model;
        int chamber;
        bool listVisible;
        std::int16_t mode;
        std::uint8_t code;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {16, kVentricle, false, kModeVVI, 32, " 2.0 mV"},    // lstv
        {28, kAtrium, true, kModeDDD, 16, " 1.0 mV"},        // lstt for the atrium
        {12, kVentricle, true, kModeVVI, 0, " 2.0 mV"},      // older family, sensed by the interval
        {25, kNoChamber, false, kModeVVI, 32, " 1.0 mV"},    // list hidden: lstt
        {5, kVentricle, true, kModeDDD, 0, " 2.0 mV"},       // list shown: by the chamber
        {28, kVentricle, true, kModeDDD, 48, std::nullopt},  // third event paced: no end
    };
    for (const Case& c : cases) {
        StripShare share;
        share.autoMode = true;
        share.countdown = 1;
        ThrStripInputs in;
        in.decode = params(c.model, c.mode == kModeVVI ? "VVI" : "DDD", c.chamber);
        in.counting = true;
        in.workingMode = c.mode;
        in.chamberListVisible = c.listVisible;
        in.lsttCaption = " 1.0 mV";
        in.lstvCaption = " 2.0 mV";
        MarkerState s;
        ThrLogRec rec;
        thresholdStripStep(s, rec, share, in, buffer(ecg(10, {0, 0})));
        const ThrStripOutcome o =
            thresholdStripStep(s, rec, share, in, buffer(ecg(214, {0x51, 210, 0, 0, c.code, 0, 0})));
        EXPECT_EQ(o.found, c.found) << c.model;
        EXPECT_EQ(share.countdown, 0) << c.model;
        if (c.found) {
            EXPECT_EQ(share.result, *c.found) << c.model;
        }
    }
    // Not counting (a step in progress): nothing counted, nothing found.
    StripShare share;
    share.autoMode = true;
    share.countdown = 1;
    ThrStripInputs in;
    in.decode = params(25, "VVI", kNoChamber);
    MarkerState s;
    ThrLogRec rec;
    thresholdStripStep(s, rec, share, in, buffer(ecg(10, {0, 0})));
    EXPECT_FALSE(thresholdStripStep(s, rec, share, in, buffer(ecg(214, {0x51, 210, 0, 0, 32, 0, 0}))).found);
    EXPECT_EQ(share.countdown, 1);
}

}  // namespace
