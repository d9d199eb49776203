// The pulse-width picker: first-row, ventricular and LV pulse width.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"

namespace {
constexpr double kUnsafeProduct = 76;

// The amplitude the panel shows for the chamber, from the first three
// characters of its trimmed caption.
double shownAmplitude(std::string caption) {
    const auto first = caption.find_first_not_of(' ');
    caption.erase(0, first == std::string::npos ? caption.size() : first);
    return leadingValue(caption, 3);
}

void amplitudeRule(PickerLayout& layout, int i, double amplitude) {
    const ButtonView* b = buttonAt(layout, i);
    if (b && leadingValue(b->caption) * amplitude * 10 >= kUnsafeProduct) paintRed(layout, i);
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
}  // namespace

void layoutPulseWidth(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    const ParamSet& w = in.working;
    const ParamSet& p = in.programmed;
    if (in.selector == 0) {
        const double amp = shownAmplitude(in.captions.lam);
        markingPass(layout, 19, w.lp, p.lp, &amp);
        layout.caption = "PW";
        layout.outerHeightTwips = 2300;
        if (m == 5) {
            layout.caption = "A PW";
            layout.outerHeightTwips = 1545;
            tooltipSet(layout);
        }
        if (isAnyOf(m, {6, 7, 8})) {
            layout.outerHeightTwips = 1920;
            tenthsSet(layout, nullptr);
        }
        if (isScaleFamily(m)) {
            layout.outerHeightTwips = 1920;
            fineSet(layout, amp);
        }
        if (isSingleRate(m)) markingPass(layout, 19, w.lp, p.lp, &amp);
    } else if (in.selector == 1) {
        const double amp = shownAmplitude(in.captions.lvm);
        markingPass(layout, 17, w.lvp, p.lvp, &amp);
        layout.caption = "PW";
        layout.outerHeightTwips = 1620;
        if (m == 5 || m == 10) {
            layout.caption = "V PW";
            layout.outerHeightTwips = 1545;
            tooltipSet(layout);
        }
        if (isAnyOf(m, {6, 7, 8})) {
            layout.outerHeightTwips = 1920;
            tenthsSet(layout, nullptr);
        }
        if (isScaleFamily(m)) {
            layout.outerHeightTwips = 1920;
            fineSet(layout, amp);
        }
    } else if (in.selector == 2) {
        const double amp = shownAmplitude(in.captions.Lv2a);
        markingPass(layout, 17, w.lv2pw, p.lv2pw, nullptr);
        layout.caption = "LV PW";
        layout.outerHeightTwips = 1920;
        if (m == 21) {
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
        case 0: out.working.lp = k; break;
        case 1: out.working.lvp = k; break;
        case 2: out.working.lv2pw = k; break;
        default: return out;
    }
    out.holdOpener = true;
    return out;
}
