// Urgent programming: safe settings written without an interrogation first
// (the model's power-on defaults for the dual-chamber, VDD and dual-chamber
// rate-responsive families, the fixed urgent script for the others), logged,
// and followed by an interrogation.
#include <cstdint>
#include <utility>

#include "cmdlog/cmdlog.h"
#include "commands/command_outcome.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "link/link.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "model/model_state.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"

namespace {

using namespace commands;

// Said when urgent programming is pressed while the interface is missing.
const QString kTextNeedsInterface = QStringLiteral("Urgent Programming needs the interface, please check connection");

// Said once urgent programming is over when its interrogation could not go
// (the record did not let it: a program left running, its end not confirmed).
const QString kTextReadNotDone =
    QStringLiteral("the pacemaker was not interrogated after it, interrogate it before anything else");

// True while the main window shows no pacemaker ("......" as serial).
bool noPacemakerShown() {
    const auto& none = host().noPacemakerShown;
    return none && none();
}

// "Urgent Programming OK:" in the log the entries go to.
void logUrgentOk() {
    logEvent(text(kTextUrgentOk, true), isNewerFamily(loggedModelCode()) ? kEntryUrgentNewer : kEntryEvent, false);
}

// How the urgent request of the attempt under way stands. A press made
// while it waits for its answer is that urgent programming's as long as it
// may succeed; once it has failed, the press is carried out as a press at
// its box would be.
enum class Request : std::uint8_t { None, Awaited, Failed, Accepted };
Request request = Request::None;
// Pressed again while the request waited for its answer.
bool pressedWhileAwaited = false;
// Pressed again at a box of the urgent programming that runs, or once its
// request had failed.
bool pressedAgain = false;

// The request's outcome is known.
void requestEnded(bool accepted) {
    request = accepted ? Request::Accepted : Request::Failed;
    if (!accepted && std::exchange(pressedWhileAwaited, false)) pressedAgain = true;
}

AttemptEnd attempt() {
    AppState& s = appState();
    // The request goes to whichever pacemaker is under the wand, and so do
    // its entries; the interrogation that follows logs as it always does.
    std::optional<EntriesOfPacemakerUnderWand> entries(std::in_place);
    busyText(kTextUrgentProgramming, true);
    if (telemetry::urgentCount(s.ModelCode) > 0)
        if (const ModelInfo* info = modelInfo(s.ModelCode)) loadPowerOnDefaultsState(s, info->defaults);
    request = Request::Awaited;
    const telemetry::ExchangeResult r =
        telemetry::exchange(telemetry::urgentRequest(s.PacerType, s.ModelCode, s.ParaImage));
    requestEnded(r.outcome == telemetry::ExchangeResult::Outcome::Accepted);
    if (r.outcome == telemetry::ExchangeResult::Outcome::NotTaken) return notTakenAttempt(CommandKind::Urgent);
    if (writeUnanswered(r)) {
        writeResultUnknown(CommandKind::Urgent);
        // A wand silent until the deadline is a lost link besides.
        return seen(r).kind == Reply::LinkLost ? AttemptEnd::LinkLost : AttemptEnd::Done;
    }
    const ReplySeen reply = seen(r);
    const CommandStep step = writeStep(reply);
    switch (step) {
        case CommandStep::Succeeded: {
            // The request went to whichever pacemaker is under the wand: its
            // entry goes to the one its own interrogation names, as the
            // stream's order tells (link/answer_order.h).
            std::optional<telemetry::AnswererWatch> taken;
            if (!noPacemakerShown()) {
                busyText(kTextUrgentOk, true);
                taken.emplace(logWhereAnswered(r, telemetry::AnswerCheck::NamedAfter,
                                               QStringLiteral("Urgent Programming"), logUrgentOk));
            }
            waitWhileBusyClosing();
            entries.reset();
            // Only urgent programming's own request goes out unasked: the
            // interrogation after it goes through the record as any command
            // does, so a program that may still run in the pacemaker under
            // the wand is ended before it is read.
            if (telemetry::recordLetsCommandOn()) {
                runInterrogation();
                if (taken) taken->settle();
            } else {
                // Who took it is told by the identification the record's
                // end has first. The interrogation is never dropped unsaid:
                // the notice holds until the pacemaker under the wand is read.
                tellCutByUrgentProgramming(kTextReadNotDone,
                                           [pacer = wandLink().identifiedUnderWand, reads = interrogationReads()] {
                                               return !interrogatedSince(reads, pacer);
                                           });
            }
            return AttemptEnd::Done;
        }
        case CommandStep::AskInterrogate:
            return askToInterrogate(QStringLiteral("Cancel"));
        default:
            return otherWriteEnd(step, CommandKind::Urgent);
    }
}

// The interface carries the request: its port is open.
bool interfacePresent() {
    const SerialPort* port = wandLink().port;
    return port && port->isOpen();
}

void runUrgentProgramming();

// The press is taken now and the request goes out as soon as the exchange
// under way has ended and its holder has let go.
void takeForLater() {
    if (!telemetry::urgentProgrammingWaits()) busyText(kTextUrgentProgramming, true);
    telemetry::runUrgentWhenLinkFree(runUrgentProgramming);
}

// Without the interface nothing can go out: the clinician is told. Retry
// searches for the interface and, once it is found, programs urgently; so
// does F4 at this box (a new urgent programming, which looks for it once).
void askForTheInterface() {
    if (showMessage(kTextNeedsInterface, QStringLiteral("Retry"), QStringLiteral("Cancel"), QStringLiteral("excl")) !=
        1)
        return;
    if (searchForInterface()) programUrgently();
}

// The urgent programming itself, inside its claim of the link.
void programWithTheLink() {
    // The pacemaker in hand, its model and its log, never one whose saved log is shown.
    returnToPacemakerInHand();
    setCommandState(false, false);
    closeCommandWindows(false, true);
    // Marker telemetry stays off after an urgent programming.
    markerOffForCommand();

    clearWriteResultUnknown();
    const bool ended = runAttempts(attempt);
    request = Request::None;
    pressedWhileAwaited = false;
    if (!ended) return;

    if (lastWriteResultUnknown())
        setCommandState(false, true);
    else
        commandStateAfterSuccess();
    handBackLink();
}

// The run, once the link is its own.
void runUrgentProgramming() {
    bool noInterface = false;
    {
        const telemetry::LinkClaim claim(telemetry::LinkClaim::Kind::Urgent);
        if (!claim.granted()) {
            // Another command holds the link.
            takeForLater();
            return;
        }
        // Without the interface (pressed at one of its boxes, or after one
        // was cancelled) it is looked for first, as Retry there looks for
        // it; found, the request goes at once.
        noInterface = !interfacePresent() && !searchForInterfaceOnce();
        if (!noInterface) programWithTheLink();
    }
    if (std::exchange(pressedAgain, false)) {
        // The new one goes first; the notices wait for it.
        takeForLater();
        return;
    }
    // Asked with the link let go, as the lost link's own box is.
    if (noInterface) askForTheInterface();
    // The notices it went before are shown now, as they were told.
    runAtTop(showKeptNotices);
}

}  // namespace

