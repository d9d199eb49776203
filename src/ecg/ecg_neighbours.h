#pragma once
// What the live strip needs of other subsystems, each in one named function.
#include <filesystem>
#include <string>

#include "ecg/ecg_log_record.h"
#include "ecg/marker_decoder.h"

// Base path of the current pacemaker's log files, without extension; the
// ECG log adds ".mex" and the threshold log ".thx".
std::filesystem::path ecg_log_base_path();

// Unloads the start-up splash window when it is visible.
void Fautosplash_unload_if_visible();

// True while a threshold test step runs on the strip.
bool thr_running();
// Text of the value under test, shown with the markers during a test.
std::string thr_value_text();
// The threshold step that runs inside the strip step; false when it ended
// the test, which ends the strip step too.
bool threshold_strip_step();

// The model and parameters the marker decoder reads.
MarkerParams currentMarkerParams();
BivSettings currentBivSettings();

// Sets the record counter of the ECG log (or the threshold log) from its
// file before a recording starts: marker telemetry on, ECG recording on, or
// a live threshold test.
void startEcgLogCounter();
void startThrLogCounter();
