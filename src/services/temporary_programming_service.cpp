// Temporary programming as the main window runs it: the window `tfrm`, the
// state machine that decides, and the driver that carries out what it decides
// on the link (the wand's frames polled while the program runs, deadlines, the
// pause before the end frame), on the main window (command state, toolbar
// button 8) and in the command log. The driver belongs to the main window, so
// a window unloaded while the program runs still has the program ended.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <optional>
#include <span>

#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "cmdlog/cmdlog.h"
#include "commands/command_outcome.h"
#include "link/discovery.h"
#include "link/link.h"
#include "model/app_state.h"
#include "panel/panel_display.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/serial_port.h"
#include "platform/window_registry.h"
#include "services/service_command.h"
#include "services/services.h"
#include "services/services_host.h"
#include "services/temporary_programming.h"
#include "services/temporary_programming_window.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_store.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"

namespace {

using services::TempAction;
using services::TempCloser;
using services::TempState;
using Kind = TempAction::Kind;

// How often the wand's input is read while the program holds the link.
constexpr int kPollMs = 20;
// Longest a command waits for a running program to end before its own
// exchange: the first status, the pause, the end's acknowledgement, a margin.
constexpr int kEndWaitMs = services::kTempFirstStatusMs + services::kTempEndPauseMs + services::kTempEndAckMs + 1000;
// The end may be tried again from its question (an identification first):
// the wait goes on while it is still under way, this many times at most.
constexpr int kEndWaitRounds = 3;
constexpr char kLoneEndByte = '\xFF';
// Longest wait for the lone end byte to leave the port before the pause.
constexpr int kEndByteDrainMs = 1000;
// Line time of the lone end byte at 19200 baud (10 bits), rounded up: the
// port has taken the byte once it has left its buffer, not yet sent it.
constexpr int kEndByteLineMs = 1;

void showTemporaryButton(bool pressed) {
    if (const auto& show = services::host().showTemporaryButtonPressed) show(pressed);
}

class TemporaryDriver;
// The one temporary programming of the program, while its window is open or
// its program still ends.
QPointer<TemporaryDriver> current;

class TemporaryDriver : public QObject {
public:
    // Made before its window, so a main window that goes takes the driver
    // first and the window's end reaches no half-destroyed main window.
    explicit TemporaryDriver(QObject* owner) : QObject(owner) {
        deadline_.setSingleShot(true);
        // A coarse timer may end a 4 s wait up to 200 ms early or late: the
        // pacemaker gets its whole time to answer, and no more.
        deadline_.setTimerType(Qt::PreciseTimer);
        pause_.setSingleShot(true);
        pause_.setTimerType(Qt::PreciseTimer);
        poll_.setInterval(kPollMs);
        connect(&deadline_, &QTimer::timeout, this, &TemporaryDriver::deadlineTimedOut);
        connect(&pause_, &QTimer::timeout, this, &TemporaryDriver::pauseTimedOut);
        connect(&poll_, &QTimer::timeout, this, &TemporaryDriver::poll);
    }

