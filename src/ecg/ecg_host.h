#pragma once
// What the ECG subsystem needs from the windows above it: the threshold test
// that runs on the strip, the splash window that goes once the strip
// scrolls, and the main window's toolbar and menu for the switches.
// The shell fills these in at start-up (shell/wiring.cpp); an empty member
// answers "no threshold test" and does nothing.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ecg/ecg_log_record.h"
#include "ecg/marker_decoder.h"

namespace ecg {

// What the threshold step inside a strip step asks of the strip.
struct ThresholdStripStep {
    bool carryOn = true;          // false: the strip step ends here (nothing drawn or written)
    bool startVentricle = false;  // "START" in the ventricular text row
    bool startAtrium = false;     // "START" in the atrial text row
};

struct Host {
    // A threshold test step runs on the strip.
    std::function<bool()> thresholdStepRunning;
    // The text of the value under test, shown with the markers during a test.
    std::function<std::string()> thresholdValueText;
    // The threshold step inside the strip step, on the strip's marker state
    // and threshold record, for the frame at the start of `frame`.
    std::function<ThresholdStripStep(MarkerState& markers, ThrLogRec& record, std::span<const std::uint8_t> frame)>
        thresholdStripStep;
    // The strip has filled once and starts to scroll: the splash window goes.
    std::function<void()> stripScrolling;
    // The switches' toolbar buttons (5 marker telemetry, 15 ECG recording)
    // shown pressed or raised.
    std::function<void(int position, bool pressed)> showToolButton;
    // The menu item of this object name ("ecgrec") shown checked or not.
    std::function<void(const std::string& item, bool checked)> checkMenuItem;
};

// The one set the strip calls.
Host& host();

}  // namespace ecg
