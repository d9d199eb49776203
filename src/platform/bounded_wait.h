#pragma once
// The one way the program waits: window events keep running, and every wait
// ends at its deadline, so a silent wand can never hang the program.
#include <functional>

// Runs pending events until `done` returns true (true) or `timeoutMs` has
// passed (false). `done` is checked first, so a condition that already holds
// returns at once.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// Lets events run for `ms` milliseconds.
void waitFor(int ms);
