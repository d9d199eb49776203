#pragma once
// The marker and recording commands the main window starts (the strip's own
// set-up and release are init_ecg and unload_ecg of ecg_strip.h).

void tbmark_Click(int index);
void ecgrec_Click(int index);
// True while marker telemetry runs (MarkerOn).
bool markerTelemetryOn();
