// The upper-rate picker, the hours-and-minutes picker (which also holds the
// upper rate of the single-chamber families) and the upper-mode picker.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"

namespace {
// Rate selectors of these pickers.
constexpr int kUpperTable = 1, kDynamic1 = 5, kDynamic2 = 6, kUpperScale = 7, kSensorUpper = 8, kTachy = 17,
              kNightHours = 22, kNightMinutes = 23, kDayHours = 24, kDayMinutes = 25, kUpperMode = 27, kLvPolarity = 28;

// The single-chamber rate-responsive family counts its rates from 32 bpm:
// the entry for 80 bpm stores 24.
int scaleOffset(std::int16_t model) { return isSingleRate(model) ? 24 : 0; }

// Both ends are included. A pending or programmed value outside from..to, such as -1, matches no
// button.
void markRange(PickerLayout& layout, int from, int to, int pending, int programmed) {
    for (int i = from; i <= to; ++i) markValue(layout, i, pending, programmed);
}
}  // namespace

// Lays out the upper rate in two ways: by table, where the stored value is an entry's tag, or by
// scale, where it is a step count. Any other selector, or a scale selector with a model outside
// the two scale families, leaves the layout as it came.
void layoutUpperRate(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    if (in.selector == kUpperTable) {
        // The older dual-chamber family stores the rate code of the caption.
        layout.outerHeightTwips = 3030;
        showRange(layout, 0, 38, true);
        // The stored code has to be turned back into a button index before marking. A code without
        // an entry among 0 to 38 becomes -1, so no button is marked for it.
        const auto pending = findTag(ValueTableId::Furd_surd, in.working.lurr, Match::First, 0, 38);
        const auto programmed = findTag(ValueTableId::Furd_surd, in.programmed.lurr, Match::First, 0, 38);
        markRange(layout, 0, 38, pending.value_or(-1), programmed.value_or(-1));
    } else if ((in.selector == kUpperScale || in.selector == kSensorUpper) && (isScaleFamily(m) || isSingleRate(m))) {
        const bool upper = in.selector == kUpperScale;
        const int offset = scaleOffset(m);
        layout.outerHeightTwips = 3720;
        showRange(layout, 0, 50, true);
        // The captions run from 80 (j = 0) to 180 (j = 50).
        for (int j = 0; j <= 50; ++j) buttonAt(layout, j)->caption = std::to_string(80 + 2 * j);
        // Takes the family's offset off the stored value to get the button. 120 bpm is button 20:
        // the single-chamber rate-responsive family stores 44 for it, and 44 - 24 = 20; the others
        // store 20 directly. pickUpperRate adds the same offset, so the two must change together.
        markRange(layout, 0, 50, (upper ? in.working.lurr : in.working.RRupr) - offset,
                  (upper ? in.programmed.lurr : in.programmed.RRupr) - offset);
    }
}

// Stores the pick in the field the selector names and queues the panel updates. `k` indexes the
// laid-out buttons without a range check, so it must be the index of a button of this picker.
PickOutcome pickUpperRate(const PickerInput& in, int k) {
    PickOutcome out;
    out.working = in.working;
    ParamSet& w = out.working;
    const std::int16_t m = in.modelCode;
    // The picker is laid out again from the unchanged input to learn the colour the clicked button
    // was shown in; `lurr` and `RRupr` on the panel then take that colour.
    const PickerLayout shown = layoutPicker(PickerId::ScaleRate, in);
    const CaptionColour colour = shown.buttons[static_cast<std::size_t>(k)].colour;
    out.panelWrites.push_back({"lurr", std::nullopt, colour, false});
    out.panelWrites.push_back({"RRupr", std::nullopt, colour, false});
    // An index without a table entry gives 0. Only the table and dynamic selectors use this tag;
    // the scale selectors use `scaled` and the tachy selector the plain index.
    const auto tag = static_cast<std::int16_t>(entryTag(ValueTableId::Furd_surd, k).value_or(0));
    const bool scaleModel = isScaleFamily(m) || isSingleRate(m);
    const auto scaled = static_cast<std::int16_t>(k + scaleOffset(m));
    switch (in.selector) {
        case kUpperTable:
            w.lurr = tag;
            break;
        case kDynamic1:
            w.dyrt1 = tag;
            break;
        case kDynamic2:
            w.dyrt2 = tag;
            break;
        case kUpperScale:
            if (scaleModel) w.lurr = scaled;
            break;
        case kSensorUpper:
            if (scaleModel) w.RRupr = scaled;
            break;
        case kTachy:
            w.atrigrt = static_cast<std::int16_t>(k);
            break;
        default:
            break;
    }
    // The table selector is left out here, so a pick for it leaves `rateSel` at its default.
    if (isAnyOf(in.selector, {kDynamic1, kDynamic2, kUpperScale, kSensorUpper, kTachy})) out.rateSel = 0;
    // These writes follow the coloured ones and carry neither caption nor colour, only the last
    // flag. `lurr` is thus queued twice, with its colour first.
    for (const char* name : {"lurr", "dyrt1", "dyrt2"})
        out.panelWrites.push_back({name, std::nullopt, std::nullopt, true});
    return out;
}

