// The choosers the parameter buttons lay out: offered, pending, programmed
// and conflicting values for a model, a mode and a working set.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialogs/picker_engine.h"
#include "editing/chooser_layouts.h"

namespace {

// One letter per button from `from` to `to`: b blue, k black, r red, and
// '-' for a hidden button, so a whole row of marks reads at a glance.
std::string colours(const PickerLayout& l, int from, int to) {
    // The range is inclusive at both ends, so the result has to - from + 1 characters and
    // character n stands for button from + n. Expected strings must match that length exactly.
    std::string s;
    for (int i = from; i <= to; ++i) {
        // The at() call throws when a case asks for a button the layout does not have, so a wrong
        // range fails the test instead of reading past the end.
        const ButtonView& b = l.buttons.at(static_cast<std::size_t>(i));
        if (!b.visible) {
            s += '-';
            continue;
        }
        // Blue is the fallthrough: any colour other than Red or Black also reads as 'b'.
        s += b.colour == CaptionColour::Red ? 'r' : b.colour == CaptionColour::Black ? 'k' : 'b';
    }
    return s;
}

// The count must not be negative, because the cast to size_t would turn it into a huge length.
std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Returns the index of the single visible pressed button, -1 when there is none and -2 when there
// are several. A pressed but hidden button is ignored, so a layout that presses only an unoffered
// value gives -1.
int pressedIndex(const PickerLayout& l) {
    int found = -1;
    for (std::size_t i = 0; i < l.buttons.size(); ++i) {
        if (l.buttons[i].pressed && l.buttons[i].visible) {
            if (found >= 0) return -2;  // more than one
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Shared starting point for the dual-chamber cases. B and U are the basic and upper rate as
// intervals in ms, 60000 / 70 = 857 and 60000 / 120 = 500. The programmed set starts as a copy of
// the working set and then gets out-of-range values, so that no black mark mixes with the conflict
// colours under test.
ChooserInput dualRateDdd() {
    ChooserInput in;
    in.modelCode = 12;
    in.working.lmo = 8;     // DDD
    in.working.lrbpm = 20;  // 70 bpm, B = 857
    in.working.lurr = 20;   // 120 bpm, U = 500
    in.working.RRupr = 20;
    in.working.lav2 = 8;     // 140 ms
    in.working.lavi = 9;     // 155 ms
    in.working.lpvarp = 12;  // 500 ms
    in.programmed = in.working;
    in.programmed.lrpp = 15;  // outside the 13 values: marks nothing
    in.programmed.lrvp = 15;
    in.programmed.lpvarp = 15;
    // Index 60 lies past the last button checked (50), so the programmed rates leave no black mark
    // in the rate rows.
    in.programmed.lurr = 60;
    in.programmed.RRupr = 60;
    return in;
}

// One row of the conflict table: open builds the input and lays out the chooser, and the colours
// of buttons from..to must equal expected. Buttons outside that range are not checked.
struct ChooserCase {
    const char* name;
    std::function<Chooser()> open;
    int from, to;
    std::string expected;
};

// Conflicts show as red captions. Cases that are only about red give the programmed value an index
// outside the row, because a programmed value without a conflict would show black.
TEST(EditingChoosers, MarksConflictsOfWorkedCases) {
    // Button i of this refractory row stands for 200 + 25i ms. With an AVI of 155 ms, button 5
    // gives 325 + 155 = 480, below U = 500, and button 6 gives 350 + 155 = 505, so red starts at
    // button 6.
    const ChooserCase cases[] = {
        {"DR DDD refractory: red from 350 ms (v + AVI >= U)", [] { return refractoryChooser(dualRateDdd(), 0); }, 0, 15,
         "bbbbbbrrrrrrr---"},
        {"DR DDD refractory: above the PVARP red as well",
         [] {
             // Button 3 is 275 ms, equal to the PVARP, and stays blue; red starts at 300 ms. Two
             // rules apply here and the stricter one decides where red begins.
             ChooserInput in = dualRateDdd();
             in.working.lpvarp = 3;  // 275 ms
             return refractoryChooser(in, 0);
         },
         0, 15, "bbbbrrrrrrrrr---"},
        {"RR VVIR with ARC: below 250 ms red",
         [] {
             ChooserInput in;
             in.modelCode = 25;
             in.working.lmo = 19;  // VVIR
             in.working.chkarc = -1;
             in.programmed.lrpp = 30;
             return refractoryChooser(in, 0);
         },
         0, 20, "rrrr" + repeat('b', 17)},
        {"DR VDDR PVARP: 200-275 red, 300-350 not, 375 up red",
         [] {
             // Red at both ends: values below the 300 ms refractory period, and values that reach
             // the 500 ms upper interval once the AV delay is added. With either delay 350 ms
             // stays under it (490 or 475) and 375 ms does not (515 or 500).
             ChooserInput in = dualRateDdd();
             in.working.lmo = 15;  // VDDR
             in.working.lavi = 8;  // 140 ms
             in.working.lav2 = 7;  // 125 ms
             in.working.lrpp = 4;  // 300 ms
             return pvarpChooser(in);
         },
         0, 15, "rrrrbbbrrrrrr---"},
        {"DR DDD basic rate 35: upper rates 80-100 red",
         [] {
             // Upper-rate button i is 80 + 2i bpm, so button 10 is 100 bpm. It is red too: an
             // upper rate equal to the basic rate already conflicts.
             ChooserInput in;
             in.modelCode = 12;
             in.working.lmo = 8;
             in.working.lrbpm = 35;  // 100 bpm
             in.programmed.lurr = 60;
             return upperRateChooser(in);
         },
         0, 50, repeat('r', 11) + repeat('b', 40)},
        {"Older dual DDD with dynamic AV delay: tags 40 up red, programmed tag 44 red",
         [] {
             // On this model the tags fall as the index rises: button 19 carries tag 44 and button
             // 23 tag 40, so tags from 40 up are the first 24 buttons. Red outranks black, which
             // is why the programmed button 19 does not show as 'k'.
             ChooserInput in;
             in.modelCode = 5;
             in.working.lmo = 8;
             in.working.ldyavi = -1;
             in.working.dyrt2 = 40;
             in.programmed.lurr = 44;
             return upperRateChooser(in);
         },
         0, 50, repeat('r', 24) + repeat('b', 15) + repeat('-', 12)},
        {"Older dual VVI: programmed tag 44 black",
         [] {
             // Same programmed tag as the case before but without the conflict, so the black mark
             // is visible. The row starts at button 17, which makes the third character button 19.
             ChooserInput in;
             in.modelCode = 6;
             in.programmed.lurr = 44;
             return upperRateChooser(in);
         },
         17, 21, "bbkbb"},
        {"DR DOOR with AVI 155 ms: sensor rates from 148 bpm red",
         [] {
             // Button 34 is 80 + 68 = 148 bpm, the first red one. The result is dereferenced
             // unchecked, so the model must be one that has a sensor-rate chooser.
             ChooserInput in;
             in.modelCode = 24;
             in.working.lmo = 16;  // DOOR
             in.working.lavi = 9;
             in.programmed.RRupr = 60;
             return *sensorRateChooser(in);
         },
         0, 50, repeat('b', 34) + repeat('r', 17)},
        {"Rate drop first detection against second detection 3 beats",
         [] {
             // Both detection counts are stored as beats minus one, so 2 means 3 beats. Buttons 0
             // to 2 (1 to 3 beats) are red: the first detection has to be larger than the second,
             // and equal is a conflict.
             ChooserInput in;
             in.working.btrtddt2 = 2;
             in.programmed.btrtddt1 = 40;
             return rateDropChooser(in, 11);
         },
         0, 29, "rrr" + repeat('b', 27)},
        {"Rate drop second detection against first detection 5 beats",
         [] {
             // The mirror image of the case above: stored 4 means 5 beats, so 5, 6 and 7 beats are
             // red. The buttons after the seventh are hidden.
             ChooserInput in;
             in.working.btrtddt1 = 4;
             in.programmed.btrtddt2 = 40;
             return rateDropChooser(in, 12);
         },
         0, 29, "bbbbrrr" + repeat('-', 23)},
        {"Newer family rate drop upper limit against intervention rate 80 bpm",
         [] {
             ChooserInput in;
             in.modelCode = 28;
             in.working.btrtdlo = 0;
             in.programmed.btrtdup = 90;
             return rateDropChooser(in, 9);
         },
         0, 45, repeat('-', 10) + repeat('b', 15) + repeat('r', 11) + repeat('-', 10)},
        {"A-tachy detection rate above basic 80 and upper 100 bpm",
         [] {
             ChooserInput in;
             in.working.lrbpm = 25;
             in.working.lurr = 10;
             in.programmed.atrigrt = 60;
             return atrialTachyChooser(in, 17);
         },
         0, 50, repeat('r', 13) + repeat('b', 38)},
        {"A-tachy detection rate in DDDR above sensor rate 120 bpm",
         [] {
             // The upper rate is still 100 bpm as in the case above, but DDDR takes its limit from
             // the sensor rate. The limit rises by 20 bpm and the red part grows by ten buttons,
             // from 13 to 23.
             ChooserInput in;
             in.working.lmo = 14;
             in.working.lrbpm = 25;
             in.working.lurr = 10;
             in.working.RRupr = 20;
             in.programmed.atrigrt = 60;
             return atrialTachyChooser(in, 17);
         },
         0, 50, repeat('r', 23) + repeat('b', 28)},
        {"Blanking in DDD with AVI 65 ms",
         [] {
             ChooserInput in;
             in.working.lmo = 8;
             in.working.lavi = 3;
             in.programmed.lbp = 9;
             return *blankingChooser(in);
         },
         0, 3, "bbrr"},
        {"Blanking in DDI with AVI 65 ms",
         [] {
             // Only the mode differs from the DDD case, and DDI allows one blanking value more
             // with the same AVI.
             ChooserInput in;
             in.working.lmo = 11;
             in.working.lavi = 3;
             in.programmed.lbp = 9;
             return *blankingChooser(in);
         },
         0, 3, "bbbr"},
        {"Blanking with atrial automatic measurement, programmed 21 stays red",
         [] {
             // Button 0 is the programmed value and also in conflict; red has to win over black.
             ChooserInput in;
             in.working.btAMA = 1;
             in.programmed.lbp = 0;
             return *blankingChooser(in);
         },
         0, 3, "rrrb"},
        {"Dynamic AV delay 0 between 94 and 141 ms; the delays past its 4-bit field are not offered",
         [] {
             // A 4-bit field holds 0 to 15, so buttons 16 to 22 are hidden. Among the sixteen
             // offered, only 2 to 5 lie within the limits.
             ChooserInput in;
             in.modelCode = 6;
             in.working.lavi = 5;
             in.working.avi1 = 2;
             in.programmed.lav2 = 30;
             return dynamicAvDelayChooser(in, 0);
         },
         0, 22, "rrbbbb" + repeat('r', 10) + repeat('-', 7)},
        {"Older dual VDD PVARP: sensed AVI plus the atrial period above the upper interval marks all",
         [] {
             // The sum is 150 + 242 = 392 ms, above the 375 ms that 160 bpm allows (60000 / 160).
             // The conflict does not depend on the PVARP chosen, so the whole row turns red.
             ChooserInput in;
             in.modelCode = 8;
             in.working.lmo = 9;   // VDD
             in.working.lrpp = 3;  // tag 242 ms
             in.programmed.lrpp = 20;
             in.lav2 = "150 ms";
             in.captions.lurr = "160 BPM";  // 375 ms
             in.captions.lrms = "857 ms";
             return pvarpChooser(in);
         },
         0, 15, repeat('r', 16)},
        {"Single-chamber refractory at or above the upper-rate interval",
         [] {
             // The limit comes from the caption text: 60000 / 150 = 400 ms. The last three buttons
             // reach or pass it.
             ChooserInput in;
             in.modelCode = 2;
             in.programmed.lrpp = 30;
             in.captions.lurr = "150 BPM";  // 400 ms
             return refractoryChooser(in, 0);
         },
         0, 15, repeat('b', 13) + "rrr"},
        {"Model code 0 refractory: the design state, nothing marked",
         [] {
             // The model code is left at its default. Programmed value 3 would normally show
             // black, so an all-blue row proves that marking is skipped as well as the conflicts.
             ChooserInput in;
             in.programmed.lrpp = 3;
             return refractoryChooser(in, 0);
         },
         0, 20, repeat('b', 21)},
    };
    for (const ChooserCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Chooser chooser = c.open();
        EXPECT_EQ(colours(chooser.layout, c.from, c.to), c.expected);
    }
}

TEST(EditingChoosers, PressedAndProgrammedFollowEachFamilysCoding) {
    // Here pressed is the button of the working value, marked that of the programmed value, and
    // selector the number the chooser reports for itself. Differing working and programmed values
    // catch a mix-up of the two.
    struct Case {
        const char* name;
        std::function<Chooser()> open;
        int pressed;
        int marked;
        int selector;
    };
    const Case cases[] = {
        {"RR upper rate stored 30 is button 92 bpm",
         [] {
             // This family stores the rate 24 higher than the button index: 30 - 24 = 6, which is
             // 80 + 12 = 92 bpm, and 26 - 24 = 2 for the programmed value.
             ChooserInput in;
             in.modelCode = 13;
             in.working.lurr = 30;
             in.programmed.lurr = 26;
             return upperRateChooser(in);
         },
         6, 2, 7},
        {"RR sensor rate stored 40 is button 112 bpm",
         [] {
             ChooserInput in;
             in.modelCode = 27;
             in.working.RRupr = 40;
             in.programmed.RRupr = 40;
             return *sensorRateChooser(in);
         },
         16, 16, 8},
        {"Slope code 21 on model 25 is button 7",
         [] {
             // The slope codes are not button indexes on this model: 21 belongs to button index 6
             // and 110 to index 15. The next case has a model where code and index are the same.
             ChooserInput in;
             in.modelCode = 25;
             in.working.RRslp = 21;
             in.programmed.RRslp = 110;
             return rateResponseChooser(in, 14);
         },
         6, 15, 14},
        {"Slope 6 on a DR model is button 7",
         [] {
             ChooserInput in;
             in.modelCode = 24;
             in.working.RRslp = 6;
             in.programmed.RRslp = 0;
             return rateResponseChooser(in, 14);
         },
         6, 0, 14},
        {"Older dual PVARP is the offset from the atrial refractory period",
         [] {
             // The button index is the sum of two stored fields: 3 + 2 = 5 for the working set and
             // 1 + 1 = 2 for the programmed one.
             ChooserInput in;
             in.modelCode = 7;
             in.working.lrpp = 3;
             in.working.lpvarp = 2;
             in.programmed.lrpp = 1;
             in.programmed.lpvarp = 1;
             return pvarpChooser(in);
         },
         5, 2, 2},
        {"LV polarity 2 pending and programmed",
         [] {
             ChooserInput in;
             in.working.btlvPol = 2;
             in.programmed.btlvPol = 2;
             return lvPolarityChooser(in);
         },
         2, 2, 28},
        {"Single-chamber upper rate in furs",
         [] {
             ChooserInput in;
             in.modelCode = 2;
             in.working.lurr = 4;
             in.programmed.lurr = 7;
             return upperRateChooser(in);
         },
         4, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Chooser chooser = c.open();
        EXPECT_EQ(pressedIndex(chooser.layout), c.pressed);
        // Unlike pressedIndex, this search keeps the last marked button and counts hidden ones
        // too, so it does not notice a second mark.
        int marked = -1;
        for (std::size_t i = 0; i < chooser.layout.buttons.size(); ++i) {
            if (chooser.layout.buttons[i].marked) marked = static_cast<int>(i);
        }
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(chooser.selector, c.selector);
    }
}

TEST(EditingChoosers, OfferedValuesAndCaptions) {
    // One input is reused for the whole test and only its model code changes, so the order of the
    // blocks matters: each expectation belongs to the code set last before it.
    ChooserInput in;
    in.modelCode = 12;
    const Chooser up = rateResponseChooser(in, 16);
    EXPECT_EQ(up.layout.caption, "Up Time (Sec)");
    EXPECT_EQ(up.layout.outerHeightTwips, 1200);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(up.layout.buttons[static_cast<std::size_t>(i)].caption, std::to_string(10 * (i + 1)));
    EXPECT_EQ(colours(up.layout, 6, 11), "------");

    const Chooser down = rateResponseChooser(in, 15);
    EXPECT_EQ(down.layout.caption, "Down Time(m)");
    // The programmed set is at its defaults, so button 0 counts as programmed and is black.
    EXPECT_EQ(colours(down.layout, 0, 10), "kbbbbbbbbb-");

    const Chooser counts = atrialTachyChooser(in, 18);
    EXPECT_EQ(counts.layout.caption, "AT Entry Counts(Cycles)");
    EXPECT_EQ(counts.layout.outerHeightTwips, 1000);
    EXPECT_EQ(counts.layout.buttons[3].caption, "32");
    EXPECT_EQ(colours(counts.layout, 0, 5), "kbbb--");  // programmed 0 black, no red

    const Chooser ref = refractoryChooser(in, 1);
    EXPECT_EQ(ref.layout.caption, "V Refractory");
    // Button 12 is 200 + 25 * 12 = 500 ms.
    EXPECT_EQ(ref.layout.buttons[12].caption, "500");

    in.modelCode = 5;
    EXPECT_EQ(refractoryChooser(in, 0).layout.caption, "A Refractory");
    EXPECT_EQ(refractoryChooser(in, 0).layout.buttons[0].caption, "195");
    EXPECT_EQ(pvarpChooser(in).layout.caption, "PVARP");

    const Chooser drop = rateDropChooser(in, 8);
    EXPECT_EQ(drop.layout.caption, "InterventionRate BPM");
    // Button 32 is 80 + 2 * 32 = 144 bpm. Model 16 below has the same button hidden.
    EXPECT_EQ(drop.layout.buttons[32].caption, "144");
    in.modelCode = 16;
    EXPECT_FALSE(rateDropChooser(in, 8).layout.buttons[32].visible);
    EXPECT_EQ(rateDropChooser(in, 10).layout.caption, "Lower Limit(BPM) (BPM)");
    // The caption carries a leading space, and the comparison is exact.
    EXPECT_EQ(rateDropChooser(in, 10).layout.buttons[5].caption, " 40");
}

TEST(EditingChoosers, ButtonsWithoutAChoiceOpenNothing) {
    ChooserInput in;
    for (std::int16_t model : {2, 5, 9, 0}) {
        in.modelCode = model;
        EXPECT_FALSE(sensorRateChooser(in)) << model;
    }
    for (std::int16_t model : {12, 24}) {
        in.modelCode = model;
        EXPECT_FALSE(upperModeChooser(in)) << model;
    }
    in.modelCode = 9;
    EXPECT_FALSE(blankingChooser(in));
    // The positive counterpart: without it, an upper-mode chooser that never opened would pass the
    // checks above.
    in.modelCode = 28;
    EXPECT_TRUE(upperModeChooser(in));
}

// The hysteresis chooser reads the night rate on its own scale 30 + 2i bpm.
TEST(EditingChoosers, HysteresisNightRateOnItsScale) {
    PickerInput in;
    in.modelCode = 24;
    in.rateHysOn = -1;
    in.working.lrbpm = 20;  // 70 bpm: no basic-rate conflict below 40 bpm
    // Outside buttons 0 to 15, so no black mark appears in either row.
    in.programmed.lhy = 30;
    in.chkNite = true;
    in.working.butNiteRT = 5;  // 40 bpm
    const PickerLayout l = layoutPicker(PickerId::Hysteresis, in);
    // Button i takes 4i bpm off the rate, and a result under 30 bpm is red. Button 2 gives 40 - 8
    // = 32 and button 3 gives 40 - 12 = 28.
    EXPECT_EQ(colours(l, 0, 15), "bbbrrrrrrrrrrrrr");  // 40 - 12 < 30
    // The stored night rate stays in place, so this also shows that it is ignored once the box is
    // cleared. Button 10 then gives 70 - 40 = 30, which is still allowed.
    in.chkNite = false;
    EXPECT_EQ(colours(layoutPicker(PickerId::Hysteresis, in), 0, 15), repeat('b', 11) + "rrrrr");  // 70 - 44 < 30
}

}  // namespace
