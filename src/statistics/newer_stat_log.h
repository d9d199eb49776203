#pragma once
// The newer families' statistics in the command log: the entry of record
// type 61 to 66 a successful Read appends (its 128-byte StatPageBlock), and
// the replay of the logged records when the statistics window opens.
#include <optional>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_record.h"
#include "statistics/stat_pages.h"

namespace statistics {

// The entry: "Statistics Read OK:", CR and the stamp ("dd/mm/yy-h:m:s"),
// stored scrambled; the block as its data; the record type.
CmdLogRecN newerStatisticsEntry(std::uint8_t recordType, const StatPageBlock& block, const LogClock& when);

// ---- Replay of the logged records
struct LoggedNewerReading {
    StatPageData data;  // lead values already in ohms
    std::string stamp;  // the entry's text after its first CR, or " "
};
struct NewerHistory {
    std::vector<LoggedNewerReading> readings;
    std::optional<std::string> error;  // the file could not be read (reported once)
};
NewerHistory newerHistory(const LogFileContents& log);
NewerHistory newerHistoryFromRecords(const std::vector<std::vector<std::uint8_t>>& records);

}  // namespace statistics
