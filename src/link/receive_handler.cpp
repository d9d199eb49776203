#include "link/receive_handler.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <algorithm>

#include "link/exchange.h"
#include "link/link_mode.h"
#include "link/link_host.h"
#include "link/link_loss.h"
#include "link/link_state.h"
#include "link/link_watchdog.h"
#include "link/receive_dispatch.h"
#include "link/running_statuses.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"

namespace {

using telemetry::ReceiveAction;

constexpr std::int16_t kTextMarkerOffOk = 156;
constexpr std::int16_t kTextUrgentOk = 159;
constexpr std::int16_t kTextUrgentError = 202;
constexpr std::uint8_t kRecTypeGeneral = 0;
constexpr std::uint8_t kRecTypeUrgentNew = 3;
constexpr std::uint8_t kRecTypeMarkerOffNew = 5;
constexpr int kAnswerFirstButton = 1;
constexpr int kCloseBox = 0;

QString text(std::int16_t id) { return QString::fromLatin1(numberedText(id)); }

std::uint8_t recType(std::uint8_t newFamilyType) {
    return isNewerFamily(appState().ModelCode) ? newFamilyType : kRecTypeGeneral;
}

void logEvent(const QString& entry, std::uint8_t type, bool skipHeader) {
    if (const auto& log = telemetry::host().logEvent) log(entry, type, skipHeader);
}

void call(const std::function<void()>& f) {
    if (f) f();
}

// What the wand asked for, carried out from the top of the event loop once
// the handler has returned: never inside the handler, nor inside a wait of
// whatever ran when the frame came. An open box takes its answer at once
// (its own code goes on when its wait returns). `heldDuringCommand`: the
// frame came while a command held the link and was held from its exchange;
// it answers no box. A frame that comes while a command holds the link
// starts no command, as that would be a command queued behind another.
// The link is still there for a command asked for earlier (the program may
// have closed it since).
bool linkStillThere() {
    SerialPort* port = wandLink().port;
    return port && port->isOpen();
}

// An urgent programming done at the wand changed the pacemaker: its
// interrogation runs whatever held the link when the result came, once the
// link is free; one is enough for results that come before it runs.
bool urgentInterrogationQueued = false;

void interrogateAfterUrgentResult() {
    if (urgentInterrogationQueued) return;
    urgentInterrogationQueued = true;
    telemetry::runWhenLinkFree([] {
        urgentInterrogationQueued = false;
        if (linkStillThere()) call(telemetry::host().interrogate);
    });
}

void actLater(const ReceiveAction& a, bool heldDuringCommand) {
    // A running temporary program lets a command through by ending first.
    const bool startsCommand = !heldDuringCommand && telemetry::linkTakeableByCommand();
    switch (a.kind) {
        case ReceiveAction::Kind::DrawEcg:
        case ReceiveAction::Kind::LinkLost:
            return;
        case ReceiveAction::Kind::UrgentResult:
            runAtTop([ok = a.ok] {
                logEvent(text(ok ? kTextUrgentOk : kTextUrgentError) + ":", recType(kRecTypeUrgentNew), !ok);
                if (linkStillThere()) interrogateAfterUrgentResult();
            });
            return;
        case ReceiveAction::Kind::Interrogate:
            if (heldDuringCommand) return;
            answerOpenMessage(kAnswerFirstButton);
            if (startsCommand)
                runAtTop([] {
                    if (appState().commandState.interrogation && linkStillThere()) call(telemetry::host().interrogate);
                });
            return;
        case ReceiveAction::Kind::Program:
            if (heldDuringCommand) return;
            answerOpenMessage(kCloseBox);
            if (startsCommand)
                runAtTop([] {
                    if (appState().commandState.pacemakerCommands && linkStillThere()) call(telemetry::host().program);
                });
            return;
        case ReceiveAction::Kind::MarkerOff:
            runAtTop([] {
                call(telemetry::host().markerTelemetryEnded);
                logEvent(text(kTextMarkerOffOk) + ":", recType(kRecTypeMarkerOffNew), false);
                showBusy(text(kTextMarkerOffOk), true);
            });
            return;
    }
}

// Reads what the receive event announced, once it has settled: the carried
// and the waiting bytes are drawn at once; everything else the wand asked
// for is handed on (actLater). `heldDuringCommand` marks an event handed on
// from an exchange that ran while a command held the link.
void readStream(bool heldDuringCommand);

}  // namespace

void connectReceiveHandler(SerialPort* port) {
    static const char* const kConnected = "pacerReceiveHandler";
    if (!port || port->property(kConnected).toBool()) return;
    port->setProperty(kConnected, true);
    QObject::connect(port, &SerialPort::receiveEvent, port, [] { handleReceiveEvent(); });
}

