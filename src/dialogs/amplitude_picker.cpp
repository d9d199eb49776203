// The amplitude picker: atrial (first-row), ventricular and LV amplitude.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"
#include "platform/text_table.h"

namespace {
constexpr int kTextAmp = 6;
constexpr int kTextAutoOffAbove45 = 142;
constexpr int kTextAutoOnBand = 143;
constexpr int kTextAAmOff = 183;
constexpr int kTextVAmOff = 184;

// Models 3 (Trevane V+) and 4 (Miroka) offer only a few fixed amplitudes of
// the single-chamber table, model 3 one more than model 4.
constexpr std::int16_t kTrevaneVPlusModel = 3;
constexpr std::int16_t kMirokaModel = 4;
bool offersFewAmplitudes(std::int16_t m) { return m == kTrevaneVPlusModel || m == kMirokaModel; }
// Model 29 (Miroka AM) stops at amplitude index 31 of its family's 35.
constexpr std::int16_t kMirokaAmModel = 29;

// Paints red every button of `from`..`to` whose amplitude times the pulse
// width shown on `pwCaption` is unsafe.
void redByPulseWidth(PickerLayout& layout, int from, int to, const std::string& pwCaption) {
    // Both factors are read back from caption text, so the buttons need their final captions
    // before this runs.
    const double width = trimmedLeadingValue(pwCaption, 3);
    for (int i = from; i <= to; ++i) {
        // An index without a button is passed over, so the range may reach past the buttons there
        // are.
        const ButtonView* b = buttonAt(layout, i);
        if (b && unsafeAmplitudeDuration(leadingValue(b->caption), width)) paintRed(layout, i);
    }
}

void markRange(PickerLayout& layout, int from, int to, int pending, int programmed) {
    for (int i = from; i <= to; ++i) markValue(layout, i, pending, programmed);
}

// The fixed choices of the older dual-chamber families: 2.5 and 5.0 V, with
// 3.5 V between them for model codes 7 and 8. Returns the button index.
int fixedChoiceIndex(std::int16_t model, int field, int field35) {
    if (hasAmplitude35V(model)) {
        // The companion field is tested first because 3.5 V is stored as field 0 with field35 1;
        // by `field` alone it would come out as button 2, 5.0 V.
        if (field35 == 1) return 1;
        return field == 1 ? 0 : 2;
    }
    return field == 1 ? 0 : 1;
}

// Sets up the two or three fixed buttons and the window size. `pressed` follows the working value
// and `marked` the programmed one, so after an unsent change they stand on different buttons.
void layoutFixedChoices(PickerLayout& layout, std::int16_t model, int width, int pending, int pending35, int programmed,
                        int programmed35) {
    const bool three = hasAmplitude35V(model);
    const int count = three ? 3 : 2;
    static constexpr const char* kThree[] = {"2.5", "3.5", "5.0"};
    static constexpr const char* kTwo[] = {"2.5", "5.0"};
    if (!three) {
        // With two choices the third button has no value to offer. layoutAmplitude enables it
        // again before each layout, so this does not carry over to a three-choice model.
        if (ButtonView* b = buttonAt(layout, 2)) b->enabled = false;
    }
    const int pressed = fixedChoiceIndex(model, pending, pending35);
    const int marked = fixedChoiceIndex(model, programmed, programmed35);
    for (int i = 0; i < count; ++i) {
        // Dereferenced without a test: the layout must hold at least `count` buttons.
        ButtonView& b = *buttonAt(layout, i);
        b.caption = three ? kThree[i] : kTwo[i];
        b.colour = i == marked ? CaptionColour::Black : CaptionColour::Blue;
        b.pressed = i == pressed;
        b.marked = i == marked;
    }
    layout.outerHeightTwips = 800;
    layout.outerWidthTwips = width;
}

// Captions of the 32 amplitudes of the newer families.
void writeNewerCaptions(PickerLayout& layout, int last) {
    // Stops at the shorter of `last` and the table, so a larger `last` cannot read past AmpTable.
    for (int i = 0; i <= last && i < static_cast<int>(AmpTable.size()); ++i) {
        buttonAt(layout, i)->caption = numberText(AmpTable[static_cast<std::size_t>(i)]);
    }
}

// The rate-responsive families show 5.6, 6.3, 6.9 and 7.5 V on buttons 32 to 35.
void writeHighRow(PickerLayout& layout) {
    // Rows of the single-chamber table whose tooltips serve as captions: row 35 goes to button 32,
    // row 39 to 33, row 43 to 34 and row 47 to 35. A row that is not found leaves its button's
    // caption alone.
    static constexpr int kSources[] = {35, 39, 43, 47};
    for (int k = 0; k < 4; ++k) {
        const ValueEntry* e = valueEntry(ValueTableId::Fam_sa, kSources[k]);
        if (e) buttonAt(layout, 32 + k)->caption = std::string(e->tooltip);
    }
}

// Lays out the first row by model family; the first test that holds decides. The few-amplitude
// models come first, so they keep their own choice of buttons whatever later tests say of them.
void layoutFirstRow(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    const int pending = in.working.lam;
    const int programmed = in.programmed.lam;
    const std::string& pw = in.captions.lp;
    if (offersFewAmplitudes(m)) {
        // Everything is disabled before the few offered buttons are enabled, so none stays on from
        // an earlier state.
        for (auto& b : layout.buttons) b.enabled = false;
        for (int i : {15, 22, 31}) buttonAt(layout, i)->enabled = true;
        if (m == kTrevaneVPlusModel) buttonAt(layout, 47)->enabled = true;
        for (int i = 0; i < 48; ++i) buttonAt(layout, i)->pressed = i == pending;
        redByPulseWidth(layout, 0, 47, pw);
    } else if (isOlderSingle(m)) {
        markRange(layout, 0, 47, pending, programmed);
        if (usesTrevMLayout(m)) {
            // These models are also matched by text: the first three characters of the shown
            // amplitude press the button with that caption. This only adds to what markRange
            // pressed.
            const std::string shown = in.captions.lam.substr(0, 3);
            for (int i = 0; i <= 31; ++i) {
                if (buttonAt(layout, i)->caption == shown) buttonAt(layout, i)->pressed = true;
            }
            layout.outerHeightTwips = 1920;
        }
        redByPulseWidth(layout, 0, 47, pw);
    } else if (isOlderDual(m)) {
        layout.caption = "A " + numberedText(kTextAmp);
        const bool three = hasAmplitude35V(m);
        layoutFixedChoices(layout, m, three ? 1500 : 1100, pending, in.working.lam35, programmed, in.programmed.lam35);
    } else if (isDualRate(m) || isSingleRate(m)) {
        // Model 29 has the shorter row shown, while the captions and marks below are still set for
        // buttons up to 35.
        showRange(layout, 0, m == kMirokaAmModel ? 31 : 35, true);
        writeHighRow(layout);
        markRange(layout, 0, 35, pending, programmed);
        redByPulseWidth(layout, 0, 35, pw);
    } else if (isNewerFamily(m)) {
        layout.caption = "A " + numberedText(kTextAmp);
        showRange(layout, 0, 31, true);
        // The captions must be in place before redByPulseWidth, which reads each amplitude from
        // them.
        writeNewerCaptions(layout, 31);
        markRange(layout, 0, 31, pending, programmed);
        redByPulseWidth(layout, 0, 47, pw);
    }
}

void layoutVentricle(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    const int pending = in.working.lvm;
    const int programmed = in.programmed.lvm;
    if (isOlderDual(m) && !hasAmplitude35V(m)) {
        // The zeros stand for the companion fields, which fixedChoiceIndex does not look at for
        // models without 3.5 V.
        layoutFixedChoices(layout, m, 1200, pending, 0, programmed, 0);
    } else if (hasAmplitude35V(m)) {
        layoutFixedChoices(layout, m, 1500, pending, in.working.lvm35, programmed, in.programmed.lvm35);
    } else if (isDualRate(m)) {
        showRange(layout, 0, 35, true);
        writeHighRow(layout);
        markRange(layout, 0, 35, pending, programmed);
        redByPulseWidth(layout, 0, 35, in.captions.lvp);
    } else if (isNewerFamily(m)) {
        showRange(layout, 0, 31, true);
        writeNewerCaptions(layout, 31);
        markRange(layout, 0, 31, pending, programmed);
        redByPulseWidth(layout, 0, 31, in.captions.lvp);
    }
    // Set last, for whichever branch ran: only the newer single-chamber models go without the "V
    // ", having no other chamber to tell it from.
    layout.caption = isNewerSingleChamber(m) ? numberedText(kTextAmp) : "V " + numberedText(kTextAmp);
}

// Makes no test of the model. It offers indices 0 to 30, one fewer than the newer families have
// for the other two chambers.
void layoutLeftVentricle(const PickerInput& in, PickerLayout& layout) {
    showRange(layout, 0, 30, true);
    writeNewerCaptions(layout, 30);
    markRange(layout, 0, 30, in.working.Lv2a, in.programmed.Lv2a);
    redByPulseWidth(layout, 0, 30, in.captions.lv2pw);
    layout.caption = "LV " + numberedText(kTextAmp);
}

// Index band within which automatic measurement stays on (2.0 to 4.4 V).
bool outsideBand(int index, int low, int high) { return index < low || index > high; }
}  // namespace

