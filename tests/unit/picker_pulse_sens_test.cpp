/*
 * Checks the pulse width and sensitivity pickers. For pulse width, model and selector choose the
 * value set and the window size, the panel's amplitude text decides which widths turn red, and a
 * pick goes to one of three fields. For sensitivity, the value set can also depend on the serial
 * number and on the mode shown on the panel, and the selector that reaches the ventricular field
 * varies by model. No sensitivity button turns red in the value set cases.
 */
#include <gtest/gtest.h>

#include "picker_test_support.h"

namespace {
TEST(PulseWidthPicker, RedWhereThePulseTimesTheChambersAmplitudeIsUnsafe) {
    struct Case {
        std::int16_t model;
        int selector;
        std::string lam, lvm;
        // The product of volts and ms decides. With 7.5 V on model 12, index 10 is 1.0 ms and
        // gives 7.5, still allowed, while index 11 is 1.1 ms and gives 8.25, red. On model 2 the
        // last width is 1.5 ms: 5.0 V gives 7.5 and passes, 5.2 V gives 7.8 and does not.
        std::vector<int> red;  // among the offered buttons
        // Limits the comparison, as buttons 18 and 19 are visible on model 12 too but lie beyond
        // its run of widths.
        int lastOffered;
    } cases[] = {
        {2, 0, "7.5 V", "", range(15, 19), 19},
        {2, 0, "5.0 V", "", {}, 19},
        {2, 0, "5.2 V", "", {19}, 19},
        {12, 1, "7.5 V", "2.5 V", {}, 15},
        {12, 1, "2.5 V", "7.5 V", range(11, 15), 15},
        {2, 0, "V", "", {}, 19},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        // Both chambers are filled in so that reading the wrong one shows: selector 1 must follow
        // lvm and ignore 7.5 V in lam. Text without a number, such as "V", turns nothing red.
        in.captions.lam = c.lam;
        in.captions.lvm = c.lvm;
        EXPECT_EQ(redIndexes(layoutPicker(PickerId::PulseWidth, in), 0, c.lastOffered), c.red)
            << c.model << " " << c.lam << " " << c.lvm;
    }
}

TEST(PulseWidthPicker, ValueSetsOfEachModel) {
    struct Case {
        std::int16_t model;
        int selector;
        std::string caption;
        int height;
        // The run of widths ends at a different index per model, with 18 and 19 visible in each
        // row. On model 5 the step is 0.122 ms, so index 11 reads 12 * 0.122 = 1.464.
        std::vector<int> visible;
        // Leading spaces count in the comparison: on model 12 the captions change from "0.8" to "
        // .9" at index 9. Model 6 with selector 2 starts at 0.1, so its whole values sit one index
        // lower than on model 12.
        std::vector<std::pair<int, std::string>> someCaptions;
    } cases[] = {
        {2, 0, "PW", 2300, range(0, 19), {{0, "0.07"}, {19, "1.5"}}},
        {5, 0, "A PW", 1545, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 18, 19}, {{0, "0.122"}, {11, "1.464"}}},
        {10, 1, "V PW", 1545, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 18, 19}, {{11, "1.464"}}},
        {12,
         0,
         "PW",
         1920,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19},
         {{0, "0.07"}, {8, "0.8"}, {9, " .9"}, {10, " 1"}, {15, " 1.5"}}},
        {6,
         2,
         "LV PW",
         1920,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19},
         {{0, "0.1"}, {8, "0.9"}, {9, " 1"}, {14, " 1.5"}}},
        {25, 1, "PW", 1620, range(0, 19), {{0, "0.07"}}},
    };
    for (const auto& c : cases) {
        const PickerLayout l = layoutPicker(PickerId::PulseWidth, pickerInput(c.model, c.selector));
        SCOPED_TRACE(testing::Message() << c.model << " sel " << c.selector);
        EXPECT_EQ(l.caption, c.caption);
        EXPECT_EQ(l.outerHeightTwips, c.height);
        EXPECT_EQ(visibleIndexes(l), c.visible);
        for (const auto& [i, text] : c.someCaptions) EXPECT_EQ(l.buttons[static_cast<std::size_t>(i)].caption, text);
    }
}

