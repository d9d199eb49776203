// The ECG subsystem's entry points. Marker telemetry, ECG recording and the
// log viewer have minimal bodies until this folder implements them.
#include "ecg/ecg.h"

#include "cmdlog/cmdlog_listing.h"

EcgState& ecgState() {
    static EcgState state;
    return state;
}

void resetEcgState() { ecgState() = EcgState{}; }

namespace ecg {

Host& host() {
    static Host h;
    return h;
}

}  // namespace ecg

void switchMarkerTelemetry() {}
bool markerTelemetryOn() { return false; }
void switchEcgRecording() {}

void ecgGainChanged(std::optional<int> beatThreshold) {
    if (beatThreshold) ecgState().EcgSens = *beatThreshold;
}

void showEcgLogViewer(bool) {}
void closeEcgLogViewer() {}

std::filesystem::path ecgLogBasePath() {
    // The pacemaker's own file name without extension, from the command log's naming.
    return currentLogPath("");
}
