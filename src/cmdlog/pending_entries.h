#pragma once
// The entries a run could not write into their logs (another writer held
// them, or the write failed), kept durably in the log root for the next start
// of the workstation, which writes them into their logs, in their order and
// with their own times. The file is named after the workstation
// ("PendingEntries.<host name as a file name>.rec", beside the record of its
// temporary program) and holds lines of ASCII text, the last one a CRC-16 of
// the lines before it, so that a file cut short or damaged is told from a
// sound one:
//
//     PENDING ENTRIES 1
//     entry Halvor/C1234.iex 4 1C04D2 1C04D2 <the entry's bytes in hexadecimal>
//     entry T5-8000.iex 0 - 0B1F40 <...>
//     check 5A3C
//
// Each entry names its log by its place in the log root (a family folder
// and the log's name, or the log's name alone for a model without a folder),
// never by a path from outside the root; then the entries its log held when
// it began to wait (it stands after them once written, so the next start
// tells an entry the run wrote just before it stopped from one still
// missing); the header it writes ("-": none) and the one a new log gets; and
// its bytes, one entry of either layout.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdlog/cmdlog_record.h"

struct PendingEntry {
    std::string place;        // the log's place in the log root ("Halvor/C1234.iex")
    std::uint64_t after = 0;  // entries the log held when it began to wait
    std::optional<CmdLogHeader> header;
    CmdLogHeader newFileHeader;
    std::vector<std::uint8_t> bytes;  // kCmdLogRecLen or kCmdLogRecNLen of them
    bool operator==(const PendingEntry&) const = default;
};

// Most entries and bytes a file of them holds; anything longer is damaged.
inline constexpr std::size_t kPendingEntriesMax = 2000;
inline constexpr std::size_t kPendingEntriesMaxBytes = 1 << 20;

// The file's bytes for the entries, oldest first.
std::string encodePendingEntries(std::span<const PendingEntry> entries);

// The entries read back, or why the bytes are none.
struct PendingEntriesRead {
    std::optional<std::vector<PendingEntry>> entries;
    std::string damage;  // empty when they are sound
};
PendingEntriesRead decodePendingEntries(std::span<const std::uint8_t> bytes);

// The file of workstation `hostName` in the log root.
std::string pendingEntriesFileName(std::string_view hostName);

// The place in `root` of the log at `log`: its family folder and name, or its
// name alone in the root itself; none for a log elsewhere or not named as the
// program names logs.
std::optional<std::string> logPlaceInRoot(const std::filesystem::path& root, const std::filesystem::path& log);
// The log at `place` in `root`; none when `place` is not a log's place.
std::optional<std::filesystem::path> logAtPlace(const std::filesystem::path& root, std::string_view place);

// Whether a kept entry stands in its log already (the run that kept it wrote
// it before it stopped): among the records of the log (records[0] is its
// first entry), the index of the first one at or after `from` that holds the
// very bytes of `entry`; none when it is not there. `from` is the entry's
// `after`, or the record after the one an earlier entry of the same log was
// found at, whichever is later.
std::optional<std::size_t> pendingEntryWritten(std::span<const std::vector<std::uint8_t>> records,
                                               std::span<const std::uint8_t> entry, std::size_t from);
