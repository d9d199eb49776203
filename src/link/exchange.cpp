#include "link/exchange.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <span>
#include <utility>

#include "link/link_host.h"
#include "link/link_loss.h"
#include "link/link_mode.h"
#include "link/link_state.h"
#include "link/link_watchdog.h"
#include "link/press_acts.h"
#include "link/receive_handler.h"
#include "link/reply_extraction.h"
#include "link/running_statuses.h"
#include "link/temporary_frames.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "model/app_state.h"

namespace telemetry {

LinkCells cellsOf(WandLink& link) {
    return LinkCells{link.TxBuf, link.TxString, link.InBytes, link.RxCount, link.RxBuf};
}

int replyDeadlineMs(const Request& request) {
    const int lineBytes = static_cast<int>(request.frame.size()) * 2 + 5 + commandSpec(request.command).waitBytes;
    const int lineMs = (lineBytes * kBitsPerByte * 1000 + kBaudRate - 1) / kBaudRate;
    return lineMs + kReplyMarginMs;
}

bool sendRequest(const Request& request, SerialPort& port, LinkCells cells) {
    if (!request.valid() || request.frame.size() > cells.TxBuf.size()) return false;
    std::copy(request.frame.begin(), request.frame.end(), cells.TxBuf.begin());
    if (!closeFrame(cells.TxBuf, cells.TxString)) return false;
    const QByteArray wire(cells.TxString.data(), static_cast<qsizetype>(cells.TxString.size()));
    cells.TxString.clear();
    return port.write(wire);
}

namespace {

using Outcome = ExchangeResult::Outcome;

// How often a waiting urgent programming, or a kept press, looks whether the
// link can be taken.
constexpr int kLinkWatchMs = 20;

bool commandHoldsLink_ = false;
bool exchangeRunning = false;
// The kind of the claim that holds the link (while commandHoldsLink_).
LinkClaim::Kind holderKind = LinkClaim::Kind::Command;

// Urgent programming: pressed and waiting for the link, or running.
enum class Urgent : std::uint8_t { None, Waiting, Running };
Urgent urgent = Urgent::None;
std::function<void()> urgentRun;  // what runs it once the link is free

// A command's claim holds the link while an urgent programming waits: no
// further exchange of that command starts.
bool commandYieldsToUrgent() {
    return urgent == Urgent::Waiting && commandHoldsLink_ && holderKind == LinkClaim::Kind::Command;
}

// The claim that holds the link was stopped partway: a running program's
// statuses came while it ran. The request that met them, and whether the
// command tells the stop itself.
bool claimStopped = false;
// The statuses that stand came with the last exchange's own answer, which
// the command goes on to tell.
bool statusesWithOwnAnswer = false;
Command stoppedAt = Command::Count;
bool stopToldByCommand = false;
// The pacemaker the identification after a refusal as not its own named
// under the wand, when that refusal stopped the command.
std::optional<NamedUnderWand> stopNamed;
// Temporary programming's identification that settles the statuses runs.
int settlingIdentifications = 0;

// A request that waits while a running program's statuses stand: one that
// reaches the pacemaker, but urgent programming's own and the identification
// that settles them.
bool waitsForSettledStatuses(const Request& request) {
    if (!reachesPacemaker(request.command) || request.command == Command::Urgent) return false;
    return !(request.command == Command::Identify && settlingIdentifications > 0);
}

// A command's claim (or urgent programming's, past its own request) that
// met a running program's statuses stops: nothing more of it goes out.
void stopTheCommand(const Request& request) {
    using K = LinkClaim::Kind;
    if (!commandHoldsLink_ || !(holderKind == K::Command || holderKind == K::Urgent || holderKind == K::Local))
        return;
    if (!claimStopped) stoppedAt = request.command;
    claimStopped = true;
}

// Nothing of a stopped command goes out, nor a request that would reach a
// pacemaker whose running program nobody has settled.
bool withheldNow(const Request& request) {
    if (commandHoldsLink_ && claimStopped)
        return !(request.command == Command::Identify && settlingIdentifications > 0);
    if (!waitsForSettledStatuses(request) || !runningStatusesStand()) return false;
    stopTheCommand(request);
    return true;
}

// The mode an exchange holds the link in: the input is its own; the
// watchdog stops for a pacemaker command and runs again 10 s after it.
LinkMode exchangeMode(const CommandSpec& row) {
    return row.watchdog == WatchdogUse::LeaveAlone ? kPollingWatchedMode : kPollingMode;
}
int watchdogAfter(const CommandSpec& row) { return row.watchdog == WatchdogUse::Restart ? kWatchdogAfterCommandMs : 0; }

// The exchange hands the link back to the holder beneath it; event frames
// held from this or an earlier exchange go to the receive handler on a later
// turn.
void restoreLink(LinkModeHold& hold) {
    hold.release();
    handHeldEventsOnSoon();
}

Outcome outcomeOf(const ReplyScan& scan) {
    // A full buffer ended inside a frame: nothing beyond it was judged, and
    // no answer was found as far as it reaches.
    if (scan.kind == ReplyScan::Kind::BadCrc && scan.cutAtFullBuffer) return Outcome::NoReply;
    switch (scan.kind) {
        case ReplyScan::Kind::Found:
            if (scan.status == kStatusAccepted) return Outcome::Accepted;
            if (scan.status == kStatusRefused) return Outcome::Refused;
            return Outcome::Data;
        case ReplyScan::Kind::NotFound:
            return Outcome::NoReply;
        case ReplyScan::Kind::BadCrc:
            break;
    }
    return Outcome::BadCrc;
}

ExchangeResult runExchange(const Request& request, SerialPort* port, LinkCells cells);

// Frames without an address that change the pacemaker they reach: who took
// them is read from the stream around their answer (answer_order.h).
bool showsWhoIsThereAfter(Command command) {
    return command == Command::Urgent || command == Command::ThresholdEnd || command == Command::MarkerOff;
}

// The pacemaker an addressed request goes to.
PacerAddress addressOf(const Request& request) {
    constexpr std::size_t kAddressAt = 7;  // type, n, 39 3 3 5 3, then type, serial high, serial low
    return PacerAddress{request.frame[kAddressAt], request.frame[kAddressAt + 1], request.frame[kAddressAt + 2]};
}

// The pacemaker a request is meant for, where the request says: the one an
// addressed request names, or, for the reset's check (addressed by model
// only), the pacemaker in hand of that model. None for nobody (no pacemaker
// identified) and for a request that says nothing of it.
std::optional<PacerAddress> meantPacemaker(const Request& request) {
    constexpr PacerAddress kNobody{};
    constexpr std::size_t kTypeOnlyAt = 7;  // type, n, 39 2 3 5 1, then the telemetry code
    std::optional<PacerAddress> meant;
    if (request.addressed()) {
        meant = addressOf(request);
    } else if (request.command == Command::ResetCheck && request.frame.size() > kTypeOnlyAt) {
        const AppState& s = pacemakerInHand();
        if (request.frame[kTypeOnlyAt] == s.PacerType) meant = PacerAddress{s.PacerType, s.PacerSerHi, s.PacerSerLo};
    }
    if (meant && meant->serHi == kNobody.serHi && meant->serLo == kNobody.serLo) return std::nullopt;
    return meant;
}

// The pacemaker under the wand is identified for a request of the command
// that holds the link (not while an urgent programming waits: it goes first).
bool identifiesForCommand() {
    using K = LinkClaim::Kind;
    return commandHoldsLink_ && (holderKind == K::Command || holderKind == K::Local) && !claimStopped &&
           urgent != Urgent::Waiting;
}

// A request meant for a pacemaker goes only to one named under the wand:
// after the wand's return, or once another pacemaker was named there, the
// pacemaker under the wand is identified first, as after a move.
bool identifiesFirst(const Request& request) {
    const std::optional<PacerAddress> meant = meantPacemaker(request);
    if (!meant || !identifiesForCommand()) return false;
    const WandLink& link = wandLink();
    return link.namingOwedSinceReturn || (link.identifiedUnderWand && *link.identifiedUnderWand != *meant);
}

// A refusal as not interrogated of a request meant for an identified
// pacemaker, inside a command's claim: the pacemaker under the wand may be
// another one, which refuses what is not its own the same way. The stream
// says nothing of who refused, so the pacemaker under the wand is
// identified at once.
bool refusedAsNotItsOwn(const Request& request, const ExchangeResult& result) {
    if (result.outcome != Outcome::Refused || result.reason != kReasonNotInterrogated) return false;
    return meantPacemaker(request) && identifiesForCommand();
}

// The identification for a request (identifiesFirst, refusedAsNotItsOwn):
// another pacemaker named under the wand stops the command there (withheld,
// as a stop by a running program's statuses is) with that pacemaker on
// record for the stop's telling. The pacemaker the request is meant for
// named, or nobody: the request goes, or its refusal is its own answer. The
// pacemaker named, for the link's record of who is under the wand; its
// exchange's outcome in `heard`.
std::optional<NamedUnderWand> identifyUnderWandFor(const Request& request, ExchangeResult& result, Outcome& heard) {
    WandLink& link = wandLink();
    const ExchangeResult id = runExchange(identifyRequest(), link.port, cellsOf(link));
    heard = id.outcome;
    if (claimStopped) {
        // A running program's statuses came with the identification: the
        // command stops by them at the request.
        stoppedAt = request.command;
        result.outcome = Outcome::Withheld;
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(id.pos);
    if (id.outcome != Outcome::Accepted || id.pos < 0 || id.length < 4 || at + 5 >= id.rx.size()) return std::nullopt;
    // Statuses anywhere around its answer: the stop is told as one by a
    // running program, whose end is offered next.
    const NamedUnderWand named{PacerAddress{id.rx[at + 3], id.rx[at + 4], id.rx[at + 5]},
                               id.statuses != StatusesAroundAnswer::None, id.statuses};
    if (named.pacer == meantPacemaker(request)) return named;
    stopTheCommand(request);
    stopNamed = named;
    result.outcome = Outcome::Withheld;
    return named;
}

std::vector<std::function<void()>>& waitingForFreeLink() {
    static std::vector<std::function<void()>> work;
    return work;
}
bool freeLinkRunScheduled = false;

// A press kept until a command's claim could be had: what it is for, what
// it belongs to, and what came since it was made.
struct KeptPress {
    QPointer<QObject> context;
    bool hasContext = false;
    PressIntent intent;
    std::function<void()> press;
    // What came since the press: urgent programming, the pacemakers named
    // under the wand, the same command pressed again after an edit.
    PressFacts since;
};
std::vector<KeptPress>& keptPresses() {
    static std::vector<KeptPress> kept;
    return kept;
}
// Claims the standing run's record did not let go on, so far.
unsigned recordRefusals = 0;

bool urgentCanGo();
bool pressCanGo();
std::optional<PacerAddress> programFollowedUnderWand();

PacerAddress pacemakerInHandNow() {
    const AppState& s = pacemakerInHand();
    return PacerAddress{s.PacerType, s.PacerSerHi, s.PacerSerLo};
}

void tellPressNotCarriedOut(const std::string& text) {
    showMessage(QString::fromStdString(text), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

// A press as its turn comes: judged by what it was pressed for, then run
// (the one place every press, kept or not, goes through).
void carryOut(const KeptPress& p) {
    PressFacts facts = p.since;
    facts.meant = p.intent.pacer;
    facts.inHand = pacemakerInHandNow();
    facts.programFollowed = programFollowedUnderWand();
    facts.valuesChanged = p.intent.valuesStand && !p.intent.carriesItsValues && !p.intent.valuesStand();
    facts.windowGone = p.hasContext && (!p.context || windowUnloaded(p.context));
    facts.windowOfItsData = p.intent.windowOfItsData;
    if (const std::optional<std::string> refusal = pressRefusal(p.intent.what, facts)) {
        tellPressNotCarriedOut(*refusal);
        return;
    }
    const unsigned refusedBefore = recordRefusals;
    if (p.press) p.press();
    // The record kept its program running under the wand (its end declined):
    // the command did not go, and that is said.
    if (recordRefusals != refusedBefore)
        if (const std::optional<PacerAddress> runs = programFollowedUnderWand())
            tellPressNotCarriedOut(programLeftRunningText(p.intent.what, p.intent.pacer, *runs));
}

// The same command pressed again from its window, a deliberate press of its
// own: a kept one whose values the window no longer shows is for values
// changed since, and the later press is carried out in its place.
void notePressedAgain(const QObject* context, const std::string& what) {
    if (!context) return;
    for (KeptPress& k : keptPresses())
        if (k.hasContext && k.context == context && k.intent.what == what && k.intent.valuesStand &&
            !k.intent.valuesStand())
            k.since.pressedAgainSince = true;
}

void runFreeLinkWork() {
    if (commandHoldsLink_ || exchangeRunning) return;  // taken again meanwhile; its end asks again
    std::vector<std::function<void()>> work = std::move(waitingForFreeLink());
    waitingForFreeLink().clear();
    for (std::size_t k = 0; k < work.size(); ++k) {
        if (commandHoldsLink_ || exchangeRunning) {
            // What is left waits for the next end of a hold, in its order.
            waitingForFreeLink().insert(waitingForFreeLink().begin(), work.begin() + static_cast<std::ptrdiff_t>(k),
                                        work.end());
            return;
        }
        if (work[k]) work[k]();
    }
}

// Kept presses run, in their order, for as long as a command's claim could be
// had; what is left waits for the next look.
void runKeptPresses() {
    while (!keptPresses().empty() && pressCanGo()) {
        const KeptPress next = std::move(keptPresses().front());
        keptPresses().erase(keptPresses().begin());
        carryOut(next);
    }
}

void runWorkForFreeLink() {
    freeLinkRunScheduled = false;
    // A waiting urgent programming goes first.
    if (urgentCanGo()) {
        const std::function<void()> run = urgentRun;
        if (run) run();
    }
    if (urgent == Urgent::Waiting) return;  // its claim was not granted: the next release asks again
    runFreeLinkWork();
    runKeptPresses();
}

// A claim or an exchange has ended: what waits for a free link gets its turn.
// Kept presses are looked at from the top each time: the holder may let
// them through once it is back there.
void linkFreed() {
    if (freeLinkRunScheduled) return;
    const bool workCanGo = !waitingForFreeLink().empty() && !commandHoldsLink_ && !exchangeRunning;
    if (!urgentCanGo() && !workCanGo && keptPresses().empty()) return;
    freeLinkRunScheduled = true;
    runAtTop(runWorkForFreeLink);
}

// While an urgent programming waits, or a press is kept, the link is looked
// at now and then as well: a standing run that could not be ended at the
// press (it was carrying out a step) may become endable without a claim or
// an exchange ending.
QTimer* linkWatch() {
    static QTimer* timer = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setInterval(kLinkWatchMs);
        QObject::connect(t, &QTimer::timeout, t, [] {
            if (urgent != Urgent::Waiting && keptPresses().empty()) {
                linkWatch()->stop();
                return;
            }
            linkFreed();
        });
        return t;
    }();
    return timer;
}

}  // namespace

bool linkBusy() { return commandHoldsLink_ || exchangeRunning; }

bool commandHoldsLink() { return commandHoldsLink_; }

bool replyAwaited() { return exchangeRunning; }

void runWhenLinkFree(std::function<void()> work) {
    waitingForFreeLink().push_back(std::move(work));
    linkFreed();
}

bool urgentHoldsLink() { return commandHoldsLink_ && holderKind == LinkClaim::Kind::Urgent; }

void runUrgentWhenLinkFree(std::function<void()> run) {
    if (urgent == Urgent::Running) return;
    urgent = Urgent::Waiting;
    urgentRun = std::move(run);
    if (QCoreApplication::instance()) linkWatch()->start();
    linkFreed();
}

void runPressWhenLinkTakeable(QObject* context, PressIntent intent, std::function<void()> press) {
    // One deliberate act, one press: the clicks of a chain, a key held down.
    if (pressedInThisActAlready(context, intent.what)) return;
    notePressedAgain(context, intent.what);
    KeptPress p{context, context != nullptr, std::move(intent), std::move(press), {}};
    p.since.urgentSince = urgent != Urgent::None;
    if (keptPresses().empty() && pressCanGo()) {
        carryOut(p);
        return;
    }
    keptPresses().push_back(std::move(p));
    if (QCoreApplication::instance()) linkWatch()->start();
    linkFreed();
}

int pressesKept() { return static_cast<int>(keptPresses().size()); }

void dropKeptPresses(KeptPressEnd end) {
    // Each is said, also where saying it lets another press be kept.
    while (!keptPresses().empty()) {
        const KeptPress dropped = std::move(keptPresses().front());
        keptPresses().erase(keptPresses().begin());
        tellPressNotCarriedOut(keptPressEndText(dropped.intent.what, dropped.intent.pacer, end));
    }
}

void forgetKeptPresses() { keptPresses().clear(); }

void noteNamedForKeptPresses(const PacerAddress& who) {
    for (KeptPress& k : keptPresses()) k.since.namedUnderWand(who);
}

bool urgentProgrammingWaits() { return urgent == Urgent::Waiting; }

bool urgentProgrammingUnderWay() { return urgent != Urgent::None; }

namespace {

bool standingRunHolds = false;   // the claim held is a standing run's
bool endingStandingRun = false;  // a claim waits for the standing run's record to decide

StandingRunOwner& standingRunOwner() {
    static StandingRunOwner owner;
    return owner;
}

bool standingRunEndable() {
    const StandingRunOwner& owner = standingRunOwner();
    return standingRunHolds && !exchangeRunning && !endingStandingRun && owner.canEndNow && owner.clearFor &&
           owner.canEndNow();
}

// A record away from the wand that a command must ask before it reaches the pacemaker.
bool recordAwayToAsk() {
    const StandingRunOwner& owner = standingRunOwner();
    return !linkBusy() && !endingStandingRun && owner.standsAway && owner.clearFor && owner.standsAway();
}

// A running program's statuses stand: the pacemaker under the wand is
// identified before a command reaches it.
bool statusesToAsk() {
    const StandingRunOwner& owner = standingRunOwner();
    return !linkBusy() && !endingStandingRun && owner.clearFor && runningStatusesStand();
}

bool reachesPacemaker(LinkClaim::Kind kind) {
    return kind == LinkClaim::Kind::Command || kind == LinkClaim::Kind::Urgent || kind == LinkClaim::Kind::Local;
}

std::optional<PacerAddress> programFollowedUnderWand() {
    const StandingRunOwner& owner = standingRunOwner();
    return owner.followedPacer ? owner.followedPacer() : std::nullopt;
}

}  // namespace

void setStandingRun(StandingRunOwner owner) { standingRunOwner() = std::move(owner); }

bool recordLetsCommandOn() {
    const StandingRunOwner& owner = standingRunOwner();
    const bool away = owner.standsAway && owner.standsAway();
    if (exchangeRunning || endingStandingRun || !owner.clearFor || !(away || runningStatusesStand())) return true;
    endingStandingRun = true;
    const bool mayGoOn = owner.clearFor(LinkClaim::Kind::Command);
    endingStandingRun = false;
    return mayGoOn;
}

bool standingRunHoldsLink() { return standingRunHolds && !exchangeRunning; }

bool standingRunOnRecord() {
    const StandingRunOwner& owner = standingRunOwner();
    return standingRunHolds || (owner.standsAway && owner.standsAway());
}

std::optional<PacerAddress> runningProgramOf(const std::optional<PacerAddress>& named) {
    const StandingRunOwner& owner = standingRunOwner();
    return owner.statusesOf ? owner.statusesOf(named) : std::nullopt;
}

std::optional<PacerAddress> runningProgramKnownUnderWand() {
    return runningProgramOf(wandLink().identifiedUnderWand);
}

bool standingRunFollowsUnderWand() {
    const StandingRunOwner& owner = standingRunOwner();
    return owner.followsUnderWand && owner.followsUnderWand();
}

void handInputToFollowingRun(std::span<const std::uint8_t> bytes) {
    const StandingRunOwner& owner = standingRunOwner();
    if (!bytes.empty() && owner.inputReadElsewhere && standingRunFollowsUnderWand()) owner.inputReadElsewhere(bytes);
}

bool commandStopped() { return commandHoldsLink_ && claimStopped; }

std::optional<NamedUnderWand> namedAtStop() { return commandHoldsLink_ && claimStopped ? stopNamed : std::nullopt; }

void tellsItsOwnStop() {
    if (commandHoldsLink_) stopToldByCommand = true;
}

bool commandMetRunningStatuses() {
    using K = LinkClaim::Kind;
    const bool command = holderKind == K::Command || holderKind == K::Urgent || holderKind == K::Local;
    return commandHoldsLink_ && command && !endingStandingRun &&
           (claimStopped || (runningStatusesStand() && !statusesWithOwnAnswer));
}

SettlingIdentification::SettlingIdentification() { ++settlingIdentifications; }

SettlingIdentification::~SettlingIdentification() { --settlingIdentifications; }

bool linkTakeableByCommand() { return !linkBusy() || standingRunEndable(); }

namespace {
bool urgentCanGo() { return urgent == Urgent::Waiting && linkTakeableByCommand(); }
// A press's command would get its claim now: no urgent programming waits or
// runs, no lost link waits for its handling, and the link is free or held
// by a standing run that can be ended.
bool pressCanGo() { return urgent == Urgent::None && !linkLossUnhandled() && linkTakeableByCommand(); }
}  // namespace

LinkClaim::LinkClaim(Kind kind) : kind_(kind) {
    // A waiting urgent programming goes before anything else.
    const auto urgentGoesFirst = [kind] { return urgent == Urgent::Waiting && kind != Kind::Urgent; };
    if (urgentGoesFirst()) return;
    bool mayGoOn = true;
    const bool endRun = reachesPacemaker(kind) && linkBusy() && standingRunEndable();
    const bool askAway = kind == Kind::Command && (recordAwayToAsk() || statusesToAsk());
    if (endRun || askAway) {
        // The record decides; a run that held the link lets go of it once
        // ended. A command that took the link meanwhile keeps it, and this
        // claim is not granted.
        endingStandingRun = true;
        mayGoOn = standingRunOwner().clearFor(kind);
        endingStandingRun = false;
        if (!mayGoOn) ++recordRefusals;
    }
    // A command goes only with its record: where it cannot be kept, the
    // claim is refused, and the clinician told why.
    if (mayGoOn && kind == Kind::Command && !linkBusy() && !urgentGoesFirst())
        if (const auto& mayGo = host().commandsMayGo; mayGo && !mayGo()) return;
    granted_ = mayGoOn && !linkBusy() && !urgentGoesFirst();
    if (!granted_) return;
    commandHoldsLink_ = true;
    holderKind = kind;
    claimStopped = false;
    statusesWithOwnAnswer = false;
    stopToldByCommand = false;
    stopNamed.reset();
    standingRunHolds = kind == Kind::StandingRun;
    if (kind == Kind::Urgent) {
        urgent = Urgent::Running;
        urgentRun = nullptr;
        // The presses kept meanwhile were made for the pacemaker as it was
        // before: urgent programming changes it.
        for (KeptPress& k : keptPresses()) k.since.urgentSince = true;
    }
}

LinkClaim::~LinkClaim() {
    if (granted_) {
        const bool stopped = std::exchange(claimStopped, false);
        const CommandStop stop{stoppedAt, std::exchange(stopToldByCommand, false), std::exchange(stopNamed, {})};
        commandHoldsLink_ = false;
        holderKind = Kind::Command;
        if (stopped)
            if (const auto& stoppedCommand = host().commandStopped) stoppedCommand(stop);
        if (kind_ == Kind::StandingRun) standingRunHolds = false;
        if (kind_ == Kind::Urgent) urgent = Urgent::None;
        if (const auto& ended = host().claimEnded) ended();
        linkFreed();
    }
}

InputWait::InputWait() : granted_(!exchangeRunning) {
    if (granted_) exchangeRunning = true;
}

InputWait::~InputWait() {
    if (granted_) {
        exchangeRunning = false;
        linkFreed();
    }
}

ExchangeResult exchange(const Request& request) {
    if (exchangeRunning) {
        ExchangeResult busy;
        busy.outcome = Outcome::Busy;
        return busy;
    }
    if (commandYieldsToUrgent()) {
        ExchangeResult yielded;
        yielded.outcome = Outcome::Yielded;
        return yielded;
    }
    if (withheldNow(request)) {
        ExchangeResult withheld;
        withheld.outcome = Outcome::Withheld;
        return withheld;
    }
    // Nothing of a command whose record could not be kept leaves: the
    // command stops here, told by the record's keeper (urgent programming,
    // its request and the interrogation after it, goes all the same).
    if (const auto& leaves = host().requestLeaves;
        leaves && !leaves(request) && request.command != Command::Urgent && !urgentHoldsLink()) {
        ExchangeResult withheld;
        withheld.outcome = Outcome::Withheld;
        if (commandHoldsLink_) {
            claimStopped = true;
            stoppedAt = request.command;
            stopToldByCommand = true;
        }
        return withheld;
    }
    exchangeRunning = true;
    statusesWithOwnAnswer = false;
    WandLink& link = wandLink();
    ExchangeResult result;
    std::optional<NamedUnderWand> named;
    Outcome identified = Outcome::Accepted;
    if (identifiesFirst(request)) named = identifyUnderWandFor(request, result, identified);
    if (identified == Outcome::PortFailed || identified == Outcome::Timeout || identified == Outcome::NotTaken) {
        // The link went, or the wand took nothing, before the request: none of it went.
        result.outcome = identified;
    } else if (result.outcome != Outcome::Withheld) {
        result = runExchange(request, link.port, cellsOf(link));
        // Refused as not its own (also right after an identification named
        // the pacemaker meant): the pacemaker there is identified at once.
        if (refusedAsNotItsOwn(request, result))
            if (const std::optional<NamedUnderWand> again = identifyUnderWandFor(request, result, identified))
                named = again;
    }
    exchangeRunning = false;
    if (named) noteIdentifiedUnderWand(named->pacer, named->statuses);
    if (const auto& answered = host().requestAnswered) answered(request);
    linkFreed();
    return result;
}

namespace {

ExchangeResult runExchange(const Request& request, SerialPort* port, LinkCells cells) {
    const CommandSpec& row = commandSpec(request.command);
    ExchangeResult result;
    LinkModeHold hold(exchangeMode(row), watchdogAfter(row));
    if (!request.valid()) {
        restoreLink(hold);
        return result;
    }

    bool portFailed = port == nullptr || !port->isOpen();
    QString failure = portFailed ? QStringLiteral("The serial port is not open") : QString();
    // The port failed or closed: no answer comes; the link-loss handling runs.
    const auto lost = [&] {
        result.outcome = Outcome::PortFailed;
        restoreLink(hold);
        if (LinkWatchdog* watchdog = wandLink().watchdog; watchdog && row.watchdog != WatchdogUse::Discovery)
            watchdog->linkLost(failure);
        return result;
    };
    if (!portFailed) {
        // What waits in the input is read, never thrown away unseen: a
        // running program's statuses in it stop the request before it goes.
        const QByteArray waiting = port->readAll();
        recordRead(asBytes(waiting));
        noteRunningStatuses(asBytes(waiting));
        if (withheldNow(request)) {
            result.outcome = Outcome::Withheld;
            restoreLink(hold);
            return result;
        }
    }
    QMetaObject::Connection failedWatch;
    if (!portFailed) {
        failedWatch = QObject::connect(port, &SerialPort::failed, port, [&](const QString& reason) {
            portFailed = true;
            failure = reason;
        });

        if (!sendRequest(request, *port, cells)) {
            portFailed = true;
            failure = QStringLiteral("The request could not be written to the serial port");
        }
        if (!portFailed) port->clearInput();
    }

    // Nothing left from an earlier exchange may answer this one.
    cells.RxBuf.fill(0);
    cells.InBytes.clear();
    cells.RxCount = 0;

    if (!portFailed && row.waitBytes == 0) {
        QObject::disconnect(failedWatch);
        result.requestSent = true;
        result.outcome = Outcome::Sent;
        restoreLink(hold);
        return result;
    }

    const int deadlineMs = replyDeadlineMs(request);
    if (!portFailed) {
        // The answer's time counts from the moment the request has left:
        // a wand that takes no bytes holds it on this side of the line.
        // One it has not taken within that time never reaches it later.
        bool left = false;
        waitUntil(
            WaitPoint::ExchangeReply,
            [&] {
                if (portFailed || !port->isOpen()) return true;
                left = port->bytesToSend() == 0;
                return left;
            },
            deadlineMs);
        if (!left && !portFailed && port->isOpen()) {
            QObject::disconnect(failedWatch);
            // Nothing of it left the program, or part of it did: the part
            // is closed, yet what became of it is not known here.
            const bool begun = port->lastWriteBegun();
            port->dropUnsent();
            result.outcome = begun ? Outcome::PartTaken : Outcome::NotTaken;
            if (begun && reachesPacemaker(request.command)) {
                result.request = recordRequest(request, false);
                recordUnanswered(result.request);
            }
            restoreLink(hold);
            return result;
        }
        // A port that failed meanwhile had sent the request unless it still held some of it.
        result.requestSent = left || (portFailed && !port->failedWithBytesUnsent());
        if (result.requestSent && reachesPacemaker(request.command)) result.request = recordRequest(request, true);
    }

    bool arrived = false;
    QElapsedTimer sinceSent;
    sinceSent.start();
    const std::uint8_t extraEcho = isEchoCode(row.replyEcho) ? 0 : row.replyEcho;
    const ReplyRule rule = replyRule(request.command);
    std::vector<std::uint8_t> got;  // bytes taken from the input during the wait
    // Where each read of the input begins among the bytes read: the stream
    // record keeps what came in one read.
    std::vector<std::size_t> readStarts;
    const auto recordReads = [&](std::span<const std::uint8_t> bytes) {
        for (std::size_t k = 0; k < readStarts.size(); ++k) {
            const std::size_t from = std::min(readStarts[k], bytes.size());
            const std::size_t to = k + 1 < readStarts.size() ? std::min(readStarts[k + 1], bytes.size()) : bytes.size();
            recordRead(bytes.subspan(from, to - from));
        }
        recordUnanswered(result.request);
    };
    if (!portFailed) {
        // The wait ends as soon as this command's answer (an acceptance or a
        // refusal) lies whole in the input, or at the byte count, or at the
        // deadline. Stream frames and "in progress" frames never end it.
        arrived = waitUntil(
            WaitPoint::ExchangeReply,
            [&] {
                if (portFailed || !port->isOpen()) return true;
                if (port->bytesWaiting() > 0) {
                    const QByteArray more = port->readAll();
                    readStarts.push_back(got.size());
                    got.insert(got.end(), more.begin(), more.end());
                }
                return static_cast<int>(got.size()) >= row.waitBytes || holdsFinalReply(got, row.replyEcho, extraEcho);
            },
            deadlineMs);
        if (!port->isOpen()) {
            if (!portFailed) failure = QStringLiteral("The serial port was closed during the exchange");
            portFailed = true;
        }
    }
    QObject::disconnect(failedWatch);

    if (portFailed) {
        recordReads(got);
        return lost();
    }

    // Read whatever is there, also after the deadline: a complete answer with
    // a sound CRC still counts.
    const QByteArray raw = port->readAll();
    std::vector<std::uint8_t> all = std::move(got);  // every byte read, as it came
    readStarts.push_back(all.size());
    all.insert(all.end(), raw.begin(), raw.end());
    ReplyScan scan;
    for (;;) {
        // The awaited count can be reached while an answer is still arriving,
        // and the wand may pause inside it: its tail is read on until the
        // frame's end or the command's own deadline (at least the line time of
        // the missing bytes and a margin), so a reply the wand sent whole is
        // never judged on its first bytes only.
        QElapsedTimer tailClock;
        tailClock.start();
        for (int missing = missingReplyBytes(all, extraEcho); missing > 0 && port->isOpen();
             missing = missingReplyBytes(all, extraEcho)) {
            const int tailMs = (missing * kBitsPerByte * 1000 + kBaudRate - 1) / kBaudRate + kReplyTailMarginMs;
            const int left = std::max(tailMs - static_cast<int>(tailClock.elapsed()),
                                      deadlineMs - static_cast<int>(sinceSent.elapsed()));
            if (left <= 0 ||
                !waitUntil(
                    WaitPoint::ExchangeTail, [&] { return !port->isOpen() || port->bytesWaiting() >= missing; }, left))
                break;
            const QByteArray more = port->readAll();
            readStarts.push_back(all.size());
            all.insert(all.end(), more.begin(), more.end());
        }
        cells.InBytes = all;
        const int size = static_cast<int>(cells.InBytes.size());
        cells.RxCount = row.rxCountIsLastIndex ? size - 1 : size;
        // Extraction's stop rule ends three bytes before the count it is given,
        // which would cut the CRC and end byte off a reply that ends the read;
        // the whole read is extracted instead.
        cells.RxBuf.fill(0);
        result.extracted = extractReplies(cells.InBytes, size + 2, cells.RxBuf, extraEcho);
        scan =
            scanReplies(cells.RxBuf, result.extracted, row.replyEcho, row.scanLimit, cells.TxBuf, cells.TxString, rule);
        // Stream frames that the wand sent ahead of the answer (late frames
        // in a burst) can make up the awaited count alone: the answer is then
        // read on for until it comes or the deadline passes, so an answer the
        // pacemaker gave is never reported as missing. The search for the
        // interface keeps its own rule: what came in its count decides.
        const int left = deadlineMs - static_cast<int>(sinceSent.elapsed());
        // A frame still in progress is no answer either: the final reply is
        // read on for. An acceptance or refusal in a shape the command does
        // not take ends it: the wand has answered.
        const bool noAnswerYet = (scan.kind == ReplyScan::Kind::NotFound && !scan.finalPassedOver) ||
                                 result.extracted == 0 || scan.cutAtFullBuffer;
        if (!noAnswerYet || !arrived || row.watchdog == WatchdogUse::Discovery || !port->isOpen() || left <= 0) break;
        if (!waitUntil(
                WaitPoint::ExchangeReply, [&] { return !port->isOpen() || port->bytesWaiting() > 0; }, left))
            break;
        const QByteArray more = port->readAll();
        readStarts.push_back(all.size());
        all.insert(all.end(), more.begin(), more.end());
    }
    // Every identification asks the stream as well: the slot after its
    // answer carries a running program's status in place of the ECG, so
    // the statuses of the pacemaker it named are never still on their way.
    // So does a frame without an address that changes the pacemaker: the
    // slot after its answer shows who was under the wand right after it.
    const bool found = scan.kind == ReplyScan::Kind::Found;
    const bool naming = request.command == Command::Identify && found;
    const bool readsOn = found && (naming || showsWhoIsThereAfter(request.command));
    // Where the reads after the answer's begin: a slot there was read apart from it.
    const std::size_t readApartFrom = all.size();
    std::optional<std::size_t> answerEnd;
    if (readsOn) {
        const auto at = static_cast<std::size_t>(scan.pos);
        if (at + 2 < cells.RxBuf.size()) answerEnd = answerEndIn(all, cells.RxBuf[at], cells.RxBuf[at + 2]);
    }
    // The first slot after the answer may have come with it already.
    const bool slotWithAnswer =
        answerEnd && holdsStreamSlot(std::span<const std::uint8_t>(all).subspan(std::min(*answerEnd, all.size())));
    if (readsOn && !slotWithAnswer && port->isOpen()) {
        std::vector<std::uint8_t> after;
        waitUntil(
            WaitPoint::ExchangeReply,
            [&] {
                if (!port->isOpen()) return true;
                if (port->bytesWaiting() > 0) {
                    const QByteArray more = port->readAll();
                    after.insert(after.end(), more.begin(), more.end());
                    readStarts.push_back(all.size());
                    all.insert(all.end(), more.begin(), more.end());
                }
                return holdsStreamSlot(after);
            },
            kIdentifyStreamSlotMs);
    }
    cells.TxString.clear();
    if (!port->isOpen() && scan.kind != ReplyScan::Kind::Found) {
        // The port went while the answer was read on, after other frames:
        // the answer is lost with it, as under the first wait.
        portFailed = true;
        failure = QStringLiteral("The serial port was closed during the exchange");
    }
    recordReads(all);
    if (portFailed) return lost();
    result.received = static_cast<int>(all.size());
    result.raw = std::move(all);
    // A running program's statuses that came with the answer stand.
    noteRunningStatuses(result.raw);
    // The wand sends event frames on its own (a button, a lost communication),
    // also while a command waits and right behind an answer; they are kept for
    // the receive handler of the program's link instead of going with the
    // read. The search for the interface hands nothing on.
    if (row.watchdog != WatchdogUse::Discovery && port == wandLink().port)
        holdEventFrames(result.raw, commandHoldsLink_);
    result.outcome = outcomeOf(scan);
    if (scan.kind == ReplyScan::Kind::Found) {
        // The wand has answered: whatever was said of its silence is over.
        if (port == wandLink().port) wandAnswered();
        result.pos = scan.pos;
        result.length = scan.length;
        result.reason = scan.reason;
        const auto at = static_cast<std::size_t>(scan.pos);
        if (at + 2 < cells.RxBuf.size())
            result.statuses =
                naming ? statusesAroundNaming(result.raw, cells.RxBuf[at], cells.RxBuf[at + 2], readApartFrom)
                       : statusesAroundAnswer(result.raw, cells.RxBuf[at], cells.RxBuf[at + 2]);
    } else if (!arrived) {
        result.outcome = Outcome::Timeout;
    }
    result.heard = result.outcome;
    result.rx = cells.RxBuf;
    // An answer that came with a running program's statuses says nothing of
    // the pacemaker the command is for, but an acceptance the stream gives to
    // a pacemaker (of a request addressed to it, or of the interrogation's
    // read, which names the pacemaker that answered): the command stops here.
    if (waitsForSettledStatuses(request) && runningStatusesStand()) {
        const bool ownAnswer = result.outcome == Outcome::Accepted && takerOf(result.request).known();
        if (!ownAnswer) {
            stopTheCommand(request);
            result.outcome = Outcome::Withheld;
        } else {
            statusesWithOwnAnswer = true;
        }
    }
    // Whatever of the request the device still holds goes with an exchange
    // that ended without its answer, also where the device says it holds
    // nothing (a pseudo-terminal cannot tell). An answer shows that all of
    // it reached the wand: the wand answers a frame only once it has read
    // it to its end, so one that came damaged shows it as well.
    if (port->isOpen()) {
        if (scan.kind == ReplyScan::Kind::Found) {
            port->writtenArrived();
        } else {
            if (holdsDamagedReply(result.raw, row.replyEcho, extraEcho)) port->writtenArrived();
            port->dropUnsent();
        }
    }
    restoreLink(hold);
    return result;
}

}  // namespace

}  // namespace telemetry
