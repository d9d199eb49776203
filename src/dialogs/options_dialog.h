#pragma once
// The options dialog: lead monitor (selector 0) or automatic threshold
// measurement (selector 1), two check boxes with OK and Cancel.
#include <optional>
#include <string>

#include "dialogs/picker_types.h"

struct OptionsView {
    std::string caption;
    std::string chk1Caption, chk2Caption;
    bool chk1Shown = true, chk2Shown = true;
    bool chk1Ticked = false, chk2Ticked = false;
    bool labelShown = false;
    std::string label;  // what switching measurement on does to the amplitudes
};

struct OptionsOutcome {
    ParamSet working;
    std::optional<PickNotice> notice;
};

// The dialog laid out for `selector`, the model and the pending set.
OptionsView layoutOptions(int selector, std::int16_t model, const ParamSet& working);

// What OK stores for the ticks of the two boxes.
OptionsOutcome confirmOptions(int selector, std::int16_t model, const ParamSet& working, bool chk1, bool chk2);
