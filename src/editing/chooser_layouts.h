#pragma once
// The choosers that the parameter buttons lay out themselves before their
// picker shows: which values are offered, what they read, which one is
// pending (pressed), which one the pacemaker holds (black, marked) and which
// ones conflict with the rest of the working set (red). Red values stay
// selectable; the rule check judges the chosen set afterwards.
#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/picker_types.h"
#include "model/param_set.h"

// What an opener reads: the model, both parameter sets and the main
// window's captions that some rules read back as numbers.
struct ChooserInput {
    std::int16_t modelCode = 0;
    ParamSet working;
    ParamSet programmed;
    PanelCaptions captions;
    std::string lavi, lav2, lur1;  // captions not among PanelCaptions
    bool lurrVisible = true;       // the upper-rate button is shown
};

// A chooser as its opener leaves it: the picker, the selector it sets and
// the window's state, starting from the picker's design state.
struct Chooser {
    PickerId window = PickerId::Refractory;
    int selector = 0;  // RefSel, RateSel or AviSel as the window reads it
    PickerLayout layout;
};

// Refractory periods: `refSel` 0 the first row (lrpp), 1 the ventricle (lrvp).
Chooser refractoryChooser(const ChooserInput& in, int refSel);
// PVARP (lpvarp).
Chooser pvarpChooser(const ChooserInput& in);
// Upper rate (lurr): Furd for the dual-chamber and rate-responsive families,
// furs for the single-chamber models.
Chooser upperRateChooser(const ChooserInput& in);
// Upper-rate behaviour (lur1); none for model codes 12 and 24, which have no
// such choice.
std::optional<Chooser> upperModeChooser(const ChooserInput& in);
// Maximum sensor rate (RRupr); none for the models without a sensor rate.
std::optional<Chooser> sensorRateChooser(const ChooserInput& in);
// Rate-response counts: RateSel 14 slope, 15 down time, 16 up time.
Chooser rateResponseChooser(const ChooserInput& in, int rateSel);

// LV pacing polarity (btlvPol) in the upper-mode picker.
Chooser lvPolarityChooser(const ChooserInput& in);
// Dynamic AV delay element `element` 0 to 2 (avi(0..2)).
Chooser dynamicAvDelayChooser(const ChooserInput& in, int element);
// Rate limits of the dynamic AV delay: `limit` 1 (dyrt1) or 2 (dyrt2).
Chooser dynamicRateChooser(const ChooserInput& in, int limit);
// Rate-drop response: RateSel 8 intervention rate, 9 upper limit, 10 lower
// limit, 11 first detection, 12 second detection, 13 duration.
Chooser rateDropChooser(const ChooserInput& in, int rateSel);
// Atrial tachy therapy: RateSel 17 detection rate, 18 entry, 19 exit count.
Chooser atrialTachyChooser(const ChooserInput& in, int rateSel);
// V blanking (lbp); none for model code 9, which has no blanking choice.
std::optional<Chooser> blankingChooser(const ChooserInput& in);
