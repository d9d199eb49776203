// Urgent programming `ugp_Click`: safe settings written without an
// interrogation first (the model's power-on defaults for the dual-chamber,
// VDD and dual-chamber rate-responsive families, the fixed urgent script for
// the others), logged, and followed by an interrogation.
#include <QLabel>

#include "link/command_outcome.h"
#include "link/exchange.h"
#include "link/pacer_command.h"
#include "link/shell_hooks.h"
#include "model/model_catalogue.h"
#include "model/model_state.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

namespace {

using namespace commands;

// True while the main window shows no pacemaker ("......" as serial).
bool noPacemakerShown() {
    auto1* w = mainForm();
    const QLabel* sno = w ? w->label(QStringLiteral("sno")) : nullptr;
    return sno && sno->text() == QStringLiteral("......");
}

AttemptEnd attempt() {
    AppState& s = appState();
    busyText(kTextUrgentProgramming, true);
    if (telemetry::urgentCount(s.ModelCode) > 0)
        if (const ModelInfo* info = modelInfo(s.ModelCode)) loadPowerOnDefaultsState(s, info->defaults);
    const telemetry::Request request = telemetry::urgentRequest(s.PacerType, s.ModelCode, s.ParaImage);
    const telemetry::ExchangeResult r = telemetry::exchange(request);
    const ReplySeen reply = seen(r);
    const CommandStep step = writeStep(reply);
    switch (step) {
    case CommandStep::Succeeded:
        if (!noPacemakerShown()) {
            busyText(kTextUrgentOk, true);
            logEvent(text(kTextUrgentOk, true), isNewerFamily(s.ModelCode) ? kEntryUrgentNewer : kEntryEvent, false);
        }
        waitWhileBusyClosing();
        tbLvint_Click();
        return AttemptEnd::Done;
    case CommandStep::AskInterrogate:
        return askToInterrogate(QStringLiteral("Cancel"));
    default:
        return otherWriteEnd(step, CommandKind::Urgent);
    }
}

}  // namespace

void ugp_Click(int) {
    commandState(false, false);
    closeCommandWindows(false, true);
    // Marker telemetry stays off after an urgent programming.
    markerOffForCommand();

    if (!runAttempts(attempt)) return;

    commandStateAfterSuccess();
    handBackLink();
}
