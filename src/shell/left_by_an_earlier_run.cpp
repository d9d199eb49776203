#include "shell/left_by_an_earlier_run.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cmdlog/cmdlog.h"
#include "cmdlog/pending_entries.h"
#include "commands/commands.h"
#include "commands/urgent_record.h"
#include "platform/bounded_wait.h"
#include "platform/user_dialogs.h"
#include "platform/workstation_records.h"
#include "services/record_notices.h"
#include "services/services_host.h"
#include "shell/records_kept_locally.h"
#include "threshold/owed_threshold_ends.h"

namespace {

const services::RecordWords kEntriesWords{QStringLiteral("the entries an earlier run could not write"),
                                          QStringLiteral("entries may be missing from their logs")};

QString paragraph(const char* heading, const std::vector<std::string>& entries) {
    if (entries.empty()) return {};
    QString text = QString::fromLatin1(heading);
    for (const std::string& entry : entries) text += QStringLiteral("\r\n") + QString::fromStdString(entry);
    return text;
}

// Which entries an earlier run kept were written now, which wait for their
// logs and which still cannot be written.
void tellTheEntriesTakenUp(const EarlierRunEntries& entries) {
    QString text;
    for (const QString& part :
         {paragraph("Entries an earlier run could not write were written into their logs now:", entries.written),
          paragraph("Entries an earlier run could not write wait for their logs, which another writer holds, and are "
                    "written once they are free:",
                    entries.waiting),
          paragraph("Entries an earlier run could not write still cannot be written, and are kept for the next start:",
                    entries.notWritten)})
        if (!part.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + part;
    if (text.isEmpty()) return;
    if (const auto& close = services::host().closeSplash) close();
    showMessage(text, QStringLiteral("OK"), QString(),
                entries.notWritten.empty() ? QStringLiteral("info") : QStringLiteral("crit"));
}

void writeTheEntriesAnEarlierRunKept() {
    const std::filesystem::path path = thisWorkstationsPendingEntries();
    services::retellUnseenRecordsSetAside(
        path, kEntriesWords, [](const std::filesystem::path& keptAs) -> std::optional<std::string> {
            const RecordFileRead kept = readRecordFile(keptAs, kPendingEntriesMaxBytes);
            if (kept.state == RecordFileRead::State::Unreadable) return kept.damage;
            if (kept.state != RecordFileRead::State::Read) return std::nullopt;
            const PendingEntriesRead read = decodePendingEntries(kept.bytes);
            if (read.entries) return std::nullopt;
            return read.damage;
        });
    // An entry that waited and then failed stays kept, and is told. What
    // became of them all is told once each was tried: 2,000 of them take a
    // few seconds, written while the window answers.
    const EarlierRunEntries entries = writeEntriesOfAnEarlierRun(
        [](const LogWriteResult& written, std::uint64_t, bool) {
            if (written.ok) return;
            runAtTop([error = written.error] {
                reportLogFileError(error + "; the entry is kept and written by the next start");
            });
        },
        [path](const EarlierRunEntries& taken) {
            forgetUnmovedRecordTold(path);
            // Told at once when the start took them all up; told later from
            // the top of the event loop, never inside another wait.
            if (waitsRunning() == 0)
                tellTheEntriesTakenUp(taken);
            else
                runAtTop([taken] { tellTheEntriesTakenUp(taken); });
        });
    switch (entries.file) {
        case EarlierRunEntries::File::None:
            forgetUnmovedRecordTold(path);
            return;
        case EarlierRunEntries::File::Damaged:
            services::tellDamagedRecord(path, entries.damage, kEntriesWords);
            return;
        case EarlierRunEntries::File::OtherUsers:
            services::tellOtherUsersRecord(path, entries.damage, entries.owner, kEntriesWords);
            return;
        case EarlierRunEntries::File::Sound:
            return;
    }
}

const services::RecordWords kUrgentWords{QStringLiteral("an urgent programming"),
                                         QStringLiteral("an urgent programming may be missing from its log")};

// Urgent programmings an earlier run left on record before the stream told
// whose log each went into: each written by what the stream had shown, and
// those no pacemaker was identified for told (on record until then).
void takeUpTheUrgentProgrammingsLeft() {
    const std::filesystem::path path = commands::thisWorkstationsUrgentRecord();
    services::retellUnseenRecordsSetAside(
        path, kUrgentWords, [](const std::filesystem::path& keptAs) -> std::optional<std::string> {
            const RecordFileRead kept = readRecordFile(keptAs, commands::kUrgentRecordMaxBytes);
            if (kept.state == RecordFileRead::State::Unreadable) return kept.damage;
            if (kept.state != RecordFileRead::State::Read) return std::nullopt;
            const commands::UrgentAcceptancesRead read = commands::decodeUrgentAcceptances(kept.bytes);
            if (read.accepted) return std::nullopt;
            return read.damage;
        });
    const commands::UrgentRecordLeft left = commands::readUrgentRecordLeft();
    switch (left.file) {
        case commands::UrgentRecordLeft::File::None:
            forgetUnmovedRecordTold(path);
            return;
        case commands::UrgentRecordLeft::File::Damaged:
            services::tellDamagedRecord(path, left.damage, kUrgentWords);
            return;
        case commands::UrgentRecordLeft::File::OtherUsers:
            services::tellOtherUsersRecord(path, left.damage, left.owner, kUrgentWords);
            return;
        case commands::UrgentRecordLeft::File::Sound:
            break;
    }
    forgetUnmovedRecordTold(path);
    QString text;
    std::vector<std::uint64_t> told;
    for (const auto& [ticket, accepted] : left.accepted) {
        const std::optional<QString> tell = takeUpUrgentProgrammingLeft(ticket, accepted);
        if (!tell) continue;
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + *tell;
        told.push_back(ticket);
    }
    if (text.isEmpty()) return;
    if (const auto& close = services::host().closeSplash) close();
    showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
    for (const std::uint64_t ticket : told) commands::clearUrgentAcceptance(ticket);
}

// What a run kept on this computer before it had its log root is brought
// in first, and taken up with the rest; what cannot be is said, with an
// urgent programming it leaves in no log yet.
void bringInWhatWasKeptOnThisComputer() {
    const QString notBrought = bringLocalRecordsIn();
    if (notBrought.isEmpty()) return;
    const QString notInAnyLog = urgentProgrammingNotInAnyLog();
    if (const auto& close = services::host().closeSplash) close();
    showMessage(notInAnyLog.isEmpty() ? notBrought : notBrought + QStringLiteral("\n\n") + notInAnyLog,
                QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

}  // namespace

void takeUpWhatAnEarlierRunLeft() {
    bringInWhatWasKeptOnThisComputer();
    resumeThresholdRecord();
    writeTheEntriesAnEarlierRunKept();
    takeUpTheUrgentProgrammingsLeft();
}
