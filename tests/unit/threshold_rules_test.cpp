// Model groups, the field each step lowers, test modes, sensing start
// indexes, the chamber list and the pickers of the strip buttons.
#include <gtest/gtest.h>

#include "threshold/threshold_rules.h"

namespace {

using namespace threshold;
using F = ParamField;

// Pins the group of each listed model code. The other tests rest on this mapping, since lowered
// fields, test modes and pickers are chosen by group. Codes 0, 14 and 26 lie among known codes and
// must give None, so a range check such as 12 to 16 could not replace the exact codes.
TEST(ThresholdRules, GroupsOfTheModelCodes) {
    const std::pair<std::int16_t, Group> cases[] = {
        {5, Group::Dual},   {6, Group::Dual},    {7, Group::Dual},   {8, Group::Dual},   {10, Group::Dual},
        {12, Group::DR},    {24, Group::DR},     {16, Group::N},     {19, Group::N},     {21, Group::N},
        {28, Group::N},     {1, Group::Single},  {2, Group::Single}, {3, Group::Single}, {4, Group::Single},
        {9, Group::Single}, {11, Group::Single}, {13, Group::SR},    {25, Group::SR},    {27, Group::SR},
        {29, Group::SR},    {30, Group::SR},     {0, Group::None},   {14, Group::None},  {26, Group::None},
    };
    for (const auto& [model, group] : cases) EXPECT_EQ(groupOf(model), group) << model;
}

// An empty optional means that the steps have no field to lower for that combination. The rows
// vary chamber and mode separately because their precedence differs by group: N in AAI with the
// ventricle still lowers lvm, while DR in VVI lowers lvp even with the atrium chosen.
TEST(ThresholdRules, FieldEachStepLowers) {
    struct Case {
        Group g;
        Tested t;
        int chamber;
        std::int16_t mode;
        std::optional<F> field;
    };
    // With kNoChamber a DR model falls back on the mode: AAI gives lam, VVI gives lvm, and DDD
    // gives nothing because it names no single chamber. The Dual group has no field for
    // ventricular amplitude in DDD, though it has one for pulse width (lvp) and sensing (lstv).
    const Case cases[] = {
        {Group::DR, Tested::Amplitude, kAtrium, kModeDDD, F::lam},
        {Group::N, Tested::Amplitude, kVentricle, kModeAAI, F::lvm},
        {Group::N, Tested::Amplitude, kLeftVentricle, kModeDDD, F::Lv2a},
        {Group::DR, Tested::Amplitude, kNoChamber, kModeAAI, F::lam},
        {Group::DR, Tested::Amplitude, kNoChamber, kModeVVI, F::lvm},
        {Group::DR, Tested::Amplitude, kNoChamber, kModeDDD, std::nullopt},
        {Group::DR, Tested::PulseWidth, kAtrium, kModeVVI, F::lvp},  // mode VVI goes first
        {Group::N, Tested::PulseWidth, kLeftVentricle, kModeAAI, F::lp},
        {Group::N, Tested::PulseWidth, kLeftVentricle, kModeDDD, F::lv2pw},
        {Group::N, Tested::Sensing, kLeftVentricle, kModeDDD, std::nullopt},
        {Group::DR, Tested::Sensing, kAtrium, kModeDDD, F::lstt},
        {Group::Dual, Tested::Amplitude, kVentricle, kModeDDD, std::nullopt},
        {Group::Dual, Tested::PulseWidth, kAtrium, kModeDDD, F::lp},
        {Group::Dual, Tested::PulseWidth, kVentricle, kModeDDD, F::lvp},
        {Group::Dual, Tested::Sensing, kVentricle, kModeDDD, F::lstv},
        {Group::Single, Tested::Sensing, kNoChamber, kModeVVI, F::lstt},
        {Group::SR, Tested::PulseWidth, kNoChamber, kModeVVI, F::lp},
        {Group::SR, Tested::Amplitude, kNoChamber, kModeVVI, F::lam},
    };
    // Group, test and chamber are printed as numbers in the order of the row's first columns, so a
    // failing row can be found from its message.
    for (const Case& c : cases)
        EXPECT_EQ(loweredField(c.g, c.t, c.chamber, c.mode), c.field)
            << static_cast<int>(c.g) << "/" << static_cast<int>(c.t) << "/" << c.chamber << "/" << c.mode;
}

// Maps the programmed mode to the mode the test runs in. Several modes fold into one test mode,
// for example 14 and 18 both into DDD for DR. The Dual group has no test mode of its own, which
// the empty optional tells apart from a mode code of 0.
TEST(ThresholdRules, TestModesPerGroup) {
    struct Case {
        Group g;
        std::int16_t mode;
        std::optional<std::int16_t> test;
    };
    // The group matters as well as the code: mode 8 gives VVI for Single but no value for Dual.
    const Case cases[] = {
        {Group::DR, 14, kModeDDD},                                // DDDR
        {Group::N, 15, kModeVDD},                                 // VDDR
        {Group::N, 9, kModeVDD},      {Group::DR, 22, kModeAAI},  // AAIR
        {Group::DR, 7, kModeAAI},                                 // OAO
        {Group::N, 19, kModeVVI},                                 // VVIR
        {Group::N, 25, kModeVVI},                                 // OOO
        {Group::DR, 18, kModeDDD},                                // DVIR
        {Group::SR, 24, kModeAAI},                                // AATR
        {Group::Single, 2, kModeVVI},                             // VVT
        {Group::Single, 8, kModeVVI}, {Group::Dual, 8, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(testModeFor(c.g, c.mode), c.test) << static_cast<int>(c.g) << "/" << c.mode;
}

// The start value must sit in the same field that loweredField names for the sensing steps. If the
// two disagreed, the test would set one sensitivity and then step down another. The start index
// differs by model too: 15 for models 16, 21 and 28, but 7 for the other models listed here.
TEST(ThresholdRules, SensingStartsInTheFieldTheStepsLower) {
    struct Case {
        std::int16_t model;
        int chamber;
        std::int16_t mode;
        std::optional<FieldValue> start;
    };
    // The left ventricle has no sensing field to lower, so model 21 gets no start value there,
    // although its ventricle starts at index 15 in lstv.
    const Case cases[] = {
        {28, kAtrium, kModeDDD, FieldValue{F::lstt, 15}},
        {21, kVentricle, kModeDDD, FieldValue{F::lstv, 15}},
        {21, kLeftVentricle, kModeDDD, std::nullopt},
        {16, kVentricle, kModeAAI, FieldValue{F::lstv, 15}},
        {12, kAtrium, kModeDDD, FieldValue{F::lstt, 7}},
        {24, kVentricle, kModeVVI, FieldValue{F::lstv, 7}},
        // The single-chamber groups lower lstt, so that is where the test starts.
        {25, kNoChamber, kModeVVI, FieldValue{F::lstt, 7}},
        {2, kNoChamber, kModeAAI, FieldValue{F::lstt, 7}},
        // The Dual group lowers the chamber's own sensitivity.
        {5, kAtrium, kModeDDD, FieldValue{F::lstt, 7}},
        {5, kVentricle, kModeDDD, FieldValue{F::lstv, 7}},
    };
    // Models 5 and 21 each have more than one row and the message names only the model, so tell
    // their rows apart by the expected value that is printed.
    for (const Case& c : cases) EXPECT_EQ(sensingStart(c.model, c.chamber, c.mode), c.start) << c.model;
}

// The three-entry list needs both model 21 and the second argument set. Either one alone gives the
// two-entry list, and the groups without a chamber choice get no list at all.
TEST(ThresholdRules, ChamberListByModel) {
    const ChamberList lv = chamberListFor(21, true);
    EXPECT_TRUE(lv.visible);
    EXPECT_EQ(lv.entries, (std::vector<std::string>{"Atrium", "Ventricle", "Left Ventricle"}));
    EXPECT_EQ(lv.index, kVentricle);
    EXPECT_TRUE(lv.clearLvOnly);
    // The second argument stays true here to show that it adds no left ventricle to models other
    // than 21. The ventricle is preselected whenever there is a list.
    for (std::int16_t m : {5, 6, 7, 8, 10, 12, 16, 19, 24, 28}) {
        const ChamberList two = chamberListFor(m, true);
        EXPECT_EQ(two.entries.size(), 2u) << m;
        EXPECT_EQ(two.index, kVentricle) << m;
    }
    EXPECT_EQ(chamberListFor(21, false).entries.size(), 2u);
    // A hidden list must also carry no entries and the index kNoChamber. A leftover ventricle
    // index could otherwise steer a single-chamber test to a chamber its model does not have.
    for (std::int16_t m : {2, 9, 11, 13, 25, 30}) {
        const ChamberList none = chamberListFor(m, true);
        EXPECT_FALSE(none.visible) << m;
        EXPECT_TRUE(none.entries.empty()) << m;
        EXPECT_EQ(none.index, kNoChamber) << m;
    }
}

// A selector of 0 stands for the atrium or the only chamber, 1 for the ventricle and 2 for the
// left ventricle. What decides it depends on the group: the chamber list, the mode, a fixed
// chamber, or the chambers the strip currently shows.
TEST(ThresholdRules, PickersOfTheStripButtons) {
    const ShownChambers atrium{0, 0, 0};
    // DR in DDD with the ventricle: the ventricular pickers.
    auto amp = pickerForStripButton(StripButton::Amplitude, 12, kVentricle, kModeDDD, "DDD", atrium);
    // Stops the test here when no picker is returned, because the lines below dereference the
    // optional.
    ASSERT_TRUE(amp);
    EXPECT_EQ(amp->picker, "Fam");
    EXPECT_EQ(amp->AmpSel, 1);
    EXPECT_EQ(amp->layout, "set_Amp");
    // Left ventricle of model 21.
    EXPECT_EQ(pickerForStripButton(StripButton::Amplitude, 21, kLeftVentricle, kModeDDD, "DDD", atrium)->AmpSel, 2);
    EXPECT_EQ(pickerForStripButton(StripButton::PulseWidth, 21, kLeftVentricle, kModeDDD, "DDD", atrium)->PwSel, 2);
    EXPECT_EQ(pickerForStripButton(StripButton::Sensing, 21, kLeftVentricle, kModeDDD, "DDD", atrium)->SensSel, 2);
    // AAI on a DR model: every selector 0 whatever the list says.
    EXPECT_EQ(pickerForStripButton(StripButton::Amplitude, 24, kVentricle, kModeAAI, "AAI", atrium)->AmpSel, 0);
    EXPECT_EQ(pickerForStripButton(StripButton::Sensing, 24, kVentricle, kModeAAI, "AAI", atrium)->SensSel, 0);
    // Models 16 and 19: always the ventricle.
    EXPECT_EQ(pickerForStripButton(StripButton::PulseWidth, 19, kAtrium, kModeAAI, "AAI", atrium)->PwSel, 1);
    // The Dual group edits what the strip shows.
    const ShownChambers ventricle{1, 1, 1};
    // The list index and the shown chambers are passed separately, and for the Dual group the
    // shown ones win. With the list on the ventricle but the strip showing the atrium, the last of
    // these three calls must give 0.
    EXPECT_EQ(pickerForStripButton(StripButton::Amplitude, 5, kVentricle, kModeDDD, "DDD", ventricle)->AmpSel, 1);
    EXPECT_EQ(pickerForStripButton(StripButton::Sensing, 6, kVentricle, kModeDDD, "DDD", ventricle)->SensSel, 1);
    EXPECT_EQ(pickerForStripButton(StripButton::Amplitude, 5, kVentricle, kModeDDD, "DDD", atrium)->AmpSel, 0);
    // Single-chamber groups: the first chamber.
    EXPECT_EQ(pickerForStripButton(StripButton::Amplitude, 25, kNoChamber, kModeVVI, "VVI", atrium)->AmpSel, 0);

    // The pulse-width picker is shown behind, its flag set after placing.
    const auto pw = pickerForStripButton(StripButton::PulseWidth, 12, kVentricle, kModeDDD, "DDD", atrium);
    EXPECT_FALSE(pw->bringToFront);
    EXPECT_FALSE(pw->pickFromThrFirst);
    // Rate pickers by group.
    struct RateCase {
        std::int16_t model;
        std::string_view picker;
        std::int16_t rateSel;
        std::optional<int> height;
    };
    // The fixed height of 3705 belongs to the Dual models only, and an empty height means that
    // none is set. Group N opens Frt with selector 20, whereas the Single models open the same
    // picker with 0.
    const RateCase rates[] = {{5, "Frtms", 0, 3705}, {10, "Frtms", 0, 3705}, {12, "Frtms", 0, {}}, {25, "Frtms", 0, {}},
                              {16, "Frt", 20, {}},   {28, "Frt", 20, {}},    {2, "Frt", 0, {}},    {11, "Frt", 0, {}}};
    for (const RateCase& r : rates) {
        const auto p = pickerForStripButton(StripButton::Rate, r.model, kVentricle, kModeDDD, "DDD", atrium);
        EXPECT_EQ(p->picker, r.picker) << r.model;
        EXPECT_EQ(p->RateSel, r.rateSel) << r.model;
        EXPECT_EQ(p->heightTwips, r.height) << r.model;
        EXPECT_TRUE(p->rateCaptionBpm);
    }
    // The sensed AV delay only in VDD; the mode button opens nothing.
    EXPECT_FALSE(pickerForStripButton(StripButton::SensedAv, 12, kVentricle, kModeDDD, "DDD", atrium));
    const auto savd = pickerForStripButton(StripButton::SensedAv, 12, kVentricle, kModeVDD, "VDD", atrium);
    ASSERT_TRUE(savd);
    EXPECT_EQ(savd->AviSel, 1);
    EXPECT_TRUE(savd->ownedByMainWindow);
    // VDD is used here because it is the mode in which the sensed AV delay does open a picker, so
    // the empty result comes from the button and not from the mode.
    EXPECT_FALSE(pickerForStripButton(StripButton::Mode, 12, kVentricle, kModeVDD, "VDD", atrium));
    EXPECT_EQ(pickerForStripButton(StripButton::UpperRate, 12, kVentricle, kModeVDD, "VDD", atrium)->picker, "lurr");
}

// Each input has a different value, so a term left out or counted twice changes the sum.
TEST(ThresholdRules, PickerPlacementAddsItsPlainNumbers) {
    PickerPlacement p;
    p.windowLeft = 1000;
    p.windowTop = 2000;
    p.panelLeft = 10;
    p.panelTop = 20;
    p.toolbarHeight = 30;
    p.buttonLeft = 40;
    p.buttonTop = 50;
    p.clickX = 5;
    p.clickY = 6;
    p.twipsPerPixelX = 15;
    const PickerPosition pos = stripPickerPosition(p);
    // Only panelLeft is scaled by twipsPerPixelX: 10 * 15 = 150, which gives 1195 in all. The
    // button and click offsets are added as they are.
    EXPECT_DOUBLE_EQ(pos.left, 1000 + 150 + 40 + 5);
    // No scaling applies vertically, so panelTop counts as 20. The final 200 is a fixed offset
    // that comes from none of the inputs, and the sum is 2306.
    EXPECT_DOUBLE_EQ(pos.top, 2000 + 20 + 30 + 50 + 6 + 200);
}

}  // namespace
