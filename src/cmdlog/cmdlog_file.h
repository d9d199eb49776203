#pragma once
// Reading and appending the per-pacemaker files of fixed-length records:
// record 1 holds the 3-byte header, records 2 and on the entries, record n at
// byte offset (n - 1) x the record length. Every call opens the file, does its
// work and closes it again, on every path.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_record.h"

// What a reader found in a log file.
struct LogFileContents {
    bool ok = false;      // false: the file exists but could not be read (see error)
    bool exists = false;  // false: no such file (not an error)
    std::uintmax_t size = 0;
    CmdLogHeader header;  // the first 3 bytes; missing bytes read as 0
    // Records 2 and on, each `recLen` bytes. The last one may have been cut
    // short: its missing bytes read as 0, so the listing and the record
    // numbers of the writer stay in step.
    std::vector<std::vector<std::uint8_t>> records;
    std::string error;
};

// Reads the header and every entry of a file of `recLen`-byte records.
LogFileContents readLogFile(const std::filesystem::path& path, std::size_t recLen);

// Reads entry record `recordNo` (2 = the first entry) of a file of
// `recLen`-byte records; none when the file has no such record or cannot be
// read. A record cut short reads as the listing shows it.
std::optional<std::vector<std::uint8_t>> readLogRecord(const std::filesystem::path& path, std::size_t recLen,
                                                       long recordNo);

// Reads only the header (a file of 0 bytes has none).
struct LogHeaderRead {
    bool ok = false;
    bool exists = false;
    bool empty = true;  // 0 bytes
    CmdLogHeader header;
    std::string error;
};
LogHeaderRead readLogHeader(const std::filesystem::path& path);

// Entry k of a file of `recLen`-byte records lies at record k + 1. A file's
// entry count counts a last record cut short, as the readers list it.
std::size_t logEntryCount(std::uintmax_t fileSize, std::size_t recLen);
// The entries a file holds whole: a last record cut short (a write that was
// killed) is not one of them.
std::size_t wholeLogEntries(std::uintmax_t fileSize, std::size_t recLen);

// The size of a file; none when it cannot be read.
std::optional<std::uintmax_t> logFileSize(const std::filesystem::path& path);
// True when a file of `recLen`-byte entries ends inside an entry (cut short
// or followed by stray bytes); a header alone is a whole log.
bool logEndsInsideEntry(std::uintmax_t fileSize, std::size_t recLen);

struct LogWriteResult {
    bool ok = false;
    long recordNo = 0;   // record number the entry was written as (2 = first entry)
    std::string error;   // for the user, when !ok
    std::string reason;  // the bare cause within `error`
    // Nothing was written: another writer holds the log (its hold beside
    // the log, or the file's lock). `error` says so, for a caller that
    // waits no longer.
    bool waiting = false;
};

// Why an entry is not written while another writer holds its log.
inline constexpr const char* kLogHeldReason = "another writer holds it";

// Appends one entry at the end of the file, creating the file (its owner's,
// and the group's of a folder a group shares) when it does not exist, while
// this writer holds the log: its hold beside the log (cmdlog/cmdlog_hold.h),
// taken where it can be made, and the file's lock. Never waits: where
// another writer holds the log, nothing is written and the result says
// `waiting`, to be tried again later. A log that is a symbolic link is never
// written through: the write fails and says so. The entry goes right after
// the last whole record: a record cut short at the log's end (its writer
// was killed in the write, and still holds the entry to write it whole) is
// replaced by it. `header`, when given, is written over bytes 0 to 2; a file
// that has no complete header yet gets `newFileHeader`, so a new log always
// starts with its header. The entry is on the disk (flushed) when the
// result says it is written. A failed append leaves the file as it was. A
// file of another user that may not be opened is named with its owner.
LogWriteResult tryAppendLogEntry(const std::filesystem::path& path, std::size_t recLen,
                                 std::span<const std::uint8_t> entry, const std::optional<CmdLogHeader>& header,
                                 const CmdLogHeader& newFileHeader);

// How long an append waits for another writer's hold at most by default:
// longer than a killed writer's hold stands.
inline constexpr std::chrono::milliseconds kLogHoldWaitAtMost{12000};
// The pause between two tries of a waiting append.
inline constexpr std::chrono::microseconds kLogHoldRetryPause{200};

// tryAppendLogEntry, tried again while another writer holds the log, for
// `waitAtMost` at most (then the result says `waiting`). For writers that
// have no window to keep answering.
LogWriteResult appendLogEntry(const std::filesystem::path& path, std::size_t recLen,
                              std::span<const std::uint8_t> entry, const std::optional<CmdLogHeader>& header,
                              const CmdLogHeader& newFileHeader,
                              std::chrono::milliseconds waitAtMost = kLogHoldWaitAtMost);

// Writes the header over bytes 0 to 2, creating the file when missing; the
// entries stay untouched.
LogWriteResult writeLogHeader(const std::filesystem::path& path, const CmdLogHeader& header);
