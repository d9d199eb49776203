// Urgent programming: safe settings written without an interrogation first
// (the model's power-on defaults for the dual-chamber, VDD and dual-chamber
// rate-responsive families, the fixed urgent script for the others), logged,
// and followed by an interrogation.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "cmdlog/cmdlog.h"
#include "cmdlog/journal.h"
#include "cmdlog/journal_resolution.h"
#include "commands/command_outcome.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "link/link.h"
#include "link/link_state.h"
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

// Said when urgent programming is pressed while another program holds the
// wand: who holds it, as far as the system tells, and what to do. Another
// run of this program can program urgently itself.
QString wandHeldText(const SerialPort::PortInUse& inUse) {
    const QString users = inUse.users.join(QStringLiteral(", "));
    if (inUse.runOfThisProgram)
        return (users.isEmpty() ? QStringLiteral("Urgent Programming cannot reach the wand: another run of this "
                                                 "program on this computer holds it")
                                : QStringLiteral("Urgent Programming cannot reach the wand: another run of this "
                                                 "program, of user %1 on this computer, holds it")
                                      .arg(users)) +
               QStringLiteral(":\nprogram urgently in that run, or end it and press Retry");
    return (users.isEmpty()
                ? QStringLiteral("Urgent Programming cannot reach the wand: another program on this computer holds it")
                : QStringLiteral("Urgent Programming cannot reach the wand: a program of user %1 on this computer "
                                 "holds it")
                      .arg(users)) +
           QStringLiteral(":\nend that program, then press Retry");
}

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

// What is said of an urgent programming accepted at `when` that no
// identification could name a pacemaker for: at the next start, and in the
// box of a link lost before any naming.
QString unidentifiedUrgentText(const LogClock& when) {
    return QStringLiteral("Urgent Programming: an urgent programming was accepted at ") +
           QString::fromStdString(journal::momentText(when)) +
           QStringLiteral(
               " by a pacemaker the program could not identify, and is in no pacemaker's log:\nplace the wand over the "
               "pacemaker that took it and interrogate it");
}
constexpr char kInterrogateIt[] = "place the wand over it and interrogate it";
// What the pacemaker meant may still hold when the urgent programming may
// have reached another one.
std::string earlierValuesAtRisk(const telemetry::PacerAddress& meant) {
    return "pacemaker " + telemetry::serialText(meant) + " may still hold its earlier values";
}

// An accepted urgent programming, on the workstation's journal until the
// stream has told whose log its entry goes into.
struct Acceptance {
    std::uint64_t id = 0;  // on the journal
    LogClock acceptedAt;
    // Identified under the wand before its request.
    std::optional<telemetry::PacerAddress> namedBefore;
    // The pacemaker it was meant for: the one identified before it, else the
    // one in hand (none at start-up, with no pacemaker shown).
    std::optional<telemetry::PacerAddress> meant;
};

// The entry goes where the stream says (telemetry::whoTook): "Urgent
// Programming OK:" in the log of the pacemaker that took it, or, where the
// stream cannot tell, "Urgent Programming Result Unknown:" in the log of the
// pacemaker meant and the clinician told which may have taken it. Stamped
// with the moment of acceptance, written once, then off the journal. One
// the link's loss left with no identification to name its pacemaker, or
// one meant for none the stream cannot give to one, goes into no log: it
// stays on the journal, told by the lost link's box or at the next start.
void placeTheEntry(const Acceptance& a, const telemetry::TakerVerdict& verdict) {
    if (verdict.why == telemetry::TakerVerdict::Why::LinkLostFirst || (!verdict.known() && !verdict.meant)) return;
    {
        // Its entry tells of it: the first one written takes it off the journal.
        const journal::EntriesOf of(a.id);
        const EntriesStampedAt at(a.acceptedAt);
        if (verdict.known()) {
            // Taken before anything that stopped its interrogation.
            const EntriesOfWhatWasDone taken;
            const EntriesOfPacemakerUnderWand there(verdict.taker);
            logUrgentOk();
        } else {
            tellTakerUnknown(kUrgentProgramming, *verdict.meant, verdict, true, earlierValuesAtRisk(*verdict.meant));
        }
    }
    journal::resolved(a.id);
}

