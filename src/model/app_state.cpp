#include "model/app_state.h"

namespace {
AppState& instance() {
    static AppState state;
    return state;
}
}  // namespace

AppState& appState() { return instance(); }

const AppState& pacemakerInHand() {
    const AppState& s = instance();
    return s.PacemakerInHand ? *s.PacemakerInHand : s;
}

void resetAppState() { instance() = AppState{}; }

CommandStateHost& commandStateHost() {
    static CommandStateHost host;
    return host;
}

void setCommandState(bool pacemakerCommands, bool interrogation) {
    CommandState& state = appState().commandState;
    // Nothing switches the pacemaker commands on while another pacemaker's
    // saved log is shown: they would address that pacemaker.
    state.pacemakerCommands = pacemakerCommands && !appState().PacemakerInHand;
    state.interrogation = interrogation;
    if (const auto& show = commandStateHost().show) show(state);
}
