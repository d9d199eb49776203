#include "cmdlog/cmdlog_appends.h"

#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <thread>

#include "cmdlog/cmdlog_hold.h"
#include "cmdlog/pending_entries.h"
#include "platform/log_root.h"
#include "platform/workstation_records.h"
#include "platform/workstation.h"

namespace {

// The turn after which an entry that waits is tried again: about a frame.
constexpr int kTryAgainMs = 20;

struct Waiting {
    std::uint64_t number = 0;
    LogEntryToWrite entry;
    LogEntryWritten written;
    std::uint64_t after = 0;  // entries its log held when it began to wait
    bool earlierRun = false;  // kept by an earlier run: one whose write fails stays kept
};

struct Appends {
    std::deque<Waiting> waiting;  // in the order logged
    std::uint64_t lastNumber = 0;
    QTimer* again = nullptr;
    // Entries of an earlier run whose write failed at this start: kept for
    // the next one.
    std::vector<PendingEntry> carried;
    bool keptFileStands = false;  // the file of kept entries stands in the log root
};

Appends& appends() {
    static Appends state;
    return state;
}

LogWriteResult tryWriting(const LogEntryToWrite& e) {
    return tryAppendLogEntry(e.path, e.recLen, e.bytes, e.header, e.newFileHeader);
}

// The entry as the file of kept entries holds it; none for a log outside the
// log root (a log the user chose elsewhere), which cannot be kept there.
std::optional<PendingEntry> pendingOf(const LogEntryToWrite& e, std::uint64_t after) {
    const std::optional<std::string> place = logPlaceInRoot(logRoot(), e.path);
    if (!place || (e.bytes.size() != kCmdLogRecLen && e.bytes.size() != kCmdLogRecNLen)) return std::nullopt;
    return PendingEntry{*place, after, e.header, e.newFileHeader, e.bytes};
}

// Keeps what waits (and what an earlier run left that could not be written)
// in the file of kept entries, or removes it once nothing is left; false
// when it cannot be written. Entries that cannot be kept there are left out.
bool keepWhatWaits() {
    Appends& a = appends();
    std::vector<PendingEntry> kept = a.carried;
    for (const Waiting& w : a.waiting)
        if (std::optional<PendingEntry> p = pendingOf(w.entry, w.after)) kept.push_back(std::move(*p));
    const std::filesystem::path file = thisWorkstationsPendingEntries();
    if (kept.empty()) {
        if (a.keptFileStands) a.keptFileStands = !removeRecordFile(file);
        return true;
    }
    std::string reason;
    if (!writeRecordFile(file, encodePendingEntries(kept), reason)) return false;
    a.keptFileStands = true;
    return true;
}

void tryWaitingAgain();

void tryAgainSoon() {
    Appends& a = appends();
    if (a.again == nullptr) {
        a.again = new QTimer;
        a.again->setSingleShot(true);
        a.again->setInterval(kTryAgainMs);
        QObject::connect(a.again, &QTimer::timeout, &tryWaitingAgain);
    }
    if (!a.again->isActive()) a.again->start();
}

// One try of each log's oldest entry, and of the entries after it as long
// as they go; the done ones leave the line. Each entry's `written` runs
// through `report` (none at the close). True when any left the line.
bool writeWhatCanGo(const std::function<void(Waiting&, const LogWriteResult&)>& report) {
    std::deque<Waiting>& line = appends().waiting;
    std::set<std::filesystem::path> held;  // logs another writer holds now
    bool done = false;
    for (std::size_t i = 0; i < line.size();) {
        if (held.contains(line[i].entry.path)) {
            ++i;
            continue;
        }
        const LogWriteResult result = tryWriting(line[i].entry);
        if (result.waiting) {
            held.insert(line[i].entry.path);
            ++i;
            continue;
        }
        Waiting gone = std::move(line[i]);
        line.erase(line.begin() + static_cast<std::ptrdiff_t>(i));
        done = true;
        report(gone, result);
    }
    return done;
}

void tryWaitingAgain() {
    const bool done = writeWhatCanGo([](Waiting& gone, const LogWriteResult& result) {
        if (gone.earlierRun && !result.ok)
            if (std::optional<PendingEntry> p = pendingOf(gone.entry, gone.after)) appends().carried.push_back(*p);
        if (gone.written) gone.written(result, gone.number, true);
    });
    if (done) keepWhatWaits();
    if (!appends().waiting.empty()) tryAgainSoon();
}

// The entry's text on one line.
std::string oneLine(QString text) {
    text.replace(u'\r', u' ');
    return text.toStdString();
}

// The text an entry's bytes hold, as the grid shows it.
QString textOf(std::span<const std::uint8_t> bytes) {
    const std::string text = entryText(bytes);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::uint64_t entriesIn(const std::filesystem::path& log, std::size_t recLen) {
    return logEntryCount(logFileSize(log).value_or(0), recLen);
}

// Puts an entry at the end of the line of those that wait; its number.
std::uint64_t wait(LogEntryToWrite entry, LogEntryWritten written, std::uint64_t after) {
    Appends& a = appends();
    const std::uint64_t number = ++a.lastNumber;
    a.waiting.push_back({number, std::move(entry), std::move(written), after, false});
    keepWhatWaits();
    tryAgainSoon();
    return number;
}

bool earlierEntryWaitsFor(const std::filesystem::path& log) {
    for (const Waiting& w : appends().waiting)
        if (w.entry.path == log) return true;
    return false;
}

}  // namespace

std::filesystem::path thisWorkstationsPendingEntries() { return logRoot() / pendingEntriesFileName(thisWorkstation()); }

std::uint64_t writeLogEntryInTurn(LogEntryToWrite entry, LogEntryWritten written) {
    if (!earlierEntryWaitsFor(entry.path)) {
        const LogWriteResult result = tryWriting(entry);
        if (!result.waiting) {
            if (written) written(result, 0, false);
            return 0;
        }
    }
    const std::uint64_t after = entriesIn(entry.path, entry.recLen);
    return wait(std::move(entry), std::move(written), after);
}

std::vector<std::pair<std::uint64_t, QString>> logEntriesWaitingFor(const std::filesystem::path& path) {
    std::vector<std::pair<std::uint64_t, QString>> found;
    for (const Waiting& w : appends().waiting)
        if (w.entry.path == path) found.emplace_back(w.number, w.entry.text);
    return found;
}

std::size_t logEntriesWaiting() { return appends().waiting.size(); }

LogEntriesLeft writeWaitingLogEntries(std::chrono::milliseconds within) {
    Appends& a = appends();
    if (a.again != nullptr) a.again->stop();
    // Entries whose write failed at the close are kept with those still waiting.
    std::vector<std::pair<Waiting, std::string>> left;
    const auto report = [&left](Waiting& gone, const LogWriteResult& result) {
        if (!result.ok) left.emplace_back(std::move(gone), result.error);
    };
    const auto giveUp = std::chrono::steady_clock::now() + within;
    for (;;) {
        writeWhatCanGo(report);
        if (a.waiting.empty() || std::chrono::steady_clock::now() >= giveUp) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kTryAgainMs));
    }
    for (Waiting& w : a.waiting) {
        std::string why = "Cannot write the log file " + w.entry.path.string() + ": " + kLogHeldReason;
        left.emplace_back(std::move(w), std::move(why));
    }
    a.waiting.clear();
    // Kept in the order logged.
    std::sort(left.begin(), left.end(), [](const auto& x, const auto& y) { return x.first.number < y.first.number; });
    std::vector<PendingEntry> kept = std::exchange(a.carried, {});
    std::vector<bool> keepable;
    for (const auto& [w, why] : left) {
        std::optional<PendingEntry> p = pendingOf(w.entry, w.after);
        keepable.push_back(p.has_value());
        if (p) kept.push_back(std::move(*p));
    }
    std::string reason;
    const std::filesystem::path file = thisWorkstationsPendingEntries();
    bool stored = true;
    if (!kept.empty())
        stored = writeRecordFile(file, encodePendingEntries(kept), reason);
    else if (a.keptFileStands)
        removeRecordFile(file);
    a.keptFileStands = false;
    LogEntriesLeft out;
    for (std::size_t k = 0; k < left.size(); ++k) {
        const auto& [w, why] = left[k];
        const std::string entry = "the entry \"" + oneLine(w.entry.text) + "\"";
        if (stored && keepable[k])
            out.kept.push_back(why + "; " + entry + " is kept and written by the next start");
        else
            out.lost.push_back(why + "; " + entry + " is not written" +
                               (keepable[k] ? " (it cannot be kept: " + reason + ")" : ""));
    }
    removeLeftLogHolds();
    return out;
}