// What the stream showed before the request, and the pacemaker it was meant
// for; the moment it was accepted is added once it is.
Acceptance beforeTheRequest() {
    Acceptance a;
    a.namedBefore = wandLink().identifiedUnderWand;
    a.meant = a.namedBefore;
    // A pacemaker is in hand once one was read (serial 65535: none yet).
    if (const telemetry::PacerAddress inHand = currentAddress();
        !a.meant && !noPacemakerShown() && !(inHand.serHi == 255 && inHand.serLo == 255))
        a.meant = inHand;
    return a;
}

// The urgent programming is on the workstation's record the moment a
// pacemaker accepts it, and its entry is written once the stream tells who
// took it (link/answer_order.h): at once, or as the identification after it
// (its interrogation's, or the next one) names the pacemaker under the wand.
// An interrogation that names nobody, or a lost link, tells it by what the
// stream showed until then, or leaves it on record for the next naming. A
// run that ends first leaves it on record for the next start.
struct OnRecord {
    telemetry::TakerWatch taken;
    std::uint64_t id = 0;
};
OnRecord recordTheAcceptance(Acceptance a, const telemetry::ExchangeResult& r) {
    a.acceptedAt = currentLogClock();
    a.id = journal::commandOfClaim(journal::CommandKind::Urgent);
    // Its log, as the entries of a command sent to it are logged (none for a
    // pacemaker of no model the program knows: no log is named).
    std::optional<journal::Pacemaker> namedBefore;
    if (a.namedBefore) namedBefore = journalPacemaker(*a.namedBefore);
    // The stream so far gives it to the pacemaker identified before it, or
    // another may have taken it (a running program's statuses around its
    // answer): what a next start reads if the run ends before it is written.
    const bool othersShown = a.namedBefore && !telemetry::takerOf(r.request, a.meant, true).takenBy(a.namedBefore);
    std::string reason;
    const bool kept = journal::urgentAccepted(a.id, a.acceptedAt, namedBefore, othersShown, reason);
    if (a.id == 0) a.id = journal::commandOfClaim(journal::CommandKind::Urgent);
    // Not on disk: a run that stops before its entry is written loses it,
    // which is said once the urgent programming is over, while still so.
    if (!kept)
        tellCutByUrgentProgramming(
            QStringLiteral("it could not be put on this workstation's journal (") + QString::fromStdString(reason) +
                QStringLiteral("), so it is in no pacemaker's log yet: interrogate the pacemaker that took it now"),
            [id = a.id] { return journal::onJournal(id); });
    return {telemetry::TakerWatch(r.request, a.meant,
                                  [a](const telemetry::TakerVerdict& verdict) { placeTheEntry(a, verdict); }),
            a.id};
}

