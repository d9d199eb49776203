// The pulse-width picker: first-row, ventricular and LV pulse width.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"

namespace {
void amplitudeRule(PickerLayout& layout, int i, double amplitude) {
    const ButtonView* b = buttonAt(layout, i);
    if (b && unsafeAmplitudeDuration(amplitude, leadingValue(b->caption))) paintRed(layout, i);
}

void markingPass(PickerLayout& layout, int last, int pending, int programmed, const double* amplitude) {
    for (int i = 0; i <= last; ++i) {
        ButtonView& b = *buttonAt(layout, i);
        b.marked = false;
        markValue(layout, i, pending, programmed);
        if (amplitude) amplitudeRule(layout, i, *amplitude);
    }
}

void hide(PickerLayout& layout, int from, int to) {
    for (int i = from; i <= to; ++i) buttonAt(layout, i)->visible = false;
}

void tooltipSet(PickerLayout& layout) {
    for (int i = 0; i <= 11; ++i) buttonAt(layout, i)->caption = buttonAt(layout, i)->tooltip;
    hide(layout, 12, 17);
}

// 0.1 to 1.5 ms; the amplitude rule after each caption where given.
void tenthsSet(PickerLayout& layout, const double* amplitude) {
    for (int i = 0; i <= 14; ++i) {
        buttonAt(layout, i)->caption = i <= 8 ? "0." + std::to_string(i + 1) : numberText((i + 1) / 10.0);
        if (amplitude) amplitudeRule(layout, i, *amplitude);
    }
    hide(layout, 15, 17);
}

// 0.07, then 0.1 to 1.5 ms; the amplitude rule after each caption.
void fineSet(PickerLayout& layout, double amplitude) {
    for (int i = 0; i <= 15; ++i) {
        buttonAt(layout, i)->caption = i == 0 ? "0.07" : i <= 8 ? "0." + std::to_string(i) : numberText(i / 10.0);
        amplitudeRule(layout, i, amplitude);
    }
    hide(layout, 16, 17);
}

// The first-row and the ventricular pulse width differ in their field, the
// amplitude they are tested with, and a few sizes and model lists.
struct ChamberPulse {
    std::int16_t ParamSet::*field;
    std::string PanelCaptions::*amplitude;
    int passLast;                // last button of the first marking pass
    int height;                  // outer height unless a model says otherwise
    bool tooltipModel10;         // model 10 shows the 0.122-ms steps too
    const char* tooltipCaption;  // caption with the 0.122-ms steps
    bool singleRatePassAgain;    // the single-chamber rate-responsive family marks again
};

constexpr ChamberPulse kChambers[] = {
    {&ParamSet::lp, &PanelCaptions::lam, 19, 2300, false, "A PW", true},
    {&ParamSet::lvp, &PanelCaptions::lvm, 17, 1620, true, "V PW", false},
};

void layoutChamber(const PickerInput& in, PickerLayout& layout, const ChamberPulse& c) {
    const std::int16_t m = in.modelCode;
    const int pending = in.working.*c.field;
    const int programmed = in.programmed.*c.field;
    const double amp = trimmedLeadingValue(in.captions.*c.amplitude, 3);
    markingPass(layout, c.passLast, pending, programmed, &amp);
    layout.caption = "PW";
    layout.outerHeightTwips = c.height;
    if (isFirstDualGeneration(m) && (c.tooltipModel10 || !isVdd(m))) {
        layout.caption = c.tooltipCaption;
        layout.outerHeightTwips = 1545;
        tooltipSet(layout);
    }
    if (isOlderDual(m) && !isFirstDualGeneration(m)) {
        layout.outerHeightTwips = 1920;
        tenthsSet(layout, nullptr);
    }
    if (isScaleFamily(m)) {
        layout.outerHeightTwips = 1920;
        fineSet(layout, amp);
    }
    if (c.singleRatePassAgain && isSingleRate(m)) markingPass(layout, c.passLast, pending, programmed, &amp);
}
}  // namespace

void layoutPulseWidth(const PickerInput& in, PickerLayout& layout) {
    if (in.selector == 0 || in.selector == 1) {
        layoutChamber(in, layout, kChambers[in.selector]);
    } else if (in.selector == 2) {
        const double amp = trimmedLeadingValue(in.captions.Lv2a, 3);
        markingPass(layout, 17, in.working.lv2pw, in.programmed.lv2pw, nullptr);
        layout.caption = "LV PW";
        layout.outerHeightTwips = 1920;
        if (isNewerBiventricular(in.modelCode)) {
            fineSet(layout, amp);
        } else {
            tenthsSet(layout, &amp);
        }
    }
}

PickOutcome pickPulseWidth(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    const auto k = static_cast<std::int16_t>(index);
    switch (in.selector) {
        case 0:
            out.working.lp = k;
            break;
        case 1:
            out.working.lvp = k;
            break;
        case 2:
            out.working.lv2pw = k;
            break;
        default:
            return out;
    }
    out.holdOpener = true;
    return out;
}
