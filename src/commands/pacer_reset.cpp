// The pacemaker reset `rst_Click`: the reset check, the user's confirmation,
// the reset script, the log entry and an interrogation. It leaves the
// command state and marker telemetry alone and shows no busy window while it
// waits.
#include "commands/command_outcome.h"
#include "link/exchange.h"
#include "commands/pacer_command.h"
#include "link/shell_hooks.h"
#include "model/app_state.h"
#include "shell/message_box.h"

namespace {

using namespace commands;

// Sends one request of the reset and says what its answer means.
CommandStep send(const telemetry::Request& request) { return resetStep(seen(telemetry::exchange(request))); }

AttemptEnd attempt() {
    AppState& s = appState();
    CommandStep step = send(telemetry::resetCheckRequest(s.PacerType));
    if (step == CommandStep::LinkLost) return AttemptEnd::LinkLost;
    if (step != CommandStep::Succeeded) return failedAttempt(CommandKind::Reset);

    if (spmsgbox(text(kTextConfirmReset), QStringLiteral("Ok"), QStringLiteral("Cancel"), QStringLiteral("info")) != 1)
        return AttemptEnd::Done;

    step = send(telemetry::resetRequest(currentAddress()));
    if (step == CommandStep::LinkLost) return AttemptEnd::LinkLost;
    if (step != CommandStep::Succeeded) return failedAttempt(CommandKind::Reset);

    busyText(kTextResetOk, true);
    logEvent(text(kTextResetOk, true), kEntryEvent, false);
    waitWhileBusyClosing();
    tbLvint_Click();
    return AttemptEnd::Done;
}

}  // namespace

void rst_Click(int) {
    if (!runAttempts(attempt)) return;
    handBackLink();
}