TEST(PulseWidthPicker, MarksAndPick) {
    PickerInput in = pickerInput(12, 0);
    in.working.lp = 10;
    in.programmed.lp = 15;
    in.captions.lam = "7.5 V";
    const PickerLayout l = layoutPicker(PickerId::PulseWidth, in);
    EXPECT_EQ(pressedIndex(l), 10);
    EXPECT_EQ(markedIndex(l), 15);
    // 7.5 V * 1.5 ms = 11.25 is over the limit, and red wins over the black that a programmed
    // value would otherwise get.
    EXPECT_EQ(l.buttons[15].colour, CaptionColour::Red);  // unsafe and programmed

    for (int sel : {0, 1, 2}) {
        in.selector = sel;
        // With selector 0 this is 1.1 ms at 7.5 V, a product over the limit, and the pick is
        // stored all the same: the colour warns but does not block.
        const PickOutcome out = pickValue(PickerId::PulseWidth, in, 11);
        EXPECT_EQ(sel == 0 ? out.working.lp : sel == 1 ? out.working.lvp : out.working.lv2pw, 11);
        EXPECT_TRUE(out.holdOpener);
    }
    in.selector = 3;
    // Comparing the whole parameter set shows that an unknown selector writes no field, not just
    // none of the three above.
    EXPECT_EQ(pickValue(PickerId::PulseWidth, in, 11).working, in.working);
}

TEST(SensitivityPicker, ValueSetsOfEachModel) {
    struct Case {
        const char* what;
        std::int16_t model;
        int selector;
        // Used for model 9, where 9000 and 9050 give the sets that depend on the mode and 9051
        // falls back to the plain steps of 0.5. Model 25 goes by the serial text on the panel
        // instead, with the change between 3389 and 3390.
        std::uint32_t serial;
        std::string sno, lmo;
        std::string caption;
        // Empty when the layout gives no window height of its own.
        std::optional<int> height;
        std::vector<std::string> firstEight;
        // Shows whether the set reaches past the first eight buttons. Many rows expect "4.0"
        // although their steps differ, so button 15 keeps its caption there. On model 21 the value
        // is no plain continuation: 0.2 + 15 * 0.4 would be 6.2, but the row expects 6.4.
        std::string last;  // caption of button 15
    } cases[] = {
        {"25 below 3390",
         25,
         0,
         65535,
         "3389",
         "",
         "Sens",
         1920,
         {"0.4", "0.8", "1.2", "1.6", "2", "2.4", "2.8", "3.2"},
         "6.4"},
        {"25 from 3390",
         25,
         0,
         65535,
         "3390",
         "",
         "Sens",
         1200,
         {" .5", " 1.5", " 2.5", " 3.5", " 4.5", " 5.5", " 6.5", " 7.5"},
         "4.0"},
        {"9 auto serial atrial",
         9,
         0,
         9000,
         "",
         "AAI",
         "Sens",
         std::nullopt,
         {"0.25", "0.35", "0.5", "0.7", "1.0", "1.4", "2.8", "4.0"},
         "4.0"},
        {"9 auto serial ventricular",
         9,
         0,
         9050,
         "",
         "VVI",
         "Sens",
         std::nullopt,
         {"1.0", "1.4", "2.0", "2.8", "4.0", "5.6", "8.0", "11.2"},
         "4.0"},
        {"9 auto serial other mode",
         9,
         0,
         9050,
         "",
         "VOO",
         "Sens",
         std::nullopt,
         {"0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0"},
         "4.0"},
        {"9 other serial",
         9,
         0,
         9051,
         "",
         "AAI",
         "Sens",
         std::nullopt,
         {"0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0"},
         "4.0"},
        {"12 atrial",
         12,
         0,
         65535,
         "",
         "",
         "A Sens",
         std::nullopt,
         {"0.2", "0.6", "1", "1.4", "2.2", "3", "3.8", "4.6"},
         "4.0"},
        {"12 ventricular",
         12,
         1,
         65535,
         "",
         "",
         "V SensThreshold",
         std::nullopt,
         {" .5", " 1.5", " 2.5", " 3.5", " 4.5", " 5.5", " 6.5", " 7.5"},
         "4.0"},
        {"21 first row",
         21,
         0,
         65535,
         "",
         "",
         "Sens",
         1890,
         {" .2", " .6", " 1", " 1.4", " 1.8", " 2.2", " 2.6", " 3"},
         " 6.4"},
        {"21 ventricular",
         21,
         2,
         65535,
         "",
         "",
         "V SensThreshold",
         1890,
         {" .5", " 1.5", " 2.5", " 3.5", " 4.5", " 5.5", " 6.5", " 7.5"},
         " 16"},
        {"16 ventricular",
         16,
         1,
         65535,
         "",
         "",
         "SensThreshold",
         1890,
         {" .5", " 1.5", " 2.5", " 3.5", " 4.5", " 5.5", " 6.5", " 7.5"},
         " 16"},
        {"5 ventricular",
         5,
         1,
         65535,
         "",
         "",
         "V SensThreshold",
         std::nullopt,
         {"1.0", "1.8", "2.6", "3.4", "4.2", "5.0", "5.8", "6.6"},
         "4.0"},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        in.pacerSerial = c.serial;
        in.captions.sno = c.sno;
        in.captions.lmo = c.lmo;
        const PickerLayout l = layoutPicker(PickerId::Sensitivity, in);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(l.caption, c.caption);
        EXPECT_EQ(l.outerHeightTwips, c.height);
        EXPECT_EQ(captions(l, 0, 7), c.firstEight);
        EXPECT_EQ(l.buttons[15].caption, c.last);
        EXPECT_TRUE(redIndexes(l).empty());
    }
}