    void attach(TemporaryProgrammingWindow* window) {
        window_ = window;
        connect(window, &TemporaryProgrammingWindow::programClicked, this, &TemporaryDriver::start);
        connect(window, &TemporaryProgrammingWindow::endClicked, this, [this] {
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

    // A temporary program may run: starting, running, ending, or away from
    // the wand (the one record the window, toolbar button 8 and the close read).
    bool running() const { return machine_.record().has_value(); }
    // The link went while the pacemaker may still run the program.
    bool unendedAfterLoss() const { return machine_.unendedAfterLoss(); }
    // A command asked whether it may reach the pacemaker and waits for the answer.
    bool endForCommandUnderWay() const { return machine_.endForCommandUnderWay(); }
    std::optional<bool> commandVerdict() const { return machine_.commandVerdict(); }
    // A record stands that does not hold the link (the program may run in a
    // pacemaker away from the wand).
    bool standsAway() const { return machine_.state() == TempState::Away && !carrying_ && !claim_; }
    // The driver holds the link (the program runs under the wand).
    bool holdsLink() const { return claim_.has_value(); }
    // Nothing is carried out or identified, and nothing is being sent to end it.
    bool atRest() const {
        const TempState st = machine_.state();
        return !carrying_ && !machine_.identifying() && st != TempState::Starting && st != TempState::Ending;
    }
    // A program away from the wand whose pacemaker an interrogation has just
    // identified is ended now, its pacemaker identified once more first.
    void endIfBackUnderWand(const telemetry::PacerAddress& inHand) {
        const auto rec = machine_.record();
        if (!rec || rec->state != TempState::Away || machine_.unendedAfterLoss() || rec->pacer != inHand) return;
        run(machine_.userEnd());
    }
    // Urgent programming cannot wait any longer: the program stays on record
    // and lets go of the link.
    void giveWayToUrgent() {
        if (!carrying_) run(machine_.giveWay());
    }
    // A command may end the program now to take the link: it neither
    // carries out a step nor asks the user.
    bool endableForCommand() const { return !carrying_ && !machine_.asking(); }
    // The interface is back: a program the lost link left unended gets its
    // end sequence.
    void interfaceBack() {
        if (machine_.unendedAfterLoss()) run(machine_.linkBack());
    }

    // A record kept from an earlier run of the program: it stands, away from
    // the wand, and the clinician is told.
    void adoptRecord(const services::StoredTempRecord& stored, bool linkDown) {
        services::TempStartInput in;
        in.modelCode = stored.modelCode;
        in.pacer = stored.pacer;
        in.rate.caption = stored.rateCaption;
        records_.adopt(stored);
        run(machine_.adoptRecord(in, linkDown));
    }
    // A temporary program's statuses in the stream: the pacemaker under the
    // wand is identified; a program nobody here started, or the record's own
    // come back under the wand, becomes the record and its end is offered.
    void adoptRunning() { run(machine_.adoptRunning()); }

    // Ends a running program and closes the window; `then` runs once the
    // program's close may go on.
    void raiseWindow() {
        if (window_) window_->raise();
        showView();
    }

    void close(TempCloser closer, std::function<void()> then = {}) {
        if (then) continueClose_ = std::move(then);
        noticeClosedPort();
        noticeUrgent();
        run(machine_.closeRequested(closer));
    }

private:
    void start() {
        if (!window_ || othersHoldLink()) return;
        const AppState& s = appState();
        image_.assign(s.ParaImage.begin(), s.ParaImage.end());
        services::TempStartInput in;
        in.modelCode = s.ModelCode;
        in.pacer = commands::currentAddress();
        in.modeIndex = s.WorkingParams.lmo;
        in.modeCaption = panelDisplay().caption(QStringLiteral("lmo")).toStdString();
        in.rate = window_->rate();
        in.atriumChosen = window_->atriumChosen();
        if (!recordedBeforeStart(in)) return;
        run(machine_.start(in));
    }

    // The record is on disk before anything of a start happens: a program
    // that this program could not find again after it stopped (a crash, a
    // kill) is never started. When it cannot be written, nothing is sent and
    // nothing is logged; the clinician is told why, and toolbar button 8 is
    // raised as after any start that did not come about.
    bool recordedBeforeStart(const services::TempStartInput& in) {
        if (machine_.state() != TempState::Idle || machine_.asking()) return true;  // the machine starts nothing
        const std::filesystem::path root = logRoot();
        std::string reason;
        if (records_.keep(root / services::kTempRecordFileName, {in.modelCode, in.pacer, in.rate.caption}, reason))
            return true;
        showMessage(QStringLiteral("The record of the temporary program could not be written in the log folder ") +
                        QString::fromStdString(root.string()) + QStringLiteral(" (") + QString::fromStdString(reason) +
                        QStringLiteral("): the temporary program is not started"),
                    QStringLiteral("OK"), QString(), QStringLiteral("crit"));
        showTemporaryButton(false);
        return false;
    }

    // The rate chosen in the window is the session's temporary rate.
    void keepRate() {
        if (!window_) return;
        appState().TempRateIdx = static_cast<std::uint8_t>(window_->rate().TempRateIdx);
        appState().TempRate = window_->rate().TempRate;
    }

    // Carries out the actions in order. Inputs that arrive while an action
    // waits (a question, the marker switch) are queued behind them, so the
    // machine is never asked twice at once.
    void run(const std::vector<TempAction>& actions) {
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
                const int answer = services::ask(a.question);
                const std::vector<TempAction> next = machine_.answer(answer);
                queue_.insert(queue_.begin(), next.begin(), next.end());
            } else if (a.kind == Kind::Identify) {
                showView();
                const std::optional<telemetry::PacerAddress> who = identifyUnderWand();
                noticeUrgent();
                const std::vector<TempAction> next = machine_.identified(who);
                queue_.insert(queue_.begin(), next.begin(), next.end());
            } else {
                carryOut(a);
            }
        }
        carrying_ = false;
        showView();
        keepRecordFile();
        if (windowClosed_ && !running() && !machine_.asking()) finish();
        releaseClaimWhenIdle();
    }

    // The record outlives the program: its file in the log root stands from
    // the start frame until the record clears (a record given up with its
    // end not confirmed is kept, to be told at the next start).
    void keepRecordFile() {
        const auto record = machine_.record();
        const std::filesystem::path path = logRoot() / services::kTempRecordFileName;
        if (record && record->state != TempState::Idle) {
            const services::StoredTempRecord stored{record->modelCode, record->pacer, record->rateCaption};
            std::string reason;
            if (records_.keep(path, stored, reason)) return;
            // A program this one did not start (found running): told once
            // the program's own work is over; the program goes on.
            runAtTop([reason] {
                showMessage(QStringLiteral("The record of the temporary program could not be written: ") +
                                QString::fromStdString(reason),
                            QStringLiteral("OK"), QString(), QStringLiteral("excl"));
            });
            records_.markTold(stored);  // one word of it is enough
            return;
        }
        if (!records_.clear(path, machine_.givenUp())) return;
        // The record cleared: statuses seen from now on are another program's.
        forgetTemporaryStatusesSeen();
    }

    // Another command holds the link: a press of the window's buttons
    // starts nothing then.
    bool othersHoldLink() const { return !claim_ && telemetry::linkBusy(); }

    // From its start to its end the program holds the link, so nothing
    // else reads the wand's input or writes to it meanwhile: a command gets
    // the link only by ending the program first (the claim's standing run).
    // A command that ends the program holds the link itself: the end runs
    // inside its hold.
    void claimLink() {
        if (claim_) return;
        claim_.emplace(telemetry::LinkClaim::Kind::StandingRun);
        if (!claim_->granted()) claim_.reset();
    }
    // Once the program has ended, or the link has gone under it, the link is
    // free (the link-loss handling needs it to search for the interface).
    void releaseClaimWhenIdle() {
        if (carrying_ || machine_.asking() || machine_.identifying()) return;
        if (machine_.state() == TempState::Idle || machine_.state() == TempState::Away) claim_.reset();
    }

    void carryOut(const TempAction& a) {
        switch (a.kind) {
            case Kind::StopMarkers:
                commands::markerOffForCommand();
                break;
            case Kind::HoldLink:
                holdLink();
                break;
            case Kind::ReleaseLink:
                releaseLink();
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
                send(a.request);
                break;
            case Kind::SendLoneEnd:
                sendLoneEnd();
                break;
            case Kind::Pause:
                startPause(a.ms);
                break;
            case Kind::ArmDeadline:
                deadline_.start(a.ms);
                break;
            case Kind::StopDeadline:
                deadline_.stop();
                break;
            case Kind::Busy:
                showBusy(QString::fromStdString(a.text), true);
                break;
            case Kind::Log:
                logIntoProgramsLog(a.log);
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

    void showView() {
        if (window_) window_->showView(machine_.view(services::pacemakerIdentified()));
        if (running()) showTemporaryButton(true);
    }

    // Every entry of the program goes into the log of the pacemaker it was
    // started in, whichever pacemaker is in hand by then.
    void logIntoProgramsLog(const services::LogEntry& entry) {
        const services::TempStartInput& in = machine_.input();
        logCommandEventFor(LoggedPacemaker{in.modelCode, in.pacer.type, in.pacer.serHi, in.pacer.serLo, image_},
                           QString::fromStdString(entry.text), entry.recType, entry.skipHeader);
    }

    // A program away from the wand while the port closed under it (the
    // link-loss handling ran without it): its end needs the interface first.
    void noticeClosedPort() {
        if (carrying_ || machine_.state() != TempState::Away || machine_.unendedAfterLoss()) return;
        if (SerialPort* port = wandLink().port; port && port->isOpen()) return;
        run(machine_.linkLost());
    }

    // The identification request to whichever pacemaker is under the wand;
    // none when nothing answers it.
    std::optional<telemetry::PacerAddress> identifyUnderWand() {
        SerialPort* port = wandLink().port;
        if (!port || !port->isOpen()) {
            linkGone(false);
            return std::nullopt;
        }
        const telemetry::ExchangeResult r = telemetry::exchange(telemetry::identifyRequest());
        scanner_.clear();
        using Outcome = telemetry::ExchangeResult::Outcome;
        if (r.outcome == Outcome::PortFailed || r.outcome == Outcome::Timeout) {
            // The port failed, or the wand stayed silent until the deadline
            // (not even its stream came): the link is lost, and reported now.
            linkGone(r.outcome == Outcome::Timeout);
            return std::nullopt;
        }
        if (r.outcome != Outcome::Accepted) return std::nullopt;
        const auto id = commands::replyIdentity(r.rx, r.pos, r.length);
        if (!id) return std::nullopt;
        const telemetry::PacerAddress who{id->code, id->serHi, id->serLo};
        wandLink().identifiedUnderWand = who;
        return who;
    }

    // The interface is looked for again; once found, the search has the
    // program's pacemaker identified and ended (interfaceBack).
    void searchAgain() {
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

    // Watchdog stopped and receive event off: this driver reads the input
    // until it lets go; a box it asks holds the link above it meanwhile.
    // Letting go gives the stream back and arms the watchdog at 10 s.
    void holdLink() {
        linkHold_.emplace(telemetry::kPollingMode, kWatchdogAfterCommandMs);
        if (SerialPort* port = wandLink().port; port && port->isOpen()) port->clearInput();
        scanner_.clear();
        poll_.start();
    }

    void releaseLink() {
        poll_.stop();
        scanner_.clear();
        linkHold_.reset();
    }
    bool linkHeld() const { return linkHold_.has_value(); }

    // A port that is closed has had its loss handled already (once is
    // enough); one that is open and refuses the frame is a loss now.
    void send(const telemetry::Request& request) {
        SerialPort* port = wandLink().port;
        const bool open = port && port->isOpen();
        if (open && telemetry::sendRequest(request, *port, telemetry::cellsOf(wandLink()))) return;
        linkGone(open);
    }

    void sendLoneEnd() {
        SerialPort* port = wandLink().port;
        const bool open = port && port->isOpen();
        if (open && port->write(QByteArray(1, kLoneEndByte))) return;
        linkGone(open);
    }

    // The pause before the end frame is the implant's: it counts from when
    // the lone end byte has left the port, and ends no earlier than asked.
    void startPause(int ms) {
        if (SerialPort* port = wandLink().port; port && port->isOpen())
            waitUntil(
                WaitPoint::TemporaryEndByte, [port] { return !port->isOpen() || port->bytesToSend() == 0; },
                kEndByteDrainMs);
        pauseMs_ = ms + kEndByteLineMs;
        pauseClock_.start();
        pause_.start(pauseMs_);
    }
    // The driver's timers act at the top of the event loop or inside the
    // waits of the program's own run (its end awaited by a command, its end
    // byte leaving, its marker switch, its own question); never inside a
    // dialog or a box of something else, which would find a question or a
    // frame of the program under it. Their work waits for the top then.
    bool insideAnotherWait() const {
        for (const WaitPoint p : {WaitPoint::FileDialog, WaitPoint::InputBox, WaitPoint::SystemPrinter})
            if (waitRunning(p)) return true;
        return waitRunning(WaitPoint::MessageBox) && !machine_.asking();
    }
    void atTopOnce(bool& scheduled, void (TemporaryDriver::*work)()) {
        if (scheduled) return;
        scheduled = true;
        runAtTop([self = QPointer<TemporaryDriver>(this), &scheduled, work] {
            if (!self) return;
            scheduled = false;
            (self->*work)();
        });
    }
    void deadlineTimedOut() {
        if (insideAnotherWait()) {
            atTopOnce(deadlineAtTop_, &TemporaryDriver::deadlineTimedOut);
            return;
        }
        // Statuses that waited in the input meanwhile count first: one may
        // have armed the deadline again.
        poll();
        if (deadline_.isActive()) return;
        noticeUrgent();
        run(machine_.deadlinePassed());
    }
    void pauseTimedOut() {
        if (insideAnotherWait()) {
            atTopOnce(pauseAtTop_, &TemporaryDriver::pauseTimedOut);
            return;
        }
        const qint64 left = pauseMs_ - pauseClock_.elapsed();
        if (left > 0) {
            pause_.start(static_cast<int>(left));
            return;
        }
        run(machine_.pauseOver());
    }

    // Urgent programming was pressed while the program ends for a command:
    // that end becomes urgent programming's.
    void noticeUrgent() {
        if (telemetry::urgentProgrammingWaits() && machine_.state() != TempState::Idle && !carrying_)
            run(machine_.urgentPressed());
    }

    // The wand's input while the link is held: complete frames with a right CRC go to the machine.
    void poll() {
        if (linkHeld()) noticeUrgent();
        // Another exchange's answer is never taken for a status; the input
        // waits while a dialog or box of something else is open.
        if (!linkHeld() || telemetry::replyAwaited() || insideAnotherWait()) return;
        SerialPort* port = wandLink().port;
        if (!port || !port->isOpen()) {
            // Whoever closed the port has run the link-loss handling.
            linkGone(false);
            return;
        }
        if (port->bytesWaiting() <= 0) return;
        const QByteArray bytes = port->readAll();
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        for (const services::SoundFrame& f : scanner_.feed(std::span(data, static_cast<std::size_t>(bytes.size()))))
            run(machine_.frame(f));
    }

    // Nothing more can be sent: the machine goes idle, the link-loss
    // handling sets the command state.
    void linkGone(bool reportLoss) {
        releaseLink();
        pause_.stop();
        hold_.drop();
        run(machine_.linkLost());
        if (!reportLoss) return;
        if (LinkWatchdog* dog = wandLink().watchdog)
            dog->linkLost(QStringLiteral("The wand did not take or answer the temporary-programming frame"));
        else
            reportLinkLoss();
    }

    void closeWindow() {
        windowClosed_ = true;
        if (window_) window_->closeNow();
    }

    // The window went: a program still running is ended without it; one
    // away from the wand can only be given up with it.
    void windowGone() {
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
    void finish() {
        if (finished_) return;
        finished_ = true;
        deadline_.stop();
        pause_.stop();
        releaseLink();
        claim_.reset();
        hold_.giveBack();
        showTemporaryButton(false);
        if (current == this) current = nullptr;
        if (continueClose_) runAtTop(std::exchange(continueClose_, {}));
        deleteLater();
    }

    QPointer<TemporaryProgrammingWindow> window_;
    std::vector<std::uint8_t> image_;  // the parameter image when the program started, for its log entries
    services::TemporaryProgramming machine_;
    services::SoundFrameScanner scanner_;
    services::CommandHold hold_;
    QTimer deadline_;
    QTimer pause_;
    QElapsedTimer pauseClock_;
    int pauseMs_ = 0;
    QTimer poll_;
    std::deque<TempAction> queue_;
    std::optional<telemetry::LinkClaim> claim_;
    std::optional<telemetry::LinkModeHold> linkHold_;
    std::function<void()> continueClose_;
    bool carrying_ = false;
    services::TempRecordStore records_;  // the record's file in the log root
    bool deadlineAtTop_ = false;         // the deadline's work waits for the top of the event loop
    bool pauseAtTop_ = false;            // the pause's end waits for the top of the event loop
    bool windowClosed_ = false;
    bool finished_ = false;
};

bool askTheRecord(bool urgent, bool gate);

// The record's side of the link's gate: a command asking for the link while
// a program holds it ends the program first; one asking while a program may
// run away from the wand has the pacemaker under it identified first.
void answerForTheRecord() {
    telemetry::StandingRunOwner owner;
    owner.canEndNow = [] { return current && current->endableForCommand(); };
    owner.standsAway = [] { return current && current->standsAway(); };
    owner.clearFor = [](telemetry::LinkClaim::Kind kind) {
        return askTheRecord(kind == telemetry::LinkClaim::Kind::Urgent, true);
    };
    telemetry::setStandingRun(std::move(owner));
}

// A new window and its driver; an open one is closed first.
TemporaryDriver* openTemporaryWindow(QWidget* owner) {
    endTemporaryProgramming();
    answerForTheRecord();
    const AppState& s = appState();
    auto* driver = new TemporaryDriver(owner);
    current = driver;
    auto* window = new TemporaryProgrammingWindow(owner);
    window->holdClose(true);
    window->setUp({s.ModelCode, s.WorkingParams.lmo, panelDisplay().caption(QStringLiteral("lmo")).toStdString(),
                   services::pacemakerIdentified()});
    if (owner) window->move((owner->width() - window->width()) / 2, (owner->height() - window->height()) / 4);
    driver->attach(window);
    window->show();
    window->raise();
    window->activateWindow();
    return driver;
}

// A program found running under the wand is looked into once per search for the interface.
bool statusesLookedInto = false;

// A damaged record is never trusted: it is set aside under a name of its
// own, and the clinician told where it is kept. One that cannot be moved
// stays, and is told once: a note beside it names the file told, so the
// same file is not told at every start (see noteUnmovedTempRecordTold).
void reportDamagedRecord(const std::filesystem::path& path, const std::string& damage) {
    const services::DamagedTempRecordAside aside = services::setDamagedTempRecordAside(path);
    if (aside.toldBefore) return;
    if (const auto& close = services::host().closeSplash) close();
    QString text = QStringLiteral("The record of a temporary program could not be read (") +
                   QString::fromStdString(damage) + QStringLiteral("): a pacemaker may still run a temporary program");
    if (!aside.keptAs.empty()) {
        text += QStringLiteral(". The record is kept as ") + QString::fromStdString(aside.keptAs.string());
    } else {
        text += QStringLiteral(". The record could not be set aside (") + QString::fromStdString(aside.whyNotMoved) +
                QStringLiteral(") and stays as ") + QString::fromStdString(path.string());
        if (services::noteUnmovedTempRecordTold(path)) text += QStringLiteral(": it is told this once");
    }
    showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

}  // namespace

void showTemporaryProgramming(QWidget* owner) {
    // A program that may still run keeps its one window.
    if (current && current->running()) {
        current->raiseWindow();
        return;
    }
    openTemporaryWindow(owner);
}

void resumeTemporaryRecord(QWidget* owner) {
    const std::filesystem::path path = logRoot() / services::kTempRecordFileName;
    const services::TempRecordFile file = services::readTempRecordFile(path);
    switch (file.state) {
        case services::TempRecordFile::State::None:
            services::forgetUnmovedTempRecordTold(path);
            return;
        case services::TempRecordFile::State::Damaged:
            reportDamagedRecord(path, file.damage);
            return;
        case services::TempRecordFile::State::Sound:
            break;
    }
    services::forgetUnmovedTempRecordTold(path);
    if (const auto& close = services::host().closeSplash) close();
    if (current && current->running()) return;
    SerialPort* port = wandLink().port;
    const bool linkDown = !port || !port->isOpen();
    openTemporaryWindow(owner)->adoptRecord(file.record, linkDown);
}

void noticeTemporaryStatuses(QWidget* owner) {
    if (const auto& close = services::host().closeSplash) close();
    if (statusesLookedInto || telemetry::linkBusy()) return;
    if (current && current->running() && !current->standsAway()) return;
    statusesLookedInto = true;
    TemporaryDriver* driver = current && current->running() ? current.data() : openTemporaryWindow(owner);
    driver->adoptRunning();
}

void forgetTemporaryStatusesSeen() { statusesLookedInto = false; }

bool temporaryProgrammingRunning() { return current && current->running(); }

bool endTemporaryProgramForCommand(bool urgent) { return askTheRecord(urgent, false); }

namespace {

// A command (or urgent programming) asks the record whether it may reach the
// pacemaker. A record away from the wand is asked only by the link's gate,
// the one place that decides it: a command already past the gate, or one
// that only closes the window, leaves it standing.
bool askTheRecord(bool urgent, bool gate) {
    if (!current) {
        if (QWidget* stray = loadedWindow(QStringLiteral("tfrm"))) unloadWindow(stray);
        return true;
    }
    if (!gate && current->standsAway()) return true;
    const QPointer<TemporaryDriver> driver = current;
    driver->close(urgent ? TempCloser::Urgent : TempCloser::Command);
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

void endTemporaryProgramming() { endTemporaryProgramForCommand(false); }

void endTemporaryProgramAfterLostLink() {
    if (current && current->unendedAfterLoss()) current->interfaceBack();
}

void endTemporaryProgramIfBackUnderWand() {
    if (!current || !current->running()) return;
    const telemetry::PacerAddress inHand = commands::currentAddress();
    telemetry::runWhenLinkFree([inHand] {
        if (current) current->endIfBackUnderWand(inHand);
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
    current->close(TempCloser::Program, std::move(continueClose));
    return true;
}
