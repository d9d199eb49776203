/*
 * Ties together the pages read from the device, the kinds of statistics and the stored record
 * blocks. A kind selects its pages and its record type; each page has an offset at which its bytes
 * belong in the record's block. decodeStatBlock turns such a block into typed values and
 * encodeStatBlock writes them back in the same layout, so a layout change must be made in both.
 * Lead values stay in stored form through both and become ohms only in convertLeadValues.
 */
#include "statistics/stat_pages.h"

#include <cmath>

#include "statistics/stat_numbers.h"

namespace statistics {

namespace {

// Page: memory block, bytes, offset in the record's block.
constexpr std::array<StatPage, kStatPageCount> kPages = {{
    {201, 40, 0},   // 0 RateCntAP, RateCntAS
    {202, 40, 40},  // 1 RateCntVP, RateCntVS
    {205, 16, 0},   // 2 AvCnt
    {204, 30, 0},   // 3 lead values
    {206, 36, 0},   // 4 AT start day, month, year
    {207, 24, 36},  // 5 AT start hour, minute
    {203, 15, 0},   // 6 other counts
    {208, 36, 60},  // 7 AT end day, month, year
    {211, 24, 96},  // 8 AT end hour, minute
    {212, 36, 0},   // 9 AF start day, month, year
    {213, 24, 36},  // 10 AF start hour, minute
    {214, 36, 60},  // 11 AF end day, month, year
    {215, 24, 96},  // 12 AF end hour, minute
}};

// These are indexes into kPages, not memory block numbers.
constexpr int kRatePages[] = {0, 1};
constexpr int kAvPages[] = {2};
constexpr int kLeadPages[] = {3};
// Page 6 belongs to the other counts and is passed over. The four pages hold 36 + 24 + 36 + 24
// bytes and their offsets 0, 36, 60 and 96 join them into 120 bytes without a gap.
constexpr int kAtPages[] = {4, 5, 7, 8};
constexpr int kAfPages[] = {9, 10, 11, 12};
constexpr int kOtherPages[] = {6};

// Used in both directions, by kindRecordType and kindOfRecordType, so the values must stay
// distinct; changing one alters how existing records are decoded.
constexpr std::uint8_t kTypeRate = 61, kTypeAv = 62, kTypeLead = 63, kTypeAt = 64, kTypeAf = 65, kTypeOther = 66;

// The other counts: widths of noise count, noise pacing, PVC, AT and AF counts.
constexpr std::size_t kOtherWidths[] = {2, 4, 3, 3, 3};
// One entry is month, year, A, V and LV, a byte each; page 3's 30 bytes thus hold six entries.
constexpr std::size_t kLeadEntryBytes = 5;

// A field that does not lie wholly inside the block reads as 0 rather than as a number joined from
// part of its bytes.
std::int64_t be(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
    return at + n <= b.size() ? joinBigEndian(b.subspan(at, n)) : 0;
}

// Writes the lowest byte last: 258 in four bytes becomes 0, 0, 1, 2. Bits above the n bytes are
// dropped. The caller must keep at + n within the block.
void putBe(StatPageBlock& b, std::size_t at, std::size_t n, std::int64_t v) {
    for (std::size_t i = 0; i < n; ++i) b[at + n - 1 - i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

std::uint8_t byteAt(std::span<const std::uint8_t> b, std::size_t i) { return i < b.size() ? b[i] : 0; }

// The ten episode fields in block order.
std::array<Episodes::Field*, 10> episodeFields(Episodes& e) {
    // This order is the block layout for both decoding and encoding, so it must not be rearranged.
    // The pointers refer into e and are valid only as long as it lives.
    return {&e.StDay, &e.StMon, &e.StYr, &e.StHr, &e.StMin, &e.EndDay, &e.EndMon, &e.EndYr, &e.EndHr, &e.EndMin};
}

}  // namespace

const StatPage& statPage(int page) {
    // A page number outside the table falls back to page 0, so the reference is valid for any
    // argument.
    return kPages[page >= 0 && page < kStatPageCount ? static_cast<std::size_t>(page) : 0];
}

telemetry::Request statPageRequest(const telemetry::PacerAddress& pacer, int page) {
    const StatPage& p = statPage(page);
    // Only the block number and byte count go into the request; the page's offset concerns where
    // the reply belongs in the record.
    return telemetry::addressedReadRequest(telemetry::Command::ReadStatistics, pacer, p.block, p.bytes);
}

std::optional<StatKind> statKindOf(int kind) {
    switch (kind) {
        case 0:
        case 1:
            return StatKind::Rate;
        case 2:
        case 3:
            return StatKind::Av;
        case 4:
        case 5:
            return StatKind::Lead;
        case 6:
            return StatKind::AtEpisodes;
        case 7:
            return StatKind::AfEpisodes;
        case 8:
            return StatKind::Other;
        default:
            return std::nullopt;
    }
}

// The span points at constant arrays that live as long as the program, so callers may keep it.
std::span<const int> kindPages(StatKind kind) {
    switch (kind) {
        case StatKind::Rate:
            return kRatePages;
        case StatKind::Av:
            return kAvPages;
        case StatKind::Lead:
            return kLeadPages;
        case StatKind::AtEpisodes:
            return kAtPages;
        case StatKind::AfEpisodes:
            return kAfPages;
        case StatKind::Other:
            return kOtherPages;
    }
    return {};
}

std::uint8_t kindRecordType(StatKind kind) {
    switch (kind) {
        case StatKind::Rate:
            return kTypeRate;
        case StatKind::Av:
            return kTypeAv;
        case StatKind::Lead:
            return kTypeLead;
        case StatKind::AtEpisodes:
            return kTypeAt;
        case StatKind::AfEpisodes:
            return kTypeAf;
        case StatKind::Other:
            return kTypeOther;
    }
    // Reached only by a value outside the enumeration; 0 is not among the record types, so
    // kindOfRecordType rejects it.
    return 0;
}

std::optional<StatKind> kindOfRecordType(std::uint8_t recType) {
    switch (recType) {
        case kTypeRate:
            return StatKind::Rate;
        case kTypeAv:
            return StatKind::Av;
        case kTypeLead:
            return StatKind::Lead;
        case kTypeAt:
            return StatKind::AtEpisodes;
        case kTypeAf:
            return StatKind::AfEpisodes;
        case kTypeOther:
            return StatKind::Other;
        default:
            return std::nullopt;
    }
}

// An unknown record type gives no result, whereas a block that is too short still decodes, with
// the missing fields as 0.
std::optional<StatPageData> decodeStatBlock(std::uint8_t recordType, std::span<const std::uint8_t> block) {
    const auto kind = kindOfRecordType(recordType);
    if (!kind) return std::nullopt;
    StatPageData d;
    d.recordType = recordType;
    switch (*kind) {
        case StatKind::Rate:
            for (std::size_t i = 0; i < kRateBins; ++i) {
                // Each row is five counters of four bytes, so the rows start at 0, 20, 40 and 60;
                // AP[2] comes from bytes 8 to 11. Page 1's offset of 40 lands on the VP row.
                d.rate.AP[i] = be(block, 4 * i, 4);
                d.rate.AS[i] = be(block, 20 + 4 * i, 4);
                d.rate.VP[i] = be(block, 40 + 4 * i, 4);
                d.rate.VS[i] = be(block, 60 + 4 * i, 4);
            }
            break;
        case StatKind::Av:
            for (std::size_t i = 0; i < d.av.size(); ++i) d.av[i] = be(block, 4 * i, 4);
            break;
        case StatKind::Lead:
            for (std::size_t k = 0; k < kLeadEntries; ++k) {
                const std::size_t at = kLeadEntryBytes * k;
                d.lead.Mon[k] = byteAt(block, at);
                d.lead.Yr[k] = byteAt(block, at + 1);
                d.lead.A[k] = byteAt(block, at + 2);
                d.lead.V[k] = byteAt(block, at + 3);
                d.lead.LV[k] = byteAt(block, at + 4);
            }
            break;
        case StatKind::AtEpisodes:
        case StatKind::AfEpisodes: {
            auto fields = episodeFields(d.episodes);
            // The block holds all slots of one field before the next field. At twelve bytes a
            // field, the start hour (field 3) begins at byte 36, which is the offset of pages 5
            // and 10.
            for (std::size_t f = 0; f < fields.size(); ++f)
                for (std::size_t k = 0; k < kEpisodeSlots; ++k) (*fields[f])[k] = byteAt(block, kEpisodeSlots * f + k);
            break;
        }
        case StatKind::Other: {
            // The widths differ, so the offset is accumulated: the counts start at 0, 2, 6, 9 and
            // 12 and end at 15, the length of page 6.
            std::size_t at = 0;
            for (std::size_t i = 0; i < d.other.size(); ++i) {
                d.other[i] = be(block, at, kOtherWidths[i]);
                at += kOtherWidths[i];
            }
            break;
        }
    }
    return d;
}

// An unknown record type leaves the block untouched, and bytes outside the kind's own fields keep
// what they held.
void encodeStatBlock(const StatPageData& data, StatPageBlock& b) {
    const auto kind = kindOfRecordType(data.recordType);
    if (!kind) return;
    switch (*kind) {
        case StatKind::Rate:
            for (std::size_t i = 0; i < kRateBins; ++i) {
                putBe(b, 4 * i, 4, data.rate.AP[i]);
                putBe(b, 20 + 4 * i, 4, data.rate.AS[i]);
                putBe(b, 40 + 4 * i, 4, data.rate.VP[i]);
                putBe(b, 60 + 4 * i, 4, data.rate.VS[i]);
            }
            break;
        case StatKind::Av:
            for (std::size_t i = 0; i < data.av.size(); ++i) putBe(b, 4 * i, 4, data.av[i]);
            break;
        case StatKind::Lead:
            for (std::size_t k = 0; k < kLeadEntries; ++k) {
                const std::size_t at = kLeadEntryBytes * k;
                // Each value is cut to its low byte, so the stored values must be passed here, not
                // those convertLeadValues has turned into ohms: 500 would be written as 244.
                b[at] = static_cast<std::uint8_t>(data.lead.Mon[k]);
                b[at + 1] = static_cast<std::uint8_t>(data.lead.Yr[k]);
                b[at + 2] = static_cast<std::uint8_t>(data.lead.A[k]);
                b[at + 3] = static_cast<std::uint8_t>(data.lead.V[k]);
                b[at + 4] = static_cast<std::uint8_t>(data.lead.LV[k]);
            }
            break;
        case StatKind::AtEpisodes:
        case StatKind::AfEpisodes: {
            // episodeFields hands out pointers to non-const fields, so it works on a copy of the
            // const data.
            Episodes e = data.episodes;
            auto fields = episodeFields(e);
            for (std::size_t f = 0; f < fields.size(); ++f)
                for (std::size_t k = 0; k < kEpisodeSlots; ++k) b[kEpisodeSlots * f + k] = (*fields[f])[k];
            break;
        }
        case StatKind::Other: {
            std::size_t at = 0;
            for (std::size_t i = 0; i < data.other.size(); ++i) {
                putBe(b, at, kOtherWidths[i], data.other[i]);
                at += kOtherWidths[i];
            }
            break;
        }
    }
}

// A stored 100 gives v = 50; 180 / ln(50 / 190) is about -134.8, floor makes it -135 and the
// result is 135. Taking the floor before the sign is turned rounds the ohms up.
int leadOhms(int storedValue) {
    constexpr int kFloor = 40, kCeiling = 189;
    constexpr double kReference = 190.0, kScale = 180.0;
    constexpr int kMaxOhms = 2000;
    int v = 2 * storedValue - 150;
    // The logarithm needs a positive argument, so 0 and below are replaced: a stored 75 or less
    // yields 116 ohms.
    if (v <= 0) v = kFloor;
    // At v = 190 the logarithm would be 0 and the division fail, and above it the sign would flip.
    // Stored values from 162 on already reach the 2000 ohm limit.
    if (v > kCeiling) v = kCeiling;
    const double ohms = -std::floor(1.0 / std::log(v / kReference) * kScale);
    return ohms > kMaxOhms ? kMaxOhms : static_cast<int>(ohms);
}

// Converts in place and must run once per set of values: 100 becomes 135, and a second pass would
// make that 392. A stored 0 becomes 116, so an empty value can be recognised only beforehand.
void convertLeadValues(LeadValues& values) {
    for (std::size_t k = 0; k < kLeadEntries; ++k) {
        values.A[k] = leadOhms(values.A[k]);
        values.V[k] = leadOhms(values.V[k]);
        values.LV[k] = leadOhms(values.LV[k]);
    }
}

}  // namespace statistics
