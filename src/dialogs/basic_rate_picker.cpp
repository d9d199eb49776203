// The basic-rate picker of the older dual-chamber (A), the dual-chamber
// rate-responsive (B) and the single-chamber rate-responsive (C) families,
// as rates in bpm or as intervals in ms.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"
#include "model/param_codec.h"
#include "dialogs/scale_timing.h"

namespace {
// Shows the basic rates as bpm or as ms and stores the index clicked. Both views edit the same
// code, lrbpm, so a button means the same setting in either. layoutBasicRate finds the family,
// builds a RateRules for it and, button by button, sets caption, marks and red colour. RateRules
// turns an index into a rate and an interval and tests that candidate against the other stored
// settings, or against the panel's captions in group A.
constexpr int kBpmView = 0, kMsView = 2;
constexpr int kMinuteMs = 60000;

enum class Group { None, A, B, C };

Group groupOf(std::int16_t m) {
    if (isOlderDual(m)) return Group::A;
    if (isScaleFamily(m)) return Group::B;
    if (isSingleRate(m)) return Group::C;
    return Group::None;
}

// Rates and intervals of a stored code, and the values the rules compare.
struct RateRules {
    Group group;
    bool bpmView;
    // Held by reference, so a RateRules must not outlive the input it was built from.
    const PickerInput& in;

    // Group A looks the rate up and gets 0 for a missing entry. The others count in steps of 2
    // bpm: index 20 is 70 bpm in B and 72 bpm in C.
    int rate(int i) const {
        if (group == Group::A) return entryTag(ValueTableId::Frtms_spms, i).value_or(0);
        return (group == Group::B ? 30 : 32) + 2 * i;
    }
    int interval(int i) const {
        if (group == Group::A) return static_cast<int>(entryTooltipNumber(ValueTableId::Frtms_spms, i).value_or(0));
        // Whole-number division drops the fraction, so 70 bpm gives 857 ms. A rate of 0 gives
        // interval 0 instead of dividing by zero.
        const int r = rate(i);
        return r > 0 ? kMinuteMs / r : 0;
    }

    bool groupA(int i) const {
        using namespace mode;
        const ParamSet& w = in.working;
        const int m = w.lmo;
        const int r = rate(i);
        const int ri = interval(i);
        const double upper = leadingValue(in.captions.lurr, 4);
        const double pvarp = leadingValue(in.captions.lpvarp, 4);
        const double vrp = leadingValue(in.captions.lrvp, 4);
        // The same delay code has two readings in the table: the tooltip value serves the paced
        // rules, the tag value the VDD rules.
        const double av = entryTooltipNumber(ValueTableId::Fav_sav, w.lavi).value_or(0);
        const double avt = entryTag(ValueTableId::Fav_sav, w.lavi).value_or(0);
        bool red = false;
        if (bpmView) {
            // The table compared with dyrt1 begins at button 15, hence the shift: button 17 reads
            // entry 2. Lower buttons and missing entries are not tested.
            if (w.ldyavi == kTrue && i >= 15) {
                const auto code = entryTag(ValueTableId::Furd_surd, i - 15);
                if (code && *code < w.dyrt1) red = true;
            }
            if ((m == VVT || m == AAT) && r >= upper) red = true;
            if (m == DDD && (pvarp + av > ri || vrp + av > ri || r >= upper)) red = true;
            if (m == VDD && (pvarp + avt > ri || vrp + avt > ri || r >= upper)) red = true;
            if (m == DDI && (pvarp + av > ri || vrp + av > ri)) red = true;
            if (m == DOO && ri - av <= 250) red = true;
        } else {
            // Relies on the order of the mode codes: those up to AAT are the single-chamber modes,
            // which have no AV delay to add. For an upper rate of 120 bpm the shortest interval
            // allowed is 503 ms.
            if (m > AAT && m != DOO) {
                if (ri < pvarp + av || ri < vrp + av) red = true;
                // A caption without a rate gives no upper-rate interval to compare.
                if (upper >= 1 && ri < 3 + static_cast<int>(kMinuteMs / upper)) red = true;
            }
            if (m == DOO && ri - av < 250) red = true;
        }
        // The rate hysteresis of the single-chamber sensing modes must still
        // fit its field at the new basic interval.
        if (isAnyOf(m, {VVI, VVT, AAI, AAT}) && !olderDualHysteresisFits(w.lhy, i)) red = true;
        return red;
    }

