#include "commands/pacer_command.h"

#include <QWidget>

#include <utility>
#include <vector>

#include "cmdlog/cmdlog.h"
#include "cmdlog/journal.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "link/interface_texts.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace commands {

Host& host() {
    static Host h;
    return h;
}

void callHost(const std::function<void()>& f) {
    if (f) f();
}

ReplySeen seen(const telemetry::ExchangeResult& result) {
    using O = telemetry::ExchangeResult::Outcome;
    switch (result.outcome) {
        case O::Accepted:
            return {Reply::Accepted, result.reason};
        case O::Refused:
            return {Reply::Refused, result.reason};
        case O::Data:
        case O::NoReply:
            return {Reply::NoReply, 0};
        case O::NotTaken:  // nothing reached the pacemaker: a failure
            return {Reply::BadCrc, 0, false, true, false};
        case O::PartTaken:  // it may have reached the pacemaker: a failure where that changes nothing
            return {Reply::BadCrc, 0, false, false, true};
        case O::BadCrc:
        case O::NotBuilt:
        case O::Sent:
        case O::Busy:
        case O::Yielded:
        case O::Withheld:
            return {Reply::BadCrc, 0};
        case O::PortFailed:
            return {Reply::LinkLost, 0, result.requestSent};
        case O::Timeout:
            break;
    }
    const QString reason = QStringLiteral("No reply from the interface");
    if (LinkWatchdog* dog = wandLink().watchdog)
        dog->linkLost(reason);
    else
        reportLinkLoss();
    return {Reply::LinkLost, 0, true};
}

telemetry::PacerAddress currentAddress() {
    // Never a pacemaker whose saved log the window shows.
    const AppState& s = pacemakerInHand();
    return telemetry::PacerAddress{s.PacerType, s.PacerSerHi, s.PacerSerLo};
}

void commandStateAfterSuccess() { setCommandState(appState().RuleMsg.empty(), true); }

void busyText(int textId, bool closeSoon) { showBusy(text(textId), closeSoon); }

void waitWhileBusyShown() {
    waitUntil(
        WaitPoint::CommandBusyWindow, [] { return !busyShown(); }, kBusyWaitMs);
}

void waitWhileBusyClosing() {
    // An urgent programming that waits for the link is not held by a text.
    waitUntil(
        WaitPoint::CommandBusyWindow, [] { return !busyClosing() || telemetry::urgentProgrammingWaits(); },
        kBusyWaitMs);
}

bool& markerWasOn() {
    static bool wasOn = false;
    return wasOn;
}

namespace {
// The pacemaker in hand when a command switched the markers off, to have
// them on again: they come on again only in that one.
std::optional<telemetry::PacerAddress> markersWereOnIn;
}  // namespace

bool markerOffForCommand(MarkerUser user) {
    const auto& on = host().markerTelemetryOn;
    const MarkerBeforeCommand before = markerBeforeCommand(user, on && on());
    if (!before.switchOff) return false;
    callHost(host().switchMarkerTelemetry);
    if (before.waitForBusyWindow) waitWhileBusyShown();
    if (before.setMarkerWasOn) {
        markerWasOn() = true;
        markersWereOnIn = currentAddress();
    }
    return true;
}

void markerOnAgain() {
    waitWhileBusyShown();
    callHost(host().switchMarkerTelemetry);
}

void markerOnAfterCommand(MarkerUser user) {
    // Another pacemaker read meanwhile has its own marker state: nothing of
    // the markers goes to it.
    if (markerWasOn() && markersWereOnIn && *markersWereOnIn != currentAddress()) markerWasOn() = false;
    const MarkerAfterCommand after = markerAfterCommand(user, markerWasOn());
    if (after.clearMarkerWasOn) markerWasOn() = false;
    if (after.waitForBusyWindow) waitWhileBusyShown();
    if (after.switchOn) callHost(host().switchMarkerTelemetry);
}

void handBackLink() { telemetry::armWatchdogAfter(kWatchdogAfterCommandMs); }

