#pragma once
// The capture-threshold test as the other folders call it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ecg/ecg_host.h"

class QWidget;

// Opens the threshold test window for a live test, modeless, owned by
// `owner`; a window already open is closed first (its test ends).
void showThresholdWindow(QWidget* owner);
// The threshold window is open and visible (never opens one); its parameter
// strip refreshed.
bool thresholdWindowShown();
void refreshThresholdStrip();
// A capture-threshold test is running (a step was accepted and the test has
// not ended); the validation rules leave the command state alone then.
bool thresholdTestRunning();
// A test step runs on the ECG strip; the value under test as text; the
// threshold step inside the strip step.
bool thresholdStepRunning();
std::string thresholdValueText();
ecg::ThresholdStripStep thresholdStripStep(MarkerState& markers, ThrLogRec& record,
                                           std::span<const std::uint8_t> frame);
// After each drawn ECG frame: when an automatic test's countdown of marker
// events has reached zero, the countdown restarts at 3 and the next step runs.
void thresholdAfterEcgFrame();
// Retry after "Communication Lost": the current step again, as at the start
// of a test.
void retryThresholdStep();
// A threshold window is open, or its test is still ending after the window
// has gone.
bool thresholdTestOpen();
// The program closes: a test in progress ends first (the pacemaker gets its
// programmed values back, or the user is warned it may not have them), and
// `then` runs once it has ended; at once when no test is open.
void endThresholdTestThen(std::function<void()> then);
