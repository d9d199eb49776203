#pragma once
// Every record of the program's shared and subsystem state back to its start
// values, for tests that drive several windows in one process.
#include "cmdlog/cmdlog_state.h"
#include "commands/pacer_command.h"
#include "ecg/ecg_state.h"
#include "editing/editing.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "services/impedance_command.h"
#include "shell/shell_state.h"
#include "statistics/statistics_state.h"

inline void resetProgramState() {
    resetAppState();
    resetWandLink();
    resetCommandLog();
    resetEcgState();
    resetPanelState();
    resetLeadImpedanceResults();
    resetShellState();
    resetStatisticsRecord();
    editingState() = EditingState{};
    commands::markerWasOn() = false;
}
