// The driver of temporary programming: what the state machine decides,
// carried out on the link, the main window, the command log and the record's
// file; and the record's side of the link's gate.
#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <optional>

#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/journal.h"
#include "link/discovery.h"
#include "link/link.h"
#include "model/app_state.h"
#include "panel/panel_display.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/log_root.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/window_registry.h"
#include "services/services.h"
#include "services/services_host.h"
#include "services/temporary_driver.h"
#include "services/temporary_record_format.h"
#include "platform/user_dialogs.h"

namespace services {

namespace {

using Kind = TempAction::Kind;

// Longest a command waits for a running program to end before its own
// exchange: the first status, the pause, the end's acknowledgement, a margin.
constexpr int kEndWaitMs = kTempFirstStatusMs + kTempEndPauseMs + kTempEndAckMs + 1000;
// The end may be tried again from its question (an identification first):
// the wait goes on while it is still under way, this many times at most.
constexpr int kEndWaitRounds = 3;

void showTemporaryButton(bool pressed) {
    if (const auto& show = host().showTemporaryButtonPressed) show(pressed);
}

// The moment of an entry, from the stamp its text field holds after the
// message ("dd/mm/yy-h:m:s", with " AM" or " PM" in the older families'
// logs); none when the field holds none whole.
std::optional<LogClock> stampOf(const std::string& text) {
    const std::size_t cr = text.find('\r');
    if (cr == std::string::npos) return std::nullopt;
    int day = 0, month = 0, yy = 0, hour = 0, minute = 0, second = 0;
    char half[3] = {};
    const int read = std::sscanf(text.c_str() + cr + 1, "%d/%d/%d-%d:%d:%d %2s", &day, &month, &yy, &hour, &minute,
                                 &second, half);
    if (read < 6 || month < 1 || month > 12 || day < 1 || day > 31 || yy < 0 || yy > 99 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    if (read == 7) {
        const std::string h(half);
        if ((h != "AM" && h != "PM") || hour < 1 || hour > 12) return std::nullopt;
        hour = hour % 12 + (h == "PM" ? 12 : 0);
    } else if (hour < 0 || hour > 23) {
        return std::nullopt;
    }
    return LogClock{2000 + yy, month, day, hour, minute, second};
}

// The end of `program` is shown done: its pacemaker's log, or another
// workstation's journal (an entry not written into that log yet), holds an
// End of that program, one stamped later than the moment that names it. An
// End of an earlier program, last in the log or kept on a journal, ends
// nothing; a program that names no moment is never shown ended so.
bool endShownDone(const TempStartInput& program) {
    if (!program.since) return false;
    const std::optional<std::filesystem::path> log = commandLogOf(
        LoggedPacemaker{program.modelCode, program.pacer.type, program.pacer.serHi, program.pacer.serLo, {}});
    if (!log) return false;
    const std::string end = numberedText(kTextTempEnd);
    const auto itsEnd = [&end, &program](std::span<const std::uint8_t> entry) {
        const std::string text = entryText(entry);
        if (!text.starts_with(end)) return false;
        const std::optional<LogClock> at = stampOf(text);
        return at && laterThan(*at, *program.since);
    };
    const bool newer = isNewerFamily(program.modelCode);
    for (const std::vector<std::uint8_t>& entry : journal::entriesOtherWorkstationsKeep(*log))
        if (itsEnd(entry)) return true;
    const LogFileContents contents = readLogFile(*log, newer ? kCmdLogRecNLen : kCmdLogRecLen);
    for (auto it = contents.records.rbegin(); it != contents.records.rend(); ++it)
        if (itsEnd(*it)) return true;
    return false;
}

}  // namespace

QPointer<TemporaryDriver>& currentTemporaryDriver() {
    static QPointer<TemporaryDriver> current;
    return current;
}

namespace {

// A start given up for want of any status, as the last driver left it: the
// next window's program still knows it, should its pacemaker begin it late.
std::optional<TempStartInput>& lateStartLeft() {
    static std::optional<TempStartInput> start;
    return start;
}

}  // namespace

void forgetLateStart() { lateStartLeft().reset(); }

TemporaryDriver::TemporaryDriver(QObject* owner) : QObject(owner), link_(this) {
    machine_.awaitLateStart(lateStartLeft());
    machine_.whenEndShownDone(endShownDone);
    machine_.useClock(currentLogClock);
    TemporaryLinkSteps::Callbacks calls;
    calls.beforeInput = [this] { noticeUrgent(); };
    calls.frameRead = [this](const SoundFrame& f) { run(machine_.frame(f)); };
    calls.deadlinePassed = [this] { run(machine_.deadlinePassed()); };
    calls.requestNotTaken = [this] { run(machine_.requestNotTaken()); };
    calls.requestPartlyTaken = [this] { run(machine_.requestPartlyTaken()); };
    calls.pauseOver = [this] { run(machine_.pauseOver()); };
    calls.linkGone = [this](bool reportLoss) { linkGone(reportLoss); };
    calls.asking = [this] { return machine_.asking(); };
    link_.setCallbacks(std::move(calls));
}

void TemporaryDriver::attach(TemporaryProgrammingWindow* window) {
    window_ = window;
    // One deliberate act (clicks in a row) presses each button once.
    connect(window, &TemporaryProgrammingWindow::programClicked, this, [this, window] {
        if (!telemetry::pressedInThisActAlready(window, "the temporary programming")) start();
    });
    connect(window, &TemporaryProgrammingWindow::endClicked, this, [this, window] {
        if (telemetry::pressedInThisActAlready(window, "the temporary programming's end")) return;
        if (othersHoldLink()) return;
        noticeClosedPort();
        run(machine_.userEnd());
    });
    connect(window, &TemporaryProgrammingWindow::closeRequested, this, [this] {
        if (othersHoldLink()) return;
        noticeClosedPort();
        run(machine_.closeRequested(TempCloser::Window));
    });
    connect(window, &TemporaryProgrammingWindow::rateChosen, this, [this] { keepRate(); });
    connect(window, &TemporaryProgrammingWindow::closed, this, &TemporaryDriver::windowGone);
    // The window being destroyed is no window to show anything on any more.
    connect(window, &QObject::destroyed, this, [this] {
        window_ = nullptr;
        windowGone();
    });
    keepRate();
}

void TemporaryDriver::endIfBackUnderWand(const telemetry::PacerAddress& inHand) {
    if (machine_.unendedAfterLoss() || !machine_.awayIn(inHand)) return;
    run(machine_.userEnd());
}

void TemporaryDriver::raiseWindow() {
    if (window_) window_->raise();
    showView();
}

void TemporaryDriver::close(TempCloser closer, std::function<void()> then) {
    if (then) continueClose_ = std::move(then);
    noticeClosedPort();
    if (closer == TempCloser::Command) noticeOpenPort();
    noticeUrgent();
    run(machine_.closeRequested(closer));
}

void TemporaryDriver::start() {
    if (!window_ || othersHoldLink()) return;
    // A running program's statuses nobody has settled: the pacemaker under
    // the wand is identified and a program running there offered its end
    // before a start reaches it.
    if (telemetry::runningStatusesStand() && machine_.state() == TempState::Idle) {
        adoptRunning();
        return;
    }
    const AppState& s = appState();
    TempStartInput in;
    in.image.assign(s.ParaImage.begin(), s.ParaImage.end());
    in.modelCode = s.ModelCode;
    in.pacer = commands::currentAddress();
    in.modeIndex = s.WorkingParams.lmo;
    in.modeCaption = panelDisplay().caption(QStringLiteral("lmo")).toStdString();
    in.rate = window_->rate();
    in.atriumChosen = window_->atriumChosen();
    in.since = currentLogClock();
    if (!recordedBeforeStart(in)) return;
    run(machine_.start(in));
}

// The record is on disk before anything of a start happens: a program that
// this program could not find again after it stopped (a crash, a kill) is
// never started. When it cannot be written, nothing is sent and nothing is
// logged; the clinician is told why, and toolbar button 8 is raised as after
// any start that did not come about.
bool TemporaryDriver::recordedBeforeStart(const TempStartInput& in) {
    if (machine_.state() != TempState::Idle || machine_.asking()) return true;  // the machine starts nothing
    // The programs on record besides stay named: one found running never takes another's place.
    std::vector<StoredTempRecord> stored;
    for (const TempRecord& kept : machine_.recordsToKeep())
        if (kept.pacer != in.pacer) stored.push_back({kept.modelCode, kept.pacer, kept.rateCaption, kept.since});
    stored.push_back({in.modelCode, in.pacer, in.rate.caption, in.since});
    std::string reason;
    if (record_.keepBeforeStart(stored, reason)) return true;
    showMessage(QStringLiteral("The record of the temporary program could not be written in the log folder ") +
                    QString::fromStdString(logRoot().string()) + QStringLiteral(" (") + QString::fromStdString(reason) +
                    QStringLiteral("): the temporary program is not started"),
                QStringLiteral("OK"), QString(), QStringLiteral("crit"));
    showTemporaryButton(false);
    return false;
}

// The rate chosen in the window is the session's temporary rate.
void TemporaryDriver::keepRate() {
    if (!window_) return;
    appState().TempRateIdx = static_cast<std::uint8_t>(window_->rate().TempRateIdx);
    appState().TempRate = window_->rate().TempRate;
}

// A question is asked as any; a notice told while a program is on record
// holds only as long as that program is: one kept meanwhile (an urgent
// programming goes first) goes unshown once that program has ended.
int TemporaryDriver::askOrTell(const Question& q) {
    const std::optional<TempRecord> record = machine_.record();
    if (!q.secondButton.empty() || !record) return ask(q);
    // It holds while one of the programs on record it may name still is.
    std::vector<telemetry::PacerAddress> named{record->pacer};
    for (const TempRecord& kept : machine_.recordsToKeep()) named.push_back(kept.pacer);
    NoticeTerms terms;
    terms.stillTrue = [named] {
        const QPointer<TemporaryDriver>& current = currentTemporaryDriver();
        return current && std::any_of(named.begin(), named.end(), [&current](const telemetry::PacerAddress& pacer) {
                   return current->recordNames(pacer);
               });
    };
    return showNotice(QString::fromStdString(q.text), QString::fromStdString(q.firstButton),
                      QString::fromStdString(q.icon), std::move(terms));
}

void TemporaryDriver::run(const std::vector<TempAction>& actions) {
    if (finished_) return;  // given everything back; leaving
    queue_.insert(queue_.end(), actions.begin(), actions.end());
    if (carrying_) return;
    claimLink();
    carrying_ = true;
    while (!queue_.empty()) {
        const TempAction a = queue_.front();
        queue_.pop_front();
        if (a.kind == Kind::Ask) {
            showView();
            const int answer = askOrTell(a.question);
            const std::vector<TempAction> next = machine_.answer(answer);
            queue_.insert(queue_.begin(), next.begin(), next.end());
        } else if (a.kind == Kind::Identify) {
            showView();
            const TemporaryLinkSteps::Identified identified = link_.identifyUnderWand();
            for (const SoundFrame& f : identified.framesRead) machine_.readWhileIdentifying(f);
            const std::optional<telemetry::NamedUnderWand>& named = identified.named;
            const std::optional<telemetry::PacerAddress> who =
                named ? std::optional(named->pacer) : std::optional<telemetry::PacerAddress>();
            // Statuses seen in the stream are settled by a pacemaker named
            // whose program can be ended; the machine decides whose they are.
            const bool statusesStood = telemetry::runningStatusesStand();
            if (identifiesAFamily(who)) telemetry::settleRunningStatuses();
            noticeUrgent();
            // Who took the start or the end this identification follows.
            const std::optional<TempRecord> record = machine_.record();
            const telemetry::TakerVerdict taken = telemetry::takerOf(
                link_.lastSent(), record ? std::optional(record->pacer) : std::nullopt, true);
            const std::vector<TempAction> next =
                machine_.identified(who, statusesStood, named && named->runsProgram, taken);
            queue_.insert(queue_.begin(), next.begin(), next.end());
        } else {
            carryOut(a);
        }
    }
    carrying_ = false;
    lateStartLeft() = machine_.lateStart();
    showView();
    keepRecordFile();
    if (windowClosed_ && !running() && !machine_.asking()) finish();
    releaseClaimWhenIdle();
    holdLinkWhileRunning();
}

// From its start to its end the program holds the link, so nothing
// else reads the wand's input or writes to it meanwhile: a command gets
// the link only by ending the program first (the claim's standing run).
// A command that ends the program holds the link itself: the end runs
// inside its hold.
void TemporaryDriver::claimLink() {
    if (claim_) return;
    claim_.emplace(telemetry::LinkClaim::Kind::StandingRun);
    if (!claim_->granted()) claim_.reset();
}

// Run inside another's hold of the link (urgent programming's, whose
// interrogation asked the record), the program takes the link back as soon
// as that one lets go, if it still runs under the wand: no command then
// reaches the pacemaker without ending it first.
void TemporaryDriver::holdLinkWhileRunning() {
    if (claim_ || claimAwaited_ || finished_ || !machine_.followsUnderWand()) return;
    claimAwaited_ = true;
    telemetry::runWhenLinkFree([self = QPointer<TemporaryDriver>(this)] {
        if (!self) return;
        self->claimAwaited_ = false;
        if (!self->finished_ && self->machine_.followsUnderWand()) self->claimLink();
    });
}

// Once the program has ended, or the link has gone under it, the link is
// free (the link-loss handling needs it to search for the interface).
void TemporaryDriver::releaseClaimWhenIdle() {
    if (carrying_ || machine_.asking() || machine_.identifying()) return;
    if (machine_.state() == TempState::Idle || machine_.state() == TempState::Away) claim_.reset();
}

void TemporaryDriver::carryOut(const TempAction& a) {
    switch (a.kind) {
        case Kind::StopMarkers:
            commands::markerOffForCommand();
            break;
        case Kind::HoldLink:
            link_.hold();
            break;
        case Kind::ReleaseLink:
            link_.release();
            break;
        case Kind::CommandsOff:
            hold_.off();
            break;
        case Kind::CommandsBack:
            hold_.giveBack();
            break;
        case Kind::PressToolbar:
            showTemporaryButton(true);
            break;
        case Kind::ReleaseToolbar:
            // Pressed for as long as a program may run.
            if (!running()) showTemporaryButton(false);
            break;
        case Kind::Send:
            // The record is on disk before the start frame goes out.
            keepRecordFile();
            link_.send(a.request);
            break;
        case Kind::SendLoneEnd:
            link_.sendLoneEnd();
            break;
        case Kind::Pause:
            link_.startPause(a.ms);
            break;
        case Kind::ArmDeadline:
            link_.armDeadline(a.ms);
            break;
        case Kind::StopDeadline:
            link_.stopDeadline();
            break;
        case Kind::Busy:
            showBusy(QString::fromStdString(a.text), true);
            break;
        case Kind::Log:
            logIntoProgramsLog(a.log, a.program);
            break;
        case Kind::Flash:
            if (window_) window_->flashTitle();
            break;
        case Kind::Raise:
            if (window_) window_->raise();
            break;
        case Kind::Interrogate:
            // From the top of the event loop, after this run: the
            // interrogation closes the window first.
            runAtTop([] { interrogate(); });
            break;
        case Kind::CloseWindow:
            closeWindow();
            break;
        case Kind::ContinueProgramClose:
            closeWindow();
            if (continueClose_) runAtTop(std::exchange(continueClose_, {}));
            break;
        case Kind::SearchInterface:
            // From the top, with the link free: the search holds it itself.
            runAtTop([self = QPointer<TemporaryDriver>(this)] {
                if (self) self->searchAgain();
            });
            break;
        case Kind::Ask:
        case Kind::Identify:
            break;  // carried out in run()
    }
}

void TemporaryDriver::showView() {
    if (window_) window_->showView(machine_.view(pacemakerIdentified()));
    if (running()) showTemporaryButton(true);
}

// Every entry of a program goes into the log of the pacemaker it runs in,
// whichever pacemaker is in hand by then.
void TemporaryDriver::logIntoProgramsLog(const LogEntry& entry, const TempStartInput& in) {
    logCommandEventFor(LoggedPacemaker{in.modelCode, in.pacer.type, in.pacer.serHi, in.pacer.serLo, in.image},
                       QString::fromStdString(entry.text), entry.recType, entry.skipHeader);
}

// A program away from the wand while the port closed under it (the
// link-loss handling ran without it): its end needs the interface first.
void TemporaryDriver::noticeClosedPort() {
    if (carrying_ || machine_.state() != TempState::Away || machine_.unendedAfterLoss()) return;
    if (SerialPort* port = wandLink().port; port && port->isOpen()) return;
    run(machine_.linkLost());
}

// A program away for a lost link while the interface has been found again
// by a search that came before the news of its return (urgent programming's
// own): it is away as any other, and the command identifies its pacemaker.
void TemporaryDriver::noticeOpenPort() {
    if (carrying_ || !machine_.unendedAfterLoss() || interfaceSearchRunning()) return;
    if (SerialPort* port = wandLink().port; port && port->isOpen()) machine_.linkUp();
}

// The interface is looked for again; once found, the search has the
// program's pacemaker identified and ended (interfaceBack).
void TemporaryDriver::searchAgain() {
    if (machine_.state() != TempState::Away || !machine_.unendedAfterLoss()) return;
    if (telemetry::linkBusy()) {
        telemetry::runWhenLinkFree([self = QPointer<TemporaryDriver>(this)] {
            if (self) self->searchAgain();
        });
        return;
    }
    // A found interface has the program's pacemaker identified and its
    // program ended once the search is over (interfaceBack); the search's
    // own boxes can take this driver with its window meanwhile.
    const QPointer<TemporaryDriver> self(this);
    const bool found = startInterfaceSearch();
    if (self && !found && machine_.unendedAfterLoss()) run(machine_.searchFailed());
}

// Urgent programming was pressed while the program ends for a command:
// that end becomes urgent programming's.
void TemporaryDriver::noticeUrgent() {
    if (telemetry::urgentProgrammingWaits() && machine_.state() != TempState::Idle && !carrying_)
        run(machine_.urgentPressed());
}

// Nothing more can be sent: the machine goes idle, the link-loss
// handling sets the command state.
void TemporaryDriver::linkGone(bool reportLoss) {
    link_.release();
    link_.stopPause();
    hold_.drop();
    run(machine_.linkLost());
    if (!reportLoss) return;
    if (LinkWatchdog* dog = wandLink().watchdog)
        dog->linkLost(QStringLiteral("The wand did not take or answer the temporary-programming frame"));
    else
        reportLinkLoss();
}

void TemporaryDriver::closeWindow() {
    windowClosed_ = true;
    if (window_) window_->closeNow();
}

// The window went: a program still running is ended without it; one
// away from the wand can only be given up with it.
void TemporaryDriver::windowGone() {
    windowClosed_ = true;
    if (machine_.state() == TempState::Away && !carrying_) {
        finish();
        return;
    }
    if (running() || machine_.asking()) {
        if (!carrying_) run(machine_.closeRequested(TempCloser::Window));
        return;
    }
    if (!carrying_) finish();
}

// Window closed and nothing runs: everything held is given back.
void TemporaryDriver::finish() {
    if (finished_) return;
    finished_ = true;
    link_.stopDeadline();
    link_.stopPause();
    link_.release();
    claim_.reset();
    hold_.giveBack();
    showTemporaryButton(false);
    if (currentTemporaryDriver() == this) currentTemporaryDriver() = nullptr;
    if (continueClose_) runAtTop(std::exchange(continueClose_, {}));
    deleteLater();
}

void TemporaryDriver::adoptRecord(const std::vector<StoredTempRecord>& stored, const std::filesystem::path& keptAt,
                                  bool linkDown) {
    std::vector<TempStartInput> inputs;
    for (const StoredTempRecord& kept : stored) {
        TempStartInput in;
        in.modelCode = kept.modelCode;
        in.pacer = kept.pacer;
        in.rate.caption = kept.rateCaption;
        in.since = kept.since;
        inputs.push_back(std::move(in));
    }
    record_.adopted(stored, keptAt);
    run(machine_.adoptRecord(inputs, linkDown));
}

namespace {

bool askTheRecord(bool urgent, bool gate);

// The record's side of the link's gate: a command asking for the link while
// a program holds it ends the program first; one asking while a program may
// run away from the wand, or while a running program's statuses stand, has
// the pacemaker under it identified first.
void answerForTheRecord() {
    telemetry::StandingRunOwner owner;
    owner.canEndNow = [] {
        const auto& current = currentTemporaryDriver();
        return current && current->endableForCommand();
    };
    owner.standsAway = [] {
        const auto& current = currentTemporaryDriver();
        return current && current->standsAway();
    };
    owner.followsUnderWand = [] {
        const auto& current = currentTemporaryDriver();
        return current && current->followsUnderWand();
    };
    owner.followedPacer = []() -> std::optional<telemetry::PacerAddress> {
        const auto& current = currentTemporaryDriver();
        return current ? current->followedPacer() : std::nullopt;
    };
    owner.clearFor = [](telemetry::LinkClaim::Kind kind) {
        return askTheRecord(kind == telemetry::LinkClaim::Kind::Urgent, true);
    };
    owner.inputReadElsewhere = [](std::span<const std::uint8_t> bytes) {
        if (const auto& current = currentTemporaryDriver()) current->inputReadElsewhere(bytes);
    };
    owner.statusesOf = [](const std::optional<telemetry::PacerAddress>& named) -> std::optional<telemetry::PacerAddress> {
        const auto& current = currentTemporaryDriver();
        return current ? current->statusesOf(named) : std::nullopt;
    };
    telemetry::setStandingRun(std::move(owner));
}

// A command (or urgent programming) asks the record whether it may reach the
// pacemaker. A record away from the wand is asked only by the link's gate,
// the one place that decides it: a command already past the gate, or one
// that only closes the window, leaves it standing.
bool askTheRecord(bool urgent, bool gate) {
    const auto& current = currentTemporaryDriver();
    // Statuses of a running program nobody has settled: the pacemaker under
    // the wand is identified, and a program running there offered its end,
    // before the command reaches it. A record away asks its own first.
    const bool statuses = gate && !urgent && telemetry::runningStatusesStand() &&
                          !(current && current->running());
    if (!current && !statuses) {
        if (QWidget* stray = loadedWindow(QStringLiteral("tfrm"))) unloadWindow(stray);
        return true;
    }
    if (!gate && current->standsAway()) return true;
    QPointer<TemporaryDriver> driver = current;
    if (statuses) {
        driver = openTemporaryWindow(mainWindow());
        driver->adoptRunning(true);
    } else {
        driver->close(urgent ? TempCloser::Urgent : TempCloser::Command);
    }
    // A program left running by a lost link is reached only once the
    // interface is back: the lost link is said again, and Retry searches.
    if (driver && !urgent && driver->unendedAfterLoss()) reportLinkLoss();
    for (int round = 0; round < kEndWaitRounds && driver && driver->endForCommandUnderWay(); ++round)
        waitUntil(
            WaitPoint::TemporaryEnd, [&driver] { return !driver || !driver->endForCommandUnderWay(); }, kEndWaitMs);
    // A driver that let go has nothing running any more.
    if (!driver) return !temporaryProgrammingRunning();
    const std::optional<bool> verdict = driver->commandVerdict();
    if (verdict && !driver->endForCommandUnderWay()) return *verdict;
    // Not decided within the bound: a command does not go on; the emergency
    // does, and the program stays on record until an end is acknowledged.
    if (!urgent) return false;
    driver->giveWayToUrgent();
    return true;
}

}  // namespace

void setUpTheRecordsGate() { answerForTheRecord(); }

TemporaryDriver* openTemporaryWindow(QWidget* owner) {
    endTemporaryProgramming();
    answerForTheRecord();
    const AppState& s = appState();
    auto* driver = new TemporaryDriver(owner);
    currentTemporaryDriver() = driver;
    auto* window = new TemporaryProgrammingWindow(owner);
    window->holdClose(true);
    window->setUp({s.ModelCode, s.WorkingParams.lmo, panelDisplay().caption(QStringLiteral("lmo")).toStdString(),
                   pacemakerIdentified()});
    if (owner) window->move((owner->width() - window->width()) / 2, (owner->height() - window->height()) / 4);
    driver->attach(window);
    window->show();
    window->raise();
    window->activateWindow();
    return driver;
}

}  // namespace services

using services::currentTemporaryDriver;
using services::TempCloser;

void showTemporaryProgramming(QWidget* owner) {
    // A program that may still run keeps its one window.
    if (const auto& current = currentTemporaryDriver(); current && current->running()) {
        current->raiseWindow();
        return;
    }
    services::openTemporaryWindow(owner);
}

bool temporaryProgrammingRunning() {
    const auto& current = currentTemporaryDriver();
    return current && current->running();
}

void forgetLateTemporaryStart() {
    services::forgetLateStart();
    if (const auto& current = currentTemporaryDriver()) current->forgetLateStart();
}

bool endTemporaryProgramForCommand(bool urgent) { return services::askTheRecord(urgent, false); }

void answerForTheTemporaryRecord() { services::setUpTheRecordsGate(); }

void endTemporaryProgramming() { endTemporaryProgramForCommand(false); }

void endTemporaryProgramAfterLostLink() {
    const auto& current = currentTemporaryDriver();
    if (current && current->unendedAfterLoss()) current->interfaceBack();
}

void endTemporaryProgramIfBackUnderWand() {
    if (!temporaryProgrammingRunning()) return;
    const telemetry::PacerAddress inHand = commands::currentAddress();
    telemetry::runWhenLinkFree([inHand] {
        if (const auto& current = currentTemporaryDriver()) current->endIfBackUnderWand(inHand);
    });
}

void closeTemporaryProgramming() {
    // The command that closes the window keeps the command state it set.
    const CommandState state = appState().commandState;
    endTemporaryProgramming();
    setCommandState(state.pacemakerCommands, state.interrogation);
}

bool endTemporaryProgrammingBeforeExit(std::function<void()> continueClose) {
    if (!temporaryProgrammingRunning()) return false;
    currentTemporaryDriver()->close(TempCloser::Program, std::move(continueClose));
    return true;
}
