#include "cmdlog/cmdlog_appends.h"

#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <thread>

#include "cmdlog/cmdlog_hold.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/journal.h"
#include "platform/bounded_wait.h"
#include "platform/log_root.h"

namespace {

// The turn after which an entry that waits is tried again: about a frame.
constexpr int kTryAgainMs = 20;
// The longest the entries an earlier run kept are written without a turn of
// the event loop between: the window answers meanwhile.
constexpr auto kTakeUpSlice = std::chrono::milliseconds(50);
// How often the run looks whether its log root is there again while its
// entries wait for it on the journal kept on this computer.
constexpr int kLookForTheRootMs = 1000;

struct Waiting {
    std::uint64_t number = 0;
    LogEntryToWrite entry;
    LogEntryWritten written;
    std::uint64_t after = 0;  // entries its log held when it was put on the journal
    std::uint64_t kept = 0;   // its handle on the journal (0: not on it)
    bool earlierRun = false;  // left by an earlier run
    // Kept by an earlier run and not looked for in its log yet: that run may
    // have written it just before it stopped.
    bool unchecked = false;
    // Kept by an earlier run and not told yet in what the start says of
    // them: its words there ("<its text> (<its log>)"); empty once told.
    std::string untold;
};

// An entry as this run put it on the journal before it had its log root.
struct KeptBeforeTheRoot {
    std::uint64_t after = 0;
    std::vector<std::uint8_t> bytes;
};

struct Appends {
    std::deque<Waiting> waiting;  // in the order logged
    std::uint64_t lastNumber = 0;
    QTimer* again = nullptr;
    // The start's taking up of what an earlier run kept: per log, the record
    // after the last of its entries found there or written; what is told
    // once each of them was tried; how many are still untold, and who is
    // told then.
    std::map<std::filesystem::path, std::size_t> nextFrom;
    // The records of each of their logs as first read while they are taken
    // up: what is written there since is this run's, or another
    // workstation's, never one of them.
    std::map<std::filesystem::path, std::vector<std::vector<std::uint8_t>>> logsAsFound;
    EarlierRunEntries takenUp;
    std::size_t untold = 0;
    std::function<void(const EarlierRunEntries&)> whenTakenUp;
    // Entries this run put on the journal before it had its log root: taken
    // up with what an earlier run left once that journal is taken over, and
    // written as this run's own that waited, without a word.
    std::vector<KeptBeforeTheRoot> keptBeforeTheRoot;
    // Entries this run logged while its log root could not take them (away,
    // or its journal there not writable): on the journal kept on this
    // computer, in the order logged, written into their logs in this run
    // once the root is there again.
    std::deque<Waiting> whileAway;
    QTimer* lookForTheRoot = nullptr;
};

Appends& appends() {
    static Appends state;
    return state;
}

LogWriteResult tryWriting(const LogEntryToWrite& e) {
    return tryAppendLogEntry(e.path, e.recLen, e.bytes, e.header, e.newFileHeader);
}

void tryWaitingAgain();

void tryAgainSoon() {
    Appends& a = appends();
    if (a.again == nullptr) {
        a.again = new QTimer;
        a.again->setSingleShot(true);
        QObject::connect(a.again, &QTimer::timeout, &tryWaitingAgain);
    }
    // What an earlier run kept goes on at the next turn; what waits for
    // another writer a frame later.
    const int interval = a.untold > 0 ? 0 : kTryAgainMs;
    if (a.again->isActive() && a.again->interval() <= interval) return;
    a.again->start(interval);
}

// An entry an earlier run kept has been tried for the first time: what the
// start says of it. `result` none: it stood in its log already.
void tell(Waiting& w, const std::optional<LogWriteResult>& result) {
    if (w.untold.empty()) return;
    Appends& a = appends();
    std::string words = std::exchange(w.untold, {});
    --a.untold;
    if (!result) return;
    if (result->waiting) {
        a.takenUp.waiting.push_back(std::move(words));
        return;
    }
    // Said here: its `written` runs only for one that waited.
    w.written = nullptr;
    if (result->ok)
        a.takenUp.written.push_back(std::move(words));
    else
        a.takenUp.notWritten.push_back(words + ": " + result->error);
}

// Whether the earlier run that kept `w` wrote it into its log just before
// it stopped: its very bytes stand there, at or after the entries its log
// held when it began to wait, and after the last of that run's entries
// found there or written since.
bool standsInItsLog(const Waiting& w) {
    Appends& a = appends();
    auto found = a.logsAsFound.find(w.entry.path);
    if (found == a.logsAsFound.end()) {
        LogFileContents log = readLogFile(w.entry.path, w.entry.recLen);
        // A record cut short at the log's end was never written whole: the
        // entry it began is written whole in its place.
        log.records.resize(std::min(log.records.size(), wholeLogEntries(log.size, w.entry.recLen)));
        found = a.logsAsFound.emplace(w.entry.path, std::move(log.records)).first;
    }
    std::size_t& next = a.nextFrom[w.entry.path];
    const std::size_t from = std::max<std::size_t>(w.after, next);
    const std::optional<std::size_t> at = journal::entryWrittenAt(found->second, w.entry.bytes, from);
    if (at) next = *at + 1;
    return at.has_value();
}

// One try of each log's oldest entry, and of the entries after it as long
// as they go; the done ones leave the line (an earlier run's entry that
// stands in its log already among them, without a write). Each entry's
// `written` runs through `report` (none at the close). A try that would
// begin at `until` or later is left for the next call. True when any left
// the line.
bool writeWhatCanGo(const std::function<void(Waiting&, const LogWriteResult&)>& report,
                    std::optional<std::chrono::steady_clock::time_point> until = std::nullopt) {
    Appends& a = appends();
    std::deque<Waiting>& line = a.waiting;
    // Nothing is written where the root the run started with was while it is
    // away (a share's mount point): the entries wait for it.
    if (!journal::rootThere()) return false;
    std::set<std::filesystem::path> held;  // logs another writer holds now
    LogWriteResult heldByAnother;
    heldByAnother.waiting = true;
    bool done = false;
    for (std::size_t i = 0; i < line.size();) {
        if (held.contains(line[i].entry.path)) {
            tell(line[i], heldByAnother);
            ++i;
            continue;
        }
        if (until && std::chrono::steady_clock::now() >= *until) break;
        if (line[i].unchecked && standsInItsLog(line[i])) {
            tell(line[i], std::nullopt);
            journal::entryWritten(line[i].kept);
            line.erase(line.begin() + static_cast<std::ptrdiff_t>(i));
            done = true;
            continue;
        }
        line[i].unchecked = false;
        const LogWriteResult result = tryWriting(line[i].entry);
        if (result.waiting) {
            tell(line[i], result);
            held.insert(line[i].entry.path);
            ++i;
            continue;
        }
        Waiting gone = std::move(line[i]);
        line.erase(line.begin() + static_cast<std::ptrdiff_t>(i));
        done = true;
        if (gone.earlierRun && result.ok) a.nextFrom[gone.entry.path] = static_cast<std::size_t>(result.recordNo - 1);
        // Written: off the journal; a write that failed leaves it there for the next start.
        if (result.ok) journal::entryWritten(gone.kept);
        tell(gone, result);
        report(gone, result);
    }
    return done;
}

// Once each entry an earlier run kept was tried, the start says what became
// of them.
void tellWhenTakenUp() {
    Appends& a = appends();
    if (a.untold > 0) return;
    a.logsAsFound.clear();
    if (!a.whenTakenUp) return;
    journal::removalsWait(false);
    const auto told = std::exchange(a.whenTakenUp, nullptr);
    told(std::exchange(a.takenUp, {}));
}

void tryWaitingAgain() {
    Appends& a = appends();
    writeWhatCanGo(
        [](Waiting& gone, const LogWriteResult& result) {
            if (gone.written) gone.written(result, gone.number, true);
        },
        std::chrono::steady_clock::now() + kTakeUpSlice);
    if (!a.waiting.empty()) tryAgainSoon();
    tellWhenTakenUp();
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

// The entries a log holds whole: the next one goes after them.
std::uint64_t entriesIn(const std::filesystem::path& log, std::size_t recLen) {
    return wholeLogEntries(logFileSize(log).value_or(0), recLen);
}

// Puts an entry at the end of the line of those that wait; its number.
std::uint64_t wait(LogEntryToWrite entry, LogEntryWritten written, std::uint64_t after, std::uint64_t kept) {
    Appends& a = appends();
    const std::uint64_t number = ++a.lastNumber;
    a.waiting.push_back({number, std::move(entry), std::move(written), after, kept, false, false, {}});
    tryAgainSoon();
    return number;
}

// While entries wait for the log root, it is looked for now and then.
void lookForTheRootSoon() {
    Appends& a = appends();
    if (a.lookForTheRoot == nullptr) {
        a.lookForTheRoot = new QTimer;
        a.lookForTheRoot->setInterval(kLookForTheRootMs);
        QObject::connect(a.lookForTheRoot, &QTimer::timeout, [] { writeWhatWaitedForTheLogRoot(); });
    }
    if (!a.lookForTheRoot->isActive()) a.lookForTheRoot->start();
}

// An entry the log root cannot take now waits on the journal kept on this
// computer: said at once, with where it waits.
std::uint64_t waitForTheRoot(LogEntryToWrite entry, LogEntryWritten written, std::uint64_t after,
                             std::uint64_t kept) {
    Appends& a = appends();
    const std::uint64_t number = ++a.lastNumber;
    const std::string words = "The log folder " + logRoot().string() +
                              " is not there or cannot be written: the entry \"" + oneLine(entry.text) +
                              "\" and those after it wait on this computer in " +
                              journal::thisWorkstationsJournal().string() +
                              " and are written into their logs once the log folder is there again";
    // Said once while the root is away, of the first entry that waits.
    const bool first = a.whileAway.empty();
    a.whileAway.push_back({number, std::move(entry), std::move(written), after, kept, false, false, {}});
    lookForTheRootSoon();
    if (first) runAtTop([words] { reportLogFileError(words); });
    return number;
}

bool earlierEntryWaitsFor(const std::filesystem::path& log) {
    for (const Waiting& w : appends().waiting)
        if (w.entry.path == log) return true;
    return false;
}

}  // namespace

std::uint64_t writeLogEntryInTurn(LogEntryToWrite entry, LogEntryWritten written) {
    const std::uint64_t after = entriesIn(entry.path, entry.recLen);
    const std::uint64_t kept = journal::entryAhead(entry.path, entry.bytes, entry.header, entry.newFileHeader, after);
    if (journal::keptAwayFromTheLogRoot()) {
        // While the run has no log root no log can be written: the entry
        // waits on the journal kept on this computer, and goes into its log
        // from the start that has the log root. Its `written` runs only when
        // it cannot be kept.
        if (journal::entryKeptOnDisk(kept)) {
            if (!journal::awayFromTheRoot()) {
                appends().keptBeforeTheRoot.push_back({after, std::move(entry.bytes)});
                return 0;
            }
            // The root away or not writable: the entry waits for it. A root
            // that is there and writable takes its logs even while its journal
            // cannot be written (its file another user's, or damaged).
            if (!journal::rootThere() || !journal::refusalOfCommands(logRoot()).isEmpty() ||
                !appends().whileAway.empty())
                return waitForTheRoot(std::move(entry), std::move(written), after, kept);
        } else {
            LogWriteResult failed;
            failed.error = "Cannot keep the entry \"" + oneLine(entry.text) + "\" for " + entry.path.string() +
                           " in " + journal::thisWorkstationsJournal().string() + ": it is on no record, note it";
            if (written) written(failed, 0, false);
            return 0;
        }
    }
    if (!earlierEntryWaitsFor(entry.path) && journal::rootThere()) {
        LogWriteResult result = tryWriting(entry);
        if (!result.waiting) {
            // Written: off the journal; a write that failed leaves it there for the next start.
            if (result.ok) journal::entryWritten(kept);
            // Neither its log nor any journal holds it: said so.
            if (!result.ok && !journal::entryKeptOnDisk(kept)) result.error += "; the entry is on no record, note it";
            if (written) written(result, 0, false);
            return 0;
        }
    }
    return wait(std::move(entry), std::move(written), after, kept);
}

bool writeWhatWaitedForTheLogRoot() {
    Appends& a = appends();
    if (journal::awayFromTheRoot() && !journal::backToTheRoot()) return false;
    if (a.lookForTheRoot != nullptr) a.lookForTheRoot->stop();
    if (a.whileAway.empty()) return true;
    // Into the line in the order they were logged, each log's behind what
    // waits for it already from before.
    for (Waiting& w : a.whileAway) a.waiting.push_back(std::move(w));
    a.whileAway.clear();
    std::stable_sort(a.waiting.begin(), a.waiting.end(),
                     [](const Waiting& x, const Waiting& y) { return x.number < y.number; });
    tryWaitingAgain();
    return true;
}

std::vector<std::pair<std::uint64_t, QString>> logEntriesWaitingFor(const std::filesystem::path& path) {
    std::vector<std::pair<std::uint64_t, QString>> found;
    // An earlier run's entry the start has not tried yet may stand in the
    // log already.
    for (const auto* line : {&appends().waiting, &appends().whileAway})
        for (const Waiting& w : *line)
            if (w.entry.path == path && w.untold.empty()) found.emplace_back(w.number, w.entry.text);
    std::sort(found.begin(), found.end());
    return found;
}

std::size_t logEntriesWaiting() { return appends().waiting.size() + appends().whileAway.size(); }

LogEntriesLeft writeWaitingLogEntries(std::chrono::milliseconds within) {
    Appends& a = appends();
    if (a.again != nullptr) a.again->stop();
    // What an earlier run kept and this one has not taken up yet is written
    // with the rest, and is told with the rest of what the close left.
    a.whenTakenUp = nullptr;
    journal::removalsWait(false);
    // Entries whose write failed at the close are kept with those still waiting.
    std::vector<std::pair<Waiting, std::string>> left;
    const auto report = [&left](Waiting& gone, const LogWriteResult& result) {
        if (!result.ok) left.emplace_back(std::move(gone), result.error);
    };
    // What waited for the log root goes with the rest when it is back.
    writeWhatWaitedForTheLogRoot();
    if (a.lookForTheRoot != nullptr) a.lookForTheRoot->stop();
    const auto giveUp = std::chrono::steady_clock::now() + within;
    for (;;) {
        writeWhatCanGo(report);
        // No log is written while the root is away: nothing to wait for.
        if (a.waiting.empty() || !journal::rootThere() || std::chrono::steady_clock::now() >= giveUp) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kTryAgainMs));
    }
    std::vector<std::pair<Waiting, std::string>> away;
    for (Waiting& w : a.whileAway) {
        std::string why = "The log folder " + logRoot().string() + " is not there or cannot be written";
        away.emplace_back(std::move(w), std::move(why));
    }
    a.whileAway.clear();
    for (Waiting& w : a.waiting) {
        std::string why = journal::rootThere()
                              ? "Cannot write the log file " + w.entry.path.string() + ": " + kLogHeldReason
                              : "The log folder " + logRoot().string() + " is not there";
        left.emplace_back(std::move(w), std::move(why));
    }
    for (auto& item : away) left.push_back(std::move(item));
    a.waiting.clear();
    a.untold = 0;
    a.takenUp = {};
    a.keptBeforeTheRoot.clear();
    a.nextFrom.clear();
    a.logsAsFound.clear();
    // Kept in the order logged.
    std::sort(left.begin(), left.end(), [](const auto& x, const auto& y) { return x.first.number < y.first.number; });
    // Each stays on the journal for the next start: said kept when the
    // journal holds it on disk.
    std::string reason;
    const bool stored = journal::flush(reason);
    LogEntriesLeft out;
    for (const auto& [w, why] : left) {
        const std::string entry = "the entry \"" + oneLine(w.entry.text) + "\"";
        if (stored && journal::entryKeptOnDisk(w.kept))
            out.kept.push_back(why + "; " + entry + " is kept" +
                               (journal::keptAwayFromTheLogRoot()
                                    ? " on this computer in " + journal::thisWorkstationsJournal().string() +
                                          " and written by the next start with the log folder " + logRoot().string()
                                    : std::string(" and written by the next start")));
        else
            out.lost.push_back(why + "; " + entry + " is not written" +
                               (w.kept != 0 && !reason.empty() ? " (it cannot be kept: " + reason + ")" : "") +
                               ": it is on no record, note it");
    }
    removeLeftLogHolds();
    return out;
}

