// Urgent programming: safe settings written without an interrogation first
// (the model's power-on defaults for the dual-chamber, VDD and dual-chamber
// rate-responsive families, the fixed urgent script for the others), logged,
// and followed by an interrogation.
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

// True while the main window shows no pacemaker ("......" as serial).
bool noPacemakerShown() {
    const auto& none = host().noPacemakerShown;
    return none && none();
}

// "Urgent Programming OK:" in the log the entries go to.
void logUrgentOk() {
    logEvent(text(kTextUrgentOk, true), isNewerFamily(loggedModelCode()) ? kEntryUrgentNewer : kEntryEvent, false);
}

AttemptEnd attempt() {
    AppState& s = appState();
    // The request goes to whichever pacemaker is under the wand, and so do
    // its entries; the interrogation that follows logs as it always does.
    std::optional<EntriesOfPacemakerUnderWand> entries(std::in_place);
    busyText(kTextUrgentProgramming, true);
    if (telemetry::urgentCount(s.ModelCode) > 0)
        if (const ModelInfo* info = modelInfo(s.ModelCode)) loadPowerOnDefaultsState(s, info->defaults);
    const telemetry::Request request = telemetry::urgentRequest(s.PacerType, s.ModelCode, s.ParaImage);
    const telemetry::ExchangeResult r = telemetry::exchange(request);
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
            if (telemetry::recordLetsCommandOn()) runInterrogation();
            if (taken) taken->settle();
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

// Pressed again at a box of the urgent programming that runs.
bool pressedAgain = false;

// The press is taken now and the request goes out as soon as the exchange
// under way has ended and its holder has let go.
void takeForLater() {
    if (!telemetry::urgentProgrammingWaits()) busyText(kTextUrgentProgramming, true);
    telemetry::runUrgentWhenLinkFree(runUrgentProgramming);
}

// Without the interface nothing can go out: the clinician is told. Retry
// searches for the interface and, once it is found, programs urgently.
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
    if (!runAttempts(attempt)) return;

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
        noInterface = !interfacePresent();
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
        // At a box the urgent programming shows, the box closes with its
        // least committing answer and a new one follows. Otherwise one
        // press is enough: a second one while the first waits or runs
        // (its request waits for its answer) starts nothing.
        if (!telemetry::urgentProgrammingWaits() && waitRunning(WaitPoint::MessageBox)) {
            pressedAgain = true;
            closeOpenDialogs();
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
