#include "cmdlog/cmdlog_appends.h"

#include <QTimer>

#include <deque>
#include <set>
#include <thread>

namespace {

// The turn after which an entry that waits is tried again: about a frame.
constexpr int kTryAgainMs = 20;

struct Waiting {
    std::uint64_t number = 0;
    LogEntryToWrite entry;
    LogEntryWritten written;
};

struct Appends {
    std::deque<Waiting> waiting;  // in the order logged
    std::uint64_t lastNumber = 0;
    QTimer* again = nullptr;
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
        a.again->setInterval(kTryAgainMs);
        QObject::connect(a.again, &QTimer::timeout, &tryWaitingAgain);
    }
    if (!a.again->isActive()) a.again->start();
}

// One try of each log's oldest entry, and of the entries after it as long
// as they go; the done ones leave the line. Each entry's `written` runs
// through `report` (none at the close).
void writeWhatCanGo(const std::function<void(Waiting&, const LogWriteResult&)>& report) {
    std::deque<Waiting>& line = appends().waiting;
    std::set<std::filesystem::path> held;  // logs another writer holds now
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
        Waiting done = std::move(line[i]);
        line.erase(line.begin() + static_cast<std::ptrdiff_t>(i));
        report(done, result);
    }
}

void tryWaitingAgain() {
    writeWhatCanGo([](Waiting& done, const LogWriteResult& result) {
        if (done.written) done.written(result, done.number, true);
    });
    if (!appends().waiting.empty()) tryAgainSoon();
}

// The words for an entry the close could not write.
std::string notWritten(const LogEntryToWrite& e, const std::string& error) {
    QString text = e.text;
    text.replace(u'\r', u' ');
    return error + "; the entry \"" + text.toStdString() + "\" is not written";
}

}  // namespace

std::uint64_t writeLogEntryInTurn(LogEntryToWrite entry, LogEntryWritten written) {
    Appends& a = appends();
    bool earlierWaits = false;
    for (const Waiting& w : a.waiting) earlierWaits = earlierWaits || w.entry.path == entry.path;
    if (!earlierWaits) {
        const LogWriteResult result = tryWriting(entry);
        if (!result.waiting) {
            if (written) written(result, 0, false);
            return 0;
        }
    }
    const std::uint64_t number = ++a.lastNumber;
    a.waiting.push_back({number, std::move(entry), std::move(written)});
    tryAgainSoon();
    return number;
}

std::vector<std::pair<std::uint64_t, QString>> logEntriesWaitingFor(const std::filesystem::path& path) {
    std::vector<std::pair<std::uint64_t, QString>> found;
    for (const Waiting& w : appends().waiting)
        if (w.entry.path == path) found.emplace_back(w.number, w.entry.text);
    return found;
}

std::size_t logEntriesWaiting() { return appends().waiting.size(); }

std::vector<std::string> writeWaitingLogEntries(std::chrono::milliseconds within) {
    Appends& a = appends();
    if (a.again != nullptr) a.again->stop();
    std::vector<std::string> lost;
    const auto report = [&lost](Waiting& done, const LogWriteResult& result) {
        if (!result.ok) lost.push_back(notWritten(done.entry, result.error));
    };
    const auto giveUp = std::chrono::steady_clock::now() + within;
    for (;;) {
        writeWhatCanGo(report);
        if (a.waiting.empty() || std::chrono::steady_clock::now() >= giveUp) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kTryAgainMs));
    }
    for (const Waiting& w : a.waiting)
        lost.push_back(notWritten(w.entry, "Cannot write the log file " + w.entry.path.string() + ": " + kLogHeldReason));
    a.waiting.clear();
    return lost;
}
