// The hysteresis picker: rate hysteresis in percent, in bpm, or AV
// hysteresis in ms, as the family and the mode use it.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"
#include "dialogs/scale_timing.h"
#include "model/param_codec.h"
#include "platform/text_table.h"

namespace {
// Lays out hysteresis in the unit the model family uses and stores the button clicked.
// layoutHysteresis sends the scale family to AV hysteresis in ms or rate hysteresis in bpm,
// depending on which switch is on, and the other families to percent buttons with millisecond
// twins. The single-chamber rate-responsive family then gets bpm buttons laid over that.
// pickHysteresis has to follow the same split, because an index means something different in each
// layout.
constexpr int kTextHysteresis = 9;

void layoutAvHysteresis(const PickerInput& in, PickerLayout& layout) {
    using namespace mode;
    const ParamSet& w = in.working;
    const int m = w.lmo;
    const ScaleTiming t(w);
    // The LV offset p is added to both delays in each rule below, since it lengthens the AV time
    // along with the hysteresis.
    const int p = t.lvOffset;
    const int avi = t.pavi, avs = t.savi, pvarp = t.pvarp, vrp = t.vrp, arp = t.arp;
    const int bri = t.basicInterval, uri = t.upperInterval, sri = t.sensorInterval;
    layout.caption = "AV Hysteresis ms";
    for (int i = 0; i <= 7; ++i) {
        ButtonView& b = *buttonAt(layout, i);
        const int h = 10 * i;
        // Uses the candidate's hysteresis, not the stored one. With a paced delay of 140, no
        // offset and button 3, s is 170 ms.
        const int s = avi + p + h;
        b.caption = i == 0 ? "OFF" : numberText(h) + " ms";
        b.colour = CaptionColour::Blue;
        b.pressed = i == w.lhyav;
        bool sensorRed = false;
        if (isAnyOf(m, {DDDR, VDDR, DDIR}) &&
            (s + pvarp + 5 > sri || s + vrp + 5 > sri || (w.chkarc == kTrue && s + 255 > sri))) {
            sensorRed = true;
        }
        if (m == DVIR && (s + vrp + 5 > sri || (w.chkarc == kTrue && s + 255 > sri))) sensorRed = true;
        if (sensorRed) b.colour = CaptionColour::Red;
        // The order of these steps decides the colour: the black of the programmed value replaces
        // a sensor-rate red, and a basic-rate or upper-rate red found further down replaces the
        // black.
        if (i == in.programmed.lhyav) {
            b.colour = CaptionColour::Black;
            b.marked = true;
        }
        // OFF adds no hysteresis, so it skips the basic-rate and upper-rate rules; only the
        // sensor-rate rules above can colour it.
        if (i == 0) continue;
        bool red = false;
        if (m != DVI && m != DVIR && (pvarp + avi + p + h > bri || pvarp + avs + p + h > bri)) red = true;
        if (vrp + avi + p + h + 5 > bri || vrp + avs + p + h > bri) red = true;
        if (isAnyOf(m, {DDD, VDD, DDDR, VDDR}) &&
            (arp + avs + p + h >= uri || pvarp + avs + p + h >= uri || vrp + avs + p + h >= uri)) {
            red = true;
        }
        if (red) b.colour = CaptionColour::Red;
    }
    for (int i = 8; i < static_cast<int>(layout.buttons.size()); ++i) buttonAt(layout, i)->visible = false;
}

// Rate hysteresis in steps of `step` bpm, `last` + 1 values, red where the
// basic rate (and the night rate) less the hysteresis falls below `floor`.
void layoutBpmHysteresis(const PickerInput& in, PickerLayout& layout, int step, int last, int floor, int width) {
    const ParamSet& w = in.working;
    layout.caption = numberedText(kTextHysteresis) + " BPM";
    layout.outerWidthTwips = width;
    showRange(layout, 10, last, false);
    for (int i = 0; i <= last; ++i) {
        ButtonView& b = *buttonAt(layout, i);
        b.caption = i == 0 ? "OFF" : numberText(step * i) + " bpm";
        markValue(layout, i, w.lhy, in.programmed.lhy);
        // The floor cancels out, so a button is red when its hysteresis exceeds 2 × lrbpm. With
        // step 4 and lrbpm = 5 (40 bpm), button 2 leaves 32 and passes, button 3 leaves 28 and is
        // red.
        bool red = floor + 2 * w.lrbpm - step * i < floor;
        // The night rate stands on the scale 30 + 2i bpm, as the panel shows it.
        if (step == 4 && in.chkNite && 30 + 2 * w.butNiteRT - step * i < 30) red = true;
        if (red) paintRed(layout, i);
    }
}

// Percent buttons 0 to 4 and their millisecond twins 5 to 9.
void layoutPercent(const PickerInput& in, PickerLayout& layout) {
    const ParamSet& w = in.working;
    for (int i = 0; i <= 4; ++i) {
        // Each code owns two buttons, so both twins are pressed together; the black mark of the
        // programmed value goes on the percent button only.
        for (int k : {i, i + 5}) {
            ButtonView& b = *buttonAt(layout, k);
            b.colour = CaptionColour::Blue;
            b.pressed = i == w.lhy;
        }
        if (i == in.programmed.lhy) {
            buttonAt(layout, i)->colour = CaptionColour::Black;
            buttonAt(layout, i)->marked = true;
        }
    }
    const std::int16_t m = in.modelCode;
    if (isOlderSingle(m)) {
        const ValueEntry* basic = valueEntry(ValueTableId::Frt_sp, w.lrbpm);
        const std::string_view intervalText = basic ? basic->tooltip : std::string_view();
        const double interval = leadingValue(intervalText);
        for (int i = 5; i <= 9; ++i) {
            const double percent = entryTag(ValueTableId::fhy_shp, i).value_or(0);
            const int h = storedHysteresisMs(percent, interval);
            // The basic interval and the hysteresis together may reach 1992 ms. Past that, the
            // percent button and its twin both turn red, as they stand for one setting.
            if (leadingValue(intervalText, 4) + h > 1992) {
                paintRed(layout, i);
                paintRed(layout, i - 5);
            }
            buttonAt(layout, i)->caption = numberText(h) + " ms";
        }
    } else if (isOlderDual(m)) {
        const double rate = entryTag(ValueTableId::Frtms_spms, w.lrbpm).value_or(0);
        if (rate <= 0) return;  // no basic rate to turn percent into ms
        for (int i = 5; i <= 9; ++i) {
            const double percent = entryTag(ValueTableId::fhy_shp, i).value_or(0);
            // percent × 600 / rate is that share of the basic interval in ms, counted in whole
            // units of 15.625 ms. For 10 percent at 60 bpm: 100 / 15.625 = 6.4, so 6 units, which
            // is 93.75 and shown as 94 ms.
            const int units = roundEven(percent * 600 / rate / 15.625);
            const int ms = roundEven(units * 15.625);
            buttonAt(layout, i)->caption = numberText(ms) + " ms";
            // The percent button carries the rounded time in its tooltip, so both twins give the
            // same figure.
            buttonAt(layout, i - 5)->tooltip = std::to_string(ms);
            // At the slowest rates the larger steps do not fit their field:
            // they are not offered.
            if (!olderDualHysteresisFits(i - 5, w.lrbpm)) {
                buttonAt(layout, i)->visible = false;
                buttonAt(layout, i - 5)->visible = false;
            }
        }
    }
}
}  // namespace

