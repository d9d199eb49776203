// A temporary program found running, adopted as the one record: a record
// kept on disk by an earlier run of the program (stopped while a pacemaker
// may have run its temporary program), or a running program's statuses in
// the stream that nobody here started.
#include <filesystem>

#include "link/link.h"
#include "platform/log_root.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"
#include "services/services.h"
#include "services/services_host.h"
#include "services/temporary_driver.h"
#include "services/temporary_record_format.h"

namespace {

using services::currentTemporaryDriver;

// A program found running under the wand is looked into once per search for the interface.
bool statusesLookedInto = false;

}  // namespace

void resumeTemporaryRecord(QWidget* owner) {
    const std::filesystem::path path = logRoot() / services::kTempRecordFileName;
    const services::TempRecordFile file = services::readTempRecordFile(path);
    if (file.state != services::TempRecordFile::State::None)
        if (const auto& close = services::host().closeSplash) close();
    switch (file.state) {
        case services::TempRecordFile::State::None:
            return;
        case services::TempRecordFile::State::Damaged: {
            const std::filesystem::path aside = services::setDamagedTempRecordAside(path);
            QString text = QStringLiteral("The record of a temporary program could not be read (") +
                           QString::fromStdString(file.damage) +
                           QStringLiteral("): a pacemaker may still run a temporary program");
            if (!aside.empty())
                text += QStringLiteral(". The record is kept as ") + QString::fromStdString(aside.string());
            showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
            return;
        }
        case services::TempRecordFile::State::Sound:
            break;
    }
    if (temporaryProgrammingRunning()) return;
    SerialPort* port = wandLink().port;
    const bool linkDown = !port || !port->isOpen();
    services::openTemporaryWindow(owner)->adoptRecord(file.record, linkDown);
}

void noticeTemporaryStatuses(QWidget* owner) {
    if (const auto& close = services::host().closeSplash) close();
    if (statusesLookedInto || telemetry::linkBusy()) return;
    const auto& current = currentTemporaryDriver();
    if (current && current->running() && !current->standsAway()) return;
    statusesLookedInto = true;
    services::TemporaryDriver* driver =
        current && current->running() ? current.data() : services::openTemporaryWindow(owner);
    driver->adoptRunning();
}

void forgetTemporaryStatusesSeen() { statusesLookedInto = false; }
