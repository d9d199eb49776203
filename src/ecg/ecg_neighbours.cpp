/*
 * Gathers marker settings from the shared application state and sets the two log record counters
 * kept there. Both counters start from the same base path, which must carry no extension because
 * each appends its own.
 */
#include "ecg/ecg_neighbours.h"

#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "ecg/record_file.h"
#include "cmdlog/cmdlog_listing.h"
#include "model/app_state.h"
#include "platform/window_registry.h"

std::filesystem::path ecg_log_base_path() {
    // The pacemaker's own file name without extension, from the command log's naming.
    return currentLogPath("");
}

void Fautosplash_unload_if_visible() {
    // topLevelWidgets() returns its list by value, so unloading a form does not alter the list
    // being walked.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("Fautosplash") && w->isVisible()) unloadForm(w);
    }
}

bool thr_running() { return false; }

std::string thr_value_text() { return {}; }

bool threshold_strip_step() { return true; }

// Returns a copy, so later changes to the application state do not reach it; call again for
// current values.
MarkerParams currentMarkerParams() {
    const AppState& st = appState();
    MarkerParams p;
    p.modelCode = st.ModelCode;
    p.workingMode = st.WorkingParams.lmo;
    p.biv = st.WorkingParams.lbiv == kTrue;
    p.programmedMode = st.ProgrammedParams.lmo;
    p.image19 = st.ParaImage[19];
    p.image24 = st.ParaImage[24];
    return p;
}

BivSettings currentBivSettings() {
    const AppState& st = appState();
    return BivSettings{st.WorkingParams.lbiv == kTrue, st.WorkingParams.lalvi, st.ProgrammedParams.chkLvFst == 1,
                       st.ProgrammedParams.chkLVOnly == 1};
}

void startEcgLogCounter() {
    std::filesystem::path p = ecg_log_base_path();
    // += extends the file name itself, where /= would add a directory level.
    p += kEcgLogExt;
    appState().EcgRecNo = recordCounterStart(p, kEcgLogRecLen);
}

void startThrLogCounter() {
    std::filesystem::path p = ecg_log_base_path();
    p += kThrLogExt;
    appState().ThrRecNo = recordCounterStart(p, kThrLogRecLen);
}
