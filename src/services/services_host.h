#pragma once
// What the device services need from the windows above them. The shell fills
// these in at start-up (shell/wiring.cpp); tests put recorders in place of
// single members. An empty member does nothing.
#include <functional>

namespace services {

struct Host {
    // Toolbar button 8 (Temporary) pressed or raised: it stays pressed while
    // temporary programming holds its window or runs.
    std::function<void(bool pressed)> showTemporaryButtonPressed;
    // A temporary program found at start-up is told: the splash is out of its way first.
    std::function<void()> closeSplash;
};

// The one set the services call.
Host& host();

}  // namespace services