void layoutAmplitude(const PickerInput& in, PickerLayout& layout) {
    // Has to come before the layout, since layoutFixedChoices disables this button again for
    // two-choice models.
    if (ButtonView* b = buttonAt(layout, 2)) b->enabled = true;
    switch (in.selector) {
        case 0:
            // A plain caption to begin with; layoutFirstRow puts "A " before it for the older
            // dual-chamber and newer families.
            layout.caption = numberedText(kTextAmp);
            layoutFirstRow(in, layout);
            break;
        case 1:
            layoutVentricle(in, layout);
            break;
        case 2:
            layoutLeftVentricle(in, layout);
            break;
        default:
            break;
    }
}

// Applies a click on button `i` to a copy of the working set and returns it with any notice; `in`
// is left as it was. The family blocks run one after another rather than as alternatives, so a
// later one can replace a field or notice set earlier, and their order matters.
PickOutcome pickAmplitude(const PickerInput& in, int i) {
    PickOutcome out;
    ParamSet& w = out.working;
    w = in.working;
    const std::int16_t m = in.modelCode;
    const auto index = static_cast<std::int16_t>(i);

    // The older dual-chamber families store 1 for 2.5 V and 0 for 5.0 V;
    // model codes 7 and 8 add 3.5 V through a companion field.
    auto storeFixed = [&](std::int16_t& field, std::int16_t& field35) {
        // The reverse of fixedChoiceIndex: button 0 stores 1 and 0, button 1 stores 0 and 1,
        // button 2 stores 0 and 0.
        field = i == 0 ? 1 : 0;
        field35 = i == 1 ? 1 : 0;
    };
    if (in.selector == 1) {
        if (hasAmplitude35V(m)) {
            storeFixed(w.lvm, w.lvm35);
        } else {
            // Swaps 0 and 1, so button 0 (2.5 V) stores 1 and button 1 (5.0 V) stores 0. For the
            // dual-rate and newer families the plain index replaces this further down.
            w.lvm = static_cast<std::int16_t>(index ^ 1);
        }
    } else if (in.selector == 0) {
        if (hasAmplitude35V(m)) {
            storeFixed(w.lam, w.lam35);
        } else if (isOlderDual(m)) {
            w.lam = static_cast<std::int16_t>(index ^ 1);
        } else {
            w.lam = index;
        }
    }
    if (isSingleRate(m)) w.lam = index;

    if (isDualRate(m)) {
        (in.selector == 1 ? w.lvm : w.lam) = index;
        // Tests the ventricular amplitude whichever chamber was clicked. Both ends belong to the
        // band: index 27 leaves btAMV on, 28 turns it off.
        if (outsideBand(w.lvm, 12, 27) && w.btAMV == 1) {
            out.notice = PickNotice{numberedText(kTextVAmOff), "excl"};
            w.btAMV = 0;
        }
    }

    if (isNewerFamily(m)) {
        if (in.selector == 1) {
            w.lvm = index;
        } else if (in.selector == 2) {
            w.Lv2a = index;
        } else {
            w.lam = index;
        }
        std::string message;
        // The new flags are held aside until both chambers are tested, so that one notice can
        // cover both.
        std::int16_t amA = w.btAMA;
        std::int16_t amV = w.btAMV;
        // Atrial and ventricular amplitudes are both tested on every pick, the left-ventricular
        // one not at all. Index 18 keeps measurement on; 19 turns it off.
        if (outsideBand(w.lam, 8, 18) && w.btAMA == 1) {
            message += numberedText(kTextAAmOff) + "\r\n";
            amA = 0;
        }
        if (outsideBand(w.lvm, 8, 18) && w.btAMV == 1) {
            message += numberedText(kTextVAmOff);
            amV = 0;
        }
        if (!message.empty()) {
            // Refusing the warning takes back only what this click wrote.
            out.refusedWorking = in.working;
            // The outcome carries both results: `working` with the new amplitude and measurement
            // off, and refusedWorking with the set as it stood before the click.
            w.btAMA = amA;
            w.btAMV = amV;
            out.notice = PickNotice{message, "excl"};
        }
    }

    out.holdOpener = in.selector == 0 || in.selector == 1;

    // Turns btAM off from index 29 up and gives the notice whether or not it was on.
    if (isSingleWithAutoMeasure(m) && w.lam > 28) {
        w.btAM = 0;
        out.notice = PickNotice{numberedText(kTextAutoOffAbove45), "info"};
    }
    // Here the notice comes only if btAM was still on, and the band has a lower end too: index 15
    // turns it off, 16 and 28 do not. btAM is compared with kTrue, unlike btAMA and btAMV, which
    // are compared with 1.
    if (isSingleRate(m) && outsideBand(w.lam, 16, 28) && w.btAM == kTrue) {
        w.btAM = 0;
        out.notice = PickNotice{numberedText(kTextAutoOnBand), "info"};
    }
    return out;
}