namespace {
// The pacemaker whose log takes the entries of a command sent to whichever
// pacemaker is under the wand, when that is not the one in hand.
std::optional<LoggedPacemaker> entriesTarget;
}  // namespace

EntriesOfPacemakerUnderWand::EntriesOfPacemakerUnderWand()
    : EntriesOfPacemakerUnderWand(wandLink().identifiedUnderWand) {}

EntriesOfPacemakerUnderWand::EntriesOfPacemakerUnderWand(const std::optional<telemetry::PacerAddress>& under)
    : before_(entriesTarget) {
    active_ = true;
    entriesTarget.reset();
    if (!under || *under == currentAddress() || !isKnownTelemetryCode(under->type)) return;
    const std::uint32_t serial = 256u * under->serHi + under->serLo;
    const auto model = static_cast<std::int16_t>(modelFromCode(under->type, serial, CodeSource::Interrogation));
    if (model == kUnknownModel) return;
    entriesTarget = LoggedPacemaker{model, under->type, under->serHi, under->serLo, {}};
}

EntriesOfPacemakerUnderWand::~EntriesOfPacemakerUnderWand() {
    if (active_) entriesTarget = before_;
}

std::optional<journal::Pacemaker> journalPacemaker(const telemetry::PacerAddress& pacer) {
    const AppState& inHand = pacemakerInHand();
    std::int16_t model = 0;
    if (pacer == currentAddress()) {
        if (inHand.PacerSerHi == 255 && inHand.PacerSerLo == 255) return std::nullopt;
        model = inHand.ModelCode;
    } else if (isKnownTelemetryCode(pacer.type)) {
        const std::uint32_t serial = 256u * pacer.serHi + pacer.serLo;
        model = static_cast<std::int16_t>(modelFromCode(pacer.type, serial, CodeSource::Interrogation));
    }
    if (model <= 0 || model > 255 || (model == kUnknownModel && pacer != currentAddress())) return std::nullopt;
    return journal::Pacemaker{model, pacer};
}

std::optional<journal::Pacemaker> pacemakerMeant(telemetry::Command command) {
    if (command == telemetry::Command::Urgent) {
        if (const auto& named = wandLink().identifiedUnderWand) return journalPacemaker(*named);
    } else if (entriesTarget) {
        return journalPacemaker({entriesTarget->type, entriesTarget->serHi, entriesTarget->serLo});
    }
    return journalPacemaker(currentAddress());
}

void writeUnnamedEntriesFor(const telemetry::PacerAddress& pacer) {
    const std::optional<journal::Pacemaker> named = journalPacemaker(pacer);
    if (!named) return;
    for (const auto& [id, entry] : journal::takeUnnamedForNaming()) {
        const EntriesStampedAt at(entry.loggedAt);
        const journal::EntriesOf of(id);
        const EntriesOfWhatWasDone done;
        logCommandEventFor(LoggedPacemaker{named->modelCode, pacer.type, pacer.serHi, pacer.serLo, {}}, entry.text,
                           entry.recType, entry.keepHeader);
    }
}

void tellTakerUnknown(const QString& what, const telemetry::PacerAddress& meant, const telemetry::TakerVerdict& verdict,
                      bool logIt, const std::string& atRisk) {
    if (logIt) {
        // What the pacemaker took before the command stopped.
        const EntriesOfWhatWasDone taken;
        const EntriesOfPacemakerUnderWand there(meant);
        logEvent(QString::fromStdString(resultUnknownText(what.toStdString())), kEntryEvent, true);
    }
    const std::string next = atRisk.empty() ? std::string() : "place the wand over it and interrogate it";
    runAtTop([text = telemetry::answerUnknownText(what.toStdString(), meant, verdict, atRisk, next)] {
        showNotice(QString::fromStdString(text), QStringLiteral("OK"), QStringLiteral("crit"), {});
    });
}

