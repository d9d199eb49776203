#include "commands/urgent_record.h"

#include <algorithm>

#include "platform/record_place.h"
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
    // What another run left in the file this run writes to, which this run
    // has not taken up (readUrgentRecordLeft): kept in it with this run's
    // own. Read once for each file (a run writes to the folder of the
    // user's own until it has its log root, record_place.h).
    std::vector<UrgentAcceptance> leftThere;
    std::filesystem::path leftThereIn;
};

Record& record() {
    static Record r;
    return r;
}

bool ownAcceptance(const UrgentAcceptance& a) {
    const auto& kept = record().kept;
    return std::any_of(kept.begin(), kept.end(), [&a](const Kept& k) { return k.accepted == a; });
}

// What stands in the record file `file` besides this run's own. A damaged
// file is set aside (told by the start that takes the record up), so that
// this run's record can be written.
std::vector<UrgentAcceptance> standingBesidesOwn(const std::filesystem::path& file) {
    std::vector<UrgentAcceptance> standing;
    const RecordFileRead read = readRecordFile(file, kUrgentRecordMaxBytes);
    if (read.state == RecordFileRead::State::None || read.state == RecordFileRead::State::ShutToThisUser)
        return standing;
    const UrgentAcceptancesRead decoded = read.state == RecordFileRead::State::Read
                                              ? decodeUrgentAcceptances(read.bytes)
                                              : UrgentAcceptancesRead{};
    if (!decoded.accepted) {
        setDamagedRecordAside(file);
        return standing;
    }
    for (const UrgentAcceptance& a : *decoded.accepted)
        if (!ownAcceptance(a)) standing.push_back(a);
    return standing;
}

// The file in line with what is on record: written whole and flushed, or
// removed once nothing is left.
bool keep(std::string& reason) {
    Record& r = record();
    const std::filesystem::path file = thisWorkstationsUrgentRecord();
    if (r.leftThereIn != file) {
        if (recordsGoLocally() && !makeLocalRecordFolder(reason)) return false;
        r.leftThere = standingBesidesOwn(file);
        r.leftThereIn = file;
        r.fileStands = r.fileStands || !r.leftThere.empty();
    }
    if (r.kept.empty() && r.leftThere.empty()) {
        if (r.fileStands) r.fileStands = !removeRecordFile(file);
        return true;
    }
    // The newest that the record holds (many more than a run leaves unnamed).
    std::vector<UrgentAcceptance> all = r.leftThere;
    for (const Kept& k : r.kept) all.push_back(k.accepted);
    if (all.size() > kUrgentAcceptancesMax)
        all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(kUrgentAcceptancesMax));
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

std::filesystem::path thisWorkstationsUrgentRecord() {
    return whereTheRecordGoes() / urgentRecordFileName(thisWorkstation());
}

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
    // This run's own stay on record as they are: those it kept while it had
    // no log root are in the file too, brought in with the rest.
    Record& r = record();
    const std::filesystem::path file = thisWorkstationsUrgentRecord();
    r.leftThere.clear();
    r.leftThereIn = file;
    UrgentAcceptancesRead read;
    RecordJudged judged = judgeRecordFile(file, kUrgentRecordMaxBytes,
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
    r.fileStands = true;
    for (const UrgentAcceptance& a : *read.accepted)
        if (!ownAcceptance(a)) left.accepted.emplace_back(onRecord(a), a);
    return left;
}

void forgetUrgentAcceptances() {
    Record& r = record();
    r = Record{{}, false, r.lastTicket, {}, {}};
}

QString unidentifiedUrgentText(const LogClock& when) {
    return QStringLiteral("Urgent Programming: an urgent programming was accepted at ") +
           QString::fromStdString(acceptedAtText(when)) +
           QStringLiteral(
               " by a pacemaker the program could not identify, and is in no pacemaker's log:\nplace the wand over the "
               "pacemaker that took it and interrogate it");
}

}  // namespace commands
