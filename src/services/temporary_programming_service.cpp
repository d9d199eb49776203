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
    // A command's end of the program is under way.
    bool endForCommandUnderWay() const { return machine_.endForCommandUnderWay(); }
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

    // Ends a running program and closes the window; `then` runs once the
    // program's close may go on.
    void raiseWindow() {
        if (window_) window_->raise();
        showView();
    }

    void close(TempCloser closer, std::function<void()> then = {}) {
        if (then) continueClose_ = std::move(then);
        noticeClosedPort();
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
        run(machine_.start(in));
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
                const std::vector<TempAction> next = machine_.identified(identifyUnderWand());
                queue_.insert(queue_.begin(), next.begin(), next.end());
            } else {
                carryOut(a);
            }
        }
        carrying_ = false;
        showView();
        if (windowClosed_ && !running() && !machine_.asking()) finish();
        releaseClaimWhenIdle();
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
        if (r.outcome == telemetry::ExchangeResult::Outcome::PortFailed) {
            // The exchange reported the loss; nothing more goes out.
            linkGone(false);
            return std::nullopt;
        }
        if (r.outcome != telemetry::ExchangeResult::Outcome::Accepted) return std::nullopt;
        const auto id = commands::replyIdentity(r.rx, r.pos, r.length);
        if (!id) return std::nullopt;
        return telemetry::PacerAddress{id->code, id->serHi, id->serLo};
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
        // A found interface has the program ended and its window closed
        // inside the search, which can take this driver with them.
        const QPointer<TemporaryDriver> self(this);
        startInterfaceSearch();
        if (self && machine_.unendedAfterLoss()) run(machine_.searchFailed());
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

    // The wand's input while the link is held: complete frames with a right CRC go to the machine.
    void poll() {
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
            dog->linkLost(QStringLiteral("The serial port did not take the temporary-programming frame"));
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
    bool deadlineAtTop_ = false;  // the deadline's work waits for the top of the event loop
    bool pauseAtTop_ = false;     // the pause's end waits for the top of the event loop
    bool windowClosed_ = false;
    bool finished_ = false;
};

}  // namespace

void showTemporaryProgramming(QWidget* owner) {
    // A program that may still run keeps its one window.
    if (current && current->running()) {
        current->raiseWindow();
        return;
    }
    // One window at a time: an open one is closed first.
    endTemporaryProgramming();
    // A command asking for the link while a program runs ends the program first.
    telemetry::setStandingRun([] { return current && current->endableForCommand(); },
                              [](bool urgent) { return endTemporaryProgramForCommand(urgent); });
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
}

bool temporaryProgrammingRunning() { return current && current->running(); }

bool endTemporaryProgramForCommand(bool urgent) {
    if (!current) {
        if (QWidget* stray = loadedWindow(QStringLiteral("tfrm"))) unloadWindow(stray);
        return true;
    }
    current->close(urgent ? TempCloser::Urgent : TempCloser::Command);
    for (int round = 0; round < kEndWaitRounds && current && current->endForCommandUnderWay(); ++round)
        waitUntil(
            WaitPoint::TemporaryEnd, [] { return !current || !current->endForCommandUnderWay(); }, kEndWaitMs);
    if (!current) return true;
    if (urgent) {
        // The emergency goes on; the program stays on record until an end is acknowledged.
        current->giveWayToUrgent();
        return !current || !current->holdsLink();
    }
    return !current->holdsLink();
}

void endTemporaryProgramming() { endTemporaryProgramForCommand(false); }

void endTemporaryProgramAfterLostLink() {
    if (!current || !current->unendedAfterLoss()) return;
    current->interfaceBack();
    waitUntil(
        WaitPoint::TemporaryEnd, [] { return !current || current->atRest(); }, kEndWaitMs);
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
