// A temporary program found running, adopted as the one record: a record
// kept on disk by an earlier run of the program (stopped while a pacemaker
// may have run its temporary program), or a running program's statuses in
// the stream that no identification has settled (telemetry's
// running_statuses.h): seen at any moment, during a command as well.
#include <filesystem>
#include <string>
#include <utility>

#include "link/link.h"
#include "platform/log_root.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"
#include "services/services.h"
#include "services/services_host.h"
#include "services/temporary_driver.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"

namespace {

using services::currentTemporaryDriver;

// A damaged record is never trusted: it is set aside under a name of its
// own, and the clinician told where it is kept. One that cannot be moved
// stays, and is told once: a note beside it names the file told, so the
// same file is not told at every start (see noteUnmovedTempRecordTold).
QString damagedRecordText(const std::string& damage) {
    return QStringLiteral("The record of a temporary program could not be read (") + QString::fromStdString(damage) +
           QStringLiteral("): a pacemaker may still run a temporary program");
}

// The notice of a record set aside, told until the clinician has seen it.
void tellSetAside(const QString& text, const std::filesystem::path& keptAs) {
    NoticeTerms terms;
    terms.seen = [keptAs] { services::damagedTempRecordSeen(keptAs); };
    showNotice(text + QStringLiteral(". The record is kept as ") + QString::fromStdString(keptAs.string()),
               QStringLiteral("OK"), QStringLiteral("crit"), std::move(terms));
}

void reportDamagedRecord(const std::filesystem::path& path, const std::string& damage) {
    const services::DamagedTempRecordAside aside = services::setDamagedTempRecordAside(path);
    if (aside.toldBefore) return;
    if (const auto& close = services::host().closeSplash) close();
    if (!aside.keptAs.empty()) {
        tellSetAside(damagedRecordText(damage), aside.keptAs);
        return;
    }
    QString text = damagedRecordText(damage) + QStringLiteral(". The record could not be set aside (") +
                   QString::fromStdString(aside.whyNotMoved) + QStringLiteral(") and stays as ") +
                   QString::fromStdString(path.string());
    if (services::noteUnmovedTempRecordTold(path)) text += QStringLiteral(": it is told this once");
    showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

// Another user's record that this user may not read is that user's: it is
// never set aside, and the clinician is told whose it is, at every start
// while it stands, as a pacemaker may still run its temporary program.
void reportOtherUsersRecord(const std::filesystem::path& path, const services::TempRecordFile& file) {
    if (const auto& close = services::host().closeSplash) close();
    const QString text =
        QStringLiteral("The record of a temporary program could not be read (") + QString::fromStdString(file.damage) +
        QStringLiteral("): a pacemaker may still run a temporary program. The record is user ") +
        QString::fromStdString(file.owner) + QStringLiteral("'s and stays as ") + QString::fromStdString(path.string());
    showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

// Records set aside at an earlier start whose notice the clinician never saw
// (that run stopped first) are told again, as they were.
void retellUnseenSetAside(const std::filesystem::path& path) {
    for (const std::filesystem::path& keptAs : services::unseenDamagedTempRecords(path)) {
        const services::TempRecordFile file = services::readTempRecordFile(keptAs);
        if (file.state != services::TempRecordFile::State::Damaged) {
            services::damagedTempRecordSeen(keptAs);
            continue;
        }
        if (const auto& close = services::host().closeSplash) close();
        tellSetAside(damagedRecordText(file.damage), keptAs);
    }
}

}  // namespace

void resumeTemporaryRecord(QWidget* owner) {
    // This workstation's record; one kept before records named their
    // workstation becomes it when this workstation has none (and no other
    // workstation took it first). One that cannot be moved is read where it
    // stands, as it was before.
    std::filesystem::path path = services::thisWorkstationsTempRecord();
    retellUnseenSetAside(path);
    const std::filesystem::path unnamed = logRoot() / services::kUnnamedTempRecordFileName;
    if (services::takeUnnamedTempRecord(unnamed, path) == services::UnnamedTempRecord::Unmovable) path = unnamed;
    const services::TempRecordFile file = services::readTempRecordFile(path);
    switch (file.state) {
        case services::TempRecordFile::State::None:
            services::forgetUnmovedTempRecordTold(path);
            return;
        case services::TempRecordFile::State::Damaged:
            reportDamagedRecord(path, file.damage);
            return;
        case services::TempRecordFile::State::OtherUsers:
            reportOtherUsersRecord(path, file);
            return;
        case services::TempRecordFile::State::Sound:
            break;
    }
    services::forgetUnmovedTempRecordTold(path);
    if (const auto& close = services::host().closeSplash) close();
    if (temporaryProgrammingRunning()) return;
    SerialPort* port = wandLink().port;
    const bool linkDown = !port || !port->isOpen();
    services::openTemporaryWindow(owner)->adoptRecord(file.record, path, linkDown);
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
