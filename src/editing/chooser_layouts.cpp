// Choosers of the refractory periods, the PVARP, the upper rate and its
// behaviour, and the rate-response parameters.
#include "editing/chooser_layouts.h"

#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"
#include "editing/chooser_support.h"
#include "model/value_tables.h"
#include "platform/text_table.h"

namespace {
using namespace mode;
constexpr int kTextRefractory = 10;
constexpr int kTextPvarp = 14;
constexpr int kTextUpTime = 53;
constexpr int kTextDownTime = 54;
constexpr int kTextSlope = 55;

// The last refractory index whose code fits the 4-bit fields of the
// dual-chamber families; the table's entries past it repeat earlier periods.
constexpr int kLastFourBitRefractory = 15;

// The scale families' refractory buttons: 13 values of 200 + 25i ms,
// captioned from their tooltips; no other button is offered.
void scaleRefractoryButtons(PickerLayout& layout) {
    for (int i = 0; i <= 15; ++i) {
        ButtonView& b = *buttonAt(layout, i);
        b.caption = b.tooltip;
    }
    // The caption loop covers 16 buttons although 13 are offered, so the callers can run over 0 to
    // 15 without checking which are shown.
    showRange(layout, 0, 12, true);
}

// Marks the atrial refractory buttons of the two older families and paints red those that collide
// with other settings. The limits come from the captions now on the panel, not from the working
// indexes, so those captions must be up to date when the chooser opens.
void refractoryTableFamily(const ChooserInput& in, Chooser& c) {
    const ParamSet& w = in.working;
    const int lurr = captionNumber(in.captions.lurr, 4);
    const int lav2 = captionNumber(in.lav2, 4);
    const int lpvarp = captionNumber(in.captions.lpvarp, 4);
    const bool olderDual = isOlderDual(in.modelCode);
    if (olderDual) showRange(c.layout, 0, kLastFourBitRefractory, true);
    for (int i = 0; i <= 15; ++i) {
        markValue(c.layout, i, w.lrpp, in.programmed.lrpp);
        const int v = entryTag(ValueTableId::Frf_sf, i).value_or(0);
        const int own = captionNumber(buttonAt(c.layout, i)->caption, 4);
        bool red = false;
        // The total refractory time, AV delay plus period, may exceed the upper-rate interval by 3
        // ms at most. At 120 bpm the limit is 503: with a delay of 200, a period of 303 passes and
        // 304 is red. The test lurr > 0 comes first because it guards the division.
        if (olderDual && (w.lmo == DDD || w.lmo == VDD) && w.ldyavi == 0 && lurr > 0 && lav2 + v > 3 + 60000 / lurr) {
            red = true;
        }
        // A period equal to the PVARP passes; only a longer one is red.
        if (olderDual && w.lmo > 6 && lpvarp < v) red = true;
        // This test uses the button's own caption, where the two above use the table's tag.
        if (in.lurrVisible && lurr > 0 && own >= 60000 / lurr) red = true;
        if (red) paintRed(c.layout, i);
    }
    // The picker shows the older dual-chamber family's periods by their tags.
    if (olderDual) {
        // Must follow the loop above, which still reads the captions as the layout gave them.
        // Buttons with no table entry keep their caption.
        for (int i = 0; i < static_cast<int>(c.layout.buttons.size()); ++i) {
            if (auto tag = entryTag(ValueTableId::Frf_sf, i)) buttonAt(c.layout, i)->caption = std::to_string(*tag);
        }
    }
}

// Tests each period directly in milliseconds against the upper, sensor and basic intervals of the
// working set. Clauses are joined by "or", so a mode listed in several of them has to pass them
// all.
void lrppScaleFamily(const ChooserInput& in, Chooser& c) {
    const ParamSet& w = in.working;
    const Intervals t = scaleIntervals(w, 30, 80);
    const int l = alvTerm(w), h = 10 * w.lhyav;
    const int m = w.lmo;
    scaleRefractoryButtons(c.layout);
    for (int i = 0; i <= 15; ++i) {
        markValue(c.layout, i, w.lrpp, in.programmed.lrpp);
        const int v = 200 + 25 * i;
        // The limit itself is already red here: with an upper interval of 500 ms in AAT, i = 12
        // gives 500 and is red, while i = 11 gives 475 and passes this clause. In the tracking
        // modes the AV delay and the terms l and h count towards the same limit.
        const bool red = (isAnyOf(m, {AAT, AATR}) && v >= t.upper) ||
                         (isAnyOf(m, {DDD, VDD, DDDR, VDDR}) && v + avDelayMs(w.lav2) + l + h >= t.upper) ||
                         (isAnyOf(m, {DDD, DDDR}) && v + avDelayMs(w.lavi) + l + h >= t.upper) ||
                         (isAnyOf(m, {DDD, VDD, DDDR, VDDR, DDI, DDIR}) && v > periodMs(w.lpvarp)) ||
                         (isAnyOf(m, {AAIR, AATR}) && 7 + v >= t.sensor) ||
                         (isAnyOf(m, {AAI, AAT, AAIR, AATR}) && 7 + v >= t.basic);
        if (red) paintRed(c.layout, i);
    }
}

// This family has its own scale of 21 periods, 200 + 15i ms, so 200 to 500. An index stored here
// means a different period from the same index in the scale families, which step by 25 ms.
void lrppSingleRate(const ChooserInput& in, Chooser& c) {
    const ParamSet& w = in.working;
    const Intervals t = scaleIntervals(w, 32, 32);
    const int m = w.lmo;
    c.layout.outerHeightTwips = 2655;
    for (int i = 0; i <= 20; ++i) {
        const int v = 200 + 15 * i;
        buttonAt(c.layout, i)->caption = std::to_string(v);
        markValue(c.layout, i, w.lrpp, in.programmed.lrpp);
        bool red = isAnyOf(m, {VVT, VVTR, AAT, AATR}) && v >= t.upper;
        // chkarc decides which limit holds in the rate-responsive modes. At zero the period must
        // stay below the sensor interval; otherwise that test is dropped and periods under 250 ms
        // are red, which are buttons 0 to 3 (200 to 245).
        if (isAnyOf(m, {VVIR, VVTR, AAIR, AATR})) red = red || (w.chkarc == 0 ? v >= t.sensor : v < 250);
        if (isAnyOf(m, {VVI, VVT, VVIR, VVTR, AAI, AAT, AAIR, AATR}) && v >= t.basic) red = true;
        if (red) paintRed(c.layout, i);
    }
}

// Fills the ventricular refractory window in up to two passes. The first runs for all models and
// reads the periods from the button captions; the second, for the scale families only, replaces
// captions and marks with values computed from the index.
void lrvpChooser(const ChooserInput& in, Chooser& c) {
    const ParamSet& w = in.working;
    const std::int16_t model = in.modelCode;
    c.layout.caption = (isNewerSingleChamber(model) ? "" : "V ") + numberedText(kTextRefractory);
    const int lavi = captionNumber(in.lavi, 5);
    const int lrms = captionNumber(in.captions.lrms, 5);
    const double lurr = leadingValue(in.captions.lurr, 4);
    if (isOlderDual(model)) showRange(c.layout, 0, kLastFourBitRefractory, true);
    for (int i = 0; i <= 15; ++i) {
        const double v = leadingValue(buttonAt(c.layout, i)->caption);
        markValue(c.layout, i, w.lrvp, in.programmed.lrvp);
        bool red = w.lmo > 6 && lavi + v > lrms;
        // The division is in floating point here, so the limit is not rounded down: at 130 bpm it
        // is 461.5, where the integer form used elsewhere gives 461.
        if (in.lurrVisible && lurr > 0 && v > 60000.0 / lurr) red = true;
        if (red) paintRed(c.layout, i);
    }
    if (!isScaleFamily(model)) return;

    // The scale families lay the window out again on their own scale.
    const Intervals t = scaleIntervals(w, 30, 80);
    const int l = alvTerm(w), h = 10 * w.lhyav;
    const int m = w.lmo;
    scaleRefractoryButtons(c.layout);
    for (int i = 0; i <= 15; ++i) {
        markValue(c.layout, i, w.lrvp, in.programmed.lrvp);
        const int v = 200 + 25 * i;
        // Time taken by a refractory period after an AV delay, with a margin of 5 ms and the two
        // extra terms. For i = 4 and a delay of 170 it is 5 + 300 + 170 = 475 when l and h are 0.
        auto a = [&](int delayIndex) { return 5 + v + avDelayMs(delayIndex) + l + h; };
        // Sums from a() may equal the interval, whereas the bare period in the later clauses may
        // not. The delay lavi is set against the sensor and basic intervals and lav2 against the
        // upper one, except in VDD and VDDR, where lav2 also serves for the basic interval.
        const bool red = (isAnyOf(m, {DDDR, VDDR, DDIR, DVIR}) && a(w.lavi) > t.sensor) ||
                         (isAnyOf(m, {DDD, DDDR}) && (a(w.lavi) > t.basic || a(w.lav2) > t.upper)) ||
                         (isAnyOf(m, {DDI, DVI, DDIR, DVIR}) && a(w.lavi) > t.basic) ||
                         (isAnyOf(m, {VDD, VDDR}) && (a(w.lav2) > t.basic || a(w.lav2) > t.upper)) ||
                         (isAnyOf(m, {VVT, VVTR, DDD, VDD, DDDR, VDDR}) && v >= t.upper) ||
                         (isAnyOf(m, {DDDR, VDDR, DDIR, DVIR, VVIR, VVTR}) && 7 + v >= t.sensor) ||
                         (isAnyOf(m, {VVI, VVT, VVIR, VVTR}) && 7 + v >= t.basic);
        if (red) paintRed(c.layout, i);
    }
}

// The 51 upper rates 80 + 2i bpm of the index-coded families.
void fullRateScale(PickerLayout& layout) {
    layout.outerHeightTwips = 3720;
    for (int i = 0; i <= 50; ++i) {
        ButtonView& b = *buttonAt(layout, i);
        b.visible = true;
        b.caption = std::to_string(80 + 2 * i);
        // Clears a mark left by the layout; the caller's loop then sets the marks for its own
        // value.
        b.marked = false;
    }
}

// The upper-rate picker as every opener of it first prepares it.
void prepareFurd(PickerLayout& layout) {
    // Run this before fullRateScale: that one shows buttons 39 to 50 again and sets a larger
    // height, so in the reverse order the top twelve rates would be hidden. The older dual-chamber
    // family stops here and uses buttons 0 to 38.
    layout.outerHeightTwips = 3030;
    for (int i = 39; i <= 50; ++i) buttonAt(layout, i)->visible = false;
}

// In this family lurr holds the table's tag rather than the button index, so pressed and marked
// buttons are found by comparing tags.
void upperRateOlderDual(const ChooserInput& in, Chooser& c) {
    const ParamSet& w = in.working;
    const int m = w.lmo;
    const int lrpp = captionNumber(in.captions.lrpp, 4);
    const int lav2 = captionNumber(in.lav2, 4);
    const int lrvp = captionNumber(in.captions.lrvp, 4);
    // The dual-chamber test takes the ventricular period from the table, the VVT test below from
    // the panel's caption. A missing entry gives 0, which can't trip the comparison.
    const ValueEntry* vrp = valueEntry(ValueTableId::Frf_sf, w.lrvp);
    const int vrpMs = vrp ? captionNumber(vrp->caption, 4) : 0;
    for (int i = 0; i <= 38; ++i) {
        const int tag = entryTag(ValueTableId::Furd_surd, i).value_or(0);
        ButtonView& b = *buttonAt(c.layout, i);
        b.marked = false;
        b.colour = CaptionColour::Blue;
        b.pressed = tag == w.lurr;
        if (tag == in.programmed.lurr) {
            b.colour = CaptionColour::Black;
            b.marked = true;
        }
        const int u = captionNumber(b.caption, 4);
        // A button without a readable rate keeps its colour and skips the tests, which also avoids
        // dividing by zero.
        if (u <= 0) continue;
        const int t3 = 3 + 60000 / u;
        // Compares table positions, not rates: upper-rate button i stands level with basic-rate
        // index i + 15. A basic index of 20 therefore reddens buttons 0 to 5.
        const bool basicAtOrAbove = w.lrbpm >= i + 15;
        // ldyavi selects the test in DDD and VDD. At zero, atrial period plus AV delay must fit
        // the interval: 300 + 200 passes at 120 bpm (503) but not at 125 (483). Otherwise the tag
        // must lie below dyrt2. The ventricular period and the basic rate are checked either way.
        const bool red = (isAnyOf(m, {DDD, VDD}) && ((w.ldyavi == 0 && lrpp + lav2 > t3) || vrpMs > t3 ||
                                                     basicAtOrAbove || (w.ldyavi != 0 && tag >= w.dyrt2))) ||
                         (isAnyOf(m, {VVT, AAT}) && basicAtOrAbove) || (m == VVT && t3 <= lrvp) ||
                         (m == AAT && t3 <= lrpp);
        if (red) paintRed(c.layout, i);
    }
}

// Here lurr is the button index itself, and the basic rate is turned into its table value before
// it is compared with the caption.
void upperRateSingle(const ChooserInput& in, Chooser& c) {
    const ParamSet& w = in.working;
    const int lrpp = captionNumber(in.captions.lrpp, 4);
    const int basic = entryTag(ValueTableId::Frt_sp, w.lrbpm).value_or(0);
    for (int i = 0; i < static_cast<int>(c.layout.buttons.size()); ++i) {
        ButtonView& b = *buttonAt(c.layout, i);
        b.pressed = i == w.lurr;
        const int u = captionNumber(b.caption, 4);
        // Red takes precedence over black, so a programmed rate that breaks a limit turns red; the
        // mark set below still shows it as the programmed one. At 130 bpm an atrial period of 461
        // or more is too long.
        if (u > 0 && (60000 / u <= lrpp || basic >= u)) {
            b.colour = CaptionColour::Red;
        } else {
            b.colour = i == in.programmed.lurr ? CaptionColour::Black : CaptionColour::Blue;
        }
        b.marked = i == in.programmed.lurr;
    }
}

// A button of the 51-rate scale against a stored rate: the index itself, or
// for the single-chamber rate-responsive family the value on the 32-based
// scale (32 + 2v = 80 + 2i).
int scaleIndexOf(std::int16_t model, int stored) { return isSingleRate(model) ? stored - 24 : stored; }
}  // namespace

