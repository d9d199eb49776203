#include "link/link_watchdog.h"

LinkWatchdog::LinkWatchdog(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    // A coarse timer may run out up to 5 % early; the link is declared lost
    // only once the full interval has passed.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { linkLost(QString()); });
}

void LinkWatchdog::stop() { timer_.stop(); }

void LinkWatchdog::arm(int intervalMs) { timer_.start(intervalMs); }

void LinkWatchdog::extend(int intervalMs) {
    if (!timer_.isActive() || timer_.remainingTime() >= intervalMs) return;
    timer_.start(intervalMs);
}

void LinkWatchdog::linkLost(const QString& reason) {
    timer_.stop();
    emit lost(reason);
}
