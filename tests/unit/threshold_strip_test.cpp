// The threshold window's strip refresh: test mode, shown buttons and the
// main-window captions they copy, offered choices, by group, mode and chamber.
#include <gtest/gtest.h>

#include <string>

#include "threshold/threshold_strip.h"

namespace {

using namespace threshold;

// The strip's buttons as "pw amp sens pavd savd upr", a dash for hidden.
std::string buttons(const StripLayout& s) {
    // Each button adds at least a dash, so the text is empty only before the first one and the
    // separator test holds. Six places always appear, which keeps a hidden button visible in a
    // comparison: "lp lam - lavi - -" shows that sens, savd and upr are hidden.
    std::string out;
    for (std::string_view b : {s.pw, s.ampl, s.sens, s.pavd, s.savd, s.upr}) {
        if (!out.empty()) out += ' ';
        out += b.empty() ? std::string("-") : std::string(b);
    }
    return out;
}
// The labels shown among Label3 .. Label8, as digits.
std::string labels(const StripLayout& s) {
    // The array is indexed by the label's own number, so labels 3, 4 and 6 give "346". Labels
    // below 3 are left out of this text; label 1 is checked by itself where a Dual mode is not
    // served.
    std::string out;
    for (int l = 3; l <= 8; ++l)
        if (s.labelVisible[static_cast<std::size_t>(l)]) out += static_cast<char>('0' + l);
    return out;
}

// The two optionals separate "not set by the refresh" from a real value. An empty testMode means
// the group keeps its programmed mode, and an empty listVisible means the layout says nothing
// about the list, which is not the same as hiding it.
struct Case {
    const char* what;
    StripInputs in;
    std::optional<std::int16_t> testMode;
    std::string labels;
    std::string buttons;
    std::optional<bool> listVisible;
};

// Runs one refresh per row and compares all its visible results. In the rows of the DR and N
// groups the list is hidden once the test mode is AAI or VVI, as only one chamber is left to test,
// and shown in DDD and VDD.
TEST(ThresholdStrip, LayoutByGroupModeAndChamber) {
    // Labels and buttons do not always agree: N in VDDR with the atrium shows labels 3, 4, 5, 7
    // and 8 but only the lstt button. In the Dual rows the mode can overrule the chosen chamber,
    // so VVI with the atrium still shows lvp, lvm and lstv, and AOO with the ventricle shows lp
    // and lam.
    const Case cases[] = {
        {"DR in VVIR tests in VVI",
         {12, 19, kVentricle, 0, Tested::Amplitude},
         kModeVVI,
         "345",
         "lvp lvm lstv - - -",
         false},
        {"N 16 in AAI keeps the ventricle",
         {16, kModeAAI, kVentricle, 0, Tested::Amplitude},
         kModeAAI,
         "345",
         "lvp lvm lstv - - -",
         false},
        {"DR in AAIR tests the atrium",
         {24, 22, kVentricle, 0, Tested::Amplitude},
         kModeAAI,
         "345",
         "lp lam lstt - - -",
         false},
        {"DR in DDDR, atrium",
         {12, 14, kAtrium, 0, Tested::Amplitude},
         kModeDDD,
         "345678",
         "lp lam lstt lavi lav2 lurr",
         true},
        {"N 21 in DDD, left ventricle",
         {21, kModeDDD, kLeftVentricle, 0, Tested::Amplitude},
         kModeDDD,
         "345678",
         "lv2pw Lv2a lstv lavi lav2 lurr",
         true},
        {"N in VDDR, atrium", {28, 15, kAtrium, 0, Tested::Sensing}, kModeVDD, "34578", "- - lstt - - -", true},
        {"N in VDD, ventricle",
         {28, kModeVDD, kVentricle, 0, Tested::Sensing},
         kModeVDD,
         "34578",
         "lvp lvm lstv - lav2 lurr",
         true},
        {"SR in AATR", {25, 24, kNoChamber, 0, Tested::Amplitude}, kModeAAI, "345", "lp lam lstt - - -", {}},
        {"Single in VVT", {2, 2, kNoChamber, 0, Tested::Amplitude}, kModeVVI, "345", "lp lam lstt - - -", {}},
        {"Dual DDD, ventricle",
         {5, 8, kVentricle, 48, Tested::Amplitude},
         {},
         "345678",
         "lvp lvm lstv lavi lav2 lurr",
         {}},
        {"Dual VVI, atrium chosen", {6, 0, kAtrium, 16, Tested::Amplitude}, {}, "345", "lvp lvm lstv - - -", {}},
        {"Dual VOO", {7, 1, kAtrium, 24, Tested::Amplitude}, {}, "34", "lvp lvm - - - -", {}},
        {"Dual AOO", {8, 5, kVentricle, 8, Tested::Amplitude}, {}, "34", "lp lam - - - -", {}},
        {"Dual DOO, atrium", {10, 10, kAtrium, 40, Tested::Amplitude}, {}, "346", "lp lam - lavi - -", {}},
        {"Dual VDD, atrium", {8, 9, kAtrium, 33, Tested::Sensing}, {}, "34578", "- - lstt - - -", {}},
        {"Dual DDI, ventricle", {5, 11, kVentricle, 34, Tested::Amplitude}, {}, "3456", "lvp lvm lstv lavi - -", {}},
        {"Dual without output, ventricle", {5, 7, kVentricle, 36, Tested::Sensing}, {}, "5", "- - lstv - - -", {}},
        {"Dual VVT", {5, 2, kVentricle, 20, Tested::Amplitude}, {}, "", "- - - - - -", {}},
    };
    for (const Case& c : cases) {
        const StripLayout s = updategrid(c.in);
        EXPECT_EQ(s.testMode, c.testMode) << c.what;
        EXPECT_EQ(labels(s), c.labels) << c.what;
        EXPECT_EQ(buttons(s), c.buttons) << c.what;
        EXPECT_EQ(s.chamberListVisible, c.listVisible) << c.what;
    }
}

// Covers the parts of the layout that decide what the user may choose or start, which the table
// above does not compare.
TEST(ThresholdStrip, ChoicesOfferedAndBlocked) {
    // VDD with the atrium: only Sensing remains.
    StripLayout vdd = updategrid({28, kModeVDD, kAtrium, 0, Tested::Sensing});
    EXPECT_FALSE(vdd.ampOption);
    EXPECT_FALSE(vdd.pwOption);
    EXPECT_TRUE(vdd.sensOption);
    // The left ventricle hides Sensing.
    EXPECT_FALSE(updategrid({21, kModeDDD, kLeftVentricle, 0, Tested::Amplitude}).sensOption);
    // The atrial test mode of DR and N 21/28 puts the list on the atrium.
    EXPECT_EQ(updategrid({21, kModeAAI, kLeftVentricle, 0, Tested::Amplitude}).chamberIndex, kAtrium);
    EXPECT_TRUE(updategrid({21, kModeAAI, kLeftVentricle, 0, Tested::Amplitude}).sensOption);
    // Model 19 is in group N as well, but its AAI test stays on the ventricle, so the refresh must
    // not move the list to the atrium as it does for model 21.
    EXPECT_FALSE(updategrid({19, kModeAAI, kVentricle, 0, Tested::Amplitude}).chamberIndex);
    // A Dual mode the test does not serve: no rate, no start.
    const StripLayout vvt = updategrid({5, 2, kVentricle, 20, Tested::Amplitude});
    // The block comes with an empty rate and a hidden label 1, so the strip shows no value for a
    // test that cannot start. Mode 8 on the same model and chamber, checked below, is not blocked,
    // which ties the block to the mode.
    EXPECT_TRUE(vvt.startBlocked);
    EXPECT_TRUE(vvt.rate.empty());
    EXPECT_FALSE(vvt.labelVisible[1]);
    EXPECT_FALSE(updategrid({5, 8, kVentricle, 48, Tested::Amplitude}).startBlocked);
    // The strip refreshes the panel except for the Dual group.
    EXPECT_TRUE(updategrid({25, 0, kNoChamber, 0, Tested::Amplitude}).refreshPanel);
    EXPECT_FALSE(updategrid({5, 8, kVentricle, 48, Tested::Amplitude}).refreshPanel);
}

// Leaving Sensing must both hide the automatic choice and clear it. If it were only hidden, a mark
// set earlier would stay in force for an amplitude test. The Dual group gets neither instruction,
// even with Sensing chosen.
TEST(ThresholdStrip, AutomaticOnlyWithSensingAndNeverForTheDualGroup) {
    const StripLayout sens = updategrid({12, kModeDDD, kVentricle, 0, Tested::Sensing});
    EXPECT_EQ(sens.autoVisible, true);
    EXPECT_FALSE(sens.clearAuto);
    const StripLayout amp = updategrid({12, kModeDDD, kVentricle, 0, Tested::Amplitude});
    EXPECT_EQ(amp.autoVisible, false);
    EXPECT_TRUE(amp.clearAuto);
    const StripLayout dual = updategrid({5, 8, kVentricle, 48, Tested::Sensing});
    EXPECT_FALSE(dual.autoVisible);
    EXPECT_FALSE(dual.clearAuto);
}

// The shown chambers are what pickerForStripButton reads for the Dual group, so they have to match
// the buttons on the strip. In mode 4 (AAI) the atrium is shown although the ventricle was chosen;
// a picker that followed the choice would edit the wrong chamber.
TEST(ThresholdStrip, DualShowsTheChamberThePickersThenEdit) {
    const StripLayout v = updategrid({5, 8, kVentricle, 48, Tested::Amplitude});
    EXPECT_EQ(v.shown.amplitude, kVentricle);
    EXPECT_EQ(v.shown.sensitivity, kVentricle);
    const StripLayout a = updategrid({5, 8, kAtrium, 48, Tested::Amplitude});
    EXPECT_EQ(a.shown.amplitude, kAtrium);
    EXPECT_EQ(a.shown.pulseWidth, kAtrium);
    const StripLayout aai = updategrid({5, 4, kVentricle, 0, Tested::Amplitude});
    EXPECT_EQ(aai.shown.amplitude, kAtrium);
}

}  // namespace
