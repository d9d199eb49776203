// The AV-delay picker: paced and sensed AV delay, the A-LV delay of the
// older bi-ventricular model, the V-V interval and the dynamic AV delays.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"
#include "dialogs/scale_timing.h"
#include "platform/text_table.h"

namespace {
// Lays out the AV-delay buttons and turns a click into new parameter codes. layoutAvDelay chooses
// a layout by selector, which captions the buttons, marks the pending and programmed values and
// then paints red the ones that break a timing rule. The scale family's paced, sensed and V-V
// rules work from the stored codes through AvTiming, while the older dual-chamber family compares
// the panel's captions through PanelTiming. pickAvDelay does not check these rules again; it
// returns a changed copy of the working set.
constexpr int kTextSens = 8;
constexpr int kTextInterval = 58;
constexpr int kTextPace = 60;
constexpr int kPaced = 0, kSensed = 1, kAtrialLv = 2, kVvInterval = 8;
constexpr int kMinuteMs = ScaleTiming::kMinuteMs;
constexpr int kNoInterval = ScaleTiming::kNoInterval;

// The scale family's timing, with the AV extension of the delays and the
// V blanking of the blanking table.
struct AvTiming : ScaleTiming {
    // Short names for the inherited timing, so the rules below stay readable. h adds the AV
    // hysteresis and the LV offset, the two amounts that lengthen a delay beyond its button's
    // value.
    int bi, ui, si, ra, rv, rp, h;
    std::optional<int> blanking;

    // The base class is built first, so its intervals can be copied here. The values are a
    // snapshot: a later change to w needs a new AvTiming. A blanking code without a table entry
    // leaves blanking empty.
    explicit AvTiming(const ParamSet& w)
        : ScaleTiming(w),
          bi(basicInterval),
          ui(upperInterval),
          si(sensorInterval),
          ra(arp),
          rv(vrp),
          rp(pvarp),
          h(avHysteresis + lvOffset),
          blanking(entryTag(ValueTableId::Fbl_sbl, w.lbp)) {}
};

// Tells whether paced button i breaks a rule for the stored mode. The rules are independent and
// can only raise the flag, so their order does not matter and one hit is enough.
bool pacedConflicts(const ParamSet& w, const AvTiming& t, int i) {
    using namespace mode;
    const int m = w.lmo;
    // Button i stands for 20 + 15i ms. With i = 8 and h = 20, own is 140 and d is 160; a PVARP of
    // 275 then needs 275 + 160 + 5 = 440 ms, which is red against any shorter sensor interval.
    const int d = 20 + 15 * i + t.h;
    const int own = 20 + 15 * i;
    bool red = false;
    if (isAnyOf(m, {DDDR, VDDR, DDIR}) &&
        (t.rp + d + 5 > t.si || t.rv + d + 5 > t.si || (w.chkarc == kTrue && d + 255 > t.si))) {
        red = true;
    }
    if (m == DVIR && (t.rv + d + 5 > t.si || (w.chkarc == kTrue && d + 255 > t.si))) red = true;
    if (isAnyOf(m, {DDD, DDI, DDDR, DDIR}) && t.rp + d + 5 > t.bi) red = true;
    if (isAnyOf(m, {DDD, DDI, DVI, DDDR, DDIR, DVIR}) && t.rv + d + 5 > t.bi) red = true;
    // The sentinel is tested before the subtraction, since it is not a real interval. A gap of
    // exactly 250 ms is already red: at 600 ms, button 22 (350 ms) leaves 250 and is red, button
    // 21 (335 ms) leaves 265 and is not.
    if (isAnyOf(m, {DOO, DOOR}) && t.bi != kNoInterval && t.bi - own <= 250) red = true;
    if (m == DOOR && t.si != kNoInterval && t.si - own <= 250) red = true;
    // Picking paced button i also stores i - 1 as the sensed delay, so that sensed delay is held
    // against the upper-rate interval here. Button 0 leaves the sensed delay alone and has nothing
    // to test.
    if (isAnyOf(m, {DDD, VDD, DDDR, VDDR}) && i >= 1) {
        const int sensed = 20 + 15 * (i - 1) + t.h;
        if (t.ra + sensed >= t.ui || t.rv + sensed >= t.ui || t.rp + sensed >= t.ui) red = true;
    }
    // The delay is compared without hysteresis or LV offset. DDD and DDDR ask for 20 ms beyond the
    // blanking, the other four modes only for the blanking itself; with no table entry both rules
    // are skipped.
    if (t.blanking) {
        if (isAnyOf(m, {DDD, DDDR}) && own < *t.blanking + 20) red = true;
        if (isAnyOf(m, {DDI, DVI, DDIR, DVIR}) && own < *t.blanking) red = true;
    }
    return red;
}

// The sensed counterpart of pacedConflicts. Only VDD, VDDR, DDD and DDDR have rules here, so in
// other modes no sensed button turns red.
bool sensedConflicts(const ParamSet& w, const AvTiming& t, int i) {
    using namespace mode;
    const int m = w.lmo;
    const int d = 20 + 15 * i + t.h;
    bool red = false;
    if (isAnyOf(m, {VDD, VDDR}) &&
        (t.rp + d + 5 > t.bi || t.rv + d + 5 > t.bi || t.rp + d >= t.ui || t.rv + d >= t.ui)) {
        red = true;
    }
    if (m == VDDR && (t.rp + d + 5 > t.si || t.rv + d + 5 > t.si || (w.chkarc == kTrue && d + 255 > t.si))) {
        red = true;
    }
    if (isAnyOf(m, {DDD, DDDR}) && t.ra + 20 + 15 * i + 10 * w.lhyav >= t.ui) red = true;
    return red;
}

// The table family reads its timing from the panel's captions.
struct PanelTiming {
    std::optional<double> u;  // upper-rate interval plus 3; none without an upper rate
    double a, v, p, t, k;

