// The mode picker: the pacing modes the model offers.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "platform/text_table.h"

namespace {
constexpr int kTextMode = 4;
constexpr int kTextAmOffCheckAmplitude = 141;

// Both ends are inclusive and must lie inside the array, because buttonAt's result is dereferenced
// without a test. The mode profile has 26 buttons, so 25 is the highest usable index.
void showModes(PickerLayout& layout, int from, int to) {
    for (int i = from; i <= to; ++i) buttonAt(layout, i)->visible = true;
}
}  // namespace

void layoutMode(const PickerInput& in, PickerLayout& layout) {
    const std::int16_t m = in.modelCode;
    layout.caption = numberedText(kTextMode);
    for (int i = 0; i < static_cast<int>(layout.buttons.size()); ++i) {
        ButtonView& b = *buttonAt(layout, i);
        b.pressed = false;
        b.visible = false;
        // The mark follows the programmed set, while pressed follows the working set, so a pending
        // change leaves the two on different buttons.
        b.marked = i == in.programmed.lmo;
        b.colour = b.marked ? CaptionColour::Black : CaptionColour::Blue;
    }
    if (isOlderDual(m) && !isVdd(m)) {
        layout.outerHeightTwips = 1700;
        showModes(layout, 0, 11);
        buttonAt(layout, 3)->visible = false;
        // Only the caption changes, not the index: a click on this button still stores 7 in lmo.
        buttonAt(layout, 7)->caption = "ODO";
    } else if (isVdd(m)) {
        layout.outerHeightTwips = 800;
        layout.outerWidthTwips = pickerProfile(PickerId::Mode).designWidth + 600;
        showModes(layout, 0, 3);
        showModes(layout, 9, 9);
        buttonAt(layout, 3)->caption = "ODO";
        // The grid would put index 9 at 840, 840 twips, below the 800 twips of this window. It
        // moves to the first row instead, one 720 step right of index 3, which stands at 2280.
        buttonAt(layout, 9)->leftTwips = 3000;
        buttonAt(layout, 9)->topTwips = 120;
    } else if (isDualChamber(m) && isRateResponsive(m)) {
        layout.outerHeightTwips = 3030;
        showModes(layout, 0, 25);
    } else if (isRateResponsive(m)) {  // single-chamber: 13, 19, 25
        layout.outerHeightTwips = 3030;
        showModes(layout, 0, 7);
        showModes(layout, 19, 25);
        if (!isNewerFamily(m)) buttonAt(layout, 25)->caption = "OOO";
    } else if (isSingleRate(m) || isNewerFamily(m)) {  // without a sensor: 16, 27, 29, 30
        layout.outerHeightTwips = 3030;
        showModes(layout, 0, 7);
        showModes(layout, 25, 25);
        if (!isNewerFamily(m)) buttonAt(layout, 25)->caption = "OOO";
    } else {
        layout.outerHeightTwips = 1300;
        showModes(layout, 0, 7);
        buttonAt(layout, 7)->caption = "OAO";
    }
    // An lmo outside the array gives a null button, and then nothing is shown as pressed.
    if (ButtonView* b = buttonAt(layout, in.working.lmo)) b->pressed = true;
}

PickOutcome pickMode(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    // Modes without sensed inhibition switch automatic measurement off.
    if ((usesTrevMLayout(in.modelCode) || isSingleRate(in.modelCode)) && isAnyOf(index, {1, 3, 5, 7, 20, 23, 25}) &&
        in.working.btAM == kTrue) {
        // The condition reads the incoming set, so the notice appears only if measurement was on:
        // picking VOO (1) with btAM already off stores the mode silently.
        out.working.btAM = 0;
        out.notice = PickNotice{numberedText(kTextAmOffCheckAmplitude), "info"};
    }
    out.working.lmo = static_cast<std::int16_t>(index);
    out.holdOpener = true;
    return out;
}
