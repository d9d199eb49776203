// A temporary program found running, adopted as the one record: a record
// kept on disk by an earlier run of the program (stopped while a pacemaker
// may have run its temporary program), or a running program's statuses in
// the stream that no identification has settled (telemetry's
// running_statuses.h): seen at any moment, during a command as well.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "link/link.h"
#include "platform/log_root.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"
#include "services/record_notices.h"
#include "services/services.h"
#include "services/services_host.h"
#include "services/temporary_driver.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"

namespace {

using services::currentTemporaryDriver;

const services::RecordWords kTempRecordWords{QStringLiteral("a temporary program"),
                                             QStringLiteral("a pacemaker may still run a temporary program")};

}  // namespace

void resumeTemporaryRecord(QWidget* owner) {
    // This workstation's record; one kept before records named their
    // workstation becomes it when this workstation has none (and no other
    // workstation took it first). One that cannot be moved is read where it
    // stands, as it was before.
    std::filesystem::path path = services::thisWorkstationsTempRecord();
    services::retellUnseenRecordsSetAside(
        path, kTempRecordWords, [](const std::filesystem::path& keptAs) -> std::optional<std::string> {
            const services::TempRecordFile kept = services::readTempRecordFile(keptAs);
            if (kept.state != services::TempRecordFile::State::Damaged) return std::nullopt;
            return kept.damage;
        });
    const std::filesystem::path unnamed = logRoot() / services::kUnnamedTempRecordFileName;
    if (services::takeUnnamedTempRecord(unnamed, path) == services::UnnamedTempRecord::Unmovable) path = unnamed;
    const services::TempRecordFile file = services::readTempRecordFile(path);
    switch (file.state) {
        case services::TempRecordFile::State::None:
            forgetUnmovedRecordTold(path);
            return;
        case services::TempRecordFile::State::Damaged:
            services::tellDamagedRecord(path, file.damage, kTempRecordWords);
            return;
        case services::TempRecordFile::State::OtherUsers:
            services::tellOtherUsersRecord(path, file.damage, file.owner, kTempRecordWords);
            return;
        case services::TempRecordFile::State::Sound:
            break;
    }
    forgetUnmovedRecordTold(path);
    if (const auto& close = services::host().closeSplash) close();
    if (temporaryProgrammingRunning()) return;
    SerialPort* port = wandLink().port;
    const bool linkDown = !port || !port->isOpen();
    services::openTemporaryWindow(owner)->adoptRecord(file.records, path, linkDown);
}

void noticeTemporaryStatuses(QWidget* owner) {
    if (const auto& close = services::host().closeSplash) close();
    // Settled meanwhile (a command's gate had the pacemaker identified), or
    // the link taken again: the next command's gate asks them.
    if (!telemetry::runningStatusesStand() || telemetry::linkBusy()) return;
    const auto& current = currentTemporaryDriver();
    if (current && current->running() && !current->standsAway()) return;
    services::TemporaryDriver* driver =
        current && current->running() ? current.data() : services::openTemporaryWindow(owner);
    driver->adoptRunning();
}