void logWhereTaken(const telemetry::TakerVerdict& verdict, const QString& what, const std::function<void()>& logIt,
                   const std::optional<TakenByAnother>& another) {
    // What the pacemaker took before the command stopped.
    const EntriesOfWhatWasDone taken;
    if (!verdict.known()) {
        tellTakerUnknown(what, verdict.meant.value_or(currentAddress()), verdict, true);
        return;
    }
    {
        const EntriesOfPacemakerUnderWand there(verdict.taker);
        if (logIt) logIt();
    }
    if (!verdict.takenByAnother() || !another) return;
    {
        const EntriesOfPacemakerUnderWand there(verdict.meant);
        logEvent(text(another->failure.textId, another->failure.logColon), kEntryEvent, true);
    }
    const std::string notDone = another->notDone ? another->notDone(*verdict.meant) : std::string();
    runAtTop([told = telemetry::takenByAnotherText(another->what, *verdict.taker, notDone, another->next)] {
        showNotice(QString::fromStdString(told), QStringLiteral("OK"), QStringLiteral("crit"), {});
    });
}

telemetry::TakerWatch logWhereTaken(std::uint64_t request, const std::optional<telemetry::PacerAddress>& meant,
                                    const QString& what, std::function<void()> logIt,
                                    std::optional<TakenByAnother> another) {
    return telemetry::TakerWatch(request, meant,
                                 [what, logIt = std::move(logIt), another = std::move(another)](
                                     const telemetry::TakerVerdict& verdict) {
                                     logWhereTaken(verdict, what, logIt, another);
                                 });
}

namespace {

// The pacemaker an identification's answer names, noted as under the wand.
void nameFromAnswer(Identification& id) {
    const auto identity = replyIdentity(id.result.rx, id.result.pos, id.result.length);
    if (!identity) return;
    id.named = telemetry::namedUnderWand(telemetry::PacerAddress{identity->code, identity->serHi, identity->serLo},
                                         id.result.statuses);
    telemetry::noteIdentifiedUnderWand(id.named->pacer, id.result.statuses);
}

}  // namespace

Identification identifyUnderWand() {
    Identification id;
    id.result = telemetry::exchange(telemetry::identifyRequest());
    if (id.result.outcome == telemetry::ExchangeResult::Outcome::Accepted) nameFromAnswer(id);
    return id;
}

Identification identifyAfterFrame(telemetry::TakerWatch& taken) {
    using O = telemetry::ExchangeResult::Outcome;
    Identification id = identifyUnderWand();
    if (id.result.outcome == O::Withheld) {
        telemetry::tellsItsOwnStop();
        if (id.result.heard == O::Accepted) nameFromAnswer(id);
        return id;
    }
    if (id.result.outcome != O::Yielded) taken.settle();
    return id;
}

namespace {
// The pacemaker the interrogation that holds the link is meant for where it
// is another than the one in hand (ReadMeantFor): one a stop's box offered
// to read, or the one that took the urgent programming it follows.
std::optional<telemetry::PacerAddress> readMeant;

// An interrogation a stop's box offered, of the pacemaker it named: a move of
// the wand that stops it is told against that pacemaker.
void interrogateToRead(const telemetry::PacerAddress& under) {
    const ReadMeantFor meant(under);
    const telemetry::LinkClaim claim;
    if (claim.granted()) runInterrogation();
}
}  // namespace

ReadMeantFor::ReadMeantFor(const std::optional<telemetry::PacerAddress>& pacer)
    : before_(std::exchange(readMeant, pacer)) {}

ReadMeantFor::~ReadMeantFor() { readMeant = before_; }

void ReadMeantFor::is(const telemetry::PacerAddress& pacer) { readMeant = pacer; }