TEST(SensitivityPicker, APickStoresTheFieldOfItsFamily) {
    struct Case {
        std::int16_t model;
        int selector;
        // Selector 1 means lstv on models 12 and 5 but lstt on models 25 and 2; on model 21 it is
        // selector 2 that reaches lstv. Selector 2 on model 5 stores nothing.
        std::int16_t lstt, lstv;
    } cases[] = {
        {21, 2, 0, 15}, {21, 0, 15, 0}, {12, 1, 0, 15}, {25, 1, 15, 0},
        {2, 1, 15, 0},  {5, 1, 0, 15},  {5, 0, 15, 0},  {5, 2, 0, 0},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        // Pending fields start at 0 and programmed ones at 15, the picked index, so a 15 in the
        // result must come from the pick and the other field must stay 0.
        in.working.lstv = in.working.lstt = 0;
        in.programmed.lstt = in.programmed.lstv = 15;
        const PickOutcome out = pickValue(PickerId::Sensitivity, in, 15);
        EXPECT_EQ(out.working.lstt, c.lstt) << c.model << " " << c.selector;
        EXPECT_EQ(out.working.lstv, c.lstv) << c.model << " " << c.selector;
    }
    // Equal pending and programmed: black, pressed and marked.
    PickerInput in = pickerInput(21, 0);
    in.working.lstt = in.programmed.lstt = 4;
    const PickerLayout l = layoutPicker(PickerId::Sensitivity, in);
    EXPECT_TRUE(l.buttons[4].pressed && l.buttons[4].marked);
    // Blue marks a pending value that differs from the programmed one; when both are index 4 the
    // button stays black.
    EXPECT_EQ(l.buttons[4].colour, CaptionColour::Black);
}
}  // namespace
