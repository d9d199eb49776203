#pragma once
// The ECG subsystem's own record: the marker telemetry and recording
// switches, the strip's beat threshold, freeze, size and sliders, and the
// live strip. The
// strip itself owns its marker decoder state and its log records.
class EcgStrip;

struct EcgState {
    bool MarkerOn = false;       // marker telemetry on
    bool EcgRecOn = false;       // ECG recording on
    bool EcgFrozen = false;      // the strip's sweep and display stand still
    int EcgSens = 20;            // beat threshold of the heart rate
    bool EcgStripLarge = false;  // the strip covers the lower half of the panel
    int EcgGainLast = 0;         // the gain slider's previous position
    int EcgSldrLast = 0;         // the sensitivity slider's previous position
    bool ThrLogView = false;     // the log viewer shows a threshold log
    EcgStrip* strip = nullptr;   // the live strip; owned by the main window
};

EcgState& ecgState();

// Back to the values at start; for tests.
void resetEcgState();
