#pragma once
// The ECG subsystem as the other folders use it: the live strip
// (ecg_strip.h), the switches of marker telemetry and ECG recording, the
// beat threshold the gain sets, and the ECG log viewer. What the strip needs
// of the threshold test and the splash it asks through ecg::host().
#include <filesystem>
#include <optional>

#include "ecg/ecg_host.h"
#include "ecg/ecg_state.h"
#include "ecg/ecg_strip.h"

// Marker telemetry switched on when off, off when on (toolbar button 5, the
// Tools menu's "Marker"); commands switch it off before they run.
void switchMarkerTelemetry();
// True while marker telemetry runs.
bool markerTelemetryOn();
// ECG recording switched on when off, off when on (toolbar button 15).
void switchEcgRecording();

// The interface reported a new ECG gain: the beat threshold becomes
// `beatThreshold` when given; the sensitivity slider goes back to 0 (done by
// the shell, which owns the slider).
void ecgGainChanged(std::optional<int> beatThreshold);

// The ECG log viewer on the ECG log (false) or the threshold log (true), and its close.
void showEcgLogViewer(bool thresholdLog);
void closeEcgLogViewer();

// Base path of the current pacemaker's log files, without extension; the
// ECG log adds ".mex" and the threshold log ".thx".
std::filesystem::path ecgLogBasePath();
