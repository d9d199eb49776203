// The sensitivity picker: first-row and ventricular sensing threshold.
#include <array>
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"
#include "platform/text_table.h"

namespace {
constexpr int kTextSens = 8;
constexpr int kTextThreshold = 108;

// Marks button i; `blueFirst` paints it blue before. Never clears a mark.
void markSens(PickerLayout& layout, int i, int pending, int programmed, bool blueFirst) {
    // buttonAt's result is used without a test, so a caller may pass only indexes the layout has.
    // The wide scales of this picker reach button 15.
    ButtonView& b = *buttonAt(layout, i);
    if (blueFirst) b.colour = CaptionColour::Blue;
    // Pressed is set anew on each call, so marking a button twice with the same values ends in the
    // same state.
    b.pressed = i == pending;
    // This comes after the blue paint on purpose: the programmed button ends black whatever
    // `blueFirst` says.
    if (i == programmed) {
        b.colour = CaptionColour::Black;
        b.marked = true;
    }
}

// Lays out the `lstt` buttons. The family tests below are separate ifs, not a chain, so for a
// model that meets several of them the last matching block decides caption and colour. `lstt` is
// compared with the button index itself; no table stands between them.
void firstRow(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    const int pending = in.working.lstt;
    const int programmed = in.programmed.lstt;
    layout.caption = numberedText(kTextSens);
    if (isOlderDual(m) || isDualRate(m)) layout.caption = "A " + layout.caption;
    if (isSingleRate(m)) {
        // This model has two scales, told apart by the leading number of the `sno` caption: below
        // the limit it gets sixteen steps, 0.4 (i = 0) to 6.4 (i = 15); otherwise it shares the
        // eight steps 0.5 to 7.5.
        if (m == kSeriesModel25 && leadingValue(in.captions.sno) < kModel25LaterSeriesFrom) {
            layout.outerHeightTwips = 1920;
            for (int i = 0; i <= 15; ++i) {
                buttonAt(layout, i)->caption = plainNumber(0.4 + 0.4 * i);
                markSens(layout, i, pending, programmed, true);
            }
        } else {
            layout.outerHeightTwips = 1200;
            for (int i = 0; i <= 7; ++i) {
                buttonAt(layout, i)->caption = numberText(0.5 + i);
                // Without the blue paint these buttons keep the colour they came with, apart from
                // the programmed one, which turns black.
                markSens(layout, i, pending, programmed, false);
            }
        }
    }
    if (isDualRate(m)) {
        for (int i = 0; i <= 7; ++i) {
            // From the fifth button on, the steps double: x runs 0, 1, 2, 3, 5, 7, 9, 11, which
            // gives 0.2, 0.6, 1.0, 1.4, 2.2, 3.0, 3.8 and 4.6.
            const int x = i < 4 ? i : 2 * i - 3;
            buttonAt(layout, i)->caption = plainNumber(0.2 + 0.4 * x);
            markSens(layout, i, pending, programmed, true);
        }
    }
    if (isOlderSingle(m)) {
        for (int i = 0; i <= 7; ++i) markSens(layout, i, pending, programmed, true);
        if (isAutoPolaritySeries(m, in.pacerSerial)) {
            static constexpr std::array<const char*, 8> kAtrial = {"0.25", "0.35", "0.5", "0.7",
                                                                   "1.0",  "1.4",  "2.8", "4.0"};
            static constexpr std::array<const char*, 8> kVentricular = {"1.0", "1.4", "2.0", "2.8",
                                                                        "4.0", "5.6", "8.0", "11.2"};
            // The chamber is taken from the mode caption on the panel, not from the mode code in
            // the working set. With any other caption `set` stays null and the buttons keep the
            // captions they have.
            const std::string& shown = in.captions.lmo;
            const std::array<const char*, 8>* set = nullptr;
            if (shown == "AAI" || shown == "AAT" || shown == "OAO") set = &kAtrial;
            if (shown == "VVI" || shown == "VVT" || shown == "OVO") set = &kVentricular;
            if (set) {
                for (int i = 0; i <= 7; ++i) buttonAt(layout, i)->caption = (*set)[static_cast<std::size_t>(i)];
            }
        }
    }
    if (isOlderDual(m)) {
        for (int i = 0; i <= 7; ++i) markSens(layout, i, pending, programmed, true);
    }
    if (isNewerFamily(m)) {
        layout.outerHeightTwips = 1890;
        for (int i = 0; i <= 15; ++i) {
            // The last button breaks the 0.4 step: i = 14 gives 5.8, and i = 15 shows 6.4 where
            // the formula would give 6.2.
            buttonAt(layout, i)->caption = numberText(i == 15 ? 6.4 : 0.2 + 0.4 * i);
            markSens(layout, i, pending, programmed, true);
        }
    }
}

// Lays out the `lstv` buttons. The first eight are captioned and marked for every model; the newer
// family then captions and marks sixteen, which replaces the first pass with the same marks.
void ventricle(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    const int pending = in.working.lstv;
    const int programmed = in.programmed.lstv;
    const std::string title = numberedText(kTextSens) + numberedText(kTextThreshold);
    layout.caption = isNewerSingleChamber(m) ? title : "V " + title;
    for (int i = 0; i <= 7; ++i) {
        ButtonView& b = *buttonAt(layout, i);
        b.caption = isDualRate(m) ? numberText(0.5 + i) : b.tooltip;
    }
    for (int i = 0; i <= 7; ++i) markSens(layout, i, pending, programmed, true);
    if (isNewerFamily(m)) {
        layout.outerHeightTwips = 1890;
        for (int i = 0; i <= 15; ++i) {
            // The last button leaves the one-step scale: i = 14 gives 14.5, and i = 15 shows 16
            // instead of 15.5.
            buttonAt(layout, i)->caption = numberText(i == 15 ? 16 : 0.5 + i);
            markSens(layout, i, pending, programmed, true);
        }
    }
}
}  // namespace

void layoutSensitivity(const PickerInput& in, PickerLayout& layout) {
    if (in.selector == 0) {
        firstRow(in, layout);
    } else if (in.selector == 1 || in.selector == 2) {
        ventricle(in, layout);
    }
}

// Stores the button index as the code, the same index the layout compares when marking. The
// families are tested in order and the first match decides the field; a model in none of them gets
// its working set back unchanged.
PickOutcome pickSensitivity(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    const std::int16_t m = in.modelCode;
    const auto k = static_cast<std::int16_t>(index);
    const bool ventricular = in.selector == 1 || in.selector == 2;
    if (isOlderDual(m)) {
        if (in.selector == 1) out.working.lstv = k;
        if (in.selector == 0) out.working.lstt = k;
    } else if (isOlderSingle(m) || isSingleRate(m)) {
        // These families keep their one sensitivity in `lstt`, so the selector plays no part here.
        out.working.lstt = k;
    } else if (isScaleFamily(m)) {
        (ventricular ? out.working.lstv : out.working.lstt) = k;
    }
    return out;
}