    explicit PanelTiming(const PanelCaptions& c)
        : a(leadingValue(c.lrpp, 4)),
          v(leadingValue(c.lrvp, 4)),
          p(leadingValue(c.lpvarp, 4)),
          t(leadingValue(c.lrms, 5)),
          k(leadingValue(c.lbp, 3)) {
        const double upper = leadingValue(c.lurr, 4);
        // The cast drops the fraction before the 3 is added: with 60000 ms to the minute, 120 bpm
        // gives 500 + 3 = 503. A caption below 1 leaves u empty, which avoids a division by zero
        // and switches the upper-rate rules off.
        if (upper >= 1) u = 3 + static_cast<int>(kMinuteMs / upper);
    }
};

void markPair(PickerLayout& layout, int i, int pending, int programmed) {
    // The old mark is cleared before markValue runs, so it cannot carry over into this layout.
    // Index i must name an existing button, because the pointer is used unchecked.
    ButtonView& b = *buttonAt(layout, i);
    b.marked = false;
    markValue(layout, i, pending, programmed);
}

void layoutAtrialLv(const PickerInput& in, PickerLayout& layout, const PanelTiming& pt) {
    const ParamSet& w = in.working;
    for (int i = 0; i <= 14; ++i) {
        markPair(layout, i, w.lalvi, in.programmed.lalvi);
        // The delay is read back from the button, so layoutDelays must have written the captions
        // before it calls this method.
        const double c = leadingValue(buttonAt(layout, i)->caption);
        const double g = entryTag(ValueTableId::Fav_sav, i).value_or(0);
        // The upper-rate rule applies only in DDD with ldyavi at 0 and an upper rate on the panel.
        // The rules on the next line hold in every mode.
        bool red = w.lmo == mode::DDD && w.ldyavi == 0 && pt.u && pt.a + g > *pt.u;
        if (pt.p + c > pt.t || pt.v + c > pt.t || pt.k > c) red = true;
        if (red) paintRed(layout, i);
    }
}

void layoutVvInterval(const PickerInput& in, PickerLayout& layout) {
    using namespace mode;
    const ParamSet& w = in.working;
    const AvTiming t(w);
    layout.caption = "VV " + numberedText(kTextInterval);
    layout.lvChecksShown = true;
    showRange(layout, 0, 7, true);
    const int m = w.lmo;
    for (int i = 0; i <= 7; ++i) {
        ButtonView& b = *buttonAt(layout, i);
        b.caption = blankNumber(10 * i);
        if (i == w.lalvi) b.pressed = true;
        b.marked = i == in.programmed.lalvi;
        b.colour = b.marked ? CaptionColour::Black : CaptionColour::Blue;
        // Both sums put the candidate V-V interval on top of the stored delay and hysteresis. With
        // lavi = 8, i = 3 and lhyav = 2, ap is 20 + 120 + 30 + 20 = 190 ms.
        const int ap = 20 + 15 * w.lavi + 10 * i + 10 * w.lhyav;
        const int as = 20 + 15 * w.lav2 + 10 * i + 10 * w.lhyav;
        const bool upperAs = t.ra + as >= t.ui || t.rv + as >= t.ui || t.rp + as >= t.ui;
        bool red = false;
        if (isAnyOf(m, {DDDR, VDDR, DDIR}) && (t.rv + ap + 5 > t.si || t.rp + ap + 5 > t.si)) red = true;
        if (m == DVIR && t.rv + ap + 5 > t.si) red = true;
        if (isAnyOf(m, {DDD, DDDR}) && (t.rv + ap + 5 > t.bi || t.rp + ap + 5 > t.bi || upperAs)) red = true;
        if (isAnyOf(m, {DDI, DDIR}) && (t.rv + ap + 5 > t.bi || t.rp + ap + 5 > t.bi)) red = true;
        if (isAnyOf(m, {DVI, DVIR}) && t.rv + ap + 5 > t.bi) red = true;
        if (isAnyOf(m, {VDD, VDDR}) && (t.rv + as + 5 > t.bi || t.rp + as + 5 > t.bi || upperAs)) red = true;
        // This limit is independent of the timing: with both settings present, only 0 and 10 ms
        // stay free of it.
        if (w.lbiv == kTrue && w.btAMV == 1 && i > 1) red = true;
        if (red) paintRed(layout, i);
    }
}

// Paced (0), sensed (1) and A-LV (2) delays.
void layoutDelays(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    const ParamSet& w = in.working;
    const bool sensedView = in.selector == kSensed;
    layout.caption = sensedView ? numberedText(kTextSens) + " AV " + numberedText(kTextInterval)
                                : numberedText(kTextPace) + " AV " + numberedText(kTextInterval);
    const bool scale = isScaleFamily(m);
    const int last = scale ? 22 : 14;
    layout.outerHeightTwips = scale ? 2625 : 1950;
    showRange(layout, 0, last, true);
    // The captions come first because the table family's rules below read the delay from them.
    // Tags are shown for sensed delays, and for the A-LV delay when the panel's mode is VDD;
    // otherwise the tooltips are shown.
    if (isOlderDual(m)) {
        const bool fromTags = sensedView || (in.selector == kAtrialLv && in.captions.lmo == "VDD");
        for (int i = 0; i <= 14; ++i) {
            const ValueEntry* e = valueEntry(ValueTableId::Fav_sav, i);
            buttonAt(layout, i)->caption = fromTags ? blankNumber(e->tag) : std::string(e->tooltip);
        }
    }
    const PanelTiming pt(in.captions);
    if (in.selector == kAtrialLv && isOlderDual(m)) {
        layoutAtrialLv(in, layout, pt);
        return;
    }
    // Only the scale family keeps a separate sensed code. Elsewhere both views show lavi, which
    // matches what pickAvDelay stores.
    const int pending = sensedView && scale ? w.lav2 : w.lavi;
    const int programmed = sensedView && scale ? in.programmed.lav2 : in.programmed.lavi;
    const AvTiming st(w);
    const double basicInterval = entryTooltipNumber(ValueTableId::Frtms_spms, w.lrbpm).value_or(0);
    for (int i = 0; i <= last; ++i) {
        markPair(layout, i, pending, programmed);
        bool red = false;
        if (scale) {
            red = sensedView ? sensedConflicts(w, st, i) : pacedConflicts(w, st, i);
        } else {
            const double c = leadingValue(buttonAt(layout, i)->caption);
            const double g = entryTag(ValueTableId::Fav_sav, i).value_or(0);
            const bool upperRule = pt.u && pt.a + g > *pt.u;
            if (sensedView) {
                if (in.captions.lur1 != "OFF" && w.ldyavi == 0 && upperRule) red = true;
                if (pt.p + c > pt.t || pt.v + c > pt.t) red = true;
            } else if (w.lmo == mode::DOO) {
                const double paced = entryTooltipNumber(ValueTableId::Fav_sav, i).value_or(0);
                // Here a gap of exactly 250 ms passes: a 500 ms interval with a 260 ms delay
                // leaves 240 and is red, with 250 ms it is not.
                if (basicInterval - paced < 250) red = true;
            } else {
                if (w.lmo == mode::DDD && w.ldyavi == 0 && upperRule) red = true;
                if (pt.p + c > pt.t || pt.v + c > pt.t || pt.k > c) red = true;
                if (w.ldyavi == kTrue && leadingValue(in.captions.avi0) > c) red = true;
            }
        }
        if (red) paintRed(layout, i);
    }
}
}  // namespace

