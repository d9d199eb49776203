#pragma once
// The statistics a PDF report prints, taken from the command log of the
// report's pacemaker without asking the pacemaker: the newest statistics
// entry of each kind. The older families log the nine counters as a type-9
// entry of 149 bytes; the newer families log each statistics page as an entry
// of 189 bytes with record type 61 to 66.
//
// Every report starts from an empty snapshot, so nothing of a previous
// pacemaker, report or statistics window shows up in it: a kind without an
// entry in this log prints as 0 (and an empty date text).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "statistics/stat_pages.h"

namespace report {

struct StatSnapshot {
    // StatC1 to StatC9 of the older families (index 0 is StatC1).
    std::array<std::int64_t, 9> statC{};
    // The newer families' pages; lead values in ohms.
    statistics::RateCounts rate;
    statistics::AvCounts av{};
    statistics::LeadValues lead;
    statistics::Episodes at, af;
    statistics::OtherCounts other{};
    // The entry texts after their first carriage return, " " for an entry
    // text without one, empty when the log holds no entry of that kind.
    std::string rateDate, avDate, otherDate;

    std::int64_t counter(int k) const { return statC[static_cast<std::size_t>(k - 1)]; }  // StatC<k>, k 1 to 9
    bool operator==(const StatSnapshot&) const = default;
};

// The snapshot from the entries of a command log (records 2 onwards, each
// 149 bytes for the older families, 189 for the newer ones; the header
// record is not part of `entries`), newest last.
StatSnapshot statCountsFromEntries(int modelCode, const std::vector<std::vector<std::uint8_t>>& entries);

struct StatLoad {
    StatSnapshot snapshot;
    std::optional<std::string> error;  // the log exists but could not be read
};
// Reads the command log at `cmdLog` (a missing log gives the empty snapshot;
// the file is never created).
StatLoad loadStatCounts(int modelCode, const std::filesystem::path& cmdLog);

}  // namespace report
