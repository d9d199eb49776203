/*
 * Checks the rate picker through two calls: layoutPicker, which turns a selector and the working
 * and programmed values into captions, colours and marks, and pickValue, which turns a button
 * index into a stored field or a temporary rate. Cases start from pickerInput and change just the
 * fields that matter to them. A red caption means the rate conflicts with another setting. The
 * newer-family cases give those settings as indexes in working, while several older single-chamber
 * cases give them as panel caption text.
 */
#include <gtest/gtest.h>

#include "picker_test_support.h"

namespace {
const PickerId kRate = PickerId::Rate;

TEST(RatePicker, NewerFamilyScalesInBeatsAndIntervals) {
    PickerInput in = pickerInput(28, 20);
    PickerLayout l = layoutPicker(kRate, in);
    // Index i stands for 30 + 2 * i bpm, so the last button, 75, shows 30 + 150 = 180.
    EXPECT_EQ(visibleIndexes(l), range(0, 75));
    EXPECT_EQ(captions(l, 0, 2), (std::vector<std::string>{"30", "32", "34"}));
    EXPECT_EQ(l.buttons[75].caption, "180");
    EXPECT_EQ(l.outerHeightTwips, 4095);

    // The same scale as intervals in ms: 60000 / 34 is 1764.7 and shows 1764, so the value is cut,
    // not rounded.
    in.selector = 26;
    l = layoutPicker(kRate, in);
    EXPECT_EQ(captions(l, 0, 2), (std::vector<std::string>{"2000", "1875", "1764"}));
    EXPECT_EQ(l.buttons[75].caption, "333");

    in.selector = 21;  // night rate
    // Index 25 is a base rate of 80 bpm. Night rates from 80 up to the last one checked, 100, turn
    // red, so a night rate equal to the base rate conflicts too.
    in.working.lrbpm = 25;
    l = layoutPicker(kRate, in);
    EXPECT_FALSE(l.buttons[0].visible);
    EXPECT_EQ(l.buttons[1].caption, "32");
    EXPECT_EQ(l.buttons[35].caption, "100");
    EXPECT_EQ(l.outerHeightTwips, 2095);
    EXPECT_EQ(redIndexes(l, 0, 35), range(25, 35));
}

// Pins the exact index where each rule starts. An upper rate of 120 makes 120 itself red (30 + 2 *
// 45). With 12 bpm of hysteresis 40 is red, since 40 - 12 is below the lowest rate of 30, while 42
// is not.
TEST(RatePicker, NewerFamilyConflictRules) {
    struct Case {
        const char* what;
        int selector;
        int mode;
        void (*setUp)(PickerInput&);
        // A refractory of 400 ms equals 150 bpm, index 60. The ms view turns red there, the bpm
        // view one step earlier at 148 bpm. 300 ms equals 200 bpm, above the scale, so nothing is
        // red.
        std::vector<int> red;  // among the offered indexes 0 to 75
    } cases[] = {
        {"DDD upper rate 120", 20, 8, [](PickerInput& in) { in.working.lurr = 20; }, range(45, 75)},
        {"AAI refractory 400 in bpm", 20, 4, [](PickerInput& in) { in.working.lrpp = 8; }, range(59, 75)},
        {"AAI refractory 400 in ms", 26, 4, [](PickerInput& in) { in.working.lrpp = 8; }, range(60, 75)},
        {"AAI refractory 300", 20, 4, [](PickerInput& in) { in.working.lrpp = 4; }, {}},
        {"rate hysteresis", 20, 0,
         [](PickerInput& in) {
             in.rateHysOn = kTrue;
             in.working.lhy = 3;  // 12 bpm
         },
         range(0, 5)},
        {"night rate ticked", 20, 0,
         [](PickerInput& in) {
             in.chkNite = true;
             in.working.butNiteRT = 10;
         },
         range(0, 10)},
        {"rate drop lower limit", 20, 0,
         [](PickerInput& in) {
             in.working.btrtdrp = 1;
             in.working.btrtdlo = 40;
         },
         range(40, 75)},
        {"tachy rate only while ticked", 20, 8, [](PickerInput& in) { in.working.lurr = 50; }, {75}},
        {"tachy rate ticked", 20, 8,
         [](PickerInput& in) {
             // Upper-rate index 50 is 180 bpm and reddens just the last button, so the rest of the
             // red comes from the tachy rate. It starts at index 33, 96 bpm, two steps below 100.
             in.working.lurr = 50;
             in.enatachy = true;
             in.working.atrigrt = 10;  // 100 bpm
         },
         range(33, 75)},
        {"DOO AV delay 170", 20, 10, [](PickerInput& in) { in.working.lavi = 10; }, range(57, 75)},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(21, c.selector);
        in.working.lmo = static_cast<std::int16_t>(c.mode);
        in.working.RRupr = 50;
        // Runs after the mode and RRupr are set, so a case can replace either.
        c.setUp(in);
        EXPECT_EQ(redIndexes(layoutPicker(kRate, in), 0, 75), c.red) << c.what;
    }
}

TEST(RatePicker, ProgrammedValueShowsRedOverBlackAndKeepsItsMark) {
    PickerInput in = pickerInput(28, 20);
    in.working.lmo = 8;
    // Index 20 is an upper rate of 120 bpm, so the programmed index 50, 130 bpm, lies in the red
    // range and must keep its mark there.
    in.working.lurr = 20;
    in.working.lrbpm = 10;
    in.programmed.lrbpm = 50;
    const PickerLayout l = layoutPicker(kRate, in);
    EXPECT_EQ(pressedIndex(l), 10);
    EXPECT_EQ(markedIndex(l), 50);
    EXPECT_EQ(l.buttons[50].colour, CaptionColour::Red);
    EXPECT_EQ(l.buttons[10].colour, CaptionColour::Blue);
}

// The serial decides how many buttons model 9 lays out: 9050 reaches index 64 (175 bpm), 9051
// stops at 44 (120 bpm). With 9050 the drop limit colours the ms view but not the bpm view. The
// refractory caption of 600 ms reddens buttons on model 9, yet the same caption on model 2 reddens
// none.
TEST(RatePicker, OlderSingleChamberTableAndRules) {
    struct Case {
        const char* what;
        std::int16_t model;
        int selector;
        std::uint32_t serial;
        void (*setUp)(PickerInput&);
        int lastLaid;
        std::vector<int> red;
    } cases[] = {
        {"serial 9050 offers up to 175",
         9,
         0,
         9050,
         [](PickerInput& in) {
             in.working.btrtdrp = 1;
             in.working.btrtdlo = 10;
         },
         64,
         {}},
        {"serial 9050 ms view applies the drop limit", 9, 2, 9050,
         [](PickerInput& in) {
             in.working.btrtdrp = 1;
             in.working.btrtdlo = 10;
         },
         64, range(10, 64)},
        {"serial 9051 drop limit", 9, 0, 9051,
         [](PickerInput& in) {
             in.working.btrtdrp = 1;
             in.working.btrtdlo = 40;
         },
         44, range(40, 44)},
        {"VVT upper rate 100", 2, 0, 65535,
         [](PickerInput& in) {
             in.captions.lmo = "VVT";
             in.captions.lurr = "100 BPM";
         },
         44, range(34, 44)},
        {"VVI 10 % hysteresis lengthens 1875 ms past 1992",
         2,
         0,
         65535,
         [](PickerInput& in) {
             in.captions.lmo = "VVI";
             // 1875 ms plus a tenth is about 2062, past 1992, so the slowest rate alone is red.
             in.working.lhy = 2;
         },
         44,
         {0}},
        {"model 9 refractory 600 ms", 9, 0, 65535,
         [](PickerInput& in) {
             in.captions.lmo = "AAI";
             in.captions.lrpp = "600 ms";
         },
         44, range(35, 44)},
        {"refractory read on another model",
         2,
         0,
         65535,
         [](PickerInput& in) {
             in.captions.lmo = "AAI";
             in.captions.lrpp = "600 ms";
         },
         44,
         {}},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        in.pacerSerial = c.serial;
        in.working.lrbpm = 3;
        c.setUp(in);
        const PickerLayout l = layoutPicker(kRate, in);
        SCOPED_TRACE(c.what);
        // No bounds are given, so a red caption on a button past the last one laid out would fail
        // as well.
        EXPECT_EQ(redIndexes(l), c.red);
        EXPECT_EQ(pressedIndex(l), 3);
        const auto& last = l.buttons[static_cast<std::size_t>(c.lastLaid)];
        EXPECT_EQ(last.caption,
                  c.selector == 0 ? (c.lastLaid == 64 ? "175" : "120") : (c.lastLaid == 64 ? "342" : "500"));
        // The height is set just for the longer table; with the shorter one it stays empty.
        EXPECT_EQ(l.outerHeightTwips.has_value(), c.lastLaid == 64);
    }
}

// One rate has different codes on different models: 80 bpm is 159, 93 or 48. Entry 7 on model 25
// gives its own index as code and an empty caption.
TEST(RatePicker, TemporaryRateCodesOfEachFamily) {
    struct Case {
        std::int16_t model;
        int index;
        int code;
        std::string caption;
    } cases[] = {
        {12, 0, 159, "80 BPM"}, {28, 0, 159, "80 BPM"}, {2, 0, 93, "80 BPM"},
        {9, 0, 93, "80 BPM"},   {5, 0, 48, "80 BPM"},   {12, 4, 179, "100 BPM"},
        {11, 4, 73, "100 BPM"}, {10, 4, 38, "100 BPM"}, {25, 7, 7, ""},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, 3);
        const PickOutcome out = pickValue(kRate, in, c.index);
        EXPECT_EQ(out.tempRate, c.code) << c.model << " " << c.index;
        EXPECT_EQ(out.tempRateIdx, c.index);
        EXPECT_EQ(out.tempRateCaption, c.caption);
        EXPECT_FALSE(out.refresh);
        // A temporary rate travels in the outcome alone; the working set must stay as it was.
        EXPECT_EQ(out.working, in.working);
    }
}

