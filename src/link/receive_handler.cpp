#include "link/receive_handler.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <algorithm>

#include "link/exchange.h"
#include "link/link_host.h"
#include "link/link_loss.h"
#include "link/link_state.h"
#include "link/link_watchdog.h"
#include "link/receive_dispatch.h"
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

// Acts on one dispatched action; true when the link-lost flag is to be set.
// An event that came while a command held the link asks for nothing.
bool act(const ReceiveAction& a, bool duringCommand) {
    telemetry::Host& host = telemetry::host();
    switch (a.kind) {
        case ReceiveAction::Kind::DrawEcg:
            if (host.drawEcgFrame) host.drawEcgFrame(wandLink().RxBuf, a.pos);
            call(host.afterEcgFrame);
            return false;
        case ReceiveAction::Kind::UrgentResult:
            logEvent(text(a.ok ? kTextUrgentOk : kTextUrgentError) + ":", recType(kRecTypeUrgentNew), !a.ok);
            if (!duringCommand) call(host.interrogate);
            return false;
        case ReceiveAction::Kind::Interrogate:
            if (duringCommand) return false;
            answerOpenMessage(kAnswerFirstButton);
            if (appState().commandState.interrogation) call(host.interrogate);
            return false;
        case ReceiveAction::Kind::Program:
            if (duringCommand) return false;
            answerOpenMessage(kCloseBox);
            if (appState().commandState.pacemakerCommands) call(host.program);
            return false;
        case ReceiveAction::Kind::MarkerOff:
            call(host.markerTelemetryEnded);
            logEvent(text(kTextMarkerOffOk) + ":", recType(kRecTypeMarkerOffNew), false);
            showBusy(text(kTextMarkerOffOk), true);
            return false;
        case ReceiveAction::Kind::LinkLost:
            return true;
    }
    return false;
}

// One receive event: the carried and the waiting bytes read, drawn and acted
// on. `heldDuringCommand` marks an event handed on from an exchange that ran
// while a command held the link.
void receiveStream(bool heldDuringCommand);

}  // namespace

void connectReceiveHandler(SerialPort* port) {
    static const char* const kConnected = "pacerReceiveHandler";
    if (!port || port->property(kConnected).toBool()) return;
    port->setProperty(kConnected, true);
    QObject::connect(port, &SerialPort::receiveEvent, port, [] { handleReceiveEvent(); });
}

namespace {

bool receiving = false;        // handleReceiveEvent runs
bool handOnScheduled = false;  // a hand-on of held events waits for its turn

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
    if (receiving || port->receiveThreshold() == telemetry::kReceiveThresholdPolling) return;
    HeldEvent held = std::move(link.heldEvents.front());
    link.heldEvents.erase(link.heldEvents.begin());
    // The frame goes first: the handler's walk starts at it and ends there.
    held.wire.insert(held.wire.end(), link.carry.begin(), link.carry.end());
    link.carry = std::move(held.wire);
    receiveStream(held.duringCommand);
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

void handleReceiveEvent() { receiveStream(false); }

namespace {

void receiveStream(bool heldDuringCommand) {
    WandLink& link = wandLink();
    struct Running {
        bool outer = !receiving;
        Running() { receiving = true; }
        ~Running() {
            if (outer) receiving = false;
        }
    } running;
    if (link.watchdog) link.watchdog->stop();
    link.interfaceFound = true;
    bool linkLost = false;

    waitFor(kReceiveSettleMs);
    std::vector<std::uint8_t> raw = std::move(link.carry);
    link.carry.clear();
    if (SerialPort* port = wandLink().port; port && port->isOpen()) {
        const QByteArray fresh = port->readAll();
        raw.insert(raw.end(), fresh.begin(), fresh.end());
    }
    link.InBytes = raw;
    link.RxCount = static_cast<int>(raw.size());

    telemetry::ReceiveEvent ev = telemetry::receiveEvent(link.InBytes, link.RxBuf);
    link.carry = std::move(ev.carry);
    for (const ReceiveAction& a : ev.dispatch.actions) {
        // An interrogation or programming started here may run a whole exchange.
        if (act(a, heldDuringCommand)) linkLost = true;
    }

    // The routines called above may have replaced or closed the port.
    if (SerialPort* port = wandLink().port) port->setReceiveThreshold(telemetry::kReceiveThresholdIdle);
    if (LinkWatchdog* dog = wandLink().watchdog) dog->arm(kWatchdogAfterReceiveMs);
    if (linkLost) communicationLostTimer()->start(kCommunicationLostDelayMs);
    wandLink().RxBuf.fill(0);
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
    if (watchdog) QObject::connect(watchdog, &LinkWatchdog::lost, watchdog, [](const QString&) { handleLinkLoss(); });
    if (communicationLost)
        QObject::connect(communicationLost, &QTimer::timeout, communicationLost, [] { reportCommunicationLost(); });
}
