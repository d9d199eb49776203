// Urgent programming: safe settings written without an interrogation first
// (the model's power-on defaults for the dual-chamber, VDD and dual-chamber
// rate-responsive families, the fixed urgent script for the others), logged,
// and followed by an interrogation.
#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "cmdlog/cmdlog.h"
#include "commands/command_outcome.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "link/link.h"
#include "link/reply_extraction.h"
#include "link/temporary_frames.h"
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

const QString kUrgentProgramming = QStringLiteral("Urgent Programming");
constexpr char kInterrogateIt[] = "place the wand over it and interrogate it";
// What the pacemaker meant may still hold when the urgent programming may
// have reached another one.
std::string earlierValuesAtRisk(const telemetry::PacerAddress& meant) {
    return "pacemaker " + telemetry::serialText(meant) + " may still hold its earlier values";
}

// Writes the accepted urgent programming kept until the stream named who
// took it into the log of `pacer`, the one that did.
void writeAwaitingUrgentEntry(const telemetry::PacerAddress& pacer) {
    if (!std::exchange(urgentEntryAwaitingName(), std::nullopt)) return;
    const EntriesOfPacemakerUnderWand there(pacer);
    logUrgentOk();
}

// The urgent programming is on record the moment a pacemaker accepts it.
// Where the stream already gives it to the pacemaker identified under the
// wand before it, its "Urgent Programming OK:" goes at once into that one's
// log. Where it cannot yet (none identified before it, or a running
// program's statuses around the acceptance), the entry is kept
// (urgentEntryAwaitingName) until the identification after it (its
// interrogation's) names who took it, and is written into that one's log.
// That identification tells who took it by the stream's order
// (link/answer_order.h): where that is not what was written, or nobody can
// be told, an entry and a box say so.
telemetry::AnswererWatch recordTheAcceptance(const telemetry::ExchangeResult& r) {
    const telemetry::AnswerFacts atAcceptance = telemetry::answerFactsOf(r, telemetry::AnswerCheck::NamedAfter);
    const bool named = atAcceptance.namedBefore.has_value();
    const bool okWritten = named && telemetry::whoAnswered(atAcceptance).known();
    if (okWritten)
        logUrgentOk();
    else
        urgentEntryAwaitingName() = UrgentEntryAwaitingName{QDateTime::currentDateTime()};
    return telemetry::AnswererWatch(
        atAcceptance, [named, okWritten](const telemetry::Answerer& who, const telemetry::AnswerFacts& facts,
                                         const std::optional<telemetry::NamedUnderWand>& namedAfter) {
            if (!okWritten && who.known()) {
                writeAwaitingUrgentEntry(*who.pacer);
                return;
            }
            if (!named) {
                // Nobody named yet: the next naming names who took it.
                if (!namedAfter)
                    telemetry::whenNextNamedUnderWand(
                        [](const telemetry::NamedUnderWand& next) { writeAwaitingUrgentEntry(next.pacer); });
                return;
            }
            // Written at once, the stream gives it to the pacemaker meant.
            if (who.known()) return;
            // Nobody can be told: the unknown result goes into the log of
            // the pacemaker meant, in place of any entry kept.
            urgentEntryAwaitingName().reset();
            const telemetry::PacerAddress meant = *facts.namedBefore;
            tellAnswerUnknown(kUrgentProgramming, meant, facts, true, earlierValuesAtRisk(meant));
        });
}

// An acceptance the exchange did not find, among a running program's
// statuses (further on than the reply buffer reaches): the answer did
// arrive, and who took it is unknown because of the statuses around it.
// What to tell; empty when no such acceptance stands in the read.
QString acceptedAmidStatuses(const telemetry::ExchangeResult& r) {
    if (r.outcome == telemetry::ExchangeResult::Outcome::Accepted) return {};
    const std::uint8_t echo = telemetry::commandSpec(telemetry::Command::Urgent).code;
    if (!telemetry::answerEndIn(r.raw, telemetry::kStatusAccepted, echo)) return {};
    telemetry::AnswerFacts facts = telemetry::answerFactsOf(r, telemetry::AnswerCheck::NamedAfter);
    facts.statuses = telemetry::statusesAroundAnswer(r.raw, telemetry::kStatusAccepted, echo);
    if (facts.statuses == telemetry::StatusesAroundAnswer::None) return {};
    const telemetry::PacerAddress meant = facts.namedBefore ? *facts.namedBefore : currentAddress();
    return QString::fromStdString(telemetry::answerUnknownText(kUrgentProgramming.toStdString(), meant, facts,
                                                               earlierValuesAtRisk(meant), kInterrogateIt));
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
    if (r.outcome == telemetry::ExchangeResult::Outcome::PartTaken) return partlyTakenWrite(CommandKind::Urgent);
    if (const QString amid = acceptedAmidStatuses(r); !amid.isEmpty()) {
        writeResultUnknown(CommandKind::Urgent, amid);
        return AttemptEnd::Done;
    }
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
            // entry is written now, and who took it told by the stream's
            // order once its own interrogation names the pacemaker there.
            std::optional<telemetry::AnswererWatch> taken;
            if (!noPacemakerShown()) {
                taken.emplace(recordTheAcceptance(r));
                busyText(kTextUrgentOk, true);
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

std::optional<UrgentEntryAwaitingName>& urgentEntryAwaitingName() {
    static std::optional<UrgentEntryAwaitingName> awaiting;
    return awaiting;
}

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
