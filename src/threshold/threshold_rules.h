#pragma once
// What a capture or sensing threshold test works on: the model groups the
// test treats alike, the parameter under test, the chamber list, the field
// each step lowers, the test mode the window puts into the working set, the
// start index of a sensing test, and the picker each strip button opens.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/param_set.h"

namespace threshold {

// Model groups of the test. Dual: the older dual-chamber family, stepped by
// writes to its parameter block. DR, N, Single, SR: stepped by the threshold
// step command, undone by the end frame.
enum class Group : std::uint8_t { None, Dual, DR, N, Single, SR };

// The group of a model code; None for a code without a model.
Group groupOf(std::int16_t modelCode);

// Newer-family models with one chamber: their chamber list stays hidden on
// the ventricle and every step lowers a ventricular field.
bool isNewerSingleChamber(std::int16_t modelCode);
// Newer-family dual-chamber models (with or without the left-ventricular lead).
bool isNewerDualChamber(std::int16_t modelCode);
// The model with a left-ventricular lead, offered as a third chamber while
// bi-ventricular pacing is on.
bool hasLeftVentricleChamber(std::int16_t modelCode);
// The model whose programmed automatic threshold measurement forbids the test.
bool hasAutoThresholdMeasure(std::int16_t modelCode);

// The parameter under test (option buttons thropamp, thrOPPW, thropsen).
enum class Tested : std::uint8_t { None, Amplitude, PulseWidth, Sensing };

// Chamber list `cmbChamber` indexes; -1 while the list is not used.
inline constexpr int kNoChamber = -1;
inline constexpr int kAtrium = 0;
inline constexpr int kVentricle = 1;
inline constexpr int kLeftVentricle = 2;

// Mode indexes (ParamSet.lmo) the test reads or stores.
inline constexpr std::int16_t kModeVVI = 0;
inline constexpr std::int16_t kModeAAI = 4;
inline constexpr std::int16_t kModeDDD = 8;
inline constexpr std::int16_t kModeVDD = 9;

// The chamber list as the window's load fills it.
struct ChamberList {
    bool visible = false;
    std::vector<std::string> entries;  // "Atrium", "Ventricle", "Left Ventricle"
    int index = kNoChamber;            // entry chosen
    bool clearLvOnly = false;          // the working chkLVOnly is set to 0
};
// `biv`: the working lbiv (bi-ventricular pacing on).
ChamberList chamberListFor(std::int16_t modelCode, bool biv);

// The field a step lowers by one value index; none where the group lowers
// nothing (the Dual group's amplitude: the same values are sent again).
std::optional<ParamField> loweredField(Group group, Tested tested, int chamber, std::int16_t mode);

// True for the atrial modes AAI, AOO, AAT, OAO, AAIR, AOOR, AATR.
bool isAtrialMode(std::int16_t mode);

// The mode the test runs in, stored into the working set while the window is
// open; none for the Dual group, whose mode is left as programmed.
std::optional<std::int16_t> testModeFor(Group group, std::int16_t mode);

// Choosing Sensing starts the test from the top of the sensitivity table, in
// the field the steps then lower; none where no sensitivity is lowered.
struct FieldValue {
    ParamField field;
    std::int16_t value;
    bool operator==(const FieldValue&) const = default;
};
std::optional<FieldValue> sensingStart(std::int16_t modelCode, int chamber, std::int16_t mode);

// ---- The strip buttons and the pickers they open.

enum class StripButton : std::uint8_t { Rate, Mode, PulseWidth, Amplitude, Sensing, PacedAv, SensedAv, UpperRate };

// The picker a strip button opens and how.
struct PickerChoice {
    std::string_view picker;  // "Fam", "Fp", "Fsn", "Frt", "Frtms", "Fav", or "lurr" (the main window's upper rate)
    std::optional<std::int16_t> AmpSel, PwSel, SensSel, AviSel, RateSel;
    std::string_view layout;         // layout routine run before showing: set_Amp, set_sens, Set_PAVI, Set_SAVI
    bool ownedByMainWindow = false;  // else owned by the threshold window
    bool bringToFront = true;
    bool pickFromThrFirst = true;    // PickFromThr set before the picker is placed
    std::optional<int> heightTwips;  // picker height set before it shows
    bool rateCaptionBpm = false;     // caption "Rate (BPM)"
};

// What the strip shows of the chamber: whether the amplitude, pulse-width and
// sensitivity buttons carry the atrial (0), ventricular (1) or
// left-ventricular (2) fields. The Dual group's pickers edit these.
struct ShownChambers {
    int amplitude = 0;
    int pulseWidth = 0;
    int sensitivity = 0;
};

// The picker of a strip button; none for the mode button and for the sensed
// AV delay outside the VDD mode (`modeCaption`: caption of the main window's
// mode button). `shown`: the chambers the strip shows (Dual group).
std::optional<PickerChoice> pickerForStripButton(StripButton button, std::int16_t modelCode, int chamber,
                                                 std::int16_t mode, std::string_view modeCaption,
                                                 const ShownChambers& shown);

// Where a picker opened from the strip goes (all plain numbers, as the
// window's position is in twips and the others are pixels).
struct PickerPlacement {
    double windowLeft = 0, windowTop = 0;  // the threshold window, twips
    double panelLeft = 0, panelTop = 0;    // the main window's panel `fpar`, pixels
    double toolbarHeight = 0;              // the main window's toolbar `Tb1`
    double buttonLeft = 0, buttonTop = 0;  // the strip button inside the window, pixels
    double clickX = 0, clickY = 0;         // the mouse-down inside the button
    double twipsPerPixelX = 15;
};
struct PickerPosition {
    double left = 0, top = 0;
};
PickerPosition stripPickerPosition(const PickerPlacement& p);

}  // namespace threshold
