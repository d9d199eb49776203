/*
 * Forwards each busy-window request to a callback in one shared BusyIndicator, so callers need not
 * know the window; both queries answer false while their callback is unset.
 */
#include "platform/busy_indicator.h"

BusyIndicator& busyIndicator() {
    // Built on first use, so static initialisation order does not matter.
    static BusyIndicator busy;
    return busy;
}

void showBusy(const QString& text, bool closeSoon) {
    if (const auto& show = busyIndicator().show) show(text, closeSoon);
}

void closeBusySoon() {
    if (const auto& f = busyIndicator().closeSoon) f();
}

void closeBusy() {
    if (const auto& f = busyIndicator().close) f();
}

bool busyShown() {
    const auto& f = busyIndicator().isShown;
    return f && f();
}

bool busyClosing() {
    const auto& f = busyIndicator().isClosing;
    return f && f();
}

void raiseBusy() {
    if (const auto& f = busyIndicator().raise) f();
}