// Its interrogation named nobody: the entry is placed by what the stream
// showed, or waits on the journal for the next naming; a run that ends
// first then leaves it to the next start as unknown.
void interrogationNamedNobody(telemetry::TakerWatch& taken, std::uint64_t id) {
    taken.settle();
    if (!taken.told()) journal::urgentShownOthers(id);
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

// From the press until its request has gone out, no notice stands in its
// way: one told meanwhile (a log file the command it ends cannot write, as
// that command ends for it) is kept and shown once it is over.
bool requestYetToGo = false;

// The request's outcome is known.
void requestEnded(bool accepted) {
    request = accepted ? Request::Accepted : Request::Failed;
    if (!accepted && std::exchange(pressedWhileAwaited, false)) pressedAgain = true;
}

AttemptEnd attempt(ReadMeantFor& read) {
    AppState& s = appState();
    // The request goes to whichever pacemaker is under the wand, and so do
    // its entries; the interrogation that follows logs as it always does.
    std::optional<EntriesOfPacemakerUnderWand> entries(std::in_place);
    busyText(kTextUrgentProgramming, true);
    if (telemetry::urgentCount(s.ModelCode) > 0)
        if (const ModelInfo* info = modelInfo(s.ModelCode)) loadPowerOnDefaultsState(s, info->defaults);
    const Acceptance beforeIt = beforeTheRequest();
    request = Request::Awaited;
    const telemetry::ExchangeResult r =
        telemetry::exchange(telemetry::urgentRequest(s.PacerType, s.ModelCode, s.ParaImage));
    requestYetToGo = false;
    // The stream holds its acceptance, also one among a running program's
    // statuses further on than the reply buffer reaches: who took it is the
    // stream's to tell.
    const bool accepted = r.outcome == telemetry::ExchangeResult::Outcome::Accepted ||
                          (r.outcome != telemetry::ExchangeResult::Outcome::Withheld &&
                           telemetry::acceptedInStream(r.request));
    requestEnded(accepted);
    if (r.outcome == telemetry::ExchangeResult::Outcome::NotTaken) return notTakenAttempt(CommandKind::Urgent);
    if (r.outcome == telemetry::ExchangeResult::Outcome::PartTaken) return partlyTakenWrite(CommandKind::Urgent);
    if (!accepted && writeUnanswered(r)) {
        writeResultUnknown(CommandKind::Urgent);
        // A wand silent until the deadline is a lost link besides.
        return seen(r).kind == Reply::LinkLost ? AttemptEnd::LinkLost : AttemptEnd::Done;
    }
    const CommandStep step = accepted ? CommandStep::Succeeded : writeStep(seen(r));
    switch (step) {
        case CommandStep::Succeeded: {
            // The request went to whichever pacemaker is under the wand: it is
            // on record now, and its entry written once the stream has told
            // who took it (its own interrogation names the pacemaker there).
            OnRecord onRecord = recordTheAcceptance(beforeIt, r);
            if (!noPacemakerShown()) busyText(kTextUrgentOk, true);
            waitWhileBusyClosing();
            entries.reset();
            // Only urgent programming's own request goes out unasked: the
            // interrogation after it goes through the record as any command
            // does, so a program that may still run in the pacemaker under
            // the wand is ended before it is read.
            if (telemetry::recordLetsCommandOn()) {
                // Where the stream has named who took it by now (the
                // record's identification before it ended a program there),
                // the interrogation is that pacemaker's: a move of the wand
                // that stops it is told against it, not against the one in
                // hand.
                if (const telemetry::TakerVerdict taken = telemetry::takerOf(r.request, beforeIt.meant);
                    taken.known())
                    read.is(*taken.taker);
                // An interrogation that fails names nobody: what the stream
                // told by then places the entry, ahead of the failure's.
                runInterrogation([&onRecord] { interrogationNamedNobody(onRecord.taken, onRecord.id); });
                interrogationNamedNobody(onRecord.taken, onRecord.id);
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

// Without the interface nothing can go out: the clinician is told, and
// where another program holds the wand, that it does, not to check the
// connection. Retry searches for the interface and, once it is found,
// programs urgently; so does F4 at this box (a new urgent programming,
// which looks for it once).
void askForTheInterface(const std::optional<SerialPort::PortInUse>& inUse) {
    if (showMessage(inUse ? wandHeldText(*inUse) : kTextNeedsInterface, QStringLiteral("Retry"),
                    QStringLiteral("Cancel"), QStringLiteral("excl")) != 1)
        return;
    if (searchForInterface()) programUrgently();
}

// The urgent programming itself, inside its claim of the link; `read` names
// the pacemaker its interrogation is meant for once the stream tells who
// took it.
void programWithTheLink(ReadMeantFor& read) {
    // The pacemaker in hand, its model and its log, never one whose saved log is shown.
    returnToPacemakerInHand();
    setCommandState(false, false);
    closeCommandWindows(false, true);
    // Marker telemetry stays off after an urgent programming.
    markerOffForCommand();

    clearWriteResultUnknown();
    const bool ended = runAttempts([&read] { return attempt(read); });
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
    std::optional<SerialPort::PortInUse> inUse;
    {
        // The claim ends whatever holds the link first (a temporary program
        // runs to its end, writing its entries): its notices wait.
        requestYetToGo = true;
        const struct Gone {
            ~Gone() { requestYetToGo = false; }
        } gone;
        // Outlives the claim, whose end tells a stopped interrogation.
        ReadMeantFor read;
        const telemetry::LinkClaim claim(telemetry::LinkClaim::Kind::Urgent);
        if (!claim.granted()) {
            // Another command holds the link.
            takeForLater();
            return;
        }
        // Without the interface (pressed at one of its boxes, or after one
        // was cancelled) it is looked for first, as Retry there looks for
        // it; found, the request goes at once.
        noInterface = !interfacePresent() && !searchForInterfaceOnce(&inUse);
        if (!noInterface) programWithTheLink(read);
    }
    if (std::exchange(pressedAgain, false)) {
        // The new one goes first; the notices wait for it.
        takeForLater();
        return;
    }
    // Asked with the link let go, as the lost link's own box is.
    if (noInterface) askForTheInterface(inUse);
    // The notices it went before are shown now, as they were told.
    runAtTop(showKeptNotices);
}

}  // namespace

bool urgentProgrammingGoesAgain() { return pressedAgain; }

bool urgentRequestYetToGo() { return requestYetToGo; }

QString unnamedUrgentProgrammingsText() {
    QString text;
    for (const LogClock& when : journal::unnamedUrgentAcceptances())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + unidentifiedUrgentText(when);
    return text;
}

std::optional<QString> takeUpCommandLeft(const journal::Command& command, bool recordCovers) {
    using Do = journal::LeftCommandVerdict::Do;
    const journal::LeftCommandVerdict verdict = journal::resolveLeftCommand(command, recordCovers);
    if (verdict.what == Do::TellUnnamed) {
        if (command.state != journal::Command::State::Sent) return unidentifiedUrgentText(verdict.stamp);
        return QString::fromStdString(std::string(journal::unknownEntryName(command.kind))) +
               QStringLiteral(": it was sent at ") + QString::fromStdString(journal::momentText(verdict.stamp)) +
               QStringLiteral(" to a pacemaker the program could not identify, and the program ended before its "
                              "answer came, so it is in no pacemaker's log:\nplace the wand over the pacemaker that "
                              "may have taken it and interrogate it");
    }
    if (verdict.what == Do::Nothing || !verdict.into) {
        journal::resolved(command.id);
        return std::nullopt;
    }
    const journal::Pacemaker& into = *verdict.into;
    const LoggedPacemaker who{into.modelCode, into.pacer.type, into.pacer.serHi, into.pacer.serLo, {}};
    const journal::EntriesOf of(command.id);
    const EntriesStampedAt at(verdict.stamp);
    if (verdict.what == Do::WriteOk) {
        logCommandEventFor(who, text(kTextUrgentOk, true), isNewerFamily(into.modelCode) ? kEntryUrgentNewer : kEntryEvent,
                           false);
    } else {
        const std::string what(journal::unknownEntryName(command.kind));
        logCommandEventFor(who, QString::fromStdString(resultUnknownText(what)), kEntryEvent, true);
        if (command.state == journal::Command::State::Accepted) {
            // Why the stream, as the journal kept it, cannot tell.
            tellTakerUnknown(kUrgentProgramming, into.pacer, verdict.taken, false, earlierValuesAtRisk(into.pacer));
        } else {
            const std::string serial = telemetry::serialText(into.pacer);
            runAtTop([text = QString::fromStdString(
                          what + " Result Unknown: the program ended before the answer to it came, so pacemaker " +
                          serial + " may or may not have taken it (sent at " + journal::momentText(verdict.stamp) +
                          "): place the wand over it and interrogate it before anything else")] {
                showNotice(text, QStringLiteral("OK"), QStringLiteral("crit"), {});
            });
        }
    }
    journal::resolved(command.id);
    return std::nullopt;
}

QString unnamedEntryText(const journal::Unnamed& entry) {
    QString text = QString::fromLatin1(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
    text.replace(u'\r', u' ');
    return QStringLiteral("The entry \"") + text + QStringLiteral("\" of ") +
           QString::fromStdString(journal::momentText(entry.loggedAt)) +
           QStringLiteral(" was made with no pacemaker identified, and no identification named one for it: it is in no "
                          "pacemaker's log");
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
