/*
 * Checks what picks in the refractory, blanking, counts and drop-rate pickers store, and how the
 * stored values come back as pressed and marked buttons. Some models store something other than
 * the button index: a PVARP offset relative to the atrial refractory, or a slope code from a
 * table. Layout has to undo the conversion that the pick made, so the tests cover both directions.
 */
#include <gtest/gtest.h>

#include "picker_test_support.h"

namespace {
// On models 5 and 6 the PVARP button is lrpp + lpvarp. Raising lrpp from 4 to 6 therefore lowers
// lpvarp from 3 to 1, and button 7 stays chosen. Picking PVARP button 9 stores 9 - 4 = 5, and
// button 2 stores 2 - 4 = -2, so negative values are normal. Model 12 stores button 9 as 9.
TEST(RefractoryPicker, StoresThePeriodAndKeepsThePvarpButton) {
    struct Case {
        std::int16_t model;
        int selector;
        int index;
        std::int16_t lrpp, lrvp, lpvarp;
    } cases[] = {
        {5, 0, 6, 6, 0, 1},  // PVARP button stays 7
        {5, 2, 9, 4, 0, 5},    {6, 2, 2, 4, 0, -2},
        {12, 2, 9, 4, 0, 9},   {12, 0, 6, 6, 0, 3},  // the scale family leaves PVARP alone
        {28, 1, 11, 4, 11, 3},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        in.working.lrpp = 4;
        in.working.lpvarp = 3;
        const PickOutcome out = pickValue(PickerId::Refractory, in, c.index);
        SCOPED_TRACE(testing::Message() << c.model << " sel " << c.selector);
        EXPECT_EQ(out.working.lrpp, c.lrpp);
        EXPECT_EQ(out.working.lrvp, c.lrvp);
        EXPECT_EQ(out.working.lpvarp, c.lpvarp);
        EXPECT_TRUE(out.holdOpener);
    }
}

TEST(RefractoryPicker, CaptionsAndMarks) {
    PickerInput in = pickerInput(7, 2);
    in.working.lrpp = 4;
    in.working.lpvarp = 3;
    in.programmed.lrpp = 2;
    in.programmed.lpvarp = 2;
    PickerLayout l = layoutPicker(PickerId::Refractory, in);
    EXPECT_EQ(l.caption, "PVARP");
    EXPECT_EQ(l.buttons[0].caption, " 195");
    EXPECT_EQ(l.buttons[20].caption, " 430");
    // Working 4 + 3 gives button 7 and programmed 2 + 2 gives button 4: each set is added up with
    // its own lrpp.
    EXPECT_EQ(pressedIndex(l), 7);
    EXPECT_EQ(markedIndex(l), 4);

    in.selector = 0;
    EXPECT_EQ(layoutPicker(PickerId::Refractory, in).caption, "A Refractory");
    in.modelCode = 16;
    in.selector = 1;
    l = layoutPicker(PickerId::Refractory, in);
    EXPECT_EQ(l.caption, "Refractory");
    EXPECT_EQ(l.buttons[0].caption, "203");  // the design caption stays outside the table family
    in.modelCode = 12;
    EXPECT_EQ(layoutPicker(PickerId::Refractory, in).caption, "V Refractory");
}

TEST(BlankingPicker, WritesThePanelButtonAndStoresTheIndex) {
    const PickOutcome out = pickValue(PickerId::Blanking, pickerInput(5, 0), 3);
    EXPECT_EQ(out.working.lbp, 3);
    // Stops the test here if nothing was written, since the next lines index the first entry.
    ASSERT_EQ(out.panelWrites.size(), 1u);
    EXPECT_EQ(out.panelWrites[0].button, "lbp");
    EXPECT_EQ(out.panelWrites[0].caption, "68 ms");
    EXPECT_EQ(out.panelWrites[0].colour, CaptionColour::Blue);
    EXPECT_EQ(layoutPicker(PickerId::Blanking, pickerInput(5, 0)).caption, "Blanking");
}

// Selector 14 stores a code on models 13 and 25, where entry 0 is 7 and entry 15 is 110, but the
// plain index on model 12.
TEST(CountsPicker, StoresTheFieldOfItsSelectorAndSlopeCodes) {
    struct Case {
        std::int16_t model;
        int selector;
        int index;
        // A pointer to member lets one loop read a different field in each case.
        std::int16_t ParamSet::*field;
        std::int16_t value;
    } cases[] = {
        {28, 11, 3, &ParamSet::btrtddt1, 3}, {28, 12, 4, &ParamSet::btrtddt2, 4}, {28, 13, 5, &ParamSet::btrtdprd, 5},
        {13, 14, 0, &ParamSet::RRslp, 7},    {25, 14, 15, &ParamSet::RRslp, 110}, {12, 14, 15, &ParamSet::RRslp, 15},
        {25, 14, 16, &ParamSet::RRslp, 9},  // outside the slope table: unchanged
        {28, 15, 6, &ParamSet::RRdntm, 6},   {28, 16, 7, &ParamSet::RRuptm, 7},   {12, 18, 8, &ParamSet::entrycnt, 8},
        {12, 19, 9, &ParamSet::exitcnt, 9},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        // A start value of 9 shows that entry 16, past the slope table, leaves the field alone.
        in.working.RRslp = 9;
        const PickOutcome out = pickValue(PickerId::Counts, in, c.index);
        EXPECT_EQ(out.working.*c.field, c.value) << c.model << " sel " << c.selector;
        EXPECT_EQ(out.rateSel, std::int16_t{0});
    }
    // A selector of another picker stores nothing but still resets the selector.
    const PickOutcome none = pickValue(PickerId::Counts, pickerInput(12, 17), 4);
    EXPECT_EQ(none.working, ParamSet{});
    EXPECT_EQ(none.rateSel, std::int16_t{0});

    PickerInput slope = pickerInput(25, 14);
    // The layout has to search the table backwards: code 44 presses button 10, and the programmed
    // code 7 marks button 0.
    slope.working.RRslp = 44;    // button 10
    slope.programmed.RRslp = 7;  // button 0
    const PickerLayout l = layoutPicker(PickerId::Counts, slope);
    EXPECT_EQ(visibleIndexes(l), range(0, 15));
    EXPECT_EQ(pressedIndex(l), 10);
    EXPECT_EQ(markedIndex(l), 0);
}

// Button 6 reads 93, but the stored value is 6.
TEST(DropRatePicker, StoresTheIndexNotTheRate) {
    EXPECT_EQ(pickValue(PickerId::RateDropRate, pickerInput(28, 8), 6).working.btrtdrate, 6);
    const PickerLayout l = layoutPicker(PickerId::RateDropRate, pickerInput(28, 8));
    EXPECT_EQ(l.buttons[6].caption, "93");
}
}  // namespace
