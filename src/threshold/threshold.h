#pragma once
// The capture-threshold test as the other folders call it. Minimal bodies
// until this folder implements the threshold window.
#include <string>

class QWidget;

// Opens the threshold test window for a live test, modeless, owned by `owner`.
void showThresholdWindow(QWidget* owner);
// The threshold window is open and visible; its parameter strip refreshed.
bool thresholdWindowShown();
void refreshThresholdStrip();
// A capture-threshold test is running (the validation rules leave the
// command state alone then).
bool thresholdTestRunning();
// A test step runs on the ECG strip; the value under test as text; the
// threshold step inside the strip step (false when it ended the test).
bool thresholdStepRunning();
std::string thresholdValueText();
bool thresholdStripStep();
// After each drawn ECG frame: when an automatic test's countdown of marker
// events has reached zero, the countdown restarts at 3 and the next step runs.
void thresholdAfterEcgFrame();
// Retry after "Communication Lost": the current step again, as at the start
// of a test.
void retryThresholdStep();
