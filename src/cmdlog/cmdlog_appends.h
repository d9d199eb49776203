#pragma once
// Entries on their way into their command logs. An entry is written at once
// when its log is free. While another writer holds the log (its hold beside
// the log, or the file's lock) the entry waits and the window does not: it
// is tried again on later turns of the event loop, a frame apart, each log's
// entries in the order they were logged, until it is written (or fails for
// another reason). The close writes what still waits, for a bounded time.
//
// Nothing a run could not write is lost however the run ends: every entry is
// on the workstation's journal (cmdlog/journal.h) before it is written and
// until its log holds it, and what the close could not write stays there;
// the next start writes them into their logs, in their order and with their
// own times, as soon as the logs can be held.
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/journal_format.h"

// One entry for one log: its bytes and what the append writes with them
// (see tryAppendLogEntry), and its text as the grid shows it.
struct LogEntryToWrite {
    std::filesystem::path path;
    std::size_t recLen = 0;
    std::vector<std::uint8_t> bytes;
    std::optional<CmdLogHeader> header;
    CmdLogHeader newFileHeader;
    QString text;
};

// What became of an entry: written or failed (never `waiting`). `number` is
// the entry's while it waited (0 when it was written at once), `late` true
// when it waited.
using LogEntryWritten = std::function<void(const LogWriteResult& written, std::uint64_t number, bool late)>;

// Puts the entry on the journal, then writes it now, when no earlier entry
// of its log waits and no other writer holds the log; `written` then runs
// before this returns, and 0 is returned. One whose write fails stays on the
// journal for the next start. Otherwise the entry waits its turn and its number is returned;
// `written` runs once it is written or has failed.
std::uint64_t writeLogEntryInTurn(LogEntryToWrite entry, LogEntryWritten written);

// While the log root the run started with cannot take its entries (away,
// or its journal there not writable), each entry waits on the journal kept
// on this computer, said in a box, and its row in the grid holds no record
// yet. Once the root is there again, and its journal can be written there,
// the journal goes back to it and those entries are written into their logs,
// in the order logged: at the next command, or within a few seconds (the
// root is looked for every second meanwhile). True when nothing waits for
// the root any longer.
bool writeWhatWaitedForTheLogRoot();

// The entries of the log at `path` that wait, oldest first: each one's
// number and text.
std::vector<std::pair<std::uint64_t, QString>> logEntriesWaitingFor(const std::filesystem::path& path);

// How many entries wait, of every log.
std::size_t logEntriesWaiting();

// How long the close waits for the logs of the entries that wait: longer
// than a killed writer's hold stands.
inline constexpr std::chrono::milliseconds kCloseWritesLogEntriesWithin = kLogHoldWaitAtMost;

// What the close left of the entries it could not write: for each, the
// words that say so (the log, why, and the entry).
struct LogEntriesLeft {
    std::vector<std::string> kept;  // kept for the next start, which writes them
    std::vector<std::string> lost;  // neither written nor kept (the journal cannot be written)
};

// The close: writes every entry that waits, each log's in order, waiting for
// other writers' holds (the event loop does not run meanwhile) until
// `within` has passed. What could not be written (its log still held, or its
// write failed) stays on the journal for the next start. None of them waits
// any longer, and no `written` of theirs runs.
LogEntriesLeft writeWaitingLogEntries(std::chrono::milliseconds within = kCloseWritesLogEntriesWithin);

// The start: the entries an earlier run of this workstation left on the
// journal (each with the handle it is kept under) are written into their
// logs, each unless it stands there already; one whose log
// another writer holds waits for it as any entry does (and stays kept until
// written), one whose write fails stays kept for the next start. They are
// written in their order, a slice of at most about 50 ms at a time with the
// window answering between slices (2,000 of them take seconds); an entry
// this run logs meanwhile for one of their logs waits behind them.
struct EarlierRunEntries {
    // For each entry, "<its text> (<its log>)": written now; waiting for its
    // log, which another writer holds; or not written (with why), kept for
    // the next start.
    std::vector<std::string> written;
    std::vector<std::string> waiting;
    std::vector<std::string> notWritten;
};
// `takenUp` runs once every entry has been tried, with the lists, before
// this returns when the first slice took them all. It does not run when the
// close comes first (writeWaitingLogEntries writes the rest and tells what
// it could not). `writtenLater` runs for each entry that waited, once it is
// written or its write failed (it then stays kept for the next start).
void writeEntriesOfAnEarlierRun(std::vector<std::pair<std::uint64_t, journal::Entry>> entries,
                                LogEntryWritten writtenLater, std::function<void(const EarlierRunEntries&)> takenUp);
