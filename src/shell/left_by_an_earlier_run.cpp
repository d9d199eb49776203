#include "shell/left_by_an_earlier_run.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmdlog/cmdlog.h"
#include "cmdlog/journal.h"
#include "commands/commands.h"
#include "platform/bounded_wait.h"
#include "platform/user_dialogs.h"
#include "platform/workstation_records.h"
#include "services/record_notices.h"
#include "services/services_host.h"
#include "services/temporary_driver.h"
#include "threshold/owed_threshold_ends.h"
#include "shell/records_kept_locally.h"

namespace {

const services::RecordWords kJournalWords{QStringLiteral("the commands and entries an earlier run left"),
                                          QStringLiteral("some of them may be missing from their logs")};

QString paragraph(const char* heading, const std::vector<std::string>& entries) {
    if (entries.empty()) return {};
    QString text = QString::fromLatin1(heading);
    for (const std::string& entry : entries) text += QStringLiteral("\r\n") + QString::fromStdString(entry);
    return text;
}

void closeSplash() {
    if (const auto& close = services::host().closeSplash) close();
}

// Which entries an earlier run left were written now, which wait for their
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
    closeSplash();
    showMessage(text, QStringLiteral("OK"), QString(),
                entries.notWritten.empty() ? QStringLiteral("info") : QStringLiteral("crit"));
}

void writeTheEntriesLeft(std::vector<std::pair<std::uint64_t, journal::Entry>> entries) {
    if (entries.empty()) return;
    // An entry that waited and then failed stays on the journal, and is
    // told. What became of them all is told once each was tried: 2,000 of
    // them take a few seconds, written while the window answers.
    writeEntriesOfAnEarlierRun(
        std::move(entries),
        [](const LogWriteResult& written, std::uint64_t, bool) {
            if (written.ok) return;
            runAtTop([error = written.error] {
                reportLogFileError(error + "; the entry is kept and written by the next start");
            });
        },
        [](const EarlierRunEntries& taken) {
            // Told at once when the start took them all up; told later from
            // the top of the event loop, never inside another wait.
            if (waitsRunning() == 0)
                tellTheEntriesTakenUp(taken);
            else
                runAtTop([taken] { tellTheEntriesTakenUp(taken); });
        });
}

// The end of a temporary program or of a threshold test whose pacemaker
// that record still names: the record's own resolution sends that end again
// and logs it. A start or a step is a command of its own: it resolves into
// its log as every command does ("… Result Unknown:" when its entry never
// came), beside the record that ends what it may have left running.
bool recordCovers(const journal::Command& command) {
    using K = journal::CommandKind;
    if (!command.meant) return false;
    const telemetry::PacerAddress& pacer = command.meant->pacer;
    switch (command.kind) {
        case K::TemporaryEnd: {
            const QPointer<services::TemporaryDriver>& driver = services::currentTemporaryDriver();
            return driver && driver->recordNames(pacer);
        }
        case K::ThresholdEnd:
            return threshold::endOwedFor(pacer);
        default:
            return false;
    }
}

// The commands and unnamed entries an earlier run left: each resolved into
// the one log the journal names for it, or told as it stands; what is told
// stays on the journal until the clinician has seen it (F4 at the notice
// keeps it, shown again once the urgent programming is over).
void resolveWhatWasLeft(const journal::LeftByAnEarlierRun& left) {
    QString text;
    std::vector<std::uint64_t> told;
    for (const journal::Command& command : left.commands) {
        const std::optional<QString> tell = takeUpCommandLeft(command, recordCovers(command));
        if (!tell) continue;
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + *tell;
        told.push_back(command.id);
    }
    for (const journal::Unnamed& entry : left.unnamed) {
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + unnamedEntryText(entry);
        told.push_back(entry.id);
    }
    if (text.isEmpty()) return;
    closeSplash();
    NoticeTerms terms;
    terms.stillTrue = [told] {
        return std::any_of(told.begin(), told.end(), [](std::uint64_t id) { return journal::onJournal(id); });
    };
    terms.seen = [told] {
        for (const std::uint64_t id : told) journal::resolved(id);
    };
    showNotice(text, QStringLiteral("OK"), QStringLiteral("crit"), std::move(terms));
}