void tellStoppedCommand(const telemetry::CommandStop& stop) {
    if (stop.toldByCommand) return;
    const StoppedCommand stopped = stoppedCommand(stop.at);
    // The pacemaker the command was for: the one in hand, or the one the
    // interrogation under way was meant for.
    const telemetry::PacerAddress meant = readMeant.value_or(currentAddress());
    {
        const EntriesOfPacemakerUnderWand there(meant);
        logEvent(text(stopped.failure.textId, stopped.failure.logColon), kEntryEvent, true);
    }
    const auto tell = [meant,
                       what = std::string(stopped.what)](const telemetry::NamedUnderWand& named) {
        runAtTop([named, meant, what] {
            showMovedUnderWand(
                telemetry::movedUnderWandText(named.pacer, named.runsProgram, meant) + ": " + what + " stops", named,
                meant);
        });
    };
    if (stop.named) {
        tell(*stop.named);
    } else {
        telemetry::whenNextNamedUnderWand(tell);
    }
}

void showMovedUnderWand(const std::string& stopped, const std::optional<telemetry::NamedUnderWand>& named,
                        const telemetry::PacerAddress& meant) {
    if (!named || named->pacer == meant || named->runsProgram) {
        // Nothing to offer: the pacemaker meant is back, nobody answered, or
        // the program running under the wand has its end offered on its own.
        showMessage(QString::fromStdString(stopped), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
        return;
    }
    const QString text = QString::fromStdString(telemetry::stoppedForAnotherText(stopped, named->pacer, meant));
    if (showMessage(text, QLatin1String(telemetry::kInterrogateButton), QStringLiteral("Cancel"),
                    QStringLiteral("crit")) == 1)
        telemetry::runWhenLinkFree([under = named->pacer] { interrogateToRead(under); });
}

std::int16_t loggedModelCode() { return entriesTarget ? entriesTarget->modelCode : appState().ModelCode; }

void logEvent(const QString& text, std::uint8_t recType, bool skipHeader) {
    if (entriesTarget)
        logCommandEventFor(*entriesTarget, text, recType, skipHeader);
    else
        logCommandEvent(text, recType, skipHeader);
}

QString text(int textId, bool colon) {
    QString t = QString::fromStdString(numberedText(static_cast<std::int16_t>(textId)));
    if (colon) t += QLatin1Char(':');
    return t;
}

bool yielded(const telemetry::ExchangeResult& r) {
    using O = telemetry::ExchangeResult::Outcome;
    return r.outcome == O::Yielded || r.outcome == O::Withheld;
}

bool failureRetry(const FailureText& failure, const QString& why) {
    logEvent(text(failure.textId, failure.logColon), kEntryEvent, true);
    // An urgent programming waits: the failure is logged, and not retried.
    if (telemetry::urgentProgrammingWaits()) return false;
    const QString said = why.isEmpty() ? text(failure.textId) : text(failure.textId) + QStringLiteral(": ") + why;
    return showRetryAfterFailure(said, QStringLiteral("info")) == 1;
}

QString notTakenReason() { return QString::fromStdString(telemetry::requestNotTakenText()); }

bool runAttempts(const std::function<AttemptEnd()>& attempt) {
    AttemptEnd end = AttemptEnd::Retry;
    while (end == AttemptEnd::Retry) end = attempt();
    return end == AttemptEnd::Done;
}

AttemptEnd failedAttempt(CommandKind kind) {
    return failureRetry(commandFailure(kind)) ? AttemptEnd::Retry : AttemptEnd::Done;
}

AttemptEnd notTakenAttempt(CommandKind kind) {
    return failureRetry(commandFailure(kind), notTakenReason()) ? AttemptEnd::Retry : AttemptEnd::Done;
}

AttemptEnd partlyTakenWrite(CommandKind kind) {
    const std::string what = kind == CommandKind::Urgent ? "Urgent Programming" : "Programming";
    writeResultUnknown(kind, QString::fromStdString(partlyTakenText(what, "may or may not hold the new values")));
    return AttemptEnd::Done;
}

namespace {
bool resultUnknown = false;

// Reads taken by the interrogation, and the count at the last read of each pacemaker.
std::uint64_t reads = 0;
std::vector<std::pair<telemetry::PacerAddress, std::uint64_t>>& lastReads() {
    static std::vector<std::pair<telemetry::PacerAddress, std::uint64_t>> last;
    return last;
}
}  // namespace

void noteInterrogationRead(const telemetry::PacerAddress& pacer) {
    ++reads;
    for (auto& [who, at] : lastReads())
        if (who == pacer) {
            at = reads;
            return;
        }
    lastReads().emplace_back(pacer, reads);
}

std::uint64_t interrogationReads() { return reads; }

bool interrogatedSince(std::uint64_t readsBefore, const std::optional<telemetry::PacerAddress>& pacer) {
    if (!pacer) return reads > readsBefore;
    for (const auto& [who, at] : lastReads())
        if (who == *pacer) return at > readsBefore;
    return false;
}

bool writeUnanswered(const telemetry::ExchangeResult& r) {
    using O = telemetry::ExchangeResult::Outcome;
    switch (r.outcome) {
        case O::Timeout:
        case O::Data:
        case O::NoReply:
            return true;
        case O::BadCrc:
            return r.extracted == 0;  // no reply frame at all among the stream
        case O::PortFailed:
            return r.requestSent;  // the port went under the wait
        default:
            return false;
    }
}

void writeResultUnknown(CommandKind kind, const QString& told) {
    resultUnknown = true;
    const QString what =
        kind == CommandKind::Urgent ? QStringLiteral("Urgent Programming") : QStringLiteral("Programming");
    logEvent(QString::fromStdString(resultUnknownText(what.toStdString())), kEntryEvent, true);
    setCommandState(false, true);
    // An urgent programming waits; its interrogation follows.
    if (telemetry::urgentProgrammingWaits()) return;
    // The notice holds until the pacemaker written to is interrogated: the
    // one in hand, or for urgent programming whichever was last identified
    // under the wand (any, when none was).
    const std::optional<telemetry::PacerAddress> pacer =
        kind == CommandKind::Urgent ? wandLink().identifiedUnderWand : std::optional(currentAddress());
    NoticeTerms terms;
    terms.stillTrue = [pacer, readsBefore = reads] { return !interrogatedSince(readsBefore, pacer); };
    const auto tell = [terms = std::move(terms),
                       text = told.isEmpty()
                                  ? what + QStringLiteral(" Result Unknown: the pacemaker's answer did not arrive, so "
                                                          "it may or may not hold the new values. Interrogate the "
                                                          "pacemaker before anything else.")
                                  : told] { showNotice(text, QStringLiteral("OK"), QStringLiteral("crit"), terms); };
    // A command that met a running program's statuses asks nothing: told
    // once the link is free.
    if (telemetry::commandMetRunningStatuses()) {
        runAtTop(tell);
    } else {
        tell();
    }
}

bool lastWriteResultUnknown() { return resultUnknown; }

void clearWriteResultUnknown() { resultUnknown = false; }

AttemptEnd otherWriteEnd(CommandStep step, CommandKind kind) {
    switch (step) {
        case CommandStep::Failed:
            return failedAttempt(kind);
        case CommandStep::ResultUnknown:
            writeResultUnknown(kind);
            return AttemptEnd::Done;
        case CommandStep::LinkLost:
            return AttemptEnd::LinkLost;
        default:
            return AttemptEnd::Done;
    }
}

AttemptEnd askToInterrogate(const QString& noButton) {
    // An urgent programming waits; it interrogates after it.
    if (telemetry::urgentProgrammingWaits()) return AttemptEnd::Done;
    if (showMessage(text(kTextNotInterrogated), QStringLiteral("Yes"), noButton, QStringLiteral("info")) == 1)
        runInterrogation();
    return AttemptEnd::Done;
}

void showMainWindow() {
    if (QWidget* w = mainWindow(); w && !w->isVisible()) w->show();
}

void closeCommandWindows(bool temporary, bool threshold) {
    if (temporary) {
        if (host().closeTemporaryProgramming)
            host().closeTemporaryProgramming();
        else if (QWidget* w = loadedWindow(QStringLiteral("tfrm")))
            unloadWindow(w);
    }
    if (threshold)
        if (QWidget* w = loadedWindow(QStringLiteral("Fthr"))) unloadWindow(w);
}

}  // namespace commands
