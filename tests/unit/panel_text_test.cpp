/*
 * Checks the panel's two number-to-text forms, one with a sign column and no leading zero and one
 * plain, and its rounding of ties.
 */
#include <gtest/gtest.h>

#include "panel/panel_text.h"

TEST(PanelText, NumTextWritesTheCaptionsNumberForm) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {70, " 70"},
        {0.07, " .07"},
        {1.5, " 1.5"},
        {0, " 0"},
        {-2.5, "-2.5"},
        {-0.5, "-.5"},
        {0.4 * 1 + 0.4, " .8"},
        {0.4 * 2 + 0.4, " 1.2"},
        {0.2 + 0.4 * 3, " 1.4"},
        {857, " 857"},
        {313.65, " 313.65"},
    };
    for (const Case& c : cases) EXPECT_EQ(panelNumberText(c.value), c.text) << c.value;
}

TEST(PanelText, ShortFormAndHalfEvenRounding) {
    EXPECT_EQ(shortNumber(2.51), "2.51");
    EXPECT_EQ(shortNumber(2.8), "2.8");
    EXPECT_EQ(shortNumber(3), "3");
    EXPECT_EQ(shortNumber(0.8), "0.8");
    // 62.5 and 187.5 are exact ties in binary; the even neighbour wins both, once downwards and
    // once upwards.
    EXPECT_EQ(roundToEven(62.5), 62);
    EXPECT_EQ(roundToEven(187.5), 188);
    EXPECT_EQ(roundToEven(62.4), 62);
}
