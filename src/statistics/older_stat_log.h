#pragma once
// The older families' statistics in the command log: the type-9 entry a
// successful read appends (its nine 8-character counter fields), and the
// replay of the logged readings when the statistics window opens.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_record.h"
#include "statistics/older_statistics.h"

namespace statistics {

// The largest count an 8-character field holds; larger counts are stored as it.
inline constexpr std::int64_t kCounterFieldMax = 99999999;

// The text of counter field k as stored: the decimal text (saturated at
// "99999999"), scrambled, left-aligned in 8 characters, padded with blanks;
// an empty counter leaves the field blank.
std::array<std::uint8_t, kLogCounterLen> counterField(const std::optional<std::int64_t>& counter);
// Fills the nine counter fields of an entry.
void fillCounterFields(CmdLogRec& entry, const OlderCounters& counters);

// The complete type-9 entry: "Statistics Read OK:", CR and the stamp
// ("dd/mm/yy-h:m:s AM/PM"), stored scrambled; the parameter bytes of the
// image; the counters; record type 9.
CmdLogRec olderStatisticsEntry(const OlderCounters& counters, const LogClock& when,
                               std::span<const std::uint8_t> paraImage);

// One reading replayed from the log.
struct LoggedOlderReading {
    OlderCounters counters;  // every counter set (0 for a field without a number)
    std::string stamp;       // the entry's text after its first CR, or " " when it has none
};

// The readings of the type-9 entries, oldest first. A record cut short at
// the end of the file is skipped; a file that cannot be read is reported
// once in `error`.
struct OlderHistory {
    std::vector<LoggedOlderReading> readings;
    std::optional<std::string> error;
};
OlderHistory olderHistory(const LogFileContents& log);
// The same from the file's records (each 149 bytes; shorter ones read as cut).
OlderHistory olderHistoryFromRecords(const std::vector<std::vector<std::uint8_t>>& records);

// One logged reading as a type-9 record says it (used by the replay).
std::optional<LoggedOlderReading> loggedOlderReading(std::span<const std::uint8_t> record);

// The stamp of an entry text: everything after its first CR, or " ".
std::string stampOfEntryText(std::string_view text);

}  // namespace statistics