void layoutHysteresis(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    layout.caption = numberedText(kTextHysteresis);
    layout.outerWidthTwips = 2040;
    showRange(layout, 0, 9, true);
    if (isScaleFamily(m)) {
        // AV hysteresis wins if both switches are on. With neither on, just the general caption,
        // width and button range set above apply.
        if (in.avHysOn == kTrue) {
            layoutAvHysteresis(in, layout);
        } else if (in.rateHysOn == kTrue) {
            layoutBpmHysteresis(in, layout, 4, 15, 30, 3975);
        }
        return;
    }
    layoutPercent(in, layout);
    // Must follow layoutPercent, whose button states it overwrites with bpm values: 20 steps of 2,
    // up to 40 bpm.
    if (isSingleRate(m)) layoutBpmHysteresis(in, layout, 2, 20, 32, 4920);
}

PickOutcome pickHysteresis(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    ParamSet& w = out.working;
    const std::int16_t m = in.modelCode;
    const auto k = static_cast<std::int16_t>(index);
    if (isScaleFamily(m)) {
        // Both codes are cleared first, so a hysteresis whose switch is off ends at zero and
        // cannot linger from an earlier choice.
        w.lhy = 0;
        w.lhyav = 0;
        if (in.rateHysOn == kTrue) w.lhy = k;
        if (in.avHysOn == kTrue) w.lhyav = k;
    } else if (isSingleRate(m)) {
        // This family switches its hysteresis on and off with a flag of its own.
        if (k == 0) {
            // Only the flag changes here; lhy keeps its last value while the hysteresis is off.
            out.rateHysOn = 0;
        } else {
            out.rateHysOn = kTrue;
            w.lhy = k;
        }
    } else {
        // The millisecond twins fold back onto the percent codes: button 7 stores 2, just as
        // button 2 does.
        w.lhy = static_cast<std::int16_t>(k > 4 ? k - 5 : k);
        out.holdOpener = in.selector == 0;
    }
    return out;
}
