#pragma once
// The one picker engine: each picker is a profile (its window, its value
// table, its grid, its layout and its pick rule); the engine builds the
// design state from the value table and runs the profile's rules over it.
#include <array>
#include <string_view>

#include "dialogs/picker_types.h"
#include "model/value_tables.h"

using PickerLayoutFn = void (*)(const PickerInput&, PickerLayout&);
using PickerPickFn = PickOutcome (*)(const PickerInput&, int index);

struct PickerProfile {
    PickerId id;
    std::string_view window;  // window name, e.g. "Fam"
    std::string_view array;   // value button array, e.g. "sa"
    ValueTableId table;
    int buttonCount;
    // Grid in twips: button i stands in column i mod columns (row-major) or
    // row i mod rows (column-major), from 120, 120.
    int columns;
    bool columnMajor;
    int stepX, stepY, buttonWidth, buttonHeight;
    int designWidth, designHeight;  // client area in twips
    std::string_view designCaption;
    CaptionColour designColour;
    bool captionsFromTooltip;  // design caption is the entry's tooltip
    PickerLayoutFn layout;
    PickerPickFn pick;
    // Main-window buttons whose pressed and held states the unload clears.
    std::array<std::string_view, 8> openers;
};

const PickerProfile& pickerProfile(PickerId id);

// Left and top of value button `index` in twips.
int buttonLeftTwips(const PickerProfile& profile, int index);
int buttonTopTwips(const PickerProfile& profile, int index);

// The window as loaded: design captions, all buttons visible and unmarked.
PickerLayout designLayout(PickerId id);

// The window laid out for `input`, starting from the design state.
PickerLayout layoutPicker(PickerId id, const PickerInput& input);

// What a click on value button `index` writes; nothing for an index outside
// the array.
PickOutcome pickValue(PickerId id, const PickerInput& input, int index);

// ---- Helpers of the profiles' layouts.

// The button at `index`, or nullptr outside the array.
ButtonView* buttonAt(PickerLayout& layout, int index);

// The common marks of an offered value: blue, pressed when it is the pending
// value, black with the programmed mark when it is the programmed value.
void markValue(PickerLayout& layout, int index, int pending, int programmed);

// Paints the caption of `index` red (a conflict with another pending value).
void paintRed(PickerLayout& layout, int index);

// Shows buttons `from` to `to` and hides every other one from `from` to the
// end of the array when `hideRest` is set.
void showRange(PickerLayout& layout, int from, int to, bool hideRest);

// Profiles of the individual pickers (one unit each).
void layoutAmplitude(const PickerInput&, PickerLayout&);
PickOutcome pickAmplitude(const PickerInput&, int);
void layoutRate(const PickerInput&, PickerLayout&);
PickOutcome pickRate(const PickerInput&, int);
void layoutBasicRate(const PickerInput&, PickerLayout&);
PickOutcome pickBasicRate(const PickerInput&, int);
void layoutMode(const PickerInput&, PickerLayout&);
PickOutcome pickMode(const PickerInput&, int);
void layoutHysteresis(const PickerInput&, PickerLayout&);
PickOutcome pickHysteresis(const PickerInput&, int);
void layoutPulseWidth(const PickerInput&, PickerLayout&);
PickOutcome pickPulseWidth(const PickerInput&, int);
void layoutSensitivity(const PickerInput&, PickerLayout&);
PickOutcome pickSensitivity(const PickerInput&, int);
void layoutBlanking(const PickerInput&, PickerLayout&);
PickOutcome pickBlanking(const PickerInput&, int);
void layoutRefractory(const PickerInput&, PickerLayout&);
PickOutcome pickRefractory(const PickerInput&, int);
void layoutDropRate(const PickerInput&, PickerLayout&);
PickOutcome pickDropRate(const PickerInput&, int);
void layoutBeats(const PickerInput&, PickerLayout&);
PickOutcome pickBeats(const PickerInput&, int);
void layoutUpperRate(const PickerInput&, PickerLayout&);
PickOutcome pickUpperRate(const PickerInput&, int);
void layoutTimeOrUpperRate(const PickerInput&, PickerLayout&);
PickOutcome pickTimeOrUpperRate(const PickerInput&, int);
void layoutAvDelay(const PickerInput&, PickerLayout&);
PickOutcome pickAvDelay(const PickerInput&, int);
void layoutUpperMode(const PickerInput&, PickerLayout&);
PickOutcome pickUpperMode(const PickerInput&, int);
