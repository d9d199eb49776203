/*
 * Checks two pickers, the one for the mode and the one for hysteresis. A mode index is stored as
 * it is, while its caption and its place in the window depend on the model, and on some models the
 * pick also switches automatic measurement off and returns a notice. Hysteresis has more paths:
 * the family and the two flags for rate and AV hysteresis decide the unit, the field that is
 * written and whether a flag changes. The layout tests work out where red begins from the rate,
 * the refractory period and the step size.
 */
#include <gtest/gtest.h>

#include "picker_test_support.h"

namespace {
TEST(ModePicker, OffersTheModesOfEachModel) {
    struct Case {
        std::int16_t model;
        // Gaps are part of the expectation: an index keeps its meaning in storage even when its
        // neighbours are hidden. Captions vary for one index, for instance 7 is "ODO" on model 5
        // and "OAO" on model 2, so index and text must be checked together.
        std::vector<int> visible;
        int height;
        std::vector<std::pair<int, std::string>> someCaptions;
    } cases[] = {
        {5, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}, 1700, {{7, "ODO"}, {8, "DDD"}}},
        {8, {0, 1, 2, 3, 9}, 800, {{3, "ODO"}, {9, "VDD"}}},
        {28, range(0, 25), 3030, {{25, "OFF"}}},
        {19, {0, 1, 2, 3, 4, 5, 6, 7, 19, 20, 21, 22, 23, 24, 25}, 3030, {{25, "OFF"}}},
        {16, {0, 1, 2, 3, 4, 5, 6, 7, 25}, 3030, {{25, "OFF"}}},
        {25, {0, 1, 2, 3, 4, 5, 6, 7, 19, 20, 21, 22, 23, 24, 25}, 3030, {{25, "OOO"}}},
        {29, {0, 1, 2, 3, 4, 5, 6, 7, 25}, 3030, {{25, "OOO"}}},
        {2, range(0, 7), 1300, {{7, "OAO"}, {0, "VVI"}}},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, 0);
        in.working.lmo = 4;
        in.programmed.lmo = 0;
        const PickerLayout l = layoutPicker(PickerId::Mode, in);
        SCOPED_TRACE(testing::Message() << "model " << c.model);
        EXPECT_EQ(l.caption, "Mode");
        EXPECT_EQ(visibleIndexes(l), c.visible);
        EXPECT_EQ(l.outerHeightTwips, c.height);
        // Holds for hidden buttons as well: model 8 does not offer index 4, yet the stored mode
        // still presses it.
        EXPECT_EQ(pressedIndex(l), 4);
        EXPECT_EQ(markedIndex(l), 0);
        EXPECT_EQ(l.buttons[0].colour, CaptionColour::Black);
        // The pending mode differs from the programmed one and turns blue, while the programmed
        // one stays black.
        EXPECT_EQ(l.buttons[4].colour, CaptionColour::Blue);
        for (const auto& [i, text] : c.someCaptions) EXPECT_EQ(l.buttons[static_cast<std::size_t>(i)].caption, text);
    }
    const PickerLayout vdd = layoutPicker(PickerId::Mode, pickerInput(10, 0));
    // On model 10 button 9 is moved beside the others, so its position and the window width are
    // checked along with its visibility.
    EXPECT_EQ(vdd.buttons[9].leftTwips, 3000);
    EXPECT_EQ(vdd.buttons[9].topTwips, 120);
    EXPECT_EQ(vdd.outerWidthTwips, 3600);
}

TEST(ModePicker, ModesWithoutSensingSwitchAutomaticMeasurementOff) {
    struct Case {
        std::int16_t model;
        int index;
        std::int16_t btAM;
        // The notice needs a listed mode, a model that has the rule and btAM switched on. Model 25
        // with mode 1 warns, model 12 with mode 1 does not, and mode 23 on model 25 passes quietly
        // because btAM is already 0.
        bool warned;
    } cases[] = {
        {25, 1, kTrue, true},  {25, 23, 0, false},    {13, 25, kTrue, true}, {11, 7, kTrue, true},
        {25, 0, kTrue, false}, {12, 1, kTrue, false}, {21, 5, kTrue, false},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, 0);
        in.working.btAM = c.btAM;
        const PickOutcome out = pickValue(PickerId::Mode, in, c.index);
        SCOPED_TRACE(testing::Message() << c.model << " mode " << c.index);
        EXPECT_EQ(out.working.lmo, c.index);
        EXPECT_EQ(out.notice.has_value(), c.warned);
        if (c.warned) {
            EXPECT_EQ(out.notice->text, "AM will be OFF, Please check Amplitude is at safe value");
            EXPECT_EQ(out.notice->icon, "info");
            EXPECT_EQ(out.working.btAM, 0);
        } else {
            EXPECT_EQ(out.working.btAM, c.btAM);
        }
        EXPECT_TRUE(out.holdOpener);
    }
}