// Lays out hours, quarter hours or the upper rate on one set of buttons. Each time field holds a
// button index, so an hour is stored as itself but a minute as its quarter.
void layoutTimeOrUpperRate(const PickerInput& in, PickerLayout& layout) {
    const ParamSet& w = in.working;
    const ParamSet& p = in.programmed;
    const int count = static_cast<int>(layout.buttons.size());
    switch (in.selector) {
        case kNightHours:
        case kDayHours: {
            const bool night = in.selector == kNightHours;
            const int pending = night ? w.butNitehrs : w.butDayhrs;
            const int programmed = night ? p.butNitehrs : p.butDayhrs;
            for (int j = 0; j < count; ++j) {
                ButtonView& b = *buttonAt(layout, j);
                if (j > 23) b.visible = false;
                b.caption = blankNumber(j);
                if (j == pending) b.pressed = true;
                if (j == programmed) b.marked = true;
                // A night start at or before the day start, or a day start at
                // or after the night start, shows red.
                const bool red = night ? j <= w.butDayhrs : j >= w.butNitehrs;
                b.colour = red ? CaptionColour::Red : CaptionColour::Black;
            }
            break;
        }
        case kNightMinutes:
        case kDayMinutes: {
            const bool night = in.selector == kNightMinutes;
            const int pending = night ? w.butNitemin : w.butDaymin;
            const int programmed = night ? p.butNitemin : p.butDaymin;
            for (int j = 0; j < count; ++j) {
                ButtonView& b = *buttonAt(layout, j);
                // Four buttons remain, 0, 15, 30 and 45 minutes, so 45 is stored as 3.
                if (j > 3) b.visible = false;
                b.caption = blankNumber(15 * j);
                if (j == pending) b.pressed = true;
                if (j == programmed) {
                    b.colour = CaptionColour::Black;
                    b.marked = true;
                }
            }
            break;
        }
        case kUpperTable:
            // Here `lurr` is the button index itself, not a table tag as in layoutUpperRate;
            // pickTimeOrUpperRate stores it the same way. The captions stay as designed.
            markRange(layout, 0, count - 1, w.lurr, p.lurr);
            break;
        default:
            break;
    }
}

PickOutcome pickTimeOrUpperRate(const PickerInput& in, int k) {
    PickOutcome out;
    out.working = in.working;
    ParamSet& w = out.working;
    const auto value = static_cast<std::int16_t>(k);
    switch (in.selector) {
        case kNightHours:
            w.butNitehrs = value;
            break;
        case kNightMinutes:
            w.butNitemin = value;
            break;
        case kDayHours:
            w.butDayhrs = value;
            break;
        case kDayMinutes:
            w.butDaymin = value;
            break;
        // Any selector but the four time ones ends here and writes the upper rate.
        default:
            w.lurr = value;
            break;
    }
    return out;
}

// Marks three buttons by index for either field. The upper modes keep the captions they have,
// while the polarities bring their own.
void layoutUpperMode(const PickerInput& in, PickerLayout& layout) {
    if (in.selector == kUpperMode) {
        markRange(layout, 0, 2, in.working.lur1, in.programmed.lur1);
    } else if (in.selector == kLvPolarity) {
        static constexpr const char* kPolarities[] = {"Uni", "Bi", "LVTip-RVRing"};
        for (int i = 0; i <= 2; ++i) buttonAt(layout, i)->caption = kPolarities[i];
        markRange(layout, 0, 2, in.working.btlvPol, in.programmed.btlvPol);
    }
}

PickOutcome pickUpperMode(const PickerInput& in, int k) {
    PickOutcome out;
    out.working = in.working;
    if (in.selector == kUpperMode) {
        // The panel gets the caption of the picked button, read from a fresh layout, so panel and
        // picker show the same text. `k` must be a valid button index. The polarity pick below
        // queues no panel write.
        out.panelWrites.push_back(
            {"lur1", layoutPicker(PickerId::UpperRateMode, in).buttons[static_cast<std::size_t>(k)].caption,
             std::nullopt, false});
        out.working.lur1 = static_cast<std::int16_t>(k);
    } else if (in.selector == kLvPolarity) {
        out.working.btlvPol = static_cast<std::int16_t>(k);
    }
    return out;
}
