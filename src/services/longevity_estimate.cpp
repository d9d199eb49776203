/*
 * Turns the panel's texts into an average battery current, and that current into years of life.
 * estimateLongevity drives it: it looks up the model's capacity, has averageCurrent parse the
 * texts and add up chamber currents and overheads, and divides the capacity by the result. For the
 * remaining life, remainingCapacity first reduces the capacity by the measured voltage. No state
 * is kept between calls. Currents are in microamperes, and voltages are compared in whole
 * hundredths.
 */
#include "services/longevity_estimate.h"

#include <array>
#include <cmath>
#include <string_view>

#include "dialogs/picker_text.h"
#include "model/model_catalogue.h"

namespace longevity {

namespace {

// Single-chamber models with an activity sensor, whose sensor draws a current of its own.
bool hasSingleChamberSensor(std::int16_t m) { return isRateResponsive(m) && !isDualChamber(m); }
// Models whose current above 3 µA is credited 2.5 µA.
bool hasCurrentCredit(std::int16_t m) { return m == 12 || m == 24 || m == 28; }
// LV pacing of the bi-ventricular models: 6 by the `lbiv` caption with a
// fixed-amplitude term, 21 by the `chkBiv` box with its own amplitude.
constexpr std::int16_t kLvFixedAmplitudeModel = 6;
constexpr std::int16_t kLvOwnAmplitudeModel = 21;

struct CapacityRow {
    std::int16_t model;
    double ampereHours;
};
// The array size has to match the number of rows: a larger size would add zeroed rows, and model 0
// would then find a capacity of 0 and show "0 Years 0 Months" instead of "--".
constexpr std::array<CapacityRow, 21> kCapacities = {{
    {3, 1.75},  {5, 1.55},  {6, 1.55},  {7, 1.55},  {8, 1.55},  {9, 1.55},  {10, 1.55},
    {1, 1.26},  {2, 1.26},  {4, 1.26},  {11, 1.26}, {12, 1.26}, {13, 1.26}, {19, 1.26},
    {21, 1.26}, {24, 1.26}, {25, 1.26}, {27, 1.26}, {28, 1.26}, {29, 1.26}, {30, 1.26},
}};

// Chamber current: factors in the order the formulas were written.
constexpr double kLowTimeConstant = 532 * 0.000006;  // 3.192 ms
// Both time constants are in seconds, so pulse widths must be in seconds too when they are divided
// by them.
constexpr double kTimeConstant = 520 * 0.00000566;   // 2.9432 ms
// Equals 20 * 0.638 * 5.0, the mid-band formula of chamberCurrent at a fixed 5.0 V.
constexpr double kModel6LvFactor = 63.8;

// Pacing-independent drains.
constexpr double kSingleRateFactor = 2.1;
constexpr double kSingleHighBandRateFactor = 2.4;
constexpr double kSingleBase = 6;
constexpr double kDualRateFactor = 2.1;
constexpr double kDualBase = 12;
constexpr double kSensorRateModes = 4.5;
constexpr double kSensorOtherModes = 1.5;
constexpr double kCreditAbove = 3.0;
constexpr double kCredit = 2.5;
constexpr double kConstantDrain = 3.0;

constexpr double kHoursPerYear = 8760;
constexpr double kMicro = 1000000;

// Rounds rather than cuts, because 2.55 * 100 can come out just below 255 in floating point; cut
// to 254 it would land one voltage step too low.
int hundredths(double volts) { return static_cast<int>(std::lround(volts * 100)); }

double number(const std::string& text) { return leadingValue(text); }

// Compares whole captions, so "VVI" does not match "VVIR" and the order of the tests in
// dualModeCurrent does not change the result.
bool isOneOf(std::string_view mode, std::initializer_list<std::string_view> set) {
    for (auto m : set)
        if (m == mode) return true;
    return false;
}

// The dual-chamber path's current by the mode caption: the plain modes
// first, then the rate-responsive ones; a caption in neither leaves the
// ventricular current.
double dualModeCurrent(std::string_view mode, double iv, double ia) {
    if (isOneOf(mode, {"VVI", "VOO", "VVT"})) return iv;
    if (mode == "VDD") return iv + 6.0;
    if (isOneOf(mode, {"AAI", "AOO", "AAT"})) return ia;
    if (isOneOf(mode, {"DDD", "DOO", "DDI", "DVI"})) return iv + ia;
    if (isOneOf(mode, {"ODO", "OAO", "OVO"})) return 0;
    if (isOneOf(mode, {"VVIR", "VOOR", "VVTR"})) return iv + 2.5;
    // The 6.0 of VDD plus the 2.5 that the other rate-responsive modes add.
    if (mode == "VDDR") return iv + 8.5;
    if (isOneOf(mode, {"AAIR", "AOOR", "AATR"})) return ia + 2.5;
    if (isOneOf(mode, {"DDDR", "DOOR", "DDIR", "DVIR"})) return iv + ia + 2.5;
    return iv;
}

std::string wholeText(int value) { return std::to_string(value); }

}  // namespace

// An empty result keeps "no entry" apart from a capacity of zero; estimateLongevity turns it into
// "--".
std::optional<double> batteryCapacityAh(std::int16_t modelCode) {
    for (const auto& row : kCapacities)
        if (row.model == modelCode) return row.ampereHours;
    return std::nullopt;
}

AmplitudeBand amplitudeBand(double volts) {
    const int c = hundredths(volts);
    if (c >= 20 && c <= 250) return AmplitudeBand::Low;
    if (c >= 520 && c <= 750) return AmplitudeBand::High;
    return AmplitudeBand::Mid;
}

// The three formulas share one shape, factor * U * (1 - exp(-width / time constant)) * F, and the
// 2.8 cancels out. The factors come to 13.764 for Low, 12.76 for Mid and 19.14 for High. For
// example 2.5 V, 0.5 ms and 1 pulse per second fall in Low and give 34.41 * 0.145, about 4.99 µA.
double chamberCurrent(double volts, double widthSeconds, double pulsesPerSecond) {
    const double U = volts;
    const double F = pulsesPerSecond;
    switch (amplitudeBand(volts)) {
        case AmplitudeBand::Low:
            return 20 * 2.8 * 1.147 * U * (15.0 / 25) * (1 - std::exp(-widthSeconds / kLowTimeConstant)) * F / 2.8;
        case AmplitudeBand::High:
            return 30 * 2.8 * 0.638 * U * (1 - std::exp(-widthSeconds / kTimeConstant)) * F / 2.8;
        case AmplitudeBand::Mid:
            break;
    }
    return 20 * 2.8 * 0.638 * U * (1 - std::exp(-widthSeconds / kTimeConstant)) * F / 2.8;
}

double averageCurrent(const LongevityInputs& in) {
    const double duty = number(in.duty);
    // Beats per minute become pulses per second here, and milliseconds become seconds below, as
    // chamberCurrent expects.
    const double F = number(in.rate) / 60;
    const double amp = number(in.amp), vamp = number(in.vamp), lvamp = number(in.lvamp);
    const double pw = number(in.pw) / 1000, vpw = number(in.vpw) / 1000, lvpw = number(in.lvpw) / 1000;
    const std::int16_t m = in.modelCode;
    double current = 0;
    if (isDualChamber(m)) {
        double ia = 0;
        // VDD models keep ia at 0, so the first row's amplitude and width do not count for them.
        if (!isVdd(m)) ia = chamberCurrent(amp, pw, F);
        if (m == kLvFixedAmplitudeModel && in.bivCaptionOn)
            ia += (1 - std::exp(-lvpw / kTimeConstant)) * kModel6LvFactor * F;
        // The LV share is carried in ia, so it reaches the total through the modes for which
        // dualModeCurrent uses ia.
        if (m == kLvOwnAmplitudeModel && in.chkBivTicked) ia += chamberCurrent(lvamp, lvpw, F);
        const double iv = chamberCurrent(vamp, vpw, F);
        current = dualModeCurrent(in.modeCaption, iv, ia);
        // The duty scales the pacing current but not the overheads: at 60 bpm, 10 µA and 50% this
        // gives 2.1 + 12 + 5 = 19.1.
        current = (kDualRateFactor * F + kDualBase) + current * duty / 100;
    } else {
        current = chamberCurrent(amp, pw, F);
        const double rateFactor =
            amplitudeBand(amp) == AmplitudeBand::High ? kSingleHighBandRateFactor : kSingleRateFactor;
        current = (rateFactor * F + kSingleBase) + current * duty / 100;
        if (hasSingleChamberSensor(m)) {
            const bool rateMode = isOneOf(in.modeCaption, {"VVIR", "VOOR", "VVTR", "AAIR", "AOOR", "AATR"});
            current += rateMode ? kSensorRateModes : kSensorOtherModes;
        }
    }
    // The threshold is tested before the constant drain is added: 13.0 becomes 10.5, and 13.5 is
    // returned.
    if (hasCurrentCredit(m) && current > kCreditAbove) current -= kCredit;
    return current + kConstantDrain;
}

double remainingCapacity(double capacityAh, double battVolts) {
    struct Step {
        int fromHundredths;
        double used;  // share of the capacity used
    };
    constexpr std::array<Step, 9> kSteps = {{
        {279, 0.0},
        {275, 0.15},
        {270, 0.35},
        {265, 0.55},
        {260, 0.75},
        {255, 0.80},
        {250, 0.85},
        {245, 0.90},
        {240, 0.95},
    }};
    // The steps must stay in falling order, because the first one reached wins. At 2.72 V, 272
    // misses 279 and 275 but reaches 270, so 35% counts as used and 1.26 Ah leaves 0.819 Ah.
    const int v = hundredths(battVolts);
    for (const auto& step : kSteps)
        if (v >= step.fromHundredths) return capacityAh - step.used * capacityAh;
    return 0;
}

std::string lifeText(double years) {
    const double whole = std::floor(years);
    // Takes 30 days as a month and cuts the fraction: 7.35 years leaves 0.35 * 365 / 30 = 4.26,
    // shown as "7 Years 4 Months".
    const int months = static_cast<int>(std::floor((years - whole) * 365 / 30));
    return wholeText(static_cast<int>(whole)) + " Years " + wholeText(months) + " Months";
}

LongevityTexts estimateLongevity(const LongevityInputs& in) {
    LongevityTexts out;
    const bool noReading = hundredths(in.battVolts) == 0;
    const auto capacity = batteryCapacityAh(in.modelCode);
    const double current = averageCurrent(in);
    // A current that is not positive cannot come from panel values; it shows no life rather than a wrong one.
    const bool estimable = capacity && std::isfinite(current) && current > 0;
    if (estimable) {
        // Microampere-hours divided by microamperes and hours per year give years. With 1.26 Ah
        // and 16.09 µA that is 1260000 / (8760 * 16.09) = 8.94, shown as "8 Years 11 Months".
        out.estimated = lifeText(*capacity * kMicro / (kHoursPerYear * current));
        out.remaining = isOlderDual(in.modelCode)
                            ? kNoEstimate
                            : lifeText(remainingCapacity(*capacity, in.battVolts) * kMicro / (kHoursPerYear * current));
    } else {
        out.estimated = kNoEstimate;
        out.remaining = kNoEstimate;
    }
    // Has to come after the branch above, since it replaces the remaining life set there,
    // including the "--" of the older dual-chamber models.
    if (noReading) {
        out.remaining = out.estimated;
        out.battery = kFullBatteryText;
    } else {
        out.battery = numberText(hundredths(in.battVolts) / 100.0) + " V";
    }
    return out;
}

}  // namespace longevity
