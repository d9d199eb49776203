#include "shell/records_kept_locally.h"

#include <QStringList>

#include <filesystem>
#include <string>
#include <utility>

#include "cmdlog/cmdlog_record.h"
#include "cmdlog/journal_format.h"
#include "platform/log_root.h"
#include "platform/record_place.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"

namespace {

namespace fs = std::filesystem;

QString shown(const fs::path& path) { return QString::fromStdString(path.string()); }

fs::path journalKeptHere() { return localRecordFolder() / journal::journalFileName(thisWorkstation()); }

// What the journal kept on this computer holds; none, with why, when it
// cannot be read; empty when there is none.
std::optional<journal::Contents> readKeptHere(std::string& damage) {
    const RecordFileRead read = readRecordFile(journalKeptHere(), journal::kJournalMaxBytes);
    switch (read.state) {
        case RecordFileRead::State::None:
            return journal::Contents{};
        case RecordFileRead::State::Read: {
            journal::JournalRead decoded = journal::decodeJournal(read.bytes);
            damage = decoded.damage;
            return std::move(decoded.contents);
        }
        case RecordFileRead::State::Unreadable:
        case RecordFileRead::State::ShutToThisUser:
            damage = read.damage;
            return std::nullopt;
    }
    return std::nullopt;
}

// The text an entry's bytes hold on one line, as the grid shows it.
QString oneLine(const std::string& text) {
    QString line = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    line.replace(u'\r', u' ');
    return line;
}

bool isUrgentText(const std::string& text) { return text.starts_with("Urgent Programming"); }

QString namedRoot(const journal::Contents& contents) { return QString::fromStdString(contents.root); }

// Whether `named` is the log root of this run (the same folder, however
// PACER_LOG_ROOT spells it).
bool isThisRunsRoot(const QString& named) {
    const fs::path a = fs::path(named.toStdString()).lexically_normal();
    const fs::path b = logRoot().lexically_normal();
    if (a == b) return true;
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

}  // namespace

bool keepTheJournalOnThisComputer(std::string& reason) {
    if (journal::keptAwayFromTheLogRoot()) return true;
    if (!makeLocalRecordFolder(reason)) return false;
    // What an earlier run left there stays on it, to be taken over with
    // this run's by the start that has the log root.
    return journal::moveTo(localRecordFolder(), reason).has_value();
}

void keepTheJournalInTheLogRoot() {
    if (!journal::keptAwayFromTheLogRoot()) return;
    std::string reason;
    journal::flush(reason);
    journal::forget();
}

std::optional<journal::LeftByAnEarlierRun> takeOverTheJournalKeptOnThisComputer(QString& said) {
    const fs::path kept = journalKeptHere();
    const QString stays = QStringLiteral("The journal kept on this computer in ") + shown(kept) + QStringLiteral(" ");
    std::string damage;
    const std::optional<journal::Contents> contents = readKeptHere(damage);
    if (!contents) {
        // Kept aside for whoever looks into it; the next journal there is written anew.
        const DamagedRecordAside aside = setDamagedRecordAside(kept);
        if (!aside.keptAs.empty()) damagedRecordSeen(aside.keptAs);
        said = stays + QStringLiteral("could not be read (%1): ").arg(QString::fromStdString(damage)) +
               (aside.keptAs.empty() ? QStringLiteral("it stays there")
                                     : QStringLiteral("it is set aside as %1").arg(shown(aside.keptAs))) +
               QStringLiteral(", and an urgent programming is in no log");
        return std::nullopt;
    }
    if (!namedRoot(*contents).isEmpty() && !isThisRunsRoot(namedRoot(*contents))) {
        // Another log folder's (the clinic's, while this start is a training
        // one): it waits there for a start with that folder.
        said = stays + QStringLiteral("waits for the log folder ") + namedRoot(*contents) +
               QStringLiteral(": it stays there until the program starts with that log folder, and is not "
                              "written into the logs of ") +
               shown(logRoot());
        return std::nullopt;
    }
    std::string reason;
    std::optional<journal::LeftByAnEarlierRun> held = journal::takeOver(localRecordFolder(), reason);
    if (!held)
        said = stays + QStringLiteral("could not be brought into the log folder (") + QString::fromStdString(reason) +
               QStringLiteral("): it stays there, and an urgent programming is in no log until a start brings it in");
    return held;
}

QString urgentProgrammingNotInAnyLog() {
    // What no journal holds, said first: only the clinician's note keeps it.
    QStringList noRecord;
    for (const std::string& words : journal::urgentOnNoRecord()) noRecord << QString::fromStdString(words);
    const QString onNoRecord =
        noRecord.isEmpty()
            ? QString()
            : QStringLiteral("Urgent programming on no record: note it (neither the log folder nor this computer "
                             "could keep it):\n") +
                  noRecord.join(QStringLiteral("\n"));
    std::string damage;
    const std::optional<journal::Contents> contents = readKeptHere(damage);
    if (!contents) return onNoRecord;
    QStringList kept;
    for (const journal::Command& c : contents->commands) {
        if (c.kind != journal::CommandKind::Urgent) continue;
        kept << (c.state == journal::Command::State::Sent
                     ? QStringLiteral("sent at %1").arg(QString::fromStdString(journal::momentText(c.pressedAt)))
                     : QStringLiteral("accepted at %1").arg(QString::fromStdString(journal::momentText(c.acceptedAt))));
    }
    for (const journal::Entry& e : contents->entries) {
        const std::string text = entryText(e.bytes);
        if (isUrgentText(text)) kept << oneLine(text) + QStringLiteral(" (") + QString::fromStdString(e.place) + u')';
    }
    for (const journal::Unnamed& u : contents->unnamed)
        if (isUrgentText(u.text)) kept << oneLine(u.text);
    if (kept.isEmpty()) return onNoRecord;
    const QString folder = shown(localRecordFolder());
    const QString head =
        kept.size() == 1
            ? QStringLiteral("An urgent programming is not yet in any log: it is kept on this computer in %1 and goes "
                             "into its pacemaker's log once the program starts with its log folder:")
                  .arg(folder)
            : QStringLiteral("%1 urgent programmings are not yet in any log: they are kept on this computer in %2 and "
                             "go into their pacemakers' logs once the program starts with its log folder:")
                  .arg(kept.size())
                  .arg(folder);
    // The log folder it waits for, when that is not this run's.
    const QString waitsFor = contents->root.empty() || isThisRunsRoot(namedRoot(*contents))
                                 ? QString()
                                 : QStringLiteral("\n(it waits for the log folder %1)").arg(namedRoot(*contents));
    const QString said = head + QStringLiteral("\n") + kept.join(QStringLiteral("\n")) + waitsFor;
    return onNoRecord.isEmpty() ? said : onNoRecord + QStringLiteral("\n\n") + said;
}