    bool groupB(int i) const {
        using namespace mode;
        const ParamSet& w = in.working;
        const ScaleTiming t(w);
        const int m = w.lmo;
        const int r = rate(i);
        const int ri = interval(i);
        const int avh = t.avHysteresis;
        bool red = false;
        // The rate less its hysteresis, in steps of 4 bpm, must not fall below 30. At 40 bpm, code
        // 2 gives 32 and passes, code 3 gives 28 and is red.
        if (in.rateHysOn == kTrue && r - 4 * w.lhy < 30) red = true;
        if (isAnyOf(m, {VVT, AAT, DDD, VDD}) && r >= t.upperRate) red = true;
        if (bpmView && isAnyOf(m, {AAI, AAT, AAIR, AATR}) && t.arp >= ri) red = true;
        if (bpmView && isAnyOf(m, {VVI, VVT, VVIR, VVTR}) && t.vrp >= ri) red = true;
        if (isAnyOf(m, {DDDR, VDDR, VVTR, AATR}) && (r >= t.upperRate || r >= t.sensorRate)) red = true;
        if (isAnyOf(m, {DOOR, DDIR, DVIR, VVIR, VOOR, AAIR, AOOR}) && r >= t.sensorRate) red = true;
        // ri belongs to the candidate button, while the refractory periods, AV delays and
        // hysteresis come from the stored set.
        if (isAnyOf(m, {DDD, DDI, DDDR, DDIR}) && t.pvarp + t.pavi + avh + 5 > ri) red = true;
        if (isAnyOf(m, {DDD, DDI, DVI, DDDR, DDIR, DVIR}) && t.vrp + t.pavi + avh + 5 > ri) red = true;
        if (isAnyOf(m, {VDD, VDDR}) && (t.pvarp + t.savi + avh + 5 > ri || t.vrp + t.savi + avh + 5 > ri)) red = true;
        // The tachy rate must lie more than 4 bpm above the basic rate: at 100 bpm, 104 is red and
        // 105 is not.
        if (isAnyOf(m, {DDD, VDD, DDDR, VDDR}) && t.tachyRate <= r + 4) red = true;
        // The views differ only at the boundary: a gap of exactly 250 ms is red in the bpm view
        // and accepted in the ms view.
        if (isAnyOf(m, {DOO, DOOR}) && (bpmView ? ri - t.pavi <= 250 : ri - t.pavi < 250)) red = true;
        return red;
    }

    bool groupC(int i) const {
        using namespace mode;
        const ParamSet& w = in.working;
        const int m = w.lmo;
        const int r = rate(i);
        const int ri = interval(i);
        // The stored codes are turned into the units of r and ri before comparing: lurr = 44 is
        // 120 bpm, and lrpp = 10 is 350 ms.
        const int upper = 32 + 2 * w.lurr;
        const int sensor = 32 + 2 * w.RRupr;
        const int rp = 200 + 15 * w.lrpp;
        bool red = false;
        // Both sides start from 32, so a button is red exactly when its index is smaller than the
        // stored hysteresis code.
        if (in.rateHysOn == kTrue && r - 2 * w.lhy < 32) red = true;
        if (isAnyOf(m, {VVT, AAT, VVTR, AATR}) && r >= upper) red = true;
        if (isAnyOf(m, {VVI, VVT, AAI, AAT, VVIR, VVTR, AAIR, AATR}) && rp >= ri) red = true;
        if (isAnyOf(m, {VVTR, AATR, VVIR, VOOR, AAIR, AOOR}) && r >= sensor) red = true;
        return red;
    }

    bool conflicts(int i) const {
        switch (group) {
            case Group::A:
                return groupA(i);
            case Group::B:
                return groupB(i);
            case Group::C:
                return groupC(i);
            case Group::None:
                break;
        }
        return false;
    }
};
}  // namespace

void layoutBasicRate(const PickerInput& in, PickerLayout& layout) {
    if (in.selector != kBpmView && in.selector != kMsView) return;
    const Group group = groupOf(in.modelCode);
    if (group == Group::None) return;
    const bool bpmView = in.selector == kBpmView;
    const RateRules rules{group, bpmView, in};
    // In groups B and C the last button shown is 120 bpm: 30 + 2 × 45 and 32 + 2 × 44. Higher
    // buttons are still captioned and tested, but hidden.
    const int lastShown = group == Group::B ? 45 : group == Group::C ? 44 : 50;
    for (int i = 0; i < static_cast<int>(layout.buttons.size()); ++i) {
        ButtonView& b = *buttonAt(layout, i);
        b.visible = i <= lastShown;
        if (bpmView) {
            b.caption = blankNumber(rules.rate(i));
        } else if (group == Group::A) {
            const ValueEntry* e = valueEntry(ValueTableId::Frtms_spms, i);
            b.caption = e ? std::string(e->tooltip) : std::string();
        } else {
            b.caption = blankNumber(rules.interval(i));
        }
        markValue(layout, i, in.working.lrbpm, in.programmed.lrbpm);
        // Comes after markValue, so that the red of a conflict is applied on top of the normal
        // marking.
        if (rules.conflicts(i)) paintRed(layout, i);
    }
}

// The index is the stored code in both views, so no conversion is needed. Any other selector
// returns the working set unchanged.
PickOutcome pickBasicRate(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    if (in.selector == kBpmView || in.selector == kMsView) out.working.lrbpm = static_cast<std::int16_t>(index);
    return out;
}
