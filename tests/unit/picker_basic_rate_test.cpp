/*
 * Checks how the basic rate picker labels its buttons, marks conflicting rates red and stores a
 * pick. One index has two faces: selector 0 shows it in bpm and selector 2 as an interval in ms,
 * and both write the same lrbpm index. The models fall into three groups, called A, B and C in the
 * case names, each with its own table of rates. Conflict rows change one or two settings on a
 * fresh input and compare the whole set of red indexes.
 */
#include <gtest/gtest.h>

#include "picker_test_support.h"

namespace {
const PickerId kBasic = PickerId::BasicRate;

TEST(BasicRatePicker, CaptionsOfEachGroupAndView) {
    struct Case {
        std::int16_t model;
        int selector;
        // The button count follows the first rate: 30 + 45 * 2 = 120 bpm on model 12, but 32 + 44
        // * 2 = 120 on model 25. The ms captions are 60000 divided by the rate, so 32 bpm reads
        // 1875; model 5 has its own table, from 2003 to 456.
        int lastVisible;
        std::string first, last;
    } cases[] = {
        {12, 0, 45, " 30", " 120"}, {12, 2, 45, " 2000", " 500"}, {28, 0, 45, " 30", " 120"},
        {25, 0, 44, " 32", " 120"}, {25, 2, 44, " 1875", " 500"}, {5, 0, 50, " 30", " 132"},
        {5, 2, 50, "2003", "456"},
    };
    for (const auto& c : cases) {
        const PickerLayout l = layoutPicker(kBasic, pickerInput(c.model, c.selector));
        SCOPED_TRACE(testing::Message() << c.model << " sel " << c.selector);
        EXPECT_EQ(visibleIndexes(l), range(0, c.lastVisible));
        EXPECT_EQ(l.buttons[0].caption, c.first);
        EXPECT_EQ(l.buttons[static_cast<std::size_t>(c.lastVisible)].caption, c.last);
    }
    // Another selector leaves the design buttons.
    const PickerLayout design = layoutPicker(kBasic, pickerInput(12, 5));
    EXPECT_EQ(design.buttons[0].caption, "2003");
    EXPECT_EQ(visibleIndexes(design), range(0, 50));
}

TEST(BasicRatePicker, ConflictRules) {
    struct Case {
        const char* what;
        std::int16_t model;
        int selector;
        void (*setUp)(PickerInput&);
        // Red is set on hidden buttons too: models 12 and 25 show buttons up to 45 and 44, yet
        // their upper ranges run to 50.
        std::vector<int> red;  // among indexes 0 to 50
    } cases[] = {
        {"B hysteresis 12 bpm", 12, 0,
         [](PickerInput& in) {
             in.rateHysOn = kTrue;
             // Three steps of 4 bpm. The rate less 12 must not fall below 30, so 40 bpm at index 5
             // is red and 42 at index 6 is not.
             in.working.lhy = 3;
         },
         range(0, 5)},
        {"C hysteresis 6 bpm", 25, 0,
         [](PickerInput& in) {
             in.rateHysOn = kTrue;
             // The same index means 6 bpm here, and the floor is 32: 36 - 6 = 30 is red, 38 - 6 =
             // 32 is allowed.
             in.working.lhy = 3;
         },
         range(0, 2)},
        {"B DDD tachy rate 80 and upper rate 80", 12, 0, [](PickerInput& in) { in.working.lmo = 8; }, range(23, 50)},
        {"B AAI refractory in bpm", 24, 0,
         [](PickerInput& in) {
             in.working.lmo = 4;
             // An interval equal to the refractory period already conflicts: index 35 is 30 + 35 *
             // 2 = 100 bpm, exactly 600 ms. The next row repeats the setting in the ms view, where
             // this rule does not apply.
             in.working.lrpp = 16;  // 600 ms: 100 bpm and faster
         },
         range(35, 50)},
        {"B AAI refractory not in ms",
         24,
         2,
         [](PickerInput& in) {
             in.working.lmo = 4;
             in.working.lrpp = 16;
         },
         {}},
        {"C VVI refractory", 25, 0,
         [](PickerInput& in) {
             in.working.lmo = 0;
             in.working.lrpp = 20;  // 500 ms
         },
         range(44, 50)},
        {"A DOO long AV delay", 5, 0,
         [](PickerInput& in) {
             in.working.lmo = 10;
             in.working.lavi = 14;  // 281 ms
         },
         range(46, 50)},
        {"A dynamic AV delay rate", 5, 0,
         [](PickerInput& in) {
             in.working.ldyavi = kTrue;
             in.working.dyrt1 = 50;
         },
         range(29, 50)},
        {"A DDD from the panel", 6, 0,
         [](PickerInput& in) {
             in.working.lmo = 8;
             in.captions.lurr = "100 BPM";
             in.captions.lpvarp = "300 ms";
             in.captions.lrvp = "250 ms";
         },
         range(41, 50)},  // 101 bpm and faster
        {"A ms view without an upper rate on the panel", 6, 2,
         [](PickerInput& in) {
             in.working.lmo = 8;
             // 513 is 450 plus 63, the delay the AV delay picker shows at index 0 on model 5.
             in.captions.lpvarp = "450 ms";  // intervals below 513 ms
         },
         range(47, 50)},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        c.setUp(in);
        // The layout is rebuilt from the changed input for each row, so a setting from one row
        // cannot reach the next.
        EXPECT_EQ(redIndexes(layoutPicker(kBasic, in)), c.red) << c.what;
    }
}

TEST(BasicRatePicker, MarksAndPick) {
    PickerInput in = pickerInput(25, 0);
    // An index past the last button must give no pressed button rather than a clamped one.
    in.working.lrbpm = 60;  // outside the table: nothing pressed
    in.programmed.lrbpm = 19;
    PickerLayout l = layoutPicker(kBasic, in);
    EXPECT_EQ(pressedIndex(l), -1);
    EXPECT_EQ(markedIndex(l), 19);
    EXPECT_EQ(l.buttons[19].colour, CaptionColour::Black);

    EXPECT_EQ(pickValue(kBasic, in, 24).working.lrbpm, 24);
    // The input still holds 60, since pickValue hands its result back in the outcome and leaves
    // its argument alone. The check after selector 7 relies on that.
    in.selector = 2;
    EXPECT_EQ(pickValue(kBasic, in, 24).working.lrbpm, 24);
    in.selector = 7;
    const PickOutcome other = pickValue(kBasic, in, 24);
    EXPECT_EQ(other.working.lrbpm, 60);
    // A selector that stores nothing still asks for a refresh.
    EXPECT_TRUE(other.refresh);
}
}  // namespace
