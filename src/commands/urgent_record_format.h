#pragma once
// The urgent programmings a pacemaker accepted whose entry no identification
// has placed yet, as the workstation keeps them on disk beside the record of
// its temporary program: urgent programming goes to whichever pacemaker is
// under the wand, and only the stream (the identification before its
// request, what came between, the identification after its answer) tells
// whose log its entry belongs in. A run that ends before the stream has told
// it leaves it here for the next start, which writes it by what the stream
// had shown, or tells the clinician when no pacemaker could be named.
//
// The file is lines of ASCII text, one for each urgent programming, the last
// one a CRC-16 of the lines before it, so that a record cut short or damaged
// is told from a sound one:
//
//     URGENT PROGRAMMING 1
//     accepted 2024-03-05 15:07:09 28 28 23807 clear
//     accepted 2024-03-05 15:09:12 - - - -
//     check 5A3C
//
// Each: the workstation's date and time when it was accepted; the pacemaker
// identified under the wand before its request (its model code, telemetry
// code and serial), "-" for each when none had been since the wand was
// found; and what the stream showed between that identification and the
// acceptance: "clear" (nothing showed another pacemaker under the wand) or
// "statuses" (a running program's statuses that were not that pacemaker's
// own program's), "-" with no pacemaker.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdlog/cmdlog_record.h"
#include "link/request_catalogue.h"

namespace commands {

// The pacemaker identified under the wand before an urgent request, as its
// log is named.
struct UrgentNamedBefore {
    std::int16_t modelCode = 0;
    telemetry::PacerAddress pacer;
    // A running program's statuses, not its own program's, came between
    // its identification and the acceptance.
    bool othersShown = false;
    bool operator==(const UrgentNamedBefore&) const = default;
};

struct UrgentAcceptance {
    LogClock acceptedAt;
    std::optional<UrgentNamedBefore> namedBefore;
    bool operator==(const UrgentAcceptance& o) const;
};

// Most urgent programmings a record holds; a longer one is damaged.
inline constexpr std::size_t kUrgentAcceptancesMax = 16;
// Longest record file read.
inline constexpr std::size_t kUrgentRecordMaxBytes = 2048;

// The file's bytes for the urgent programmings on record, oldest first.
std::string encodeUrgentAcceptances(std::span<const UrgentAcceptance> accepted);

// The record read back, or why the bytes are none.
struct UrgentAcceptancesRead {
    std::optional<std::vector<UrgentAcceptance>> accepted;
    std::string damage;  // empty when it is sound
};
UrgentAcceptancesRead decodeUrgentAcceptances(std::span<const std::uint8_t> bytes);

// The record of workstation `hostName` in the log root:
// "UrgentProgramming.<the host name as a file name>.rec".
std::string urgentRecordFileName(std::string_view hostName);

// The moment as the clinician reads it: "05/03/24 15:07:09".
std::string acceptedAtText(const LogClock& when);

}  // namespace commands