TEST(HysteresisPicker, APickStoresByFamilyAndFlags) {
    struct Case {
        std::int16_t model;
        std::int16_t rateHysOn, avHysOn;
        int index;
        std::int16_t lhy, lhyav;
        // Empty when the pick leaves the flag alone, which differs from a stored 0. On model 13
        // index 0 returns 0 and index 6 returns kTrue, so the button itself switches rate
        // hysteresis.
        std::optional<std::int16_t> newRateHysOn;
    } cases[] = {
        {12, 0, kTrue, 3, 0, 3, std::nullopt},
        {28, kTrue, 0, 5, 5, 0, std::nullopt},
        {24, 0, 0, 4, 0, 0, std::nullopt},
        {13, kTrue, 0, 0, 4, 2, std::int16_t{0}},  // "OFF" keeps the index
        {13, 0, 0, 6, 6, 2, kTrue},
        {2, 0, 0, 7, 2, 2, std::nullopt},  // millisecond twin of 10 %
        {5, 0, 0, 3, 3, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, 0);
        in.rateHysOn = c.rateHysOn;
        in.avHysOn = c.avHysOn;
        // Nonzero starting values reveal clearing. Model 12 with the AV flag stores 3 in lhyav and
        // zeroes lhy, model 28 with the rate flag does the reverse, and model 24 with both flags
        // off clears both. Model 13 keeps lhy at 4 when switched off.
        in.working.lhy = 4;
        in.working.lhyav = 2;
        const PickOutcome out = pickValue(PickerId::Hysteresis, in, c.index);
        SCOPED_TRACE(testing::Message() << c.model << " index " << c.index);
        EXPECT_EQ(out.working.lhy, c.lhy);
        EXPECT_EQ(out.working.lhyav, c.lhyav);
        EXPECT_EQ(out.rateHysOn, c.newRateHysOn);
    }
}

TEST(HysteresisPicker, LayoutsOfEachFamily) {
    // Percent layout of the single-chamber family: the stored milliseconds of
    // 1875 ms, red where the lengthened interval passes 1992 ms.
    PickerInput single = pickerInput(2, 0);
    // One stored index presses two buttons, since 5 to 9 repeat 0 to 4 in ms: index 1 presses 1
    // and 6. The programmed mark goes on the first set alone.
    single.working.lhy = 1;
    single.programmed.lhy = 0;
    PickerLayout l = layoutPicker(PickerId::Hysteresis, single);
    EXPECT_EQ(l.caption, "Hysteresis");
    EXPECT_EQ(visibleIndexes(l), range(0, 9));
    EXPECT_EQ(captions(l, 5, 9), (std::vector<std::string>{" 0 ms", " 94 ms", " 187 ms", " 281 ms", " 374 ms"}));
    // 1875 + 94 = 1969 ms is within 1992, but 1875 + 187 = 2062 is not, so red starts at the third
    // button of each set.
    EXPECT_EQ(redIndexes(l), (std::vector<int>{2, 3, 4, 7, 8, 9}));
    EXPECT_TRUE(l.buttons[1].pressed && l.buttons[6].pressed);
    EXPECT_TRUE(l.buttons[0].marked);
    EXPECT_FALSE(l.buttons[5].marked);

    // Older dual-chamber: 30 bpm, units of 15.625 ms, the ms also as tooltip.
    l = layoutPicker(PickerId::Hysteresis, pickerInput(5, 0));
    // Six units of 15.625 ms make 93.75, shown as 94.
    EXPECT_EQ(l.buttons[6].caption, " 94 ms");
    EXPECT_EQ(l.buttons[1].tooltip, "94");
    EXPECT_TRUE(redIndexes(l).empty());

    // Single-chamber rate-responsive: 2-bpm steps, red below 32 bpm.
    PickerInput rate = pickerInput(25, 0);
    rate.working.lrbpm = 2;  // 36 bpm
    l = layoutPicker(PickerId::Hysteresis, rate);
    EXPECT_EQ(l.caption, "Hysteresis BPM");
    EXPECT_EQ(visibleIndexes(l), range(0, 20));
    EXPECT_EQ(l.buttons[0].caption, "OFF");
    EXPECT_EQ(l.buttons[20].caption, " 40 bpm");
    // 36 - 2 * 2 = 32 bpm is still allowed, and 36 - 3 * 2 = 30 falls below the floor.
    EXPECT_EQ(redIndexes(l), range(3, 20));

    // Scale family with rate hysteresis: 4-bpm steps.
    PickerInput scale = pickerInput(12, 0);
    scale.rateHysOn = kTrue;
    scale.working.lrbpm = 5;  // 40 bpm
    l = layoutPicker(PickerId::Hysteresis, scale);
    EXPECT_EQ(visibleIndexes(l), range(0, 15));
    EXPECT_EQ(l.buttons[15].caption, " 60 bpm");
    // The floor is 30 bpm in this family: 40 - 8 = 32 passes and 40 - 12 = 28 does not.
    EXPECT_EQ(redIndexes(l), range(3, 15));

    // Scale family with AV hysteresis: OFF and 10 to 70 ms.
    PickerInput av = pickerInput(28, 0);
    av.avHysOn = kTrue;
    av.working.lmo = 8;
    av.working.lrbpm = 75;  // 333 ms
    av.working.lpvarp = 4;  // 300 ms
    av.working.lurr = 50;
    l = layoutPicker(PickerId::Hysteresis, av);
    EXPECT_EQ(l.caption, "AV Hysteresis ms");
    EXPECT_EQ(visibleIndexes(l), range(0, 7));
    EXPECT_EQ(captions(l, 0, 2), (std::vector<std::string>{"OFF", " 10 ms", " 20 ms"}));
    // Index 1 gives 300 + 20 + 10 = 330 ms and just fits into 333.
    EXPECT_EQ(redIndexes(l), range(2, 7));  // 300 + 20 + 20 > 333
    // Nothing but the mode changes here, so the red must vanish through the mode test and not
    // through other timings.
    av.working.lmo = 13;                    // DVI leaves the PVARP rule out
    EXPECT_TRUE(redIndexes(layoutPicker(PickerId::Hysteresis, av)).empty());
}
}  // namespace
