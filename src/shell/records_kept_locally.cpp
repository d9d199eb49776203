#include "shell/records_kept_locally.h"

#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_record.h"
#include "cmdlog/pending_entries.h"
#include "commands/urgent_record_format.h"
#include "platform/log_root.h"
#include "platform/record_place.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"

namespace {

namespace fs = std::filesystem;

// A record of the workstation's, as both places hold it.
template <typename Item>
struct RecordKind {
    const char* what;     // what it holds, as said
    const char* missing;  // what may be missing while it is not brought in
    std::string fileName;
    std::size_t maxBytes;
    std::size_t maxItems;
    std::function<std::optional<std::vector<Item>>(std::span<const std::uint8_t>, std::string& damage)> decode;
    std::function<std::string(std::span<const Item>)> encode;
};

RecordKind<commands::UrgentAcceptance> urgentRecord() {
    return {"The urgent programmings on record",
            "an urgent programming is in no log",
            commands::urgentRecordFileName(thisWorkstation()),
            commands::kUrgentRecordMaxBytes,
            commands::kUrgentAcceptancesMax,
            [](std::span<const std::uint8_t> bytes, std::string& damage) {
                commands::UrgentAcceptancesRead read = commands::decodeUrgentAcceptances(bytes);
                damage = read.damage;
                return read.accepted;
            },
            [](std::span<const commands::UrgentAcceptance> items) { return commands::encodeUrgentAcceptances(items); }};
}

RecordKind<PendingEntry> keptEntries() {
    return {"The entries kept for their logs",
            "entries are missing from their logs",
            pendingEntriesFileName(thisWorkstation()),
            kPendingEntriesMaxBytes,
            kPendingEntriesMax,
            [](std::span<const std::uint8_t> bytes, std::string& damage) {
                PendingEntriesRead read = decodePendingEntries(bytes);
                damage = read.damage;
                return read.entries;
            },
            [](std::span<const PendingEntry> items) { return encodePendingEntries(items); }};
}

// The record's items as they stand in `read`; none with why when it is not sound.
template <typename Item>
std::optional<std::vector<Item>> itemsOf(const RecordKind<Item>& kind, const RecordFileRead& read,
                                         std::string& damage) {
    switch (read.state) {
        case RecordFileRead::State::None:
            return std::vector<Item>{};
        case RecordFileRead::State::Read:
            return kind.decode(read.bytes, damage);
        case RecordFileRead::State::Unreadable:
        case RecordFileRead::State::ShutToThisUser:
            damage = read.damage;
            return std::nullopt;
    }
    return std::nullopt;
}

QString shown(const fs::path& path) { return QString::fromStdString(path.string()); }

// Brings the record of one kind in; what is said when it could not be.
template <typename Item>
QString bringIn(const RecordKind<Item>& kind) {
    const fs::path kept = localRecordFolder() / kind.fileName;
    const fs::path there = logRoot() / kind.fileName;
    const RecordFileRead local = readRecordFile(kept, kind.maxBytes);
    if (local.state == RecordFileRead::State::None) return {};
    const QString stays =
        QString::fromLatin1(kind.what) + QStringLiteral(" kept on this computer in ") + shown(kept) + QStringLiteral(" ");
    std::string damage;
    const std::optional<std::vector<Item>> items = itemsOf(kind, local, damage);
    if (!items) {
        // Kept aside for whoever looks into it; the next record is written anew.
        const DamagedRecordAside aside = setDamagedRecordAside(kept);
        if (!aside.keptAs.empty()) damagedRecordSeen(aside.keptAs);
        return stays + QStringLiteral("could not be read (%1): ").arg(QString::fromStdString(damage)) +
               (aside.keptAs.empty() ? QStringLiteral("it stays there") : QStringLiteral("it is set aside as %1").arg(shown(aside.keptAs))) +
               QStringLiteral(", and %1").arg(QString::fromLatin1(kind.missing));
    }
    const auto notBrought = [&](const QString& why) {
        return stays + QStringLiteral("could not be brought into the log folder (") + why +
               QStringLiteral("): it stays there, and ") + QString::fromLatin1(kind.missing) +
               QStringLiteral(" until a start brings it in");
    };
    std::string rootDamage;
    std::optional<std::vector<Item>> merged = itemsOf(kind, readRecordFile(there, kind.maxBytes), rootDamage);
    if (!merged) return notBrought(shown(there) + QStringLiteral(": ") + QString::fromStdString(rootDamage));
    // One that stands in both (a start stopped between the write and the
    // removal) is there once.
    for (const Item& item : *items)
        if (std::find(merged->begin(), merged->end(), item) == merged->end()) merged->push_back(item);
    if (merged->size() > kind.maxItems)
        return notBrought(shown(there) + QStringLiteral(" would hold more than it can"));
    std::string reason;
    if (!writeRecordFile(there, kind.encode(*merged), reason)) return notBrought(QString::fromStdString(reason));
    if (!removeRecordFile(kept))
        return stays + QStringLiteral("is in the log folder now and could not be removed: remove it by hand");
    return {};
}

// The items of a kind kept in the folder of the user's own; none when there are none or they cannot be read.
template <typename Item>
std::vector<Item> keptLocally(const RecordKind<Item>& kind) {
    std::string damage;
    return itemsOf(kind, readRecordFile(localRecordFolder() / kind.fileName, kind.maxBytes), damage)
        .value_or(std::vector<Item>{});
}

}  // namespace

QString bringLocalRecordsIn() {
    QStringList notBrought;
    for (const QString& said : {bringIn(urgentRecord()), bringIn(keptEntries())})
        if (!said.isEmpty()) notBrought << said;
    return notBrought.join(QStringLiteral("\n"));
}

QString urgentProgrammingNotInAnyLog() {
    QStringList kept;
    for (const commands::UrgentAcceptance& a : keptLocally(urgentRecord()))
        kept << QStringLiteral("accepted at %1").arg(QString::fromStdString(commands::acceptedAtText(a.acceptedAt)));
    for (const PendingEntry& e : keptLocally(keptEntries())) {
        const std::string text = entryText(e.bytes);
        if (!text.starts_with("Urgent Programming")) continue;
        // On one line, as the grid shows it.
        QString line = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).trimmed();
        line.replace(u'\r', u' ');
        kept << line + QStringLiteral(" (") + QString::fromStdString(e.place) + QStringLiteral(")");
    }
    if (kept.isEmpty()) return {};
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
    return head + QStringLiteral("\n") + kept.join(QStringLiteral("\n"));
}