void layoutAvDelay(const PickerInput& in, PickerLayout& layout) {
    switch (in.selector) {
        case kPaced:
        case kSensed:
        case kAtrialLv:
            layoutDelays(in, layout);
            break;
        case kVvInterval:
            layoutVvInterval(in, layout);
            break;
        default:
            break;  // the dynamic AV-delay openers lay the buttons out
    }
}

// Works on a copy, so in.working stays as it was. For selectors 0, 1, 2 and 8 a model outside the
// families tested returns that copy unchanged.
PickOutcome pickAvDelay(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    ParamSet& w = out.working;
    const std::int16_t m = in.modelCode;
    const auto i = static_cast<std::int16_t>(index);
    const bool table = isOlderDual(m);
    const bool scale = isScaleFamily(m);
    switch (in.selector) {
        case kPaced:
            if (table) w.lavi = i;
            if (scale) {
                // The sensed delay stays one step below the paced one.
                w.lavi = i;
                if (i > 0) w.lav2 = static_cast<std::int16_t>(i - 1);
            }
            break;
        case kSensed:
            if (table) w.lavi = i;
            if (scale) {
                // The reverse of the paced case: sensed button 10 (170 ms) stores paced 11 (185
                // ms). Button 22 is the last one, so there is no step above it and lavi is left as
                // it stands.
                if (i < 22) w.lavi = static_cast<std::int16_t>(i + 1);
                w.lav2 = i;
            }
            break;
        case kAtrialLv:
            if (table) w.lalvi = i;
            break;
        case kVvInterval:
            if (scale) w.lalvi = i;
            break;
        // Selectors 5 to 7 store their index whatever the model, and layoutAvDelay leaves their
        // buttons to the openers.
        case 5:
            w.lav2 = i;
            break;
        case 6:
            w.avi1 = i;
            break;
        case 7:
            w.avi2 = i;
            break;
        default:
            break;
    }
    return out;
}
