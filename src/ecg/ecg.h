#pragma once
// The ECG subsystem as the other folders use it: the live strip
// (ecg_strip.h), the switches of marker telemetry and ECG recording, the
// beat threshold the gain sets, and the ECG log viewer. What the strip needs
// of the threshold test and the splash it asks through ecg::host().
#include <filesystem>
#include <optional>

class QWidget;

#include "ecg/ecg_host.h"
#include "ecg/ecg_state.h"
#include "ecg/ecg_strip.h"
#include "link/request_catalogue.h"

// Marker telemetry switched on when off, off when on (toolbar button 5, the
// Tools menu's "Marker"); commands switch it off before they run
// (commands/marker_contract.h). It holds the link for its whole run: a press
// while a switch or any other command runs is ignored.
void switchMarkerTelemetry();
// The same switch for a command that holds the link already (its claim
// covers the switch); never for a press of the user or the wand.
void switchMarkerTelemetryInCommand();
// True while marker telemetry runs.
bool markerTelemetryOn();
// Marker telemetry belongs to the pacemaker it was switched on in: true while
// it runs there, that pacemaker is the one in hand, and no other was named
// under the wand since (a command switches it off first; to another
// pacemaker nothing of it goes).
bool markerTelemetryOnUnderWand();
// Marker telemetry is no longer shown, with no frame to the wand: it ran in
// a pacemaker that is not under the wand now.
void forgetMarkerTelemetry();
// The interrogation read `pacer`: marker telemetry shows that pacemaker's own
// state, off unless it is the one the markers were switched on in.
void markersFollowPacemakerRead(const telemetry::PacerAddress& pacer);
// ECG recording switched on when off, off when on (toolbar button 15, the
// Tools menu's "ECG Recording"): on asks for the serial number, writes its
// command log's header and starts the ECG log; nothing while markers run.
void switchEcgRecording();

// The interface reported a new ECG gain: the beat threshold becomes
// `beatThreshold` when given; the sensitivity slider goes back to 0 (the
// shell moves the slider itself).
void ecgGainChanged(std::optional<int> beatThreshold);

// The ECG log viewer on the log chosen in the log browser (the ECG log, or
// the threshold log when `thresholdLog`), and its close; see ecg_log_viewing.h.
void showEcgLogViewer(bool thresholdLog);
void closeEcgLogViewer();

// Connects the controls around the live strip on the main window: freeze,
// ECG settings and their close, the gain and sensitivity sliders, the strip's size.
void attachStripControls(QWidget* mainWindow);

// Base path of the identified pacemaker's log files (ModelCode and serial;
// never a log chosen in the log browser), without extension; the ECG log
// adds ".mex" and the threshold log ".thx".
std::filesystem::path ecgLogBasePath();
