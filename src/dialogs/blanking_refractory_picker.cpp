// The V blanking picker and the refractory / PVARP picker.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"
#include "platform/text_table.h"

namespace {
constexpr int kTextBlanking = 12;
constexpr int kTextRefractory = 10;
constexpr int kTextPvarp = 14;
// The older dual-chamber family's single-chamber modes (VVI to AAT): no PVARP.
constexpr int kLastModeWithoutPvarp = 6;

// The PVARP button: its own index in the scale family, the refractory index
// plus the stored offset in the others.
int pvarpButton(std::int16_t model, const ParamSet& set) {
    return isScaleFamily(model) ? set.lpvarp : set.lrpp + set.lpvarp;
}
}  // namespace

void layoutBlanking(const PickerInput& in, PickerLayout& layout) {
    layout.caption = numberedText(kTextBlanking);
    for (int i = 0; i < static_cast<int>(layout.buttons.size()); ++i) {
        markValue(layout, i, in.working.lbp, in.programmed.lbp);
    }
}

PickOutcome pickBlanking(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    const ValueEntry* e = valueEntry(ValueTableId::Fbl_sbl, index);
    out.panelWrites.push_back({"lbp", std::string(e ? e->caption : "") + " ms", CaptionColour::Blue, false});
    out.working.lbp = static_cast<std::int16_t>(index);
    return out;
}

void layoutRefractory(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    const std::string refractory = numberedText(kTextRefractory);
    int pending = -1;
    int programmed = -1;
    switch (in.selector) {
        case 0:
            layout.caption = isOlderDual(m) ? "A " + refractory : refractory;
            pending = in.working.lrpp;
            programmed = in.programmed.lrpp;
            break;
        case 1:
            layout.caption = isNewerSingleChamber(m) ? refractory : "V " + refractory;
            pending = in.working.lrvp;
            programmed = in.programmed.lrvp;
            break;
        case 2:
            layout.caption = numberedText(kTextPvarp);
            pending = pvarpButton(m, in.working);
            programmed = pvarpButton(m, in.programmed);
            break;
        default:
            return;
    }
    for (int i = 0; i < static_cast<int>(layout.buttons.size()); ++i) {
        markValue(layout, i, pending, programmed);
        // The table family shows each period as the pacemaker times it.
        if (isOlderDual(m)) {
            buttonAt(layout, i)->caption = blankNumber(entryTag(ValueTableId::Frf_sf, i).value_or(0));
        }
    }
}

PickOutcome pickRefractory(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    ParamSet& w = out.working;
    const std::int16_t m = in.modelCode;
    const int sum = in.working.lrpp + in.working.lpvarp;
    const auto i = static_cast<std::int16_t>(index);
    switch (in.selector) {
        case 0:
            w.lrpp = i;
            // The table family keeps the PVARP button where it was; in the
            // modes without a PVARP the offset cannot fall below zero.
            if (isOlderDual(m)) {
                w.lpvarp = static_cast<std::int16_t>(sum - i);
                if (w.lmo <= kLastModeWithoutPvarp && w.lpvarp < 0) w.lpvarp = 0;
            }
            break;
        case 1:
            w.lrvp = i;
            break;
        case 2:
            w.lpvarp = isScaleFamily(m) ? i : static_cast<std::int16_t>(i - w.lrpp);
            break;
        default:
            return out;
    }
    out.holdOpener = true;
    return out;
}