bool urgentProgrammingGoesAgain() { return pressedAgain; }

void programUrgently() {
    if (telemetry::urgentProgrammingUnderWay()) {
        // One press is enough while the first waits for the link, or while
        // its request waits for an answer that may still accept it. At a
        // box the urgent programming shows, or once its request has failed
        // (refused, unanswered), the box closes with its least committing
        // answer and a new one follows; so does a press made while the
        // request waited, once it has failed.
        if (telemetry::urgentProgrammingWaits()) return;
        if (waitRunning(WaitPoint::MessageBox) || request == Request::Failed) {
            pressedAgain = true;
            closeOpenDialogs();
        } else if (request == Request::Awaited) {
            pressedWhileAwaited = true;
        }
        return;
    }
    // Once the program's closing frame is on its way, nothing more goes to the wand.
    if (waitRunning(WaitPoint::ExitFlush)) return;
    if (waitsRunning() > 0 || !telemetry::linkTakeableByCommand()) {
        // Something runs or asks: the press waits for the exchange under
        // way, and whatever box or dialog stands is closed with its least
        // committing answer, so the code that asked ends without a further step.
        takeForLater();
        closeOpenDialogs();
        return;
    }
    // An open menu closes.
    closeOpenDialogs();
    runUrgentProgramming();
}
