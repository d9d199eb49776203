#include "link/link_loss.h"

#include <QCoreApplication>
#include <QTimer>

#include "link/discovery.h"
#include "link/exchange.h"
#include "link/link_host.h"
#include "link/link_mode.h"
#include "link/link_state.h"
#include "link/link_watchdog.h"
#include "link/running_statuses.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"

namespace {

constexpr std::int16_t kTextLinkLost = 196;
constexpr std::int16_t kTextCommunicationLost = 197;
constexpr std::uint8_t kRecTypeGeneral = 0;

QString text(std::int16_t id) { return QString::fromLatin1(numberedText(id)); }

bool lossPending = false;  // reported, its handling not run yet
bool handling = false;     // the handling runs (its box is open, or the search)

}  // namespace

void reportLinkLoss() {
    if (interfaceSearchRunning()) {
        // The search's own exchanges fail on it and end in "not found".
        telemetry::stopWatchdog();
        return;
    }
    if (lossPending || handling) return;
    lossPending = true;
    telemetry::stopWatchdog();
    telemetry::runWhenLinkFree([] {
        if (lossPending) handleLinkLoss();
    });
}

void reportPortFailure() {
    // A failed port reads and writes nothing more: it closes now, so every
    // holder's wait on it ends, and the loss is handled as any other.
    if (!interfaceSearchRunning()) closeWandPort();
    reportLinkLoss();
}

bool linkLossUnhandled() { return lossPending || handling; }

void forgetLinkLoss() { lossPending = false; }

void wandAnswered() {
    const SerialPort* port = wandLink().port;
    if (!port || !port->isOpen() || interfaceSearchRunning()) return;
    lossPending = false;
    telemetry::rearmWatchdogAfterAnswer();
}

void handleLinkLoss() {
    lossPending = false;
    if (interfaceSearchRunning()) {
        telemetry::stopWatchdog();
        return;
    }
    if (handling) return;
    handling = true;
    // Nothing else starts while the user is asked and the search runs.
    const telemetry::LinkClaim claim(telemetry::LinkClaim::Kind::IfFree);

    telemetry::stopWatchdog();
    if (const auto& lost = telemetry::host().linkLost) lost();
    closeWandPort();

    QString told = text(kTextLinkLost);
    if (const auto& also = telemetry::host().linkLossAlsoSays)
        if (const QString more = also(); !more.isEmpty()) told += QStringLiteral("\n") + more;
    const bool foundAgain = showRetryAfterFailure(told, QStringLiteral("excl")) == 1 && searchForInterface();
    if (const auto& show = telemetry::host().showMainWindow) show();
    handling = false;
    // Presses kept for the link go once the interface is back, each judged
    // as its turn comes; without it they cannot, and each is said.
    if (!foundAgain) telemetry::dropKeptPresses(telemetry::KeptPressEnd::LinkLost);
}

void reportCommunicationLost() {
    communicationLostTimer()->stop();
    telemetry::Host& host = telemetry::host();
    if (host.communicationLostShown) host.communicationLostShown();
    if (host.logEvent) host.logEvent(text(kTextCommunicationLost) + ":", kRecTypeGeneral, true);
    const int answer = showRetryAfterFailure(text(kTextCommunicationLost), QStringLiteral("crit"));
    telemetry::armWatchdogAfter(kWatchdogAfterCommandMs);
    if (host.afterCommunicationLost) host.afterCommunicationLost(answer == 1);
    closeBusySoon();
    wandLink().TxString.clear();
}

QTimer* communicationLostTimer() {
    if (QTimer* attached = wandLink().communicationLostTimer) return attached;
    static QTimer* own = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setObjectName(QStringLiteral("Timer7"));
        t->setSingleShot(true);
        t->setInterval(kCommunicationLostDelayMs);
        QObject::connect(t, &QTimer::timeout, t, [] { runAtTop(reportCommunicationLost); });
        return t;
    }();
    return own;
}