// Selector 1 opens the ventricular window and any other value the atrial one. The model then picks
// the scale, because the same stored index stands for different periods in different families.
Chooser refractoryChooser(const ChooserInput& in, int refSel) {
    Chooser c{PickerId::Refractory, refSel, designLayout(PickerId::Refractory)};
    c.layout.caption = numberedText(kTextRefractory);
    if (refSel == 1) {
        lrvpChooser(in, c);
        return c;
    }
    const std::int16_t m = in.modelCode;
    if (isOlderDual(m)) c.layout.caption = "A " + c.layout.caption;
    if (isOlderDual(m) || isOlderSingle(m)) {
        // With no model or an unknown one, the window gets its title but no marks and no red
        // buttons.
        if (m != kNoModel && m != kUnknownModel) refractoryTableFamily(in, c);
    } else if (isScaleFamily(m)) {
        lrppScaleFamily(in, c);
    } else if (isSingleRate(m)) {
        lrppSingleRate(in, c);
    }
    return c;
}

// Uses the refractory picker with selector 2. The scale families store the PVARP as an index of
// its own and return early; the rest store it relative to lrpp, so a change of lrpp there also
// moves the button pressed here.
Chooser pvarpChooser(const ChooserInput& in) {
    Chooser c{PickerId::Refractory, 2, designLayout(PickerId::Refractory)};
    c.layout.caption = numberedText(kTextPvarp);
    const ParamSet& w = in.working;
    const int m = w.lmo;
    if (isScaleFamily(in.modelCode)) {
        const Intervals t = scaleIntervals(w, 30, 80);
        const int l = alvTerm(w), h = 10 * w.lhyav;
        scaleRefractoryButtons(c.layout);
        for (int i = 0; i <= 15; ++i) {
            markValue(c.layout, i, w.lpvarp, in.programmed.lpvarp);
            const int v = 200 + 25 * i;
            auto a = [&](int delayIndex) { return 5 + v + avDelayMs(delayIndex) + l + h; };
            // A PVARP shorter than the atrial period is red, as is one that leaves too little room
            // in the sensor, basic or upper interval once the AV delay is added.
            const bool red = (isAnyOf(m, {DDDR, VDDR, DDIR}) && (a(w.lavi) > t.sensor || v >= t.sensor)) ||
                             (isAnyOf(m, {DDD, DDI, DDDR, DDIR}) && a(w.lavi) > t.basic) ||
                             (isAnyOf(m, {DDD, VDD, DDDR, VDDR}) && (a(w.lav2) > t.basic || periodMs(w.lrpp) > v ||
                                                                     v + avDelayMs(w.lav2) + l + h >= t.upper));
            if (red) paintRed(c.layout, i);
        }
        return c;
    }
    // The other families keep the PVARP as an offset from the atrial
    // refractory period: button lrpp + lpvarp is the PVARP.
    const int lrpp = captionNumber(in.captions.lrpp, 4);
    const int lavi = captionNumber(in.lavi, 4);
    const int lav2 = captionNumber(in.lav2, 4);
    const int lrms = captionNumber(in.captions.lrms, 5);
    const double lurr = leadingValue(in.captions.lurr, 4);
    const int atrialTag = entryTag(ValueTableId::Frf_sf, w.lrpp).value_or(0);
    // Does not depend on the button, so in VDD it reddens all 16 at once. At 120 bpm with a delay
    // of 200, an atrial period above 300 is enough, and no choice of PVARP clears it.
    const bool vddAboveUpper = lurr > 0 && lav2 + atrialTag > 60000.0 / lurr;
    showRange(c.layout, 0, kLastFourBitRefractory, true);
    for (int i = 0; i <= 15; ++i) {
        ButtonView& b = *buttonAt(c.layout, i);
        b.colour = CaptionColour::Blue;
        // Indexes 4 and 3 press button 7; a sum above 15 presses none. The programmed mark below
        // adds the programmed set's own lrpp, not the working one.
        b.pressed = w.lrpp + w.lpvarp == i;
        if (in.programmed.lrpp + in.programmed.lpvarp == i) {
            b.colour = CaptionColour::Black;
            b.marked = true;
        }
        const int t = entryTag(ValueTableId::Frf_sf, i).value_or(0);
        const bool red = (isAnyOf(m, {DDD, DDI}) && (lrpp > t || lavi + t > lrms)) ||
                         (m == VDD && (lrpp > t || lav2 + t > lrms || vddAboveUpper));
        // Has to come after the blue and black assignments above, which would otherwise overwrite
        // the red.
        if (red) paintRed(c.layout, i);
    }
    return c;
}