void writeEntriesOfAnEarlierRun(std::vector<std::pair<std::uint64_t, journal::Entry>> entries,
                                LogEntryWritten writtenLater, std::function<void(const EarlierRunEntries&)> takenUp) {
    Appends& a = appends();
    a.takenUp = {};
    a.whenTakenUp = std::move(takenUp);
    journal::removalsWait(true);
    const std::filesystem::path root = logRoot();
    // Each waits its turn behind what waits for its log already, and so does
    // every entry this run logs meanwhile for it; they are taken up a slice
    // at a time (tryWaitingAgain), the first one now.
    for (auto& item : entries) {
        const auto& kept = item.first;
        auto& e = item.second;
        const std::filesystem::path log = *journal::logAtPlace(root, e.place);
        const std::size_t recLen = e.bytes.size();
        const QString text = textOf(e.bytes);
        // One this run put on the journal before it had its log root is
        // written as this run's own that waited, without a word.
        const auto ours =
            std::find_if(a.keptBeforeTheRoot.begin(), a.keptBeforeTheRoot.end(),
                         [&e](const KeptBeforeTheRoot& k) { return k.after == e.after && k.bytes == e.bytes; });
        std::string words = ours != a.keptBeforeTheRoot.end() ? std::string() : oneLine(text) + " (" + e.place + ")";
        if (ours != a.keptBeforeTheRoot.end()) a.keptBeforeTheRoot.erase(ours);
        const bool told = !words.empty();
        a.waiting.push_back({++a.lastNumber,
                             LogEntryToWrite{log, recLen, std::move(e.bytes), e.header, e.newFileHeader, text},
                             writtenLater, e.after, kept, true, true, std::move(words)});
        if (told) ++a.untold;
    }
    tryWaitingAgain();
}
