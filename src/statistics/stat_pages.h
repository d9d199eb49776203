#pragma once
// Statistics of the newer model families: the thirteen statistics pages of
// the pacemaker's memory, the kinds that one Read fetches and one log record
// (types 61 to 66) keeps, the 128-byte StatPageBlock of those records with
// its layout per type, the values it holds, and the lead value to ohms.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "link/request_catalogue.h"

namespace statistics {

// ---- Pages
inline constexpr int kStatPageCount = 13;
struct StatPage {
    std::uint8_t block;   // memory block
    std::uint8_t bytes;   // page size; the acceptance's length byte is one more
    std::uint8_t offset;  // where the page's bytes lie in the record's block
};
const StatPage& statPage(int page);  // page 0 to 12 (others: page 0)
telemetry::Request statPageRequest(const telemetry::PacerAddress& pacer, int page);

// ---- Kinds: what one Read fetches
enum class StatKind : std::uint8_t { Rate = 0, Av = 2, Lead = 4, AtEpisodes = 6, AfEpisodes = 7, Other = 8 };
// The kind of a Read argument (1 reads as 0, 3 as 2, 5 as 4); none for others.
std::optional<StatKind> statKindOf(int kind);
// The pages of a kind, in reading order, and the record type it is logged as.
std::span<const int> kindPages(StatKind kind);
std::uint8_t kindRecordType(StatKind kind);
std::optional<StatKind> kindOfRecordType(std::uint8_t recType);

// ---- The values
inline constexpr std::size_t kRateBins = 5;  // <=80, 80..100, 100..120, 120..140, >140 ppm
struct RateCounts {
    std::array<std::int64_t, kRateBins> AP{}, AS{}, VP{}, VS{};  // RateCntAP ... RateCntVS
    bool operator==(const RateCounts&) const = default;
};
// AvCnt: 0 AS-VP, 1 AS-VS, 2 AP-VS, 3 AP-VP.
using AvCounts = std::array<std::int64_t, 4>;
// OtherCnt: 0 noise count, 1 noise pacing, 2 PVC, 3 AT, 4 AF counts.
using OtherCounts = std::array<std::int64_t, 5>;

inline constexpr std::size_t kLeadEntries = 6;
struct LeadValues {
    std::array<int, kLeadEntries> Mon{}, Yr{};     // ImpHistMon, ImpHistYr
    std::array<int, kLeadEntries> A{}, V{}, LV{};  // stored values, or ohms after conversion
    bool operator==(const LeadValues&) const = default;
};

inline constexpr std::size_t kEpisodeSlots = 12;
struct Episodes {
    using Field = std::array<std::uint8_t, kEpisodeSlots>;
    Field StDay{}, StMon{}, StYr{}, StHr{}, StMin{};
    Field EndDay{}, EndMon{}, EndYr{}, EndHr{}, EndMin{};
    bool operator==(const Episodes&) const = default;
};

// ---- StatPageBlock
inline constexpr std::size_t kStatBlockSize = 128;
using StatPageBlock = std::array<std::uint8_t, kStatBlockSize>;

// The values of one logged block, by record type (the other members stay 0).
struct StatPageData {
    std::uint8_t recordType = 0;
    RateCounts rate;
    AvCounts av{};
    LeadValues lead;  // stored values
    Episodes episodes;
    OtherCounts other{};
    bool operator==(const StatPageData&) const = default;
};
// Decodes a block of record type 61 to 66; none for another type.
std::optional<StatPageData> decodeStatBlock(std::uint8_t recordType, std::span<const std::uint8_t> block);
// Writes the values of `data.recordType` into `block` at that type's offsets;
// the bytes after the layout keep what `block` held.
void encodeStatBlock(const StatPageData& data, StatPageBlock& block);

// ---- Lead value to ohms (calc_Impd)
// v = 2r - 150 (40 when not above 0, at most 189); ohms = -Int(180 / ln(v / 190)),
// at most 2000.
int leadOhms(int storedValue);
// Every entry's three lead values converted in place.
void convertLeadValues(LeadValues& values);

}  // namespace statistics
