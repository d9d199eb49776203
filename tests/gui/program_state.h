#pragma once
// Every record of the program's shared and subsystem state back to its start
// values, for tests that drive several windows in one process.
#include <filesystem>

#include "cmdlog/cmdlog_appends.h"
#include "cmdlog/cmdlog_state.h"
#include "commands/pacer_command.h"
#include "cmdlog/journal.h"
#include "ecg/ecg_state.h"
#include "editing/editing.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "platform/log_root.h"
#include "platform/record_place.h"
#include "platform/workstation.h"
#include "services/impedance_command.h"
#include "services/services.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"
#include "shell/shell_state.h"
#include "statistics/statistics_state.h"
#include "threshold/owed_threshold_ends.h"

// The state a new run of the program starts with, in this process: what
// the earlier run left on disk (a temporary program's or a threshold test's
// record, the entries it kept) stays for that start to find.
inline void resetProgramStateKeepingRecords() {
    resetAppState();
    resetWandLink();
    resetCommandLog();
    // Entries an earlier test left waiting for their logs are no later test's.
    writeWaitingLogEntries(std::chrono::milliseconds(0));
    resetEcgState();
    resetPanelState();
    resetLeadImpedanceResults();
    resetShellState();
    resetStatisticsRecord();
    editingState() = EditingState{};
    commands::markerWasOn() = false;
    forgetLateTemporaryStart();
    threshold::forgetOwedEnds();
    journal::forget();
}

inline void resetProgramState() {
    resetProgramStateKeepingRecords();
    // A temporary program's record one test left on disk is no other test's.
    std::error_code ec;
    std::filesystem::remove(services::thisWorkstationsTempRecord(), ec);
    std::filesystem::remove(logRoot() / services::kUnnamedTempRecordFileName, ec);
    // Nor is what it left on the journal, or a threshold test it left on record.
    std::filesystem::remove(journal::thisWorkstationsJournal(), ec);
    std::filesystem::remove(threshold::thisWorkstationsThresholdRecord(), ec);
    // Nor what it kept on this computer before it had its log root.
    std::filesystem::remove(localRecordFolder() / journal::journalFileName(thisWorkstation()), ec);
}
