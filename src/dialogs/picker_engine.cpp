/*
 * Runs all pickers from one constant table of profiles, each naming a grid, a value table and a
 * pair of layout and pick functions. To lay out a window, the engine builds the design state from
 * the value table and lets the profile's layout function change it, mostly through the button
 * helpers below. A click goes through one index check and then to the profile's pick function,
 * which returns a new working set in its outcome. The engine holds no changing state, so results
 * depend only on the id, the input and the index.
 */
#include "dialogs/picker_engine.h"

namespace {
constexpr int kGridOrigin = 120;

// One profile per picker: the window, its grid and its rules.
constexpr std::array<PickerProfile, kPickerCount> kProfiles = {{
    {PickerId::Amplitude,
     "Fam",
     "sa",
     ValueTableId::Fam_sa,
     48,
     8,
     false,
     480,
     360,
     375,
     255,
     4020,
     2310,
     "Amplitude",
     CaptionColour::Blue,
     false,
     layoutAmplitude,
     pickAmplitude,
     {"lam", "lvm"}},
    {PickerId::PulseWidth,
     "Fp",
     "pw",
     ValueTableId::Fp_pw,
     20,
     4,
     false,
     720,
     360,
     615,
     255,
     3045,
     1935,
     "Pulse Width",
     CaptionColour::Blue,
     false,
     layoutPulseWidth,
     pickPulseWidth,
     {"lvp", "lv2pw", "lp"}},
    {PickerId::Sensitivity,
     "Fsn",
     "ss",
     ValueTableId::Fsn_ss,
     16,
     4,
     false,
     480,
     360,
     375,
     255,
     2025,
     825,
     "Sensing  (mV)",
     CaptionColour::Blue,
     false,
     layoutSensitivity,
     pickSensitivity,
     {"lstt", "lstv"}},
    {PickerId::Hysteresis,
     "fhy",
     "shp",
     ValueTableId::fhy_shp,
     21,
     5,
     true,
     960,
     360,
     735,
     255,
     4830,
     1935,
     "Hysterisis",
     CaptionColour::Blue,
     false,
     layoutHysteresis,
     pickHysteresis,
     {"lhy"}},
    {PickerId::Mode,
     "fmd",
     "sm",
     ValueTableId::fmd_sm,
     26,
     4,
     false,
     720,
     360,
     615,
     255,
     3000,
     2640,
     "Mode",
     CaptionColour::Black,
     false,
     layoutMode,
     pickMode,
     {"lmo"}},
    {PickerId::Rate,
     "Frt",
     "sp",
     ValueTableId::Frt_sp,
     99,
     9,
     false,
     480,
     360,
     375,
     255,
     4440,
     1860,
     "Rate(BPM)",
     CaptionColour::Blue,
     false,
     layoutRate,
     pickRate,
     {"lrbpm", "butNiteRT", "lrms", "lurr", "btrtdup", "btrtdlo"}},
    {PickerId::BasicRate,
     "Frtms",
     "spms",
     ValueTableId::Frtms_spms,
     51,
     6,
     false,
     600,
     360,
     495,
     255,
     3705,
     3000,
     "Rate",
     CaptionColour::Blue,
     false,
     layoutBasicRate,
     pickBasicRate,
     {"lrbpm", "lrms"}},
    {PickerId::Blanking,
     "Fbl",
     "sbl",
     ValueTableId::Fbl_sbl,
     4,
     4,
     false,
     480,
     360,
     495,
     255,
     2310,
     585,
     "Blanking",
     CaptionColour::Blue,
     false,
     layoutBlanking,
     pickBlanking,
     {"lbp"}},
    {PickerId::Refractory,
     "Frf",
     "sf",
     ValueTableId::Frf_sf,
     21,
     4,
     false,
     600,
     360,
     495,
     255,
     2535,
     1605,
     "Refractory",
     CaptionColour::Blue,
     false,
     layoutRefractory,
     pickRefractory,
     {"lrpp", "lrvp", "lpvarp"}},
    {PickerId::RateDropRate,
     "frdrt",
     "RD",
     ValueTableId::frdrt_RD,
     33,
     9,
     false,
     480,
     600,
     375,
     495,
     4500,
     2550,
     "Form1",
     CaptionColour::Blue,
     false,
     layoutDropRate,
     pickDropRate,
     {"btrtdrate"}},
    {PickerId::Counts,
     "Frmbeats",
     "rdbeats",
     ValueTableId::Frmbeats_rdbeats,
     30,
     5,
     false,
     480,
     360,
     375,
     255,
     2505,
     2295,
     "Form1",
     CaptionColour::Blue,
     false,
     layoutBeats,
     pickBeats,
     {"btrtddt1", "btrtddt2", "btrtdprd", "RRslp", "RRdntm", "RRuptm", "entrycnt", "exitcnt"}},
    {PickerId::ScaleRate,
     "Furd",
     "surd",
     ValueTableId::Furd_surd,
     51,
     6,
     false,
     480,
     360,
     375,
     255,
     3015,
     3375,
     "Upper Rate (BPM)",
     CaptionColour::Blue,
     false,
     layoutUpperRate,
     pickUpperRate,
     {"lurr", "dyrt1", "dyrt2", "RRupr", "atrigrt"}},
    {PickerId::SingleUpperRate,
     "furs",
     "surs",
     ValueTableId::furs_surs,
     28,
     7,
     false,
     480,
     360,
     375,
     255,
     3555,
     1605,
     "Upper Rate (BPM)",
     CaptionColour::Blue,
     false,
     layoutTimeOrUpperRate,
     pickTimeOrUpperRate,
     {"lurr", "btrtdrate", "butNitehrs", "butNitemin", "butDayhrs", "butDaymin"}},
    {PickerId::UpperRateMode,
     "Futr",
     "Sutr",
     ValueTableId::Futr_Sutr,
     4,
     1,
     false,
     0,
     360,
     1455,
     255,
     1710,
     1095,
     "Upper Mode",
     CaptionColour::Blue,
     false,
     layoutUpperMode,
     pickUpperMode,
     {"lur1"}},
    {PickerId::AvDelay,
     "Fav",
     "sav",
     ValueTableId::Fav_sav,
     23,
     4,
     false,
     600,
     360,
     495,
     255,
     2505,
     2280,
     "A V Interval",
     CaptionColour::Blue,
     false,
     layoutAvDelay,
     pickAvDelay,
     {"lavi", "lalvi", "lav2", "avi(0)", "avi(1)", "avi(2)"}},
}};
}  // namespace

