/*
 * Builds the parameter strip from scratch on each call: updategrid starts from a blank layout with
 * the rate shown and hands it to the routine of the model's group, which fills in labels, caption
 * sources and chambers for the mode. A caption name left empty hides its button, so a branch shows
 * a button just by naming its source. The result is plain data, and nothing is kept between calls.
 */
#include "threshold/threshold_strip.h"

#include <initializer_list>

namespace threshold {

namespace {

// Mode bytes of the older dual-chamber family.
constexpr std::uint8_t kDualVVI = 16;
constexpr std::uint8_t kDualVOO = 24;
constexpr std::uint8_t kDualAAI = 0;
constexpr std::uint8_t kDualAOO = 8;
constexpr std::uint8_t kDualDDD = 48;
constexpr std::uint8_t kDualDOO = 40;
constexpr std::uint8_t kDualVDD = 33;
constexpr std::uint8_t kDualDDI = 34;
constexpr std::uint8_t kDualNoOutput = 36;

// Labels are only switched on here, and the numbers must lie in 1 to 8, as the index into the
// array is unchecked.
void showLabels(StripLayout& s, std::initializer_list<int> labels) {
    for (int l : labels) s.labelVisible[static_cast<std::size_t>(l)] = true;
}

// The chamber's pulse width, amplitude and sensitivity.
void atrial(StripLayout& s) {
    s.pw = "lp";
    s.ampl = "lam";
    s.sens = "lstt";
    s.shown = {kAtrium, kAtrium, kAtrium};
}
void ventricular(StripLayout& s) {
    s.pw = "lvp";
    s.ampl = "lvm";
    s.sens = "lstv";
    s.shown = {kVentricle, kVentricle, kVentricle};
}
// The left ventricle has no sensitivity field, so its strip shows the ventricular one and reports
// that chamber for it.
void leftVentricular(StripLayout& s) {
    s.pw = "lv2pw";
    s.ampl = "Lv2a";
    s.sens = "lstv";
    s.shown = {kLeftVentricle, kLeftVentricle, kVentricle};
}
// No chosen chamber (-1) falls to the ventricle.
void byChamber(StripLayout& s, int chamber) {
    if (chamber == kAtrium)
        atrial(s);
    else if (chamber == kLeftVentricle)
        leftVentricular(s);
    else
        ventricular(s);
}
// The pulse width and amplitude names are not set, so both buttons stay hidden.
void senseOnly(StripLayout& s, bool atrium) {
    s.sens = atrium ? "lstt" : "lstv";
    s.shown.sensitivity = atrium ? kAtrium : kVentricle;
}

void newerOrRateResponsive(StripLayout& s, const StripInputs& in, Group g) {
    const std::int16_t t = testModeFor(g, in.mode).value_or(kModeVVI);
    s.testMode = t;
    int chamber = in.chamber;
    // The newer single-chamber models are tested through the ventricular fields, so even in AAI
    // they take the ventricular branch below.
    const bool atrialTest = t == kModeAAI && !isNewerSingleChamber(in.modelCode);
    // In the atrial test mode the list is set to the atrium, which refreshes the strip again.
    if (atrialTest) {
        chamber = kAtrium;
        s.chamberIndex = kAtrium;
    }
    // loweredField gives no sensitivity for this chamber in DDD or VDD, so sensing could not be
    // stepped.
    if (chamber == kLeftVentricle) s.sensOption = false;
    s.refreshPanel = true;

    if (t == kModeVVI || t == kModeAAI) {
        showLabels(s, {3, 4, 5});
        if (atrialTest)
            atrial(s);
        else
            ventricular(s);
        // One chamber is left to test, so there is nothing to choose.
        s.chamberListVisible = false;
        return;
    }
    s.chamberListVisible = true;
    if (t == kModeDDD) {
        showLabels(s, {3, 4, 5, 6, 7, 8});
        byChamber(s, chamber);
        s.pavd = "lavi";
        s.savd = "lav2";
        s.upr = "lurr";
        return;
    }
    // VDD
    showLabels(s, {3, 4, 5, 7, 8});
    // VDD senses the atrium without pacing it, so capture cannot be tested there.
    if (chamber == kAtrium) {
        senseOnly(s, true);
        s.ampOption = false;
        s.pwOption = false;
        return;
    }
    byChamber(s, chamber);
    s.savd = "lav2";
    s.upr = "lurr";
}

void olderDual(StripLayout& s, const StripInputs& in) {
    const bool atrium = in.chamber == kAtrium;
    auto chamberPair = [&]() { atrium ? atrial(s) : ventricular(s); };
    // Bits above the low six are dropped: 176 is read as 48 and served as DDD.
    switch (in.dualModeByte & kDualModeMask) {
        case kDualVVI:
            showLabels(s, {3, 4, 5});
            ventricular(s);
            break;
        case kDualVOO:
            showLabels(s, {3, 4});
            ventricular(s);
            // An asynchronous mode does not sense, so the name set just above is taken back and
            // the button stays hidden.
            s.sens = {};
            break;
        case kDualAAI:
            showLabels(s, {3, 4, 5});
            atrial(s);
            break;
        case kDualAOO:
            showLabels(s, {3, 4});
            atrial(s);
            s.sens = {};
            break;
        case kDualDDD:
            showLabels(s, {3, 4, 5, 6, 7, 8});
            chamberPair();
            s.pavd = "lavi";
            s.savd = "lav2";
            s.upr = "lurr";
            break;
        case kDualDOO:
            showLabels(s, {3, 4, 6});
            chamberPair();
            s.sens = {};
            s.pavd = "lavi";
            break;
        case kDualVDD:
            showLabels(s, {3, 4, 5, 7, 8});
            if (atrium) {
                senseOnly(s, true);
                s.ampOption = false;
                s.pwOption = false;
            } else {
                ventricular(s);
                s.savd = "lav2";
                s.upr = "lurr";
            }
            break;
        case kDualDDI:
            showLabels(s, {3, 4, 5, 6});
            chamberPair();
            s.pavd = "lavi";
            break;
        case kDualNoOutput:
            // Without output only the sensitivity is shown; the rate and label 1, set by
            // updategrid, are taken back.
            showLabels(s, {5});
            senseOnly(s, atrium);
            s.rate = {};
            s.labelVisible[1] = false;
            break;
        default:
            // A mode the test does not serve (VVT, AAT, ...): nothing to test.
            s.rate = {};
            s.labelVisible[1] = false;
            s.startBlocked = true;
            break;
    }
}

}  // namespace

StripLayout updategrid(const StripInputs& in) {
    StripLayout s;
    s.labelVisible[1] = true;
    s.labelVisible[2] = true;
    s.rate = "lrbpm";
    const Group g = groupOf(in.modelCode);
    switch (g) {
        case Group::DR:
        case Group::N:
            newerOrRateResponsive(s, in, g);
            break;
        case Group::Single:
        case Group::SR:
            s.testMode = testModeFor(g, in.mode);
            s.refreshPanel = true;
            showLabels(s, {3, 4, 5});
            atrial(s);
            break;
        case Group::Dual:
            olderDual(s, in);
            break;
        case Group::None:
            break;
    }
    // For the Dual group autoVisible stays unset, so the Automatic box keeps its visibility.
    if (g != Group::Dual) s.autoVisible = in.selected == Tested::Sensing;
    s.clearAuto = in.selected != Tested::Sensing;
    return s;
}

}  // namespace threshold
