#pragma once
// The top of the event loop, as a test drives it: pending events run until
// a condition holds or the deadline passes. Unlike the program's named waits
// this is no wait of the program's own, so work handed to the top of the
// event loop (runAtTop) runs here.
#include <functional>

#include "platform/bounded_wait.h"

inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    return runTopOfEventLoopUntil(done, timeoutMs);
}

inline void pumpFor(int ms) { pumpUntil(nullptr, ms); }