TEST(RatePicker, APickStoresTheFieldOfItsSelector) {
    struct Case {
        std::int16_t model;
        int selector;
        int index;
        // Selectors 20 and 26 are two views of one field, so both store lrbpm.
        std::int16_t lrbpm, butNiteRT, btrtdup, btrtdlo, lrpp;
    } cases[] = {
        {28, 20, 25, 25, 0, 0, 0, 7}, {28, 26, 30, 30, 0, 0, 0, 7}, {28, 21, 12, 0, 12, 0, 0, 7},
        {9, 9, 20, 0, 0, 20, 0, 7},   {9, 10, 5, 0, 0, 0, 5, 7},    {2, 0, 44, 44, 0, 0, 0, 7},
        {4, 0, 11, 11, 0, 0, 0, 15},  {4, 2, 12, 12, 0, 0, 0, 8},   {4, 0, 31, 31, 0, 0, 0, 5},
        {4, 0, 32, 32, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        // On model 4 a rate pick replaces this 7 with a refractory index that depends on the rate:
        // 11 gives 15, 12 gives 8, 31 gives 5 and 32 gives 0. The other models keep the 7.
        in.working.lrpp = 7;
        const PickOutcome out = pickValue(kRate, in, c.index);
        SCOPED_TRACE(testing::Message() << c.model << " sel " << c.selector);
        EXPECT_EQ(out.working.lrbpm, c.lrbpm);
        EXPECT_EQ(out.working.butNiteRT, c.butNiteRT);
        EXPECT_EQ(out.working.btrtdup, c.btrtdup);
        EXPECT_EQ(out.working.btrtdlo, c.btrtdlo);
        EXPECT_EQ(out.working.lrpp, c.lrpp);
        EXPECT_TRUE(out.refresh);
    }
    // Outside the array nothing is stored.
    const PickOutcome none = pickValue(kRate, pickerInput(28, 20), 99);
    EXPECT_FALSE(none.refresh);
}
}  // namespace
