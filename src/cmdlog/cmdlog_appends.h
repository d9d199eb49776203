#pragma once
// Entries on their way into their command logs. An entry is written at once
// when its log is free. While another writer holds the log (its hold beside
// the log, or the file's lock) the entry waits and the window does not: it
// is tried again on later turns of the event loop, a frame apart, each log's
// entries in the order they were logged, until it is written (or fails for
// another reason). The close writes what still waits, for a bounded time.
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

// Writes the entry now, when no earlier entry of its log waits and no other
// writer holds the log; `written` then runs before this returns, and 0 is
// returned. Otherwise the entry waits its turn and its number is returned;
// `written` runs once it is written or has failed.
std::uint64_t writeLogEntryInTurn(LogEntryToWrite entry, LogEntryWritten written);

// The entries of the log at `path` that wait, oldest first: each one's
// number and text.
std::vector<std::pair<std::uint64_t, QString>> logEntriesWaitingFor(const std::filesystem::path& path);

// How many entries wait, of every log.
std::size_t logEntriesWaiting();

// How long the close waits for the logs of the entries that wait: longer
// than a killed writer's hold stands.
inline constexpr std::chrono::milliseconds kCloseWritesLogEntriesWithin = kLogHoldWaitAtMost;

// The close: writes every entry that waits, each log's in order, waiting for
// other writers' holds (the event loop does not run meanwhile) until
// `within` has passed. Returns, for each entry that could not be written,
// the words that say so (the log, why, and the entry); none of them waits
// any longer, and no `written` of theirs runs.
std::vector<std::string> writeWaitingLogEntries(std::chrono::milliseconds within = kCloseWritesLogEntriesWithin);
