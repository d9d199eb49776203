#pragma once
// The panel's switches: check boxes, toggle buttons and the "AF COUNTS" menu
// entry that write a working parameter at once. Each returns the new working
// set, the numbered texts to show in order (each with the single button "OK"
// and the information icon) and whether the panel refresh follows.
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/param_set.h"

struct SwitchInput {
    std::int16_t modelCode = 0;
    ParamSet working;
    std::int16_t rateHysOn = 0;  // -1 while rate hysteresis is active
    std::int16_t avHysOn = 0;    // -1 while AV hysteresis is active
};

struct SwitchOutcome {
    ParamSet working;
    std::vector<int> texts;
    bool refresh = true;
};

// A click of the check box `name` (chkVSP, chkPVC, chkNCAP, chkAF, chkBiv,
// chkarc, chkAutoPol, Hsrch, chkRtDrp, enatachy, chkNite, chkSwdayrt) that
// left it ticked or not; the "AF COUNTS" entry passes "AFCNT" with its new
// check mark. An unknown name changes nothing and refreshes nothing.
SwitchOutcome checkBoxClicked(std::string_view name, bool ticked, const SwitchInput& in);

// A click of the toggle button `name`: fpol(1), fpol(2), fpol(3), lbiv,
// btrtdrp, ldyavi (models without the V-V delay) or btAM (models without
// the options window).
SwitchOutcome toggleClicked(std::string_view name, const SwitchInput& in);
