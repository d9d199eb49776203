#pragma once
// What the value pickers need from the windows above them: the longevity
// window that recomputes after a pick made from it, and the threshold window
// whose strip follows the values picked. The shell fills these in at
// start-up (shell/wiring.cpp); an empty member does nothing (answers false).
#include <functional>

namespace dialogs {

struct Host {
    // The longevity window recomputes the battery longevity from the panel.
    std::function<void()> recomputeLongevity;
    // The threshold-test window is open and visible.
    std::function<bool()> thresholdWindowShown;
    // The threshold-test window refreshes its parameter strip.
    std::function<void()> refreshThresholdStrip;
};

// The one set the pickers call.
Host& host();

}  // namespace dialogs