// The id's numeric value is the position in kProfiles, so the entries must stand in the order of
// the PickerId values; the id stored in the entry is not compared. The reference points to static
// data and stays valid for the whole run.
const PickerProfile& pickerProfile(PickerId id) { return kProfiles[static_cast<std::size_t>(id)]; }

// In a column-major profile the columns field holds the number of rows. Hysteresis has 5 there and
// a step of 960, so index 7 falls in column 7 / 5 = 1, at 120 + 960 = 1080. In the row-major mode
// grid, 4 wide with a step of 720, index 7 falls in column 3, at 2280.
int buttonLeftTwips(const PickerProfile& p, int index) {
    const int column = p.columnMajor ? index / p.columns : index % p.columns;
    return kGridOrigin + p.stepX * column;
}

// The division and remainder swap roles against buttonLeftTwips, and both must agree on
// columnMajor or buttons would overlap. Hysteresis index 7 falls in row 7 % 5 = 2, at 120 + 2 x
// 360 = 840.
int buttonTopTwips(const PickerProfile& p, int index) {
    const int row = p.columnMajor ? index % p.columns : index / p.columns;
    return kGridOrigin + p.stepY * row;
}

PickerLayout designLayout(PickerId id) {
    const PickerProfile& p = pickerProfile(id);
    PickerLayout layout;
    layout.caption = std::string(p.designCaption);
    layout.buttons.resize(static_cast<std::size_t>(p.buttonCount));
    for (int i = 0; i < p.buttonCount; ++i) {
        ButtonView& b = layout.buttons[static_cast<std::size_t>(i)];
        b.colour = p.designColour;
        // An index without a table entry keeps its button with no text set, so the positions in
        // the array still match the value indexes.
        if (const ValueEntry* e = valueEntry(p.table, i)) {
            b.caption = std::string(p.captionsFromTooltip ? e->tooltip : e->caption);
            b.tooltip = std::string(e->tooltip);
        }
    }
    return layout;
}

// Each call starts again from the design state, so captions, positions and hidden buttons set for
// an earlier model do not carry over. The profile's layout function therefore needs to set only
// what differs from the design.
PickerLayout layoutPicker(PickerId id, const PickerInput& input) {
    PickerLayout layout = designLayout(id);
    pickerProfile(id).layout(input, layout);
    return layout;
}

PickOutcome pickValue(PickerId id, const PickerInput& input, int index) {
    const PickerProfile& p = pickerProfile(id);
    // This is the range check the pick functions can rely on; pickMode, for one, stores the index
    // as it comes. For the mode picker 25 is accepted and 26 refused.
    if (index < 0 || index >= p.buttonCount) {
        PickOutcome none;
        // A refused click hands back the incoming set, so a caller that stores the outcome
        // regardless loses no pending values.
        none.working = input.working;
        none.refresh = false;
        return none;
    }
    return p.pick(input, index);
}

// The pointer leads into the layout's own button storage, so it must not be kept once the buttons
// are resized or the layout is gone. Callers that may pass a stored value outside the array have
// to test for null.
ButtonView* buttonAt(PickerLayout& layout, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= layout.buttons.size()) return nullptr;
    return &layout.buttons[static_cast<std::size_t>(index)];
}

void markValue(PickerLayout& layout, int index, int pending, int programmed) {
    ButtonView* b = buttonAt(layout, index);
    if (!b) return;
    // Resetting the colour wipes out an earlier red, so paintRed has to come after markValue for
    // the same index.
    b->colour = CaptionColour::Blue;
    b->pressed = index == pending;
    // With 5 pending and 3 programmed, button 5 is pressed and blue while button 3 is marked and
    // black; if both are 5, that button is pressed, marked and black. The mark is set here but
    // never cleared, which relies on starting from the unmarked design state.
    if (index == programmed) {
        b->marked = true;
        b->colour = CaptionColour::Black;
    }
}

// Only the colour changes, so a button keeps its pressed state and its programmed mark under the
// red.
void paintRed(PickerLayout& layout, int index) {
    if (ButtonView* b = buttonAt(layout, index)) b->colour = CaptionColour::Red;
}

void showRange(PickerLayout& layout, int from, int to, bool hideRest) {
    const int count = static_cast<int>(layout.buttons.size());
    // Buttons below from are left as they are, and a to beyond the end just stops at the last
    // button; from itself must not be negative. To show 0 to 3 and 9, call first with 0, 3 and
    // hideRest, then with 9, 9 and no hiding; the reverse order would hide 9 again.
    for (int i = from; i < count; ++i) {
        ButtonView& b = layout.buttons[static_cast<std::size_t>(i)];
        if (i <= to) {
            b.visible = true;
        } else if (hideRest) {
            b.visible = false;
        }
    }
}