// Takes one of three routes: the single-rate picker for models outside the three named families,
// the 39-button table for the older dual-chamber ones, and the computed 51-rate scale under
// selector 7 for the rest.
Chooser upperRateChooser(const ChooserInput& in) {
    const std::int16_t model = in.modelCode;
    const ParamSet& w = in.working;
    if (!isOlderDual(model) && !isScaleFamily(model) && !isSingleRate(model)) {
        Chooser c{PickerId::SingleUpperRate, 1, designLayout(PickerId::SingleUpperRate)};
        upperRateSingle(in, c);
        return c;
    }
    Chooser c{PickerId::ScaleRate, 1, designLayout(PickerId::ScaleRate)};
    prepareFurd(c.layout);
    if (isOlderDual(model)) {
        upperRateOlderDual(in, c);
        return c;
    }
    c.selector = 7;
    fullRateScale(c.layout);
    const int m = w.lmo;
    const int h = 10 * w.lhyav;
    for (int i = 0; i <= 50; ++i) {
        // Both stored values go through scaleIndexOf so that they meet the same buttons. In the
        // single-chamber rate-responsive family a stored 34 becomes button 10, which is 100 bpm on
        // either scale.
        markValue(c.layout, i, scaleIndexOf(model, w.lurr), scaleIndexOf(model, in.programmed.lurr));
        const int u = 80 + 2 * i;
        const int t = 60000 / u;
        bool red = false;
        if (isSingleRate(model)) {
            // The upper rate must lie above the basic rate, and the refractory period must be
            // shorter than the cycle. At 120 bpm t is 500, so index 20 (500 ms) is red and 19 (485
            // ms) passes.
            red = isAnyOf(m, {VVT, AAT, VVTR, AATR}) && (u <= 32 + 2 * w.lrbpm || 200 + 15 * w.lrpp >= t);
        } else {
            const int e = alvTerm(w);
            const bool tracking = isAnyOf(m, {DDD, VDD, DDDR, VDDR});
            // The basic rate counts from 30 here, not from 32 as in the branch above: index 30 is
            // 90 bpm and reddens buttons 0 to 5.
            red = (isAnyOf(m, {VVT, AAT, DDD, VDD, DDDR, VDDR, VVTR, AATR}) && u <= 30 + 2 * w.lrbpm) ||
                  (isAnyOf(m, {AAT, AATR}) && periodMs(w.lrpp) >= t) ||
                  (isAnyOf(m, {VVT, VVTR, DDD, VDD, DDDR, VDDR}) && periodMs(w.lrvp) + e + h >= t);
            if (tracking) {
                // In the tracking modes each of the three periods, with the AV delay and extras
                // added, must end before the next cycle at this rate; the longest one decides.
                for (int r : {w.lrpp, w.lrvp, w.lpvarp}) {
                    if (periodMs(r) + avDelayMs(w.lav2) + e + h >= t) red = true;
                }
                // With enatachy on, the atrigrt rate must stay more than 4 bpm above the upper
                // rate. Index 20 is 120 bpm, so 116 and above are red.
                if (w.enatachy != 0 && 80 + 2 * w.atrigrt <= u + 4) red = true;
            }
        }
        if (red) paintRed(c.layout, i);
    }
    return c;
}