namespace {

bool settling = false;         // a receive event waits for the rest of its burst
bool handOnScheduled = false;  // a hand-on of held events waits for its turn

// The stream is the receive handler's only while the holder in force lets
// the receive event run; a holder that reads the input itself owns it.
bool streamIsTheHandlers() {
    SerialPort* port = wandLink().port;
    return port && port->isOpen() && telemetry::currentLinkMode().receiveEvent;
}

// Hands the oldest held event frame to the receive handler when the receive
// event could run now.
void handOnHeldEvent() {
    handOnScheduled = false;
    WandLink& link = wandLink();
    if (link.heldEvents.empty()) return;
    SerialPort* port = link.port;
    if (!port || !port->isOpen()) {
        link.heldEvents.clear();
        return;
    }
    if (settling || !streamIsTheHandlers()) return;
    HeldEvent held = std::move(link.heldEvents.front());
    link.heldEvents.erase(link.heldEvents.begin());
    // The frame goes first: the handler's walk starts at it and ends there.
    held.wire.insert(held.wire.end(), link.carry.begin(), link.carry.end());
    link.carry = std::move(held.wire);
    readStream(held.duringCommand);
}

// The settle of one receive event is over: the stream is read unless a
// holder has taken the input meanwhile (a command started in the settle).
void settled() {
    settling = false;
    if (!streamIsTheHandlers()) {
        telemetry::rearmWatchdogAfterReceive();
        handHeldEventsOnSoon();
        return;
    }
    readStream(false);
}

}  // namespace

void holdEventFrames(std::span<const std::uint8_t> raw, bool duringCommand) {
    WandLink& link = wandLink();
    for (std::vector<std::uint8_t>& frame : telemetry::eventFramesIn(raw)) {
        if (link.heldEvents.size() >= kMaxHeldEvents) break;
        telemetry::RxBuffer rx{};
        if (telemetry::receiveEvent(frame, rx).dispatch.actions.empty()) continue;  // an event nobody acts on
        link.heldEvents.push_back(HeldEvent{std::move(frame), duringCommand});
    }
}

void handHeldEventsOnSoon() {
    if (handOnScheduled || wandLink().heldEvents.empty()) return;
    handOnScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { handOnHeldEvent(); });
}

void handleReceiveEvent() {
    // The rest of the burst is let in by a timer, not a nested wait, so
    // nothing a user or a timer starts meanwhile runs inside the handler.
    if (settling) return;
    settling = true;
    // The wand is there: the watchdog is not to run out while the burst
    // settles; the end of the event arms it again.
    telemetry::rearmWatchdogAfterReceive();
    wandLink().interfaceFound = true;
    QTimer::singleShot(kReceiveSettleMs, QCoreApplication::instance(), settled);
}

bool receiveEventSettling() { return settling; }

namespace {

void readStream(bool heldDuringCommand) {
    WandLink& link = wandLink();
    link.interfaceFound = true;
    bool linkLost = false;

    std::vector<std::uint8_t> raw = std::move(link.carry);
    link.carry.clear();
    if (SerialPort* port = link.port; port && port->isOpen()) {
        const QByteArray fresh = port->readAll();
        raw.insert(raw.end(), fresh.begin(), fresh.end());
        telemetry::recordRead(asBytes(fresh));
        // A temporary program followed under the wand (a box of something
        // else stands over it) reads its statuses among these as well.
        telemetry::handInputToFollowingRun(asBytes(fresh));
    }
    link.InBytes = raw;
    link.RxCount = static_cast<int>(raw.size());

    // A temporary program's statuses in the stream stand until an
    // identification settles whose they are.
    telemetry::noteRunningStatuses(link.InBytes);

    telemetry::ReceiveEvent ev = telemetry::receiveEvent(link.InBytes, link.RxBuf);
    link.carry = std::move(ev.carry);
    for (const ReceiveAction& a : ev.dispatch.actions) {
        if (a.kind == ReceiveAction::Kind::DrawEcg) {
            telemetry::Host& host = telemetry::host();
            if (host.drawEcgFrame) host.drawEcgFrame(link.RxBuf, a.pos);
            call(host.afterEcgFrame);
        } else if (a.kind == ReceiveAction::Kind::LinkLost) {
            linkLost = true;
        } else {
            actLater(a, heldDuringCommand);
        }
    }

    telemetry::rearmWatchdogAfterReceive();
    // Sound frames came: the wand is there, whatever was said of its silence.
    if (!ev.dispatch.actions.empty()) wandAnswered();
    // "Communication Lost" is told 100 ms later, from the top of the event loop.
    if (linkLost) communicationLostTimer()->start(kCommunicationLostDelayMs);
    link.RxBuf.fill(0);
    handHeldEventsOnSoon();
}

}  // namespace

void attachLiveLink(SerialPort* port, LinkWatchdog* watchdog, QTimer* communicationLost) {
    attachLink(port, watchdog, communicationLost);
    connectReceiveHandler(port);
}

void attachLink(SerialPort* port, LinkWatchdog* watchdog, QTimer* communicationLost) {
    WandLink& link = wandLink();
    link.port = port;
    link.watchdog = watchdog;
    link.communicationLostTimer = communicationLost;
    if (watchdog) QObject::connect(watchdog, &LinkWatchdog::lost, watchdog, [](const QString&) { reportLinkLoss(); });
    if (port) QObject::connect(port, &SerialPort::failed, port, [](const QString&) { reportPortFailure(); });
    if (communicationLost)
        QObject::connect(communicationLost, &QTimer::timeout, communicationLost,
                         [] { runAtTop(reportCommunicationLost); });
}
