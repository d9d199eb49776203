#include "model/app_state.h"

namespace {
AppState& instance() {
    static AppState state;
    return state;
}
}  // namespace

AppState& appState() { return instance(); }

void resetAppState() { instance() = AppState{}; }

CommandStateHost& commandStateHost() {
    static CommandStateHost host;
    return host;
}

void setCommandState(bool pacemakerCommands, bool interrogation) {
    CommandState& state = appState().commandState;
    state.pacemakerCommands = pacemakerCommands;
    state.interrogation = interrogation;
    if (const auto& show = commandStateHost().show) show(state);
}
