#include "link/link_mode.h"

#include <QByteArray>
#include <algorithm>
#include <span>
#include <vector>

#include "link/exchange.h"
#include "link/link_state.h"
#include "link/running_statuses.h"
#include "link/link_watchdog.h"
#include "link/receive_handler.h"
#include "platform/serial_port.h"

namespace telemetry {

namespace {

std::vector<LinkModeHold*>& holders() {
    static std::vector<LinkModeHold*> stack;
    return stack;
}

LinkMode modeInForce() { return holders().empty() ? kFreeLinkMode : holders().back()->mode(); }

void setThreshold(bool receiveEvent) {
    if (SerialPort* port = wandLink().port)
        port->setReceiveThreshold(receiveEvent ? kReceiveThresholdIdle : kReceiveThresholdPolling);
}

// A holder that read the input itself gives it back: what came after its
// last read is looked at once more, so an event frame the wand sent there
// (a lost communication, a button) is handed to the receive handler rather
// than thrown away; the rest is stream the handler never saw the start of.
void takeInputBehindHolder() {
    WandLink& link = wandLink();
    link.carry.clear();
    SerialPort* port = link.port;
    if (!port || !port->isOpen()) return;
    const QByteArray rest = port->readAll();
    port->clearInput();
    recordRead(asBytes(rest));
    holdEventFrames(asBytes(rest), commandHoldsLink());
    handHeldEventsOnSoon();
}

// From the mode `before` to the mode in force now; `watchdogAfterMs` comes
// from a holder that has just ended.
void changeMode(LinkMode before, int watchdogAfterMs) {
    const LinkMode now = modeInForce();
    if (!before.receiveEvent && now.receiveEvent) takeInputBehindHolder();
    setThreshold(now.receiveEvent);
    LinkWatchdog* dog = wandLink().watchdog;
    if (!dog) return;
    if (now.watchdog == Watchdog::Stopped) {
        dog->stop();
    } else if (before.watchdog == Watchdog::Stopped && watchdogAfterMs > 0) {
        dog->arm(watchdogAfterMs);
    }
}

}  // namespace

LinkModeHold::LinkModeHold(LinkMode mode, int watchdogAfterMs) : mode_(mode), watchdogAfterMs_(watchdogAfterMs) {
    const LinkMode before = modeInForce();
    holders().push_back(this);
    changeMode(before, 0);
}

LinkModeHold::~LinkModeHold() { release(); }

void LinkModeHold::release() {
    if (!holding_) return;
    holding_ = false;
    std::vector<LinkModeHold*>& stack = holders();
    const bool inForce = !stack.empty() && stack.back() == this;
    const LinkMode before = modeInForce();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    // A holder beneath another ends unseen: the one above keeps its mode.
    if (inForce) changeMode(before, watchdogAfterMs_);
}

LinkMode currentLinkMode() { return modeInForce(); }

int linkModeHolders() { return static_cast<int>(holders().size()); }

void applyLinkMode() {
    const LinkMode now = modeInForce();
    setThreshold(now.receiveEvent);
    if (LinkWatchdog* dog = wandLink().watchdog; dog && now.watchdog == Watchdog::Stopped) dog->stop();
}

void rearmWatchdogAfterReceive() { armWatchdogAfter(kWatchdogAfterReceiveMs); }

void armWatchdogAfter(int ms) {
    if (modeInForce().watchdog != Watchdog::Runs) return;
    if (LinkWatchdog* dog = wandLink().watchdog) dog->arm(ms);
}

void rearmWatchdogAfterAnswer() {
    if (modeInForce().watchdog != Watchdog::Runs) return;
    if (LinkWatchdog* dog = wandLink().watchdog) dog->extend(kWatchdogAfterReceiveMs);
}

void stopWatchdog() {
    if (LinkWatchdog* dog = wandLink().watchdog) dog->stop();
}

}  // namespace telemetry
