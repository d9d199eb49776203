// Programming: the working set encoded and written to the pacemaker; on
// acceptance it becomes the programmed set and is logged.
#include "cmdlog/cmdlog.h"
#include "commands/command_outcome.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "link/link.h"
#include "model/app_state.h"
#include "model/model_state.h"
#include "platform/busy_indicator.h"
#include "platform/user_dialogs.h"

namespace {

using namespace commands;

// Accepted: the working set becomes the programmed set, refreshed and logged.
void programmed() {
    AppState& s = appState();
    saveParaState(s);
    if (s.Interrogated.known && s.Interrogated.serial() == s.PacerSerial) {
        s.Interrogated.programmed = s.ProgrammedParams;
        s.Interrogated.image = s.ParaImage;
    }
    callHost(host().refreshPanel);
    busyText(kTextProgrammingOk, false);
    QString logText = text(kTextProgrammingOk);
    if (s.WorkingParams.MRI != 0) logText += QLatin1String(kMriSafeRemark);
    logText += QLatin1Char(':');
    logEvent(logText, kEntryProgramming, false);
    callHost(host().reopenTemporaryProgramming);
}

AttemptEnd attempt() {
    AppState& s = appState();
    busyText(kTextOrderInProgress, false);
    markerOffForCommand(MarkerUser::Programming);
    busyText(kTextOrderInProgress, false);

    const auto& ticked = host().atrialTachyTherapyTicked;
    const EncodeResult encoded = encodeFromState(s, static_cast<std::uint32_t>(s.PacerSerial), ticked && ticked());
    if (!encoded.ok) {
        // The working set holds a value the model cannot take: nothing is sent.
        showMessage(text(kTextInvalidValue), QStringLiteral("OK"), QString(), QStringLiteral("info"));
        return AttemptEnd::Done;
    }
    const telemetry::Request request = telemetry::programmingRequest(currentAddress(), s.ModelCode, s.ParaImage);
    const telemetry::ExchangeResult r = telemetry::exchange(request);
    if (yielded(r)) return AttemptEnd::Yielded;
    if (r.outcome == telemetry::ExchangeResult::Outcome::NotTaken) return notTakenAttempt(CommandKind::Programming);
    if (r.outcome == telemetry::ExchangeResult::Outcome::PartTaken) return partlyTakenWrite(CommandKind::Programming);
    if (writeUnanswered(r)) {
        writeResultUnknown(CommandKind::Programming);
        // A wand silent until the deadline is a lost link besides.
        return seen(r).kind == Reply::LinkLost ? AttemptEnd::LinkLost : AttemptEnd::Done;
    }
    const ReplySeen reply = seen(r);
    const CommandStep step = writeStep(reply);
    switch (step) {
        case CommandStep::Succeeded:
            programmed();
            return AttemptEnd::Done;
        case CommandStep::AskInterrogate:
            markerWasOn() = false;
            return askToInterrogate(QStringLiteral("No"));
        default:
            // A refusal leaves marker telemetry off.
            if (reply.kind == Reply::Refused) markerWasOn() = false;
            return otherWriteEnd(step, CommandKind::Programming);
    }
}

}  // namespace

void program() {
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return;  // another command runs
    returnToPacemakerInHand();
    commandLog().LogFileChosen = false;
    if (host().commandButtonUsed) host().commandButtonUsed(QStringLiteral("tbLvprg"));
    setCommandState(false, false);
    closeCommandWindows(true, true);

    clearWriteResultUnknown();
    if (!runAttempts(attempt)) return;

    if (lastWriteResultUnknown())
        setCommandState(false, true);
    else
        commandStateAfterSuccess();
    closeBusySoon();
    markerOnAfterCommand(MarkerUser::Programming);
    handBackLink();
}
