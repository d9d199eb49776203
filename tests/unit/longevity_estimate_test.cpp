// Battery longevity: chamber currents by amplitude band, the total current
// with its mode and family terms, the capacity left by battery voltage, and
// the window's texts for the worked cases.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/longevity_estimate.h"
#include "services/longevity_layout.h"

using namespace longevity;

namespace {

// Low runs from 0.2 to 2.5 V and High from 5.2 to 7.5 V, edges included. The other amplitudes
// tested come out as Mid, even 0.1 V below Low and 7.6 V above High. The expected currents show
// why the band matters: Mid costs about 1.95 µA per volt and High about 2.92, half as much again,
// so 7.6 V draws less (14.8169) than 7.5 V (21.9329).
TEST(LongevityCurrent, ChamberCurrentByAmplitudeBand) {
    struct Case {
        double volts;
        AmplitudeBand band;
        // The call below passes the same pulse width in seconds, 0.000488, and 60 bpm as 1.0.
        double microAmps;  // at 0.488 ms and 60 bpm
    };
    const std::vector<Case> cases = {
        {3.5, AmplitudeBand::Mid, 6.8236}, {5.0, AmplitudeBand::Mid, 9.748},    {5.2, AmplitudeBand::High, 15.2068},
        {2.5, AmplitudeBand::Low, 4.8783}, {0.2, AmplitudeBand::Low, 0.3903},   {2.6, AmplitudeBand::Mid, 5.0689},
        {5.1, AmplitudeBand::Mid, 9.9429}, {7.5, AmplitudeBand::High, 21.9329}, {7.6, AmplitudeBand::Mid, 14.8169},
        {0.0, AmplitudeBand::Mid, 0.0},    {0.1, AmplitudeBand::Mid, 0.195},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(amplitudeBand(c.volts), c.band) << c.volts;
        EXPECT_NEAR(chamberCurrent(c.volts, 0.000488, 1.0), c.microAmps, 0.001) << c.volts;
    }
    // band edges compared in hundredths, so a sum that misses 2.5 by a rounding error is still low
    EXPECT_EQ(amplitudeBand(0.1 + 2.4), AmplitudeBand::Low);
    // One hundredth past an edge is enough to change the band: 2.51 has left Low, 5.19 has not yet
    // reached High, and 0.19 is under Low's lower edge and so falls back to Mid.
    EXPECT_EQ(amplitudeBand(2.51), AmplitudeBand::Mid);
    EXPECT_EQ(amplitudeBand(5.19), AmplitudeBand::Mid);
    EXPECT_EQ(amplitudeBand(0.19), AmplitudeBand::Mid);
}

// Fills the first row's fields alone, as texts with their leading space. The ventricular and LV
// fields and the battery voltage keep their defaults, and the estimate takes that default voltage
// as no reading.
LongevityInputs single(std::int16_t model, const char* mode, const char* rate, const char* amp, const char* pw) {
    LongevityInputs in;
    in.modelCode = model;
    in.modeCaption = mode;
    in.rate = rate;
    in.amp = amp;
    in.pw = pw;
    return in;
}

// Gives the three chambers the same amplitude and width, so each paced chamber adds the same
// current and an expected total can be written as a multiple of it.
LongevityInputs dual(std::int16_t model, const char* mode, const char* rate = " 60") {
    LongevityInputs in;
    in.modelCode = model;
    in.modeCaption = mode;
    in.rate = rate;
    in.amp = in.vamp = in.lvamp = " 3.5";
    in.pw = in.vpw = in.lvpw = " .488";
    return in;
}

TEST(LongevityCurrent, TotalCurrentWorkedCases) {
    // At 70 bpm the rate factor F is 70/60. The base of 2.1 x F gives 2.45 and the chamber 6.8236
    // x F gives 7.9608; with the constants 6 and 3 that makes 19.4108.
    EXPECT_NEAR(averageCurrent(single(2, "VVI", " 70", " 3.5", " .488")), 19.4108, 0.0001);
    // Two chambers at 6.8236 on a base of 14.1, less the 2.5 credit and plus 3: 14.1 + 13.6472 -
    // 2.5 + 3 = 28.2472.
    EXPECT_NEAR(averageCurrent(dual(12, "DDD")), 28.247, 0.001);
}

// Expected values are spelled out as sums, so each line shows which terms a mode or model brings
// in. For 24 VDDR, the 8.5 is the 6 of a VDD mode and the 2.5 of a rate-responsive one, which
// gives 14.1 + 6.8236 + 8.5 - 2.5 + 3 = 29.9236.
TEST(LongevityCurrent, ModeAndFamilyTerms) {
    const double I = 6.8236;  // one chamber at 3.5 V, 0.488 ms, 60 bpm
    struct Case {
        const char* name;
        LongevityInputs in;
        double microAmps;
    };
    // Takes the inputs by value and returns the changed copy. The duty scales the chamber
    // currents: at 50% the two chambers of DDD count as 2 x 6.8236 x 0.5, a single I, while the
    // base, the credit and the final 3 stay whole.
    auto withDuty = [](LongevityInputs in, const char* duty) {
        in.duty = duty;
        return in;
    };
    auto withBiv = [](LongevityInputs in, bool caption, bool box) {
        in.bivCaptionOn = caption;
        in.chkBivTicked = box;
        return in;
    };
    const std::vector<Case> cases = {
        {"5 VVI", dual(5, "VVI"), 14.1 + I + 3},
        {"5 VDD", dual(5, "VDD"), 14.1 + I + 6 + 3},
        {"5 AAI", dual(5, "AAI"), 14.1 + I + 3},
        {"5 DDD", dual(5, "DDD"), 14.1 + 2 * I + 3},
        {"5 ODO", dual(5, "ODO"), 14.1 + 3},
        // a caption in neither table counts the ventricle alone
        {"5 OOO", dual(5, "OOO"), 14.1 + I + 3},
        // the VDD models pace no atrium
        {"8 AAI", dual(8, "AAI"), 14.1 + 3},
        {"10 DDD", dual(10, "DDD"), 14.1 + I + 3},
        // rate-responsive modes, with the 2.5 credit of model 12
        {"12 VVIR", dual(12, "VVIR"), 14.1 + I + 2.5 - 2.5 + 3},
        {"24 VDDR", dual(24, "VDDR"), 14.1 + I + 8.5 - 2.5 + 3},
        {"28 AAIR", dual(28, "AAIR"), 14.1 + I + 2.5 - 2.5 + 3},
        {"21 DDDR", dual(21, "DDDR"), 14.1 + 2 * I + 2.5 + 3},
        // duty 0 % leaves only the terms added after the duty
        {"12 DDD 0%", withDuty(dual(12, "DDD"), "0%"), 14.1 - 2.5 + 3},
        {"12 DDD 50%", withDuty(dual(12, "DDD"), "50%"), 14.1 + I - 2.5 + 3},
        // LV pacing: model 6 by its caption with a fixed-amplitude term (as 5.0 V), 21 by its box
        {"6 DDD biv", withBiv(dual(6, "DDD"), true, false), 14.1 + 2 * I + 9.748 + 3},
        {"6 DDD box only", withBiv(dual(6, "DDD"), false, true), 14.1 + 2 * I + 3},
        {"21 DDD biv", withBiv(dual(21, "DDD"), false, true), 14.1 + 3 * I + 3},
        {"21 DDD caption only", withBiv(dual(21, "DDD"), true, false), 14.1 + 2 * I + 3},
        // single-chamber: the high band takes 2.4 x F
        {"2 high band", single(2, "VVI", " 60", " 5.2", " .488"), 2.4 + 6 + 15.2068 + 3},
        {"2 no rate", single(2, "VVI", "", " 5.2", " .488"), 6 + 3},
        // sensor models: 4.5 in a rate-responsive mode, 1.5 otherwise
        {"19 VVIR", single(19, "VVIR", " 60", " 3.5", " .488"), 2.1 + 6 + I + 4.5 + 3},
        {"13 VVI", single(13, "VVI", " 60", " 3.5", " .488"), 2.1 + 6 + I + 1.5 + 3},
        {"27 VVIR", single(27, "VVIR", " 60", " 3.5", " .488"), 2.1 + 6 + I + 3},
    };
    for (const auto& c : cases) EXPECT_NEAR(averageCurrent(c.in), c.microAmps, 0.001) << c.name;
}

// The comparison is between optionals, so a model without a capacity must return an empty value; a
// capacity of zero would fail. Model 16 is in the model catalogue and still has none, so callers
// have to handle the empty case for real models as well as for code 0.
TEST(LongevityCapacity, ByModel) {
    struct Case {
        std::int16_t model;
        std::optional<double> ah;
    };
    for (const Case& c : std::vector<Case>{{3, 1.75},
                                           {5, 1.55},
                                           {9, 1.55},
                                           {10, 1.55},
                                           {1, 1.26},
                                           {2, 1.26},
                                           {11, 1.26},
                                           {19, 1.26},
                                           {30, 1.26},
                                           {0, std::nullopt},
                                           {16, std::nullopt},
                                           {14, std::nullopt}})
        EXPECT_EQ(batteryCapacityAh(c.model), c.ah) << c.model;
}

TEST(LongevityCapacity, RemainingByBatteryVoltage) {
    struct Case {
        double volts;
        double share;
    };
    for (const Case& c : std::vector<Case>{{3.1, 1.0},
                                           {2.79, 1.0},
                                           {2.78, 0.85},
                                           {2.75, 0.85},
                                           {2.74, 0.65},
                                           {2.7, 0.65},
                                           {2.69, 0.45},
                                           {2.65, 0.45},
                                           {2.6, 0.25},
                                           {2.55, 0.2},
                                           {2.5, 0.15},
                                           {2.45, 0.1},
                                           {2.4, 0.05},
                                           {2.39, 0.0},
                                           {0.0, 0.0},
                                           // 2.7 reached by a sum that misses it in binary
                                           {2.6 + 0.1, 0.65}})
        EXPECT_NEAR(remainingCapacity(1.26, c.volts), 1.26 * c.share, 1e-12) << c.volts;
}

// The fraction of a year is turned into days of a 365-day year, then cut down to whole months of
// 30 days. For 7.41 that is 0.41 x 365 = 149.65 days, and 149.65 / 30 leaves 4 months, not 5.
TEST(LongevityTexts, YearsAndMonths) {
    EXPECT_EQ(lifeText(7.41), "7 Years 4 Months");
    EXPECT_EQ(lifeText(5.09), "5 Years 1 Months");
    EXPECT_EQ(lifeText(0.0), "0 Years 0 Months");
    // 361 days hold twelve 30-day months, and the twelfth is not carried into the years. Counting
    // months as twelfths of a year would give 11 here, so this case pins the 30-day month.
    EXPECT_EQ(lifeText(2.0 + 361.0 / 365), "2 Years 12 Months");
}

TEST(LongevityTexts, WorkedEstimates) {
    struct Case {
        const char* name;
        LongevityInputs in;
        LongevityTexts texts;
    };
    // A voltage set here is shown as a reading, with a leading space and no padding zeros (" 2.8
    // V"). Without one the text is the fixed "2.80 V", so the two forms tell a measured 2.8 V from
    // an assumed one.
    auto at = [](LongevityInputs in, double volts) {
        in.battVolts = volts;
        return in;
    };
    const std::vector<Case> cases = {
        {"2 VVI, no reading",
         single(2, "VVI", " 70", " 3.5", " .488"),
         {"7 Years 4 Months", "7 Years 4 Months", "2.80 V"}},
        {"2 VVI at 2.72 V",
         at(single(2, "VVI", " 70", " 3.5", " .488"), 2.72),
         {"7 Years 4 Months", "4 Years 9 Months", " 2.72 V"}},
        {"2 VVI at 2.8 V",
         at(single(2, "VVI", " 70", " 3.5", " .488"), 2.8),
         {"7 Years 4 Months", "7 Years 4 Months", " 2.8 V"}},
        {"2 VVI at 2.39 V",
         at(single(2, "VVI", " 70", " 3.5", " .488"), 2.39),
         {"7 Years 4 Months", "0 Years 0 Months", " 2.39 V"}},
        {"12 DDD", dual(12, "DDD"), {"5 Years 1 Months", "5 Years 1 Months", "2.80 V"}},
        {"25 VVIR at 2.78 V",
         at(single(25, "VVIR", " 70", " 2.5", " .4"), 2.78),
         {"6 Years 11 Months", "5 Years 11 Months", " 2.78 V"}},
    };
    for (const auto& c : cases) EXPECT_EQ(estimateLongevity(c.in), c.texts) << c.name;
}

TEST(LongevityTexts, OlderDualModelsShowNoRemainingLife) {
    for (std::int16_t model : {5, 6, 7, 8, 10}) {
        LongevityInputs in = dual(model, "VVI");
        in.battVolts = 2.75;
        const auto t = estimateLongevity(in);
        EXPECT_NE(t.estimated, "--") << model;
        EXPECT_EQ(t.remaining, "--") << model;
        EXPECT_EQ(t.battery, " 2.75 V") << model;
        // without a battery reading the remaining life is the estimated one
        in.battVolts = 0;
        // The same inputs are used again with just the voltage cleared, so the return of the
        // remaining life can come from nothing but the missing reading.
        const auto full = estimateLongevity(in);
        EXPECT_EQ(full.remaining, full.estimated) << model;
        EXPECT_EQ(full.battery, "2.80 V") << model;
    }
}

// With no capacity there is nothing to divide by the current, so both lives show dashes and not "0
// Years 0 Months", which stands for an empty battery. The battery text does not depend on the
// capacity and still follows the reading.
TEST(LongevityTexts, ModelWithoutCapacityShowsNoEstimate) {
    for (std::int16_t model : {16, 0}) {
        LongevityInputs in = single(model, "VVI", " 70", " 3.5", " .488");
        // The parentheses around the expected value are needed: the preprocessor would otherwise
        // split the macro's arguments at the commas inside the braces.
        EXPECT_EQ(estimateLongevity(in), (LongevityTexts{"--", "--", "2.80 V"})) << model;
        in.battVolts = 2.81;
        EXPECT_EQ(estimateLongevity(in), (LongevityTexts{"--", "--", " 2.81 V"})) << model;
    }
}

// The mode picks the first and the ventricular row from a table that differs by model: DVI shows
// no row on model 7's older generation (tried on model 5), yet DVIR shows both on model 28. Models
// 8 and 10 get no first row even in AAI or DDD. The LV row needs both the biventricular flag and a
// model with an LV channel, so model 12 stays without it when the flag is set.
TEST(LongevityLayout, RowsByModelAndMode) {
    struct Case {
        std::int16_t model;
        const char* mode;
        bool biv;
        bool first, v, lv;
    };
    const std::vector<Case> cases = {
        // single-chamber: one row whatever the mode
        {2, "VVI", false, true, false, false},
        {25, "AAIR", true, true, false, false},
        {19, "OFF", false, true, false, false},
        {16, "VVI", true, true, false, false},
        {5, "VVI", false, false, true, false},
        {7, "VDD", false, false, true, false},
        {5, "AAT", false, true, false, false},
        {7, "DDI", false, true, true, false},
        {5, "DVI", false, false, false, false},
        {7, "VVIR", false, false, false, false},
        {8, "VDD", false, false, true, false},
        {10, "VVT", false, false, true, false},
        {8, "AAI", false, false, false, false},
        {10, "DDD", false, false, false, false},
        {12, "VDDR", false, false, true, false},
        {24, "AATR", false, true, false, false},
        {28, "DVIR", false, true, true, false},
        {12, "ODO", false, false, false, false},
        {6, "DDD", false, true, true, false},
        {6, "DDD", true, true, true, true},
        {21, "VVI", true, false, true, true},
        {21, "AAI", false, true, false, false},
        // the LV row shows whatever the mode
        {6, "ODO", true, false, false, true},
        {21, "OFF", true, false, false, true},
        {12, "DDD", true, true, true, false},
    };
    for (const auto& c : cases) {
        const auto rows = longevityRows(c.model, c.mode, c.biv);
        EXPECT_EQ(rows.firstRow, c.first) << c.model << " " << c.mode;
        EXPECT_EQ(rows.vRow, c.v) << c.model << " " << c.mode;
        EXPECT_EQ(rows.lvRow, c.lv) << c.model << " " << c.mode;
    }
    EXPECT_EQ(longevityRows(2, "VVI", false).pwLabel, "PW");
    EXPECT_EQ(longevityRows(2, "VVI", false).ampLabel, "AMP");
    // The labels go by the model and not by the rows on show: model 10 gets the "A" labels
    // although none of its cases above shows the first row.
    EXPECT_EQ(longevityRows(10, "OOO", false).pwLabel, "A PW");
    EXPECT_EQ(longevityRows(28, "VVI", false).ampLabel, "A AMP");
}

// The captions take no model or mode, so one call covers them; they are compared letter for
// letter.
TEST(LongevityLayout, Captions) {
    const auto c = longevityCaptions();
    EXPECT_EQ(c.title, "Life Calculation");
    EXPECT_EQ(c.parameters, "Parameter");
    EXPECT_EQ(c.estimated, "Estimated Life");
    EXPECT_EQ(c.remaining, "Remaining Life");
}

}  // namespace