// Returns no chooser for the dual-rate models, so the caller must test the result before use. The
// pressed button follows the working set, while the mark and black colour follow the programmed
// one.
std::optional<Chooser> upperModeChooser(const ChooserInput& in) {
    if (isDualRate(in.modelCode)) return std::nullopt;
    Chooser c{PickerId::UpperRateMode, 27, designLayout(PickerId::UpperRateMode)};
    for (int i = 0; i <= 2; ++i) {
        ButtonView& b = *buttonAt(c.layout, i);
        b.colour = CaptionColour::Blue;
        b.pressed = i == in.working.lur1;
        if (i == in.programmed.lur1) {
            b.marked = true;
            b.colour = CaptionColour::Black;
        }
    }
    return c;
}

// Returns nothing for models outside the two index-coded families. It shares the picker and the
// rate scale with upperRateChooser and differs by its selector, 8, and its own red rules.
std::optional<Chooser> sensorRateChooser(const ChooserInput& in) {
    const std::int16_t model = in.modelCode;
    if (!isScaleFamily(model) && !isSingleRate(model)) return std::nullopt;
    const ParamSet& w = in.working;
    Chooser c{PickerId::ScaleRate, 8, designLayout(PickerId::ScaleRate)};
    prepareFurd(c.layout);
    fullRateScale(c.layout);
    const int m = w.lmo;
    const int h = 10 * w.lhyav;
    // The alvTerm share counts only for the newer biventricular models here, whereas the
    // upper-rate window adds it for all scale families.
    const int e = isNewerBiventricular(model) ? alvTerm(w) : 0;
    const int avi = avDelayMs(w.lavi);
    // The newer single-chamber models show their chamber's refractory period
    // on the second row in the atrial modes too.
    const int atrialRefractory = isNewerSingleChamber(model) ? w.lrvp : w.lrpp;
    for (int i = 0; i <= 50; ++i) {
        markValue(c.layout, i, scaleIndexOf(model, w.RRupr), scaleIndexOf(model, in.programmed.RRupr));
        const int u = 80 + 2 * i;
        const int t = 60000 / u;
        bool red = false;
        if (isSingleRate(model)) {
            // With chkarc set, the refractory period no longer limits the sensor rate in this
            // family, matching the same switch in lrppSingleRate.
            red = 32 + 2 * w.lrbpm >= u ||
                  (isAnyOf(m, {VVIR, VVTR, AAIR, AATR}) && w.chkarc == 0 && t <= 200 + 15 * w.lrpp);
        } else {
            const bool sensorDual = isAnyOf(m, {DDDR, VDDR, DDIR});
            const bool sensorDualDvir = isAnyOf(m, {DDDR, VDDR, DDIR, DVIR});
            // The 207 + 25i terms are the scale period 200 + 25i plus the 7 ms margin of the
            // refractory windows, so the two sides agree. Period index 8 gives 407: 148 bpm (405
            // ms) is red and 146 bpm (410 ms) passes. With chkarc non-zero, a fixed 255 plus the
            // AV delay and extras must fit as well.
            red = (sensorDual && 5 + periodMs(w.lpvarp) + avi + h + e > t) ||
                  (sensorDualDvir && 5 + periodMs(w.lrvp) + avi + h + e > t) ||
                  (sensorDualDvir && w.chkarc != 0 && 255 + avi + h + e > t) || 30 + 2 * w.lrbpm >= u ||
                  (m == DOOR && t - avi <= 250) || (isAnyOf(m, {DVIR, VVIR, VVTR}) && t <= 207 + 25 * w.lrvp) ||
                  (isAnyOf(m, {AAIR, AATR}) && t <= 207 + 25 * atrialRefractory) ||
                  (sensorDual && (t <= 207 + 25 * w.lrpp || t <= 207 + 25 * w.lrvp || t <= 207 + 25 * w.lpvarp)) ||
                  (isAnyOf(m, {DDD, VDD, DDDR, VDDR}) && w.enatachy != 0 && 80 + 2 * w.atrigrt <= u + 4);
        }
        if (red) paintRed(c.layout, i);
    }
    return c;
}

