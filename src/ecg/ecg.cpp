// The ECG subsystem's record, its host and the paths of the live logs.
#include "ecg/ecg.h"

#include "cmdlog/cmdlog.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "platform/log_root.h"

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

void ecgGainChanged(std::optional<int> beatThreshold) {
    if (beatThreshold) ecgState().EcgSens = *beatThreshold;
    // The sensitivity slider goes back to 0 with it.
    ecgState().EcgSldrLast = 0;
}

std::filesystem::path ecgLogBasePath() {
    // The identified pacemaker's own files, never a log chosen in the log
    // browser: live records belong to the pacemaker on the wand, also while
    // another pacemaker's saved log is shown.
    const AppState& s = pacemakerInHand();
    const auto serial = static_cast<std::uint16_t>(256 * s.PacerSerHi + s.PacerSerLo);
    if (const auto name = logNameFor(s.ModelCode, serial)) return logFileBase(logRoot(), *name);
    // A model code without a log name: the name the command log built last.
    const CommandLog& book = commandLog();
    if (!book.LogFileChosen && !book.LogFileBase.isEmpty()) return book.LogFileBase.toStdString();
    return logFileBase(logRoot(), *logNameFor(kStartupModelCode, serial));
}
