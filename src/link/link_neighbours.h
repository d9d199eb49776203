#pragma once
// What the live link asks of the subsystems around it: the main window's
// command state and toolbar, the ECG strip, the threshold test, the command
// log and the identified pacemaker. Each call goes through `linkCallouts()`,
// whose defaults are the named functions below; tests put their own in place
// to watch what the link asks for.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "link/request_catalogue.h"

// ---- Main window (shell)
// but_stat: the commands that need an identified pacemaker (bEna) and
// Interrogate with the parameter panel (bInt) enabled or disabled.
void setCommandState(bool bEna, bool bInt);
// Raises (un-presses) the toolbar buttons at positions first to last.
void raiseToolButtons(int first, int last);
// Toolbar button 15 and the menu item `ecgrec` enabled; when not available
// they are disabled and `ecgrec` unchecked.
void setEcgRecordingAvailable(bool available);

// ---- ECG strip (Draw_ECG of ecg/ecg_strip.h draws the first ECG frame still
// marked in RxBuf)
// MarkerOn and EcgRecOn set to off.
void markMarkerTelemetryOff();
void markEcgRecordingOff();
// The interface reported a new ECG gain: EcgSens becomes `ecgSens` when
// given; the sensitivity slider and its remembered position go to 0.
void ecgGainChanged(std::optional<int> ecgSens);

// ---- Threshold test
// After each drawn ECG frame: when an automatic test's countdown of marker
// events has reached zero, the countdown restarts at 3 and the next step runs.
void thresholdAfterEcgFrame();
// Retry after "Communication Lost": the current step again, as at the start
// of a test (ThrRunning 0, then thrstart_Click).
void thresholdRetryStep();

// ---- Command log
// Record type of a general entry in both record layouts.
constexpr std::uint8_t kRecTypeGeneral = 0;
// (logCommandEvent of link/cmdlog_listing.h appends an entry to the log of
// the pacemaker in use.)

// ---- Identified pacemaker
// Telemetry code and serial number the pacemaker requests address.
telemetry::PacerAddress currentPacerAddress();

// The calls the link makes, replaceable as a whole by tests; they start as
// the functions named above (and the main window's Interrogate and Program).
struct LinkCallouts {
    std::function<void(std::span<const std::uint8_t>)> drawEcg;
    std::function<void()> thresholdAfterEcgFrame;
    std::function<void()> thresholdRetryStep;
    std::function<void()> interrogate;  // tbLvint_Click
    std::function<void()> program;      // tbLvprg_Click
    std::function<void(std::optional<int>)> gainChanged;
    std::function<void(const QString&, std::uint8_t, bool)> logEvent;
};
LinkCallouts& linkCallouts();
