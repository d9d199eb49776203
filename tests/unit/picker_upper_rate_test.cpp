/*
 * Checks the upper-rate, time-of-day and upper-rate-behaviour pickers. A pick turns a button index
 * into the field that the selector names, either as it is or as a code that depends on the model,
 * and the layout turns stored values back into pressed and marked buttons. Some picks also return
 * captions or colours for buttons on the panel, and some return a selector reset in rateSel.
 */
#include <gtest/gtest.h>

#include "picker_test_support.h"

namespace {
// On models 5 and 7 the code runs against the entry: 63 - entry, so entry 10 is 53 and entry 38 is
// 25. Models 13 and 25 store entry + 24, models 12 and 28 the entry itself. Entry 39 lies past the
// 39 rates laid out and stores its own index.
TEST(UpperRatePicker, APickStoresTheCodeOrTheScaleIndex) {
    struct Case {
        std::int16_t model;
        int selector;
        int index;
        std::int16_t lurr, dyrt1, dyrt2, RRupr, atrigrt;
        // Empty for selector 1: that pick leaves the selector alone, while the others set it to 0,
        // even when no field was stored.
        std::optional<std::int16_t> rateSel;
    } cases[] = {
        {5, 1, 0, 63, 0, 0, 0, 0, std::nullopt},   // 60 bpm
        {5, 1, 38, 25, 0, 0, 0, 0, std::nullopt},  // 147 bpm
        {5, 1, 39, 39, 0, 0, 0, 0, std::nullopt},  // the same code as entry 24
        {7, 5, 10, 0, 53, 0, 0, 0, std::int16_t{0}},  {7, 6, 24, 0, 0, 39, 0, 0, std::int16_t{0}},
        {12, 7, 0, 0, 0, 0, 0, 0, std::int16_t{0}},   {12, 7, 50, 50, 0, 0, 0, 0, std::int16_t{0}},
        {25, 7, 0, 24, 0, 0, 0, 0, std::int16_t{0}},  {25, 7, 50, 74, 0, 0, 0, 0, std::int16_t{0}},
        {28, 8, 30, 0, 0, 0, 30, 0, std::int16_t{0}}, {13, 8, 30, 0, 0, 0, 54, 0, std::int16_t{0}},
        {5, 7, 30, 0, 0, 0, 0, 0, std::int16_t{0}},  // a model outside both lists stores nothing
        {12, 17, 9, 0, 0, 0, 0, 9, std::int16_t{0}},
    };
    for (const auto& c : cases) {
        const PickOutcome out = pickValue(PickerId::ScaleRate, pickerInput(c.model, c.selector), c.index);
        SCOPED_TRACE(testing::Message() << c.model << " sel " << c.selector << " entry " << c.index);
        EXPECT_EQ(out.working.lurr, c.lurr);
        EXPECT_EQ(out.working.dyrt1, c.dyrt1);
        EXPECT_EQ(out.working.dyrt2, c.dyrt2);
        EXPECT_EQ(out.working.RRupr, c.RRupr);
        EXPECT_EQ(out.working.atrigrt, c.atrigrt);
        EXPECT_EQ(out.rateSel, c.rateSel);
    }
}

TEST(UpperRatePicker, LayoutsOfTheUpperRateOpener) {
    PickerInput older = pickerInput(6, 1);
    older.working.lurr = 53;     // entry 10, 72 bpm
    // Reading the stored 39 as an index would be wrong: 63 - 39 = 24.
    older.programmed.lurr = 39;  // entry 24, not 39
    PickerLayout l = layoutPicker(PickerId::ScaleRate, older);
    EXPECT_EQ(visibleIndexes(l), range(0, 38));
    EXPECT_EQ(pressedIndex(l), 10);
    EXPECT_EQ(markedIndex(l), 24);
    EXPECT_EQ(l.buttons[0].caption, "60");
    EXPECT_EQ(l.outerHeightTwips, 3030);

    PickerInput rate = pickerInput(25, 7);
    // 34 - 24 = 10, and 80 + 2 * 10 = 100 bpm.
    rate.working.lurr = 34;  // 100 bpm: entry 10
    l = layoutPicker(PickerId::ScaleRate, rate);
    EXPECT_EQ(visibleIndexes(l), range(0, 50));
    EXPECT_EQ(l.buttons[10].caption, "100");
    EXPECT_EQ(pressedIndex(l), 10);
    EXPECT_EQ(l.outerHeightTwips, 3720);

    // The chosen entry's colour goes to the upper-rate buttons of the panel.
    rate.programmed.lurr = 34;
    const PickOutcome out = pickValue(PickerId::ScaleRate, rate, 10);
    ASSERT_GE(out.panelWrites.size(), 2u);
    EXPECT_EQ(out.panelWrites[0].button, "lurr");
    EXPECT_EQ(out.panelWrites[0].colour, CaptionColour::Black);
    EXPECT_EQ(out.panelWrites[1].button, "RRupr");
}

// The night must start after the day: with the day at 6, night hours 0 to 6 are red, the equal
// hour included, and with the night at 22, day hours 22 and 23 are red.
TEST(TimePicker, HourAndMinuteViews) {
    PickerInput night = pickerInput(28, 22);
    night.working.butDayhrs = 6;
    night.working.butNitehrs = 22;
    PickerLayout l = layoutPicker(PickerId::SingleUpperRate, night);
    EXPECT_EQ(visibleIndexes(l), range(0, 23));
    EXPECT_EQ(redIndexes(l, 0, 23), range(0, 6));
    EXPECT_EQ(l.buttons[7].colour, CaptionColour::Black);
    EXPECT_EQ(l.buttons[0].caption, " 0");
    EXPECT_EQ(pressedIndex(l), 22);

    PickerInput day = pickerInput(28, 24);
    day.working.butNitehrs = 22;
    l = layoutPicker(PickerId::SingleUpperRate, day);
    EXPECT_EQ(redIndexes(l, 0, 23), range(22, 23));

    PickerInput minutes = pickerInput(28, 23);
    // Minutes are offered in quarters, and a pick stores the quarter's index: button 2, shown as
    // 30, stores 2.
    l = layoutPicker(PickerId::SingleUpperRate, minutes);
    EXPECT_EQ(visibleIndexes(l), range(0, 3));
    EXPECT_EQ(captions(l, 0, 3), (std::vector<std::string>{" 0", " 15", " 30", " 45"}));

    struct Case {
        int selector;
        std::int16_t ParamSet::*field;
    } cases[] = {{22, &ParamSet::butNitehrs},
                 {23, &ParamSet::butNitemin},
                 {24, &ParamSet::butDayhrs},
                 {25, &ParamSet::butDaymin},
                 {1, &ParamSet::lurr}};
    // Model 2 serves for the time selectors as well, and selector 1 on the same picker stores the
    // upper rate.
    for (const auto& c : cases) {
        EXPECT_EQ(pickValue(PickerId::SingleUpperRate, pickerInput(2, c.selector), 2).working.*c.field, 2)
            << c.selector;
    }
}

TEST(UpperModePicker, BehaviourAndPolarity) {
    PickerInput in = pickerInput(28, 27);
    in.working.lur1 = 2;
    in.programmed.lur1 = 0;
    PickerLayout l = layoutPicker(PickerId::UpperRateMode, in);
    EXPECT_EQ(pressedIndex(l), 2);
    EXPECT_EQ(markedIndex(l), 0);
    const PickOutcome out = pickValue(PickerId::UpperRateMode, in, 1);
    EXPECT_EQ(out.working.lur1, 1);
    ASSERT_EQ(out.panelWrites.size(), 1u);
    EXPECT_EQ(out.panelWrites[0].button, "lur1");
    EXPECT_EQ(out.panelWrites[0].caption, "2:1 Block");

    // Selector 28 uses the same three buttons for polarity.
    in.selector = 28;
    l = layoutPicker(PickerId::UpperRateMode, in);
    EXPECT_EQ(captions(l, 0, 2), (std::vector<std::string>{"Uni", "Bi", "LVTip-RVRing"}));
    EXPECT_EQ(pickValue(PickerId::UpperRateMode, in, 2).working.btlvPol, 2);
    // Still 2 although an earlier pick returned 1: pickValue gives back a changed copy and leaves
    // its input alone, and a polarity pick does not touch lur1.
    EXPECT_EQ(pickValue(PickerId::UpperRateMode, in, 2).working.lur1, 2);
}
}  // namespace