void takeUp(journal::LeftByAnEarlierRun left) {
    const std::filesystem::path path = journal::thisWorkstationsJournal();
    switch (left.file) {
        case RecordStanding::None:
            forgetUnmovedRecordTold(path);
            return;
        case RecordStanding::Damaged:
            services::tellRecordSetAside(path, left.damage, left.aside, kJournalWords);
            return;
        case RecordStanding::OtherUsers:
            services::tellOtherUsersRecord(path, left.damage, left.owner, kJournalWords);
            return;
        case RecordStanding::Sound:
            break;
    }
    forgetUnmovedRecordTold(path);
    writeTheEntriesLeft(std::move(left.entries));
    resolveWhatWasLeft(left);
}

// The journal a run (this one or an earlier one) kept on this computer
// before it had its log root is taken over once the root's own is read, and
// taken up with it; what cannot be is said, with an urgent programming it
// leaves in no log yet.
void takeUpWithWhatWasKeptOnThisComputer(journal::LeftByAnEarlierRun left) {
    QString notBrought;
    std::optional<journal::LeftByAnEarlierRun> kept = takeOverTheJournalKeptOnThisComputer(notBrought);
    if (!notBrought.isEmpty()) {
        const QString notInAnyLog = urgentProgrammingNotInAnyLog();
        closeSplash();
        showMessage(notInAnyLog.isEmpty() ? notBrought : notBrought + QStringLiteral("\n\n") + notInAnyLog,
                    QStringLiteral("OK"), QString(), QStringLiteral("crit"));
    }
    if (kept && kept->file == RecordStanding::Sound) {
        if (left.file == RecordStanding::Sound || left.file == RecordStanding::None) {
            // One taking up of both: what became of their entries is told once.
            left.file = RecordStanding::Sound;
            // The root's commands whose answer the journal kept on this
            // computer holds are resolved by that answer, never as unknown.
            std::erase_if(left.commands, [&kept](const journal::Command& c) {
                return std::find(kept->answered.begin(), kept->answered.end(), c.id) != kept->answered.end();
            });
            left.commands.insert(left.commands.end(), kept->commands.begin(), kept->commands.end());
            std::move(kept->entries.begin(), kept->entries.end(), std::back_inserter(left.entries));
            left.unnamed.insert(left.unnamed.end(), kept->unnamed.begin(), kept->unnamed.end());
        } else {
            takeUp(std::exchange(left, std::move(*kept)));
        }
    }
    takeUp(std::move(left));
    // A threshold test's end owed goes only now: its entry follows those of
    // the test's steps the journal held.
    earlierRunsJournalTakenUp();
}

}  // namespace

void takeUpWhatAJournalHeld(journal::LeftByAnEarlierRun held) { takeUp(std::move(held)); }

void takeUpWhatAnEarlierRunLeft() {
    resumeThresholdRecord();
    const std::filesystem::path path = journal::thisWorkstationsJournal();
    services::retellUnseenRecordsSetAside(
        path, kJournalWords, [](const std::filesystem::path& keptAs) -> std::optional<std::string> {
            const RecordFileRead kept = readRecordFile(keptAs, journal::kJournalMaxBytes);
            if (kept.state == RecordFileRead::State::Unreadable) return kept.damage;
            if (kept.state != RecordFileRead::State::Read) return std::nullopt;
            const journal::JournalRead read = journal::decodeJournal(kept.bytes);
            if (read.contents) return std::nullopt;
            return read.damage;
        });
    // Read a piece at a time, the window answering between pieces.
    journal::readWhatAnEarlierRunLeft(takeUpWithWhatWasKeptOnThisComputer);
}
