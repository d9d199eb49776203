/*
 * Supplies the command log's shared service hooks, its root folder from the environment, and the
 * local time.
 */
#include "link/cmdlog_services.h"

#include <QDateTime>

#include <cstdlib>

CmdLogServices& cmdLogServices() {
    static CmdLogServices services;
    return services;
}

std::filesystem::path cmdLogRoot() { return logRootFrom(std::getenv("PACER_LOG_ROOT"), std::getenv("HOME")); }

LogClock currentLogClock() {
    // Date and time come from one reading, so midnight cannot split them.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}