EarlierRunEntries writeEntriesOfAnEarlierRun(LogEntryWritten writtenLater) {
    EarlierRunEntries out;
    out.path = thisWorkstationsPendingEntries();
    const RecordFileRead file = readRecordFile(out.path, kPendingEntriesMaxBytes);
    std::vector<PendingEntry> entries;
    switch (file.state) {
        case RecordFileRead::State::None:
            return out;
        case RecordFileRead::State::ShutToThisUser:
            out.file = EarlierRunEntries::File::OtherUsers;
            out.owner = file.owner;
            out.damage = file.damage;
            return out;
        case RecordFileRead::State::Unreadable:
            out.file = EarlierRunEntries::File::Damaged;
            out.damage = file.damage;
            return out;
        case RecordFileRead::State::Read: {
            PendingEntriesRead read = decodePendingEntries(file.bytes);
            if (!read.entries) {
                // Another user's damaged file stays that user's.
                out.file = file.owner.empty() ? EarlierRunEntries::File::Damaged : EarlierRunEntries::File::OtherUsers;
                out.owner = file.owner;
                out.damage = read.damage;
                return out;
            }
            entries = std::move(*read.entries);
            break;
        }
    }
    out.file = EarlierRunEntries::File::Sound;
    Appends& a = appends();
    a.keptFileStands = true;
    const std::filesystem::path root = logRoot();
    // Per log, the record after the last entry of it found or written.
    std::map<std::string, std::size_t> nextFrom;
    for (PendingEntry& e : entries) {
        const std::filesystem::path log = *logAtPlace(root, e.place);
        const std::size_t recLen = e.bytes.size();
        LogEntryToWrite entry{log, recLen, e.bytes, e.header, e.newFileHeader, textOf(e.bytes)};
        const std::string words = oneLine(entry.text) + " (" + e.place + ")";
        const auto waitItsTurn = [&] {
            a.waiting.push_back({++a.lastNumber, std::move(entry), writtenLater, e.after, true});
            out.waiting.push_back(words);
        };
        if (earlierEntryWaitsFor(log)) {
            waitItsTurn();
            continue;
        }
        // Written already by the run that kept it, just before it stopped.
        const LogFileContents contents = readLogFile(log, recLen);
        const std::size_t from = std::max<std::size_t>(e.after, nextFrom[e.place]);
        if (const std::optional<std::size_t> at = pendingEntryWritten(contents.records, e.bytes, from)) {
            nextFrom[e.place] = *at + 1;
            continue;
        }
        const LogWriteResult result = tryWriting(entry);
        if (result.ok) {
            nextFrom[e.place] = static_cast<std::size_t>(result.recordNo - 1);
            out.written.push_back(words);
        } else if (result.waiting) {
            waitItsTurn();
        } else {
            out.notWritten.push_back(words + ": " + result.error);
            a.carried.push_back(std::move(e));
        }
    }
    keepWhatWaits();
    if (!a.waiting.empty()) tryAgainSoon();
    return out;
}
