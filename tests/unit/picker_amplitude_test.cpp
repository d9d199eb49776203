/*
 * Checks how the amplitude picker is laid out and what a click on one of its buttons stores, model
 * by model. Each test builds a PickerInput from a model and a selector, then sets the pending
 * fields (working), the programmed ones or the panel's captions as it needs. layoutPicker turns
 * that input into buttons, read back as visible, pressed, marked, enabled or red. pickValue takes
 * the same input and a button index, and returns the new working fields, sometimes with a notice.
 * The button index links the two: its voltage, and what it stores, depend on the model.
 */
#include <gtest/gtest.h>

#include "model/model_catalogue.h"
#include "picker_test_support.h"

namespace {
const PickerId kAmp = PickerId::Amplitude;

TEST(AmplitudePicker, OffersTheValuesOfEachModelAndSelector) {
    // The same button can mean different voltages: 31 is 5.0 on model 2 but 7.5 on model 28, whose
    // captions also begin with a space that the comparison includes. On model 12 the steps widen
    // after button 31, from 5.0 to 5.6 and then 6.3. Visible does not mean enabled: button 2 of
    // model 5 is expected among the visible ones here and disabled in the next test.
    struct Case {
        std::int16_t model;
        int selector;
        std::string caption;
        std::vector<int> visible;
        std::vector<std::pair<int, std::string>> someCaptions;
    } cases[] = {
        {2, 0, "Amp", range(0, 47), {{0, "0.2"}, {31, "5.0"}, {47, "7.5"}}},
        {12, 0, "Amp", range(0, 35), {{31, "5.0"}, {32, "5.6"}, {33, "6.3"}, {34, "6.9"}, {35, "7.5"}}},
        {25, 0, "Amp", range(0, 35), {{32, "5.6"}, {35, "7.5"}}},
        {29, 0, "Amp", range(0, 31), {{31, "5.0"}}},
        {28, 0, "A Amp", range(0, 31), {{0, " .2"}, {9, " 2.3"}, {10, " 2.4"}, {31, " 7.5"}}},
        {16, 1, "Amp", range(0, 31), {{4, " 1"}, {31, " 7.5"}}},
        {12, 1, "V Amp", range(0, 35), {{32, "5.6"}}},
        {21, 2, "LV Amp", range(0, 30), {{30, " 7.3"}}},
        {5, 0, "A Amp", range(0, 47), {{0, "2.5"}, {1, "5.0"}}},
        {8, 1, "V Amp", range(0, 47), {{0, "2.5"}, {1, "3.5"}, {2, "5.0"}}},
    };
    for (const auto& c : cases) {
        const PickerLayout l = layoutPicker(kAmp, pickerInput(c.model, c.selector));
        SCOPED_TRACE(testing::Message() << "model " << c.model << " selector " << c.selector);
        EXPECT_EQ(l.caption, c.caption);
        EXPECT_EQ(visibleIndexes(l), c.visible);
        for (const auto& [i, text] : c.someCaptions)
            EXPECT_EQ(l.buttons[static_cast<std::size_t>(i)].caption, text) << i;
    }
}

TEST(AmplitudePicker, FixedChoicesOfTheOlderDualChamberFamilies) {
    // On model 5 the field is a flag, not an index, and runs against the button order: 1 stands
    // for button 0 and 0 for button 1.
    PickerInput in = pickerInput(5, 0);
    in.working.lam = 1;     // 2.5 V pending
    in.programmed.lam = 0;  // 5.0 V programmed
    PickerLayout l = layoutPicker(kAmp, in);
    EXPECT_EQ(pressedIndex(l), 0);
    EXPECT_EQ(markedIndex(l), 1);
    EXPECT_EQ(l.buttons[1].colour, CaptionColour::Black);
    EXPECT_FALSE(l.buttons[2].enabled);
    EXPECT_EQ(l.outerWidthTwips, 1100);
    EXPECT_EQ(l.outerHeightTwips, 800);

    in.selector = 1;
    EXPECT_EQ(layoutPicker(kAmp, in).outerWidthTwips, 1200);

    // The 3.5 V choice sits between the other two and moves 5.0 V from button 1 to button 2. A
    // programmed lam of 0 is therefore marked on button 2 here, but on button 1 for model 5.
    PickerInput three = pickerInput(7, 0);
    three.working.lam = 1;
    three.working.lam35 = 1;  // 3.5 V wins over the 2.5 V flag
    three.programmed.lam = 0;
    l = layoutPicker(kAmp, three);
    EXPECT_EQ(pressedIndex(l), 1);
    EXPECT_EQ(markedIndex(l), 2);
    EXPECT_TRUE(l.buttons[2].enabled);
    EXPECT_EQ(l.outerWidthTwips, 1500);
}

// The products in the table are volts times tenths of a millisecond. 5.0 V at 1.5 ms gives 5.0 x
// 15 = 75 and stays plain, while 5.2 V gives 78 and turns red, so 75 itself is still allowed. An
// empty pulse width colours nothing.
TEST(AmplitudePicker, RedWhereAmplitudeTimesPulseWidthIsUnsafe) {
    struct Case {
        std::int16_t model;
        int selector;
        std::string pulseWidth;
        std::vector<int> red;
    } cases[] = {
        {2, 0, "1.5 ms", range(32, 47)},  // 5.0 V gives 75, 5.2 V gives 78
        {2, 0, "1.0 ms", {}},             // 7.5 V gives 75
        {2, 0, "0.13 ms", {}},            // read as 0.1
        {2, 0, "", {}},
        {12, 0, "1.5 ms", range(32, 35)},  // the high row reads 5.6 .. 7.5
        {28, 1, "1.2 ms", range(26, 31)},  // 6.5 V (26) x 1.2 = 78; 6.2 V x 1.2 = 74.4
    };
    for (const auto& c : cases) {
        // The pulse width comes from the text the panel shows, not from a working field: the lp
        // caption for selector 0 and lvp for selector 1.
        PickerInput in = pickerInput(c.model, c.selector);
        (c.selector == 0 ? in.captions.lp : in.captions.lvp) = c.pulseWidth;
        EXPECT_EQ(redIndexes(layoutPicker(kAmp, in)), c.red) << c.model << " " << c.pulseWidth;
    }
}

// Red replaces the black that the programmed value has in the model 5 test, so the colour alone
// cannot show which value is programmed. The mark has to stay on button 40 independently of it.
TEST(AmplitudePicker, RedProgrammedValueKeepsItsMarkAndTheOthersAreMarked) {
    PickerInput in = pickerInput(9, 0);
    in.working.lam = 10;
    in.programmed.lam = 40;
    in.captions.lp = "1.5 ms";
    const PickerLayout l = layoutPicker(kAmp, in);
    EXPECT_EQ(pressedIndex(l), 10);
    EXPECT_EQ(markedIndex(l), 40);
    EXPECT_EQ(l.buttons[40].colour, CaptionColour::Red);
    EXPECT_EQ(l.buttons[10].colour, CaptionColour::Blue);
}

// Two buttons are down at once: 3 from the working field and 15 from the panel's text "2.5 V". The
// flags are read one by one because pressedIndex gives a single index.
TEST(AmplitudePicker, ModelElevenAlsoPressesTheValueItsPanelShows) {
    PickerInput in = pickerInput(11, 0);
    in.working.lam = 3;
    in.captions.lam = "2.5 V";
    const PickerLayout l = layoutPicker(kAmp, in);
    EXPECT_TRUE(l.buttons[3].pressed);
    EXPECT_TRUE(l.buttons[15].pressed);
    EXPECT_EQ(l.outerHeightTwips, 1920);
}

TEST(AmplitudePicker, ModelsThreeAndFourOfferOnlyTheirFixedAmplitudes) {
    for (std::int16_t model : {3, 4}) {
        const PickerLayout l = layoutPicker(kAmp, pickerInput(model, 0));
        std::vector<int> enabled;
        // All 48 buttons are looked at, so an extra enabled one fails the test as surely as a
        // missing one. Model 3 has one choice more than model 4, button 47.
        for (int i = 0; i < 48; ++i) {
            if (l.buttons[static_cast<std::size_t>(i)].enabled) enabled.push_back(i);
        }
        EXPECT_EQ(enabled, model == 3 ? std::vector<int>({15, 22, 31, 47}) : std::vector<int>({15, 22, 31}));
    }
}

TEST(AmplitudePicker, APickStoresTheFieldsOfItsModel) {
    // The selector decides the field: 0 writes lam, 1 writes lvm and 2 writes Lv2a. Models 5, 7, 8
    // and 10 store flags, so button 0 gives 1; the others store the index itself, as 47 does on
    // model 2. The zeros in a row also require that the pick leaves the other amplitude fields
    // alone.
    struct Case {
        std::int16_t model;
        int selector;
        int index;
        std::int16_t lam, lam35, lvm, lvm35, Lv2a;
    } cases[] = {
        {5, 0, 0, 1, 0, 0, 0, 0},                               // 2.5 V stores 1
        {5, 0, 1, 0, 0, 0, 0, 0},                               // 5.0 V stores 0
        {10, 1, 0, 0, 0, 1, 0, 0},   {7, 0, 1, 0, 1, 0, 0, 0},  // 3.5 V
        {7, 0, 0, 1, 0, 0, 0, 0},    {8, 1, 1, 0, 0, 0, 1, 0},    {8, 1, 2, 0, 0, 0, 0, 0},
        {12, 0, 32, 32, 0, 0, 0, 0}, {12, 1, 20, 0, 0, 20, 0, 0}, {25, 0, 32, 32, 0, 0, 0, 0},
        {21, 2, 30, 0, 0, 0, 0, 30}, {2, 0, 47, 47, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        // Starting from 1 shows whether a pick clears the flag: button 2 of model 8 expects lvm35
        // to be 0, which would also hold without any write if it started at 0. Models without 3.5
        // V get both flags back at 0.
        in.working.lam35 = 1;  // any pick of model 7 or 8 rewrites it
        in.working.lvm35 = 1;
        if (!hasAmplitude35V(c.model)) in.working.lam35 = in.working.lvm35 = 0;
        const PickOutcome out = pickValue(kAmp, in, c.index);
        SCOPED_TRACE(testing::Message() << "model " << c.model << " sel " << c.selector << " index " << c.index);
        EXPECT_EQ(out.working.lam, c.lam);
        EXPECT_EQ(out.working.lvm, c.lvm);
        EXPECT_EQ(out.working.Lv2a, c.Lv2a);
        if (hasAmplitude35V(c.model)) {
            EXPECT_EQ(c.selector == 0 ? out.working.lam35 : out.working.lvm35, c.selector == 0 ? c.lam35 : c.lvm35);
        }
        EXPECT_FALSE(out.notice.has_value());
        EXPECT_TRUE(out.refresh);
    }
}

TEST(AmplitudePicker, AutomaticMeasurementWarnings) {
    // Models 9 and 25 use the single flag btAM; models 12 and 28 use btAMA and btAMV. On model 9
    // the change lies between buttons 28 and 29, and the notice comes even when the flag is
    // already off. Model 25 stays silent when it is off. There button 15 clears the flag and 16
    // keeps it.
    struct Case {
        std::int16_t model;
        int selector;
        int index;
        std::int16_t btAM, btAMA, btAMV, lvmBefore;
        std::string text;  // empty: no message
        std::string icon;
        std::int16_t btAMAfter, btAMAAfter, btAMVAfter;
        bool refusable;
    } cases[] = {
        {12, 1, 30, 0, 0, 1, 15, "V AM will be OFF", "excl", 0, 0, 0, false},
        {12, 1, 20, 0, 0, 1, 15, "", "", 0, 0, 1, false},
        {28, 0, 7, 0, 1, 0, 10, "A AM will be OFF\r\n", "excl", 0, 0, 0, true},
        {28, 0, 20, 0, 1, 1, 5, "A AM will be OFF\r\nV AM will be OFF", "excl", 0, 0, 0, true},
        {28, 0, 10, 0, 1, 1, 10, "", "", 0, 1, 1, false},
        {9, 0, 29, kTrue, 0, 0, 0, "Auto measure will be OFF above 4.5 Volts", "info", 0, 0, 0, false},
        {9, 0, 29, 0, 0, 0, 0, "Auto measure will be OFF above 4.5 Volts", "info", 0, 0, 0, false},
        {9, 0, 28, kTrue, 0, 0, 0, "", "", kTrue, 0, 0, false},
        {25, 0, 15, kTrue, 0, 0, 0, "Auto measure will be ON between 2.5V and 4.5V", "info", 0, 0, 0, false},
        {25, 0, 16, kTrue, 0, 0, 0, "", "", kTrue, 0, 0, false},
        {25, 0, 29, 0, 0, 0, 0, "", "", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        in.working.btAM = c.btAM;
        in.working.btAMA = c.btAMA;
        in.working.btAMV = c.btAMV;
        in.working.lvm = c.lvmBefore;
        // No row picks button 12, so a refusal that kept the new amplitude would differ from this
        // value.
        in.working.lam = 12;
        in.programmed = in.working;
        const PickOutcome out = pickValue(kAmp, in, c.index);
        SCOPED_TRACE(testing::Message() << "model " << c.model << " index " << c.index);
        // An empty text in the table means no notice at all, not a notice without words. The A
        // line ends in a line break even when no V line follows.
        EXPECT_EQ(out.notice.has_value(), !c.text.empty());
        if (out.notice) {
            EXPECT_EQ(out.notice->text, c.text);
            EXPECT_EQ(out.notice->icon, c.icon);
        }
        // These are the flags as they stand if the user accepts, so they are already cleared in
        // the rows that can be refused.
        EXPECT_EQ(out.working.btAM, c.btAMAfter);
        EXPECT_EQ(out.working.btAMA, c.btAMAAfter);
        EXPECT_EQ(out.working.btAMV, c.btAMVAfter);
        // Only the two model 28 rows with a notice offer a way back; the other notices merely
        // inform, and their pick stands.
        EXPECT_EQ(out.refusedWorking.has_value(), c.refusable);
        if (out.refusedWorking) {
            // Refusing takes back this click only: the amplitude and both flags as before.
            EXPECT_EQ(*out.refusedWorking, in.working);
        }
    }
}
}  // namespace
