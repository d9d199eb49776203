#include "services/temporary_link_steps.h"

#include <QPointer>
#include <span>
#include <utility>

#include "commands/pacer_command.h"
#include "link/link.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"

namespace services {

namespace {

// How often the wand's input is read while the program holds the link.
constexpr int kPollMs = 20;
constexpr char kLoneEndByte = '\xFF';
// Longest wait for the lone end byte to leave the port before the pause.
constexpr int kEndByteDrainMs = 1000;
// Line time of the lone end byte at 19200 baud (10 bits), rounded up: the
// port has taken the byte once it has left its buffer, not yet sent it.
constexpr int kEndByteLineMs = 1;

}  // namespace

TemporaryLinkSteps::TemporaryLinkSteps(QObject* owner) : QObject(owner) {
    deadline_.setSingleShot(true);
    // A coarse timer may end a 4 s wait up to 200 ms early or late: the
    // pacemaker gets its whole time to answer, and no more.
    deadline_.setTimerType(Qt::PreciseTimer);
    pause_.setSingleShot(true);
    pause_.setTimerType(Qt::PreciseTimer);
    poll_.setInterval(kPollMs);
    connect(&deadline_, &QTimer::timeout, this, &TemporaryLinkSteps::deadlineTimedOut);
    connect(&pause_, &QTimer::timeout, this, &TemporaryLinkSteps::pauseTimedOut);
    connect(&poll_, &QTimer::timeout, this, &TemporaryLinkSteps::poll);
}

void TemporaryLinkSteps::hold() {
    linkHold_.emplace(telemetry::kPollingMode, kWatchdogAfterCommandMs);
    if (SerialPort* port = wandLink().port; port && port->isOpen()) port->clearInput();
    scanner_.clear();
    readElsewhere_.clear();
    poll_.start();
}

void TemporaryLinkSteps::release() {
    poll_.stop();
    scanner_.clear();
    readElsewhere_.clear();
    linkHold_.reset();
}

namespace {
// The command of `request` is on record before any of it leaves.
bool onRecord(const telemetry::Request& request) {
    const auto& leaves = telemetry::host().requestLeaves;
    return !leaves || leaves(request);
}
}  // namespace

void TemporaryLinkSteps::send(const telemetry::Request& request) {
    if (!onRecord(request)) {
        notRecorded_ = true;
        return;
    }
    SerialPort* port = wandLink().port;
    const bool open = port && port->isOpen();
    if (open && telemetry::sendRequest(request, *port, telemetry::cellsOf(wandLink()))) return;
    gone(open);
}

void TemporaryLinkSteps::sendLoneEnd() {
    // A new end sequence: the pause of one a lost link cut short can still
    // be counting, and must not end this one's.
    stopPause();
    // The lone byte is the end's first.
    telemetry::Request end;
    end.command = telemetry::Command::TempEnd;
    if (!onRecord(end)) {
        notRecorded_ = true;
        return;
    }
    SerialPort* port = wandLink().port;
    const bool open = port && port->isOpen();
    if (open && port->write(QByteArray(1, kLoneEndByte))) return;
    gone(open);
}

void TemporaryLinkSteps::armDeadline(int ms) {
    SerialPort* port = wandLink().port;
    drainFor_ = notRecorded_ || (port && port->isOpen() && port->bytesToSend() > 0) ? ms : 0;
    deadline_.start(ms);
}

void TemporaryLinkSteps::startPause(int ms) {
    stopPause();
    if (SerialPort* port = wandLink().port; port && port->isOpen())
        waitUntil(
            WaitPoint::TemporaryEndByte, [port] { return !port->isOpen() || port->bytesToSend() == 0; },
            kEndByteDrainMs);
    pauseMs_ = ms + kEndByteLineMs;
    pauseClock_.start();
    pause_.start(pauseMs_);
}

TemporaryLinkSteps::Identified TemporaryLinkSteps::identifyUnderWand() {
    SerialPort* port = wandLink().port;
    if (!port || !port->isOpen()) {
        gone(false);
        return {};
    }
    // It goes out while a running program's statuses stand: it settles them.
    const telemetry::SettlingIdentification settling;
    const commands::Identification id = commands::identifyUnderWand();
    // What the exchange read goes on from a frame begun before it.
    Identified out{id.named, scanner_.feed(id.result.raw)};
    scanner_.clear();
    // The identification read the stream afresh: what another reader took
    // before it says nothing more.
    readElsewhere_.clear();
    using Outcome = telemetry::ExchangeResult::Outcome;
    if (id.result.outcome == Outcome::PortFailed || id.result.outcome == Outcome::Timeout) {
        // The port failed, or the wand stayed silent until the deadline
        // (not even its stream came): the link is lost, and reported now.
        gone(id.result.outcome == Outcome::Timeout);
        return {};
    }
    return out;
}

// The link's timers act at the top of the event loop or inside the waits of
// the program's own run (its end awaited by a command, its end byte leaving,
// its marker switch, its own question); never inside a dialog or a box of
// something else, which would find a question or a frame of the program
// under it. Their work waits for the top then.
bool TemporaryLinkSteps::insideAnotherWait() const {
    for (const WaitPoint p : {WaitPoint::FileDialog, WaitPoint::InputBox, WaitPoint::SystemPrinter})
        if (waitRunning(p)) return true;
    const bool asking = callbacks_.asking && callbacks_.asking();
    return waitRunning(WaitPoint::MessageBox) && !asking;
}

void TemporaryLinkSteps::atTopOnce(bool& scheduled, void (TemporaryLinkSteps::*work)()) {
    if (scheduled) return;
    scheduled = true;
    runAtTop([self = QPointer<TemporaryLinkSteps>(this), &scheduled, work] {
        if (!self) return;
        scheduled = false;
        (self->*work)();
    });
}

void TemporaryLinkSteps::deadlineTimedOut() {
    if (insideAnotherWait()) {
        atTopOnce(deadlineAtTop_, &TemporaryLinkSteps::deadlineTimedOut);
        return;
    }
    // Statuses that waited in the input meanwhile count first: one may
    // have armed the deadline again.
    poll();
    if (deadline_.isActive()) return;
    if (callbacks_.beforeInput) callbacks_.beforeInput();
    if (std::exchange(drainFor_, 0) > 0) {
        // The frame never left, or left in part: what is left of it goes,
        // and is never sent later.
        bool begun = false;
        if (SerialPort* port = wandLink().port; !std::exchange(notRecorded_, false) && port && port->isOpen()) {
            begun = port->lastWriteBegun();
            port->dropUnsent();
        }
        const std::function<void()>& told = begun ? callbacks_.requestPartlyTaken : callbacks_.requestNotTaken;
        if (told) told();
        return;
    }
    if (callbacks_.deadlinePassed) callbacks_.deadlinePassed();
}

void TemporaryLinkSteps::pauseTimedOut() {
    if (insideAnotherWait()) {
        atTopOnce(pauseAtTop_, &TemporaryLinkSteps::pauseTimedOut);
        return;
    }
    const qint64 left = pauseMs_ - pauseClock_.elapsed();
    if (left > 0) {
        pause_.start(static_cast<int>(left));
        return;
    }
    if (callbacks_.pauseOver) callbacks_.pauseOver();
}

void TemporaryLinkSteps::poll() {
    if (drainFor_ > 0 && !notRecorded_) {
        // The frame has left: what it awaits counts from now.
        SerialPort* port = wandLink().port;
        if (port && port->isOpen() && port->bytesToSend() == 0) deadline_.start(std::exchange(drainFor_, 0));
    }
    if (held() && callbacks_.beforeInput) callbacks_.beforeInput();
    // Another exchange's answer is never taken for a status; the input
    // waits while a dialog or box of something else is open.
    if (!held() || telemetry::replyAwaited() || insideAnotherWait()) return;
    SerialPort* port = wandLink().port;
    if (!port || !port->isOpen()) {
        // Whoever closed the port has run the link-loss handling.
        gone(false);
        return;
    }
    std::vector<std::uint8_t> bytes = std::exchange(readElsewhere_, {});
    if (port->bytesWaiting() > 0) {
        const QByteArray waiting = port->readAll();
        bytes.insert(bytes.end(), waiting.begin(), waiting.end());
    }
    if (bytes.empty()) return;
    const std::vector<SoundFrame> frames = scanner_.feed(bytes);
    // The wand is there: the watchdog of a box the program asks meanwhile
    // (which lets it run) is not to run out while the frames come here.
    if (!frames.empty()) wandAnswered();
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (callbacks_.frameRead) callbacks_.frameRead(frames[k], std::span<const SoundFrame>(frames).subspan(k + 1));
}

}  // namespace services
