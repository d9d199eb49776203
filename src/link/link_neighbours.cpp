// Minimal bodies of the calls into subsystems built elsewhere; each goes once
// its subsystem provides the real one.
#include "link/link_neighbours.h"

#include "link/shell_hooks.h"
#include "shell/app_state.h"

LinkCallouts& linkCallouts() {
    static LinkCallouts callouts = [] {
        LinkCallouts c;
        c.interrogate = [] { tbLvint_Click(); };
        c.program = [] { tbLvprg_Click(); };
        return c;
    }();
    return callouts;
}

// Main window: replaced by auto1's but_stat, toolbar and menu state.
void setCommandState(bool, bool) {}
void raiseToolButtons(int, int) {}
void setEcgRecordingAvailable(bool) {}

// ECG strip: replaced by the strip and its state.
void Draw_ECG(std::span<const std::uint8_t>) {}
void markMarkerTelemetryOff() {}
void markEcgRecordingOff() {}
void ecgGainChanged(std::optional<int>) {}

// Threshold test: replaced by the threshold window.
void thresholdAfterEcgFrame() {}
void thresholdRetryStep() {}

// Command log: replaced by the command log's writer.
void logCommandEvent(const QString&, std::uint8_t, bool) {}

// Identified pacemaker: the serial number comes with the command log's state.
telemetry::PacerAddress currentPacerAddress() {
    telemetry::PacerAddress pacer;
    pacer.type = appState().PacerType;
    return pacer;
}
