#include "link/discovery.h"

#include <QTimer>
#include <QWidget>
#include <optional>

#include "link/exchange.h"
#include "link/interface_commands.h"
#include "link/link_neighbours.h"
#include "link/link_text.h"
#include "link/link_watchdog.h"
#include "link/receive_dispatch.h"
#include "link/receive_handler.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "platform/usb_bridge.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/message_box.h"
#include "platform/window_registry.h"

namespace {

using telemetry::Command;
using Outcome = telemetry::ExchangeResult::Outcome;

constexpr std::int16_t kTextOrderInProgress = 148;
constexpr std::int16_t kTextLinkLost = 196;
constexpr std::int16_t kTextCommunicationLost = 197;
constexpr std::int16_t kTextNotFound = 198;
constexpr int kFirstToolButtonToRaise = 3;
constexpr int kLastToolButton = 15;
constexpr int kThresholdToolButton = 9;


// While discovery runs, a port that fails under one of its exchanges ends in
// "Interface not Found", not in the link-loss handling.
bool discoveryRunning = false;

void unloadNamedForm(const char* name) {
    if (QWidget* w = loadedForm(QString::fromLatin1(name))) unloadForm(w);
}

void closePort() {
    AppState& s = appState();
    if (s.MSComm1 && s.MSComm1->isOpen()) s.MSComm1->close();
    s.RxCarry.clear();
}

// The device behind the first description the bridge knows.
std::optional<QString> findInterfacePort() {
    for (const char* description : kInterfaceDescriptions)
        if (auto port = UsbBridge::portForDescription(QString::fromLatin1(description))) return port;
    return std::nullopt;
}

bool exchangeFailed(Outcome o) { return o == Outcome::PortFailed || o == Outcome::Timeout || o == Outcome::NotBuilt; }

// One search: true when the interface streams and took the stop exchange.
bool findInterface() {
    AppState& s = appState();
    SerialPort* port = s.MSComm1;
    if (!port) return false;
    connectReceiveHandler(port);
    closePort();
    s.CommPortName.clear();

    const std::optional<QString> device = findInterfacePort();
    if (!device) return false;
    s.CommPortName = *device;
    port->setPortName(*device);
    if (!port->setSettings(QString::fromLatin1(kWandPortSettings))) return false;
    if (!port->isOpen() && !port->open()) return false;
    port->setReceiveThreshold(telemetry::kReceiveThresholdPolling);
    port->clearInput();

    waitFor(kEcgProofMs);
    if (!port->isOpen()) return false;
    const QByteArray first = port->readAll();
    if (!telemetry::containsEcgStart(std::span(reinterpret_cast<const std::uint8_t*>(first.constData()),
                                               static_cast<std::size_t>(first.size()))))
        return false;

    if (QWidget* main = mainWindow())
        if (QWidget* panel = main->findChild<QWidget*>(QStringLiteral("fpar"))) panel->setEnabled(true);

    // The stop exchange; an interface that falls silent meanwhile is not there.
    // An acceptance that came complete as the last bytes of the read counts too.
    const auto accepted = [](const telemetry::ExchangeResult& r, std::uint8_t echo) {
        return r.outcome == Outcome::Accepted || telemetry::containsAcceptance(r.raw, echo);
    };
    const auto stop = telemetry::exchange(telemetry::fixedRequest(Command::StopAtDiscovery));
    if (exchangeFailed(stop.outcome)) return false;
    if (accepted(stop, telemetry::commandSpec(Command::StopAtDiscovery).replyEcho)) {
        const auto confirm = telemetry::exchange(telemetry::fixedRequest(Command::StopConfirmAtDiscovery));
        if (exchangeFailed(confirm.outcome)) return false;
    }
    if (!port->isOpen()) return false;

    port->clearInput();
    port->setReceiveThreshold(telemetry::kReceiveThresholdIdle);
    setEcgRecordingAvailable(true);
    for (int k = 0; k < kEcgGainStepsAtDiscovery; ++k) gndn_Click();
    return port->isOpen();
}

}  // namespace

bool chk_Interface() {
    const bool outer = !discoveryRunning;
    discoveryRunning = true;
    struct Done {
        bool outer;
        ~Done() {
            if (outer) discoveryRunning = false;
        }
    } done{outer};
    for (;;) {
        Fbbord::showText(linkText(kTextOrderInProgress), false);
        if (findInterface()) {
            Fbbord::unload();
            return true;
        }
        unloadNamedForm("Fautosplash");
        closePort();
        appState().CommPortName.clear();
        const int answer = spmsgbox(linkText(kTextNotFound), QStringLiteral("Retry"), QStringLiteral("Cancel"),
                                    QStringLiteral("info"));
        if (answer != 1) {
            Fbbord::unload();
            return false;
        }
    }
}

void Timer4_Timer() {
    if (QWidget* main = mainWindow())
        if (auto* timer4 = main->findChild<QTimer*>(QStringLiteral("Timer4"))) timer4->stop();
    AppState& s = appState();
    if (s.Timer6) s.Timer6->stop();
    if (chk_Interface()) {
        appState().IfaceFound = true;
        if (appState().Timer6) appState().Timer6->arm(kWatchdogAfterCommandMs);
    }
}

void Timer6_Timer() {
    // One link loss is reported once, however many ways it is noticed.
    static bool handling = false;
    if (discoveryRunning) {
        if (appState().Timer6) appState().Timer6->stop();
        return;
    }
    if (handling) return;
    handling = true;

    AppState& s = appState();
    if (s.Timer6) s.Timer6->stop();
    raiseToolButtons(kFirstToolButtonToRaise, kLastToolButton);
    unloadNamedForm("Fthr");
    markMarkerTelemetryOff();
    setCommandState(false, true);
    setEcgRecordingAvailable(false);
    markEcgRecordingOff();
    closePort();

    if (spmsgbox(linkText(kTextLinkLost), QStringLiteral("Retry"), QStringLiteral("Cancel"), QStringLiteral("excl")) == 1)
        chk_Interface();
    if (QWidget* main = mainWindow(); main && main->isHidden()) main->show();
    handling = false;
}

void Timer7_Timer() {
    communicationLostTimer()->stop();
    raiseToolButtons(kThresholdToolButton, kThresholdToolButton);
    linkCallouts().logEvent(linkText(kTextCommunicationLost) + ":", kRecTypeGeneral, true);
    const int answer =
        spmsgbox(linkText(kTextCommunicationLost), QStringLiteral("Retry"), QStringLiteral("Cancel"), QStringLiteral("crit"));
    if (appState().Timer6) appState().Timer6->arm(kWatchdogAfterCommandMs);
    if (answer == 1) linkCallouts().thresholdRetryStep();
    else unloadNamedForm("Fthr");
    if (Fbbord* busy = Fbbord::loaded()) busy->Timer1->start();
    appState().TxString.clear();
}
