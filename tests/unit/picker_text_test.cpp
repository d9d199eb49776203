/*
 * Checks the text and number helpers of the pickers: reading a number from a caption, writing one,
 * rounding, and the hysteresis in ms that is really stored.
 */
#include <gtest/gtest.h>

#include "dialogs/picker_text.h"

// The count cuts the text before it is read, and blanks use it up: four characters of "  119 BPM"
// leave 11. Text without a number gives 0.
TEST(PickerText, LeadingValueReadsTheNumberAtTheStart) {
    struct Case {
        const char* text;
        std::size_t chars;
        double value;
    } cases[] = {
        {"0.5 ms", std::string::npos, 0.5},
        {"0.13 ms", 3, 0.1},
        {"  119 BPM", 4, 11},
        {"119 BPM", 4, 119},
        {"Wenkebk", std::string::npos, 0},
        {"", 3, 0},
        {" .5", std::string::npos, 0.5},
        {"1.2.3", std::string::npos, 1.2},
        {"-3x", 5, -3},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(leadingValue(c.text, c.chars), c.value) << c.text;
    }
}

TEST(PickerText, NumberTextHasALeadingBlankAndNoLeadingZero) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.5, " .5"},  {16, " 16"},           {0.2, " .2"},  {1.0, " 1"},
                 {1.1, " 1.1"}, {0.2 + 0.4 * 2, " 1"}, {7.3, " 7.3"}, {-2, "-2"}};
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
    // plainNumber keeps the leading zero and adds no blank, unlike numberText.
    EXPECT_EQ(plainNumber(0.4 + 0.4 * 1), "0.8");
    EXPECT_EQ(plainNumber(0.2 + 0.4 * 2), "1");
}

TEST(PickerText, RoundingGoesToTheEvenNeighbour) {
    EXPECT_EQ(roundEven(2.5), 2);
    EXPECT_EQ(roundEven(3.5), 4);
    EXPECT_EQ(roundEven(187.5), 188);
    EXPECT_EQ(roundEven(187.49), 187);
}

// The coarse step is 7.8 ms. For 5 % of 1664, X is 83, ten steps make 78 and the rest is 5; the
// fine step then brings the result to 82.
TEST(PickerText, StoredHysteresisFollowsThePacemakersSteps) {
    struct Case {
        double percent, interval;
        int ms;
    } cases[] = {
        {10, 1875, 187},  // X 188: 24 steps, rest 0.8, no fine step
        {5, 1664, 82},    // X 83: rest exactly 5.0 is not above 5, fine step 2
        {0, 1875, 0},
        {20, 1250, 250},  // X 250: 32 steps (249.6), rest 0.4
    };
    for (const auto& c : cases) EXPECT_EQ(storedHysteresisMs(c.percent, c.interval), c.ms) << c.percent;
}
