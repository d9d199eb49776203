// The pacemaker reset: the reset check, the user's confirmation, the reset
// script, the log entry and an interrogation. It leaves the command state
// and marker telemetry alone and shows no busy window while it waits.
#include <cstdint>
#include <optional>
#include <string>

#include "cmdlog/cmdlog.h"
#include "commands/command_outcome.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/user_dialogs.h"

namespace {

using namespace commands;

// Sends one request of the reset and says what its answer means; none when
// it yielded to an urgent programming (nothing was sent).
std::optional<CommandStep> send(const telemetry::Request& request) {
    const telemetry::ExchangeResult r = telemetry::exchange(request);
    if (yielded(r)) return std::nullopt;
    return resetStep(seen(r));
}

// The interrogation after a reset read the pacemaker in hand now, not the
// one `reset`.
void tellReadAnother(const telemetry::PacerAddress& reset) {
    const telemetry::PacerAddress read = currentAddress();
    const std::string text = telemetry::movedUnderWandText(read, false, reset) +
                             ": the interrogation after the reset read pacemaker " + telemetry::serialText(read) +
                             ":\nplace the wand over pacemaker " + telemetry::serialText(reset) +
                             " and interrogate it to see its values after the reset";
    showMessage(QString::fromStdString(text), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

AttemptEnd attempt() {
    AppState& s = appState();
    std::optional<CommandStep> step = send(telemetry::resetCheckRequest(s.PacerType));
    if (!step) return AttemptEnd::Yielded;
    if (step == CommandStep::LinkLost) return AttemptEnd::LinkLost;
    if (step != CommandStep::Succeeded) return failedAttempt(CommandKind::Reset);
    // An urgent programming waits: the reset is not offered.
    if (telemetry::urgentProgrammingWaits()) return AttemptEnd::Yielded;

    if (showMessage(text(kTextConfirmReset), QStringLiteral("Ok"), QStringLiteral("Cancel"), QStringLiteral("info")) !=
        1)
        return AttemptEnd::Done;

    const telemetry::ExchangeResult r = telemetry::exchange(telemetry::resetRequest(currentAddress()));
    if (yielded(r)) return AttemptEnd::Yielded;
    if (r.outcome == telemetry::ExchangeResult::Outcome::PartTaken) {
        // Part of it left: the pacemaker may or may not be reset, which its
        // interrogation tells.
        logEvent(QString::fromStdString(resultUnknownText("Pacemaker Reset")), kEntryEvent, true);
        showMessage(QString::fromStdString(partlyTakenText("Pacemaker Reset", "may or may not have been reset")),
                    QStringLiteral("OK"), QString(), QStringLiteral("crit"));
        return AttemptEnd::Done;
    }
    const ReplySeen reset = seen(r);
    step = resetStep(reset);
    if (step == CommandStep::LinkLost) {
        // Lost under the wait for its answer: the pacemaker may or may not be reset.
        if (reset.cutOff) logEvent(QString::fromStdString(resultUnknownText("Pacemaker Reset")), kEntryEvent, true);
        return AttemptEnd::LinkLost;
    }
    if (step != CommandStep::Succeeded) return failedAttempt(CommandKind::Reset);

    busyText(kTextResetOk, true);
    logEvent(text(kTextResetOk, true), kEntryEvent, false);
    waitWhileBusyClosing();
    // An urgent programming waits: it goes now, its own interrogation reads.
    if (telemetry::urgentProgrammingWaits()) return AttemptEnd::Yielded;
    const telemetry::PacerAddress resetOne = currentAddress();
    const std::uint64_t readsBefore = interrogationReads();
    runInterrogation();
    // The wand may have moved since the reset was taken: an interrogation
    // that read another pacemaker says so, or it would pass for the reset
    // pacemaker's values.
    if (interrogatedSince(readsBefore, std::nullopt) && currentAddress() != resetOne) tellReadAnother(resetOne);
    return AttemptEnd::Done;
}

}  // namespace

void resetPacemaker() {
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return;  // another command runs
    returnToPacemakerInHand();
    if (!runAttempts(attempt)) return;
    handBackLink();
}
