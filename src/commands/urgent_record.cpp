#include "commands/urgent_record.h"

#include <algorithm>

#include "platform/log_root.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"

namespace commands {

namespace {

struct Kept {
    std::uint64_t ticket = 0;
    UrgentAcceptance accepted;
};

struct Record {
    std::vector<Kept> kept;
    bool fileStands = false;
    std::uint64_t lastTicket = 0;
};

Record& record() {
    static Record r;
    return r;
}

// The file in line with what is on record: written whole and flushed, or
// removed once nothing is left.
bool keep(std::string& reason) {
    Record& r = record();
    const std::filesystem::path file = thisWorkstationsUrgentRecord();
    if (r.kept.empty()) {
        if (r.fileStands) r.fileStands = !removeRecordFile(file);
        return true;
    }
    // The newest that the record holds (many more than a run leaves unnamed).
    std::vector<UrgentAcceptance> all;
    const std::size_t from = r.kept.size() > kUrgentAcceptancesMax ? r.kept.size() - kUrgentAcceptancesMax : 0;
    for (std::size_t k = from; k < r.kept.size(); ++k) all.push_back(r.kept[k].accepted);
    if (!writeRecordFile(file, encodeUrgentAcceptances(all), reason)) return false;
    r.fileStands = true;
    return true;
}

std::uint64_t onRecord(const UrgentAcceptance& accepted) {
    Record& r = record();
    r.kept.push_back({++r.lastTicket, accepted});
    return r.lastTicket;
}

}  // namespace

std::filesystem::path thisWorkstationsUrgentRecord() { return logRoot() / urgentRecordFileName(thisWorkstation()); }

std::uint64_t keepUrgentAcceptance(const UrgentAcceptance& accepted, std::string& reason) {
    const std::uint64_t ticket = onRecord(accepted);
    keep(reason);
    return ticket;
}

void clearUrgentAcceptance(std::uint64_t ticket) {
    Record& r = record();
    const auto before = r.kept.size();
    std::erase_if(r.kept, [ticket](const Kept& k) { return k.ticket == ticket; });
    if (r.kept.size() == before) return;
    std::string reason;
    keep(reason);
}

bool urgentAcceptanceKept(std::uint64_t ticket) {
    const auto& kept = record().kept;
    return std::any_of(kept.begin(), kept.end(), [ticket](const Kept& k) { return k.ticket == ticket; });
}

void urgentAcceptanceShownOthers(std::uint64_t ticket) {
    for (Kept& k : record().kept) {
        if (k.ticket != ticket || !k.accepted.namedBefore || k.accepted.namedBefore->othersShown) continue;
        k.accepted.namedBefore->othersShown = true;
        std::string reason;
        keep(reason);
    }
}

std::vector<LogClock> unnamedUrgentAcceptances() {
    std::vector<LogClock> unnamed;
    for (const Kept& k : record().kept)
        if (!k.accepted.namedBefore) unnamed.push_back(k.accepted.acceptedAt);
    return unnamed;
}

UrgentRecordLeft readUrgentRecordLeft() {
    forgetUrgentAcceptances();
    UrgentAcceptancesRead read;
    RecordJudged judged = judgeRecordFile(thisWorkstationsUrgentRecord(), kUrgentRecordMaxBytes,
                                          [&read](std::span<const std::uint8_t> bytes, std::string& damage) {
                                              read = decodeUrgentAcceptances(bytes);
                                              damage = read.damage;
                                              return read.accepted.has_value();
                                          });
    UrgentRecordLeft left;
    left.file = judged.standing;
    left.damage = std::move(judged.damage);
    left.owner = std::move(judged.owner);
    if (left.file != UrgentRecordLeft::File::Sound) return left;
    record().fileStands = true;
    for (const UrgentAcceptance& a : *read.accepted) left.accepted.emplace_back(onRecord(a), a);
    return left;
}

void forgetUrgentAcceptances() {
    Record& r = record();
    r = Record{{}, false, r.lastTicket};
}

QString unidentifiedUrgentText(const LogClock& when) {
    return QStringLiteral("Urgent Programming: an urgent programming was accepted at ") +
           QString::fromStdString(acceptedAtText(when)) +
           QStringLiteral(
               " by a pacemaker the program could not identify, and is in no pacemaker's log:\nplace the wand over the "
               "pacemaker that took it and interrogate it");
}

}  // namespace commands