// One picker serves three parameters: 16 is the up time, 15 the down time, and any other selector
// ends up as the slope. Each branch sets its own height and title and hides the buttons it does
// not use where needed.
Chooser rateResponseChooser(const ChooserInput& in, int rateSel) {
    Chooser c{PickerId::Counts, rateSel, designLayout(PickerId::Counts)};
    PickerLayout& layout = c.layout;
    const ParamSet& w = in.working;
    const ParamSet& p = in.programmed;
    if (rateSel == 16) {
        layout.outerHeightTwips = 1200;
        layout.caption = numberedText(kTextUpTime);
        for (int i = 6; i <= 11; ++i) buttonAt(layout, i)->visible = false;
        for (int i = 0; i <= 5; ++i) {
            buttonAt(layout, i)->caption = std::to_string(10 * (i + 1));
            markValue(layout, i, w.RRuptm, p.RRuptm);
        }
    } else if (rateSel == 15) {
        layout.outerHeightTwips = 1550;
        layout.caption = numberedText(kTextDownTime);
        for (int i = 10; i <= 20; ++i) buttonAt(layout, i)->visible = false;
        // The captions are left as the layout has them; only the index is matched.
        for (int i = 0; i <= 10; ++i) markValue(layout, i, w.RRdntm, p.RRdntm);
    } else {
        layout.outerHeightTwips = 1550;
        layout.caption = numberedText(kTextSlope);
        const std::int16_t m = in.modelCode;
        if (isSingleRate(m)) {
            // The single-chamber rate-responsive layout stores the slope as
            // its code, as its codec and the panel read it.
            layout.outerHeightTwips = 1950;
            for (int i = 16; i < static_cast<int>(layout.buttons.size()); ++i) buttonAt(layout, i)->visible = false;
            for (int i = 0; i <= 15; ++i) {
                const int code = SlopeCodes[static_cast<std::size_t>(i)];
                // Turns a stored code into a button match: i when the code belongs to this button,
                // and -1, which is no button's index, when it does not. A code missing from
                // SlopeCodes therefore marks nothing.
                markValue(layout, i, w.RRslp == code ? i : -1, p.RRslp == code ? i : -1);
            }
        } else if (isScaleFamily(m)) {
            // Here the slope is stored as the button index. Models in neither family get the title
            // and height but no marks.
            for (int i = 0; i <= 14; ++i) markValue(layout, i, w.RRslp, p.RRslp);
        }
    }
    return c;
}
