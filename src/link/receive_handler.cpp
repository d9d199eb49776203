#include "link/receive_handler.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "link/discovery.h"
#include "link/exchange.h"
#include "link/link_neighbours.h"
#include "link/link_text.h"
#include "link/link_watchdog.h"
#include "link/receive_dispatch.h"
#include "model/model_catalogue.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "shell/app_state.h"
#include "shell/busy_window.h"
#include "shell/message_box.h"
#include "shell/windows.h"

namespace {

using telemetry::ReceiveAction;

constexpr std::int16_t kTextMarkerOffOk = 156;
constexpr std::int16_t kTextUrgentOk = 159;
constexpr std::int16_t kTextUrgentError = 202;
constexpr std::uint8_t kRecTypeUrgentNew = 3;
constexpr std::uint8_t kRecTypeMarkerOffNew = 5;
constexpr int kMarkerToolButton = 5;


std::uint8_t recType(std::uint8_t newFamilyType) {
    return isNewerFamily(appState().ModelCode) ? newFamilyType : kRecTypeGeneral;
}

bool mainControlEnabled(const char* name) {
    QWidget* main = mainWindow();
    QWidget* w = main ? main->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    return w && w->isEnabled();
}

void drawEcgAt(int pos) {
    AppState& s = appState();
    // Draw_ECG takes the first frame still marked; nothing before this one may look like one.
    std::fill(s.RxBuf.begin(), s.RxBuf.begin() + pos, std::uint8_t{0});
    linkCallouts().drawEcg(s.RxBuf);
    s.RxBuf[pos] = 0;
    linkCallouts().thresholdAfterEcgFrame();
}

// Acts on one dispatched action; true when the link-lost flag is to be set.
bool act(const ReceiveAction& a) {
    switch (a.kind) {
    case ReceiveAction::Kind::DrawEcg:
        drawEcgAt(a.pos);
        return false;
    case ReceiveAction::Kind::UrgentResult:
        linkCallouts().logEvent(linkText(a.ok ? kTextUrgentOk : kTextUrgentError) + ":", recType(kRecTypeUrgentNew), !a.ok);
        if (linkCallouts().interrogate) linkCallouts().interrogate();
        return false;
    case ReceiveAction::Kind::Interrogate:
        if (fmsg* box = openMessageBox(); box && box->isVisible()) box->Cretry->click();
        if (mainControlEnabled("tbLvint") && linkCallouts().interrogate) linkCallouts().interrogate();
        return false;
    case ReceiveAction::Kind::Program:
        if (fmsg* box = openMessageBox(); box && box->isVisible()) box->reject();
        if (mainControlEnabled("tbLvprg") && linkCallouts().program) linkCallouts().program();
        return false;
    case ReceiveAction::Kind::MarkerOff:
        markMarkerTelemetryOff();
        raiseToolButtons(kMarkerToolButton, kMarkerToolButton);
        linkCallouts().logEvent(linkText(kTextMarkerOffOk) + ":", recType(kRecTypeMarkerOffNew), false);
        Fbbord::showText(linkText(kTextMarkerOffOk), true);
        return false;
    case ReceiveAction::Kind::LinkLost:
        return true;
    }
    return false;
}

}  // namespace

QTimer* communicationLostTimer() {
    // The main window's Timer7 when there is one; its tick runs Timer7_Timer.
    if (QWidget* main = mainWindow())
        if (auto* timer7 = main->findChild<QTimer*>(QStringLiteral("Timer7"))) return timer7;
    static QTimer* own = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setObjectName(QStringLiteral("Timer7"));
        t->setSingleShot(true);
        t->setInterval(kCommunicationLostDelayMs);
        QObject::connect(t, &QTimer::timeout, t, [] { Timer7_Timer(); });
        return t;
    }();
    return own;
}

void connectReceiveHandler(SerialPort* port) {
    static const char* const kConnected = "pacerReceiveHandler";
    if (!port || port->property(kConnected).toBool()) return;
    port->setProperty(kConnected, true);
    QObject::connect(port, &SerialPort::receiveEvent, port, [] { MSComm1_OnComm(); });
}

void MSComm1_OnComm() {
    AppState& s = appState();
    if (s.Timer6) s.Timer6->stop();
    s.IfaceFound = true;
    bool linkLost = false;

    waitFor(kReceiveSettleMs);
    std::vector<std::uint8_t> raw = std::move(s.RxCarry);
    s.RxCarry.clear();
    if (SerialPort* port = appState().MSComm1; port && port->isOpen()) {
        const QByteArray fresh = port->readAll();
        raw.insert(raw.end(), fresh.begin(), fresh.end());
    }
    s.InBytes = raw;
    s.RxCount = static_cast<int>(raw.size());

    telemetry::ReceiveEvent ev = telemetry::receiveEvent(s.InBytes, s.RxBuf);
    s.RxCarry = std::move(ev.carry);
    for (const ReceiveAction& a : ev.dispatch.actions) {
        // An interrogation or programming started here may run a whole exchange.
        if (act(a)) linkLost = true;
    }

    // The routines called above may have replaced or closed the port.
    if (SerialPort* port = appState().MSComm1) port->setReceiveThreshold(telemetry::kReceiveThresholdIdle);
    if (appState().Timer6) appState().Timer6->arm(kWatchdogAfterReceiveMs);
    if (linkLost) communicationLostTimer()->start(kCommunicationLostDelayMs);
    appState().RxBuf.fill(0);
}

void attachLiveLink(SerialPort* port, LinkWatchdog* watchdog) {
    AppState& s = appState();
    s.MSComm1 = port;
    s.Timer6 = watchdog;
    connectReceiveHandler(port);
    if (watchdog)
        QObject::connect(watchdog, &LinkWatchdog::lost, watchdog, [](const QString&) { Timer6_Timer(); });
}
