#pragma once
// The ECG subsystem's own record: the marker telemetry and recording
// switches, the strip's beat threshold and freeze, and the live strip. The
// strip itself owns its marker decoder state and its log records.
class EcgStrip;

struct EcgState {
    bool MarkerOn = false;      // marker telemetry on
    bool EcgRecOn = false;      // ECG recording on
    bool EcgFrozen = false;     // the strip's sweep and display stand still
    int EcgSens = 20;           // beat threshold of the heart rate
    EcgStrip* strip = nullptr;  // the live strip; owned by the main window
};

EcgState& ecgState();

// Back to the values at start; for tests.
void resetEcgState();
