#pragma once
// The live ECG strip and the marker and recording commands.

void init_ecg();
void unload_ecg();
void tbmark_Click(int index);
void ecgrec_Click(int index);
// True while marker telemetry runs (MarkerOn).
bool markerTelemetryOn();
