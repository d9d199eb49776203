/*
 * Builds the telemetry requests that read and reset an older model's statistics, and judges the
 * replies. olderShape picks one of three reply shapes from the model code, and that shape must be
 * used both for the request and for the reply, since it fixes the segments, the frame lengths and
 * the byte offsets. judgeOlderStatReply first rules out damage and refusals, then finds and joins
 * the data frames, and only then lets decode fill the counters. A failed read hands back the
 * counters it was given.
 */
#include "statistics/older_statistics.h"

#include <vector>

#include "model/model_catalogue.h"
#include "link/reply_extraction.h"
#include "statistics/stat_numbers.h"
#include "statistics/stat_reply_frames.h"

namespace statistics {

namespace {

constexpr std::uint8_t kEchoReadStat = 7;
constexpr std::uint8_t kEchoResetStat = 8;

// The dual-chamber read: one block of 27 bytes.
constexpr std::uint8_t kDualBlock = 0xC9;
constexpr std::uint8_t kDualCount = 0x1B;
constexpr std::uint8_t kDualReplyLength = 28;

// Each single-chamber segment: header, 01 04 01 F4 35, then a, b, c, 02 and
// the count; segments apart by 0D.
constexpr std::uint8_t kSegmentOpening[] = {1, 4, 1, 0xF4, 0x35};
constexpr std::uint8_t kSegmentRead = 2;
constexpr std::uint8_t kSegmentSeparator = 0x0D;
struct Segment {
    std::uint8_t a, b, c, count;
};
// The counts of each shape must fit the other tables: 17 + 17 + 18 = 52 bytes are what decode
// takes apart for the long shape, and 3 x 12 = 36 for the short one. The frame lengths below are
// each one more than the count.
constexpr Segment kLongSegments[] = {{0x00, 0x10, 0xF0, 0x11}, {0x11, 0x10, 0xDF, 0x11}, {0x22, 0x11, 0xCD, 0x12}};
constexpr Segment kShortSegments[] = {{0x00, 0x0B, 0xF5, 0x0C}, {0x0C, 0x0B, 0xE9, 0x0C}, {0x18, 0x0B, 0xDD, 0x0C}};

// Reply frame lengths (n) of each shape, in order.
std::vector<std::uint8_t> frameLengths(OlderShape shape) {
    switch (shape) {
        case OlderShape::Dual:
            return {kDualReplyLength};
        case OlderShape::Long:
            return {18, 18, 19};
        case OlderShape::Short:
            return {13, 13, 13};
    }
    return {};
}

// The one-block dual answer arrives under the accepted status, the first of the three segment
// answers under the data status. The search for the first frame relies on this.
std::uint8_t firstStatus(OlderShape shape) {
    return shape == OlderShape::Dual ? telemetry::kStatusAccepted : telemetry::kStatusData;
}

using Verdict = OlderReadJudgement::Verdict;
using Cause = OlderReadJudgement::Cause;

// Carries the earlier counters along, so a caller that takes over j.counters after a failure loses
// nothing.
OlderReadJudgement error(Cause cause, const OlderCounters& before) {
    OlderReadJudgement j;
    j.verdict = Verdict::Error;
    j.cause = cause;
    j.counters = before;
    return j;
}

std::int64_t be(const std::vector<std::uint8_t>& d, std::size_t from, std::size_t n) {
    return joinBigEndian(std::span<const std::uint8_t>(d.data() + from, n));
}
std::int64_t le(const std::vector<std::uint8_t>& d, std::size_t from, std::size_t n) {
    return joinLittleEndian(std::span<const std::uint8_t>(d.data() + from, n));
}

// Offsets are not checked here; the caller has to match every frame length first. Counters that a
// shape does not deliver, such as 8 in the dual one, keep the value they had.
void decode(OlderShape shape, int modelCode, const std::vector<std::uint8_t>& d, OlderCounters& c) {
    switch (shape) {
        case OlderShape::Dual:
            c.set(1, be(d, 0, 4));
            c.set(2, be(d, 20, 3));
            c.set(3, be(d, 23, 4));
            // The same four bytes are split for this model: 16 and 17 form counter 9, 18 and 19
            // counter 4. Other dual models read all four as counter 4.
            if (isDualRateWithAutoMeasure(modelCode)) {
                c.set(4, be(d, 18, 2));
                c.set(9, be(d, 16, 2));
            } else {
                c.set(4, be(d, 16, 4));
            }
            c.set(5, be(d, 4, 4));
            c.set(6, be(d, 8, 4));
            c.set(7, be(d, 12, 4));
            break;
        case OlderShape::Long: {
            std::int64_t paced = 0;
            // The paced count is delivered as five separate 4-byte parts in bytes 0 to 19 and
            // summed. Counters 2 to 9 follow from byte 20, so counter 9 occupies bytes 48 to 51.
            for (std::size_t i = 0; i < 5; ++i) paced += le(d, 4 * i, 4);
            c.set(1, paced);
            for (int k = 2; k <= 9; ++k) c.set(k, le(d, 20 + 4 * static_cast<std::size_t>(k - 2), 4));
            break;
        }
        case OlderShape::Short:
            // Counter 1 takes five bytes and counter 2 three, which places counter 3 at byte 8 and
            // counter 9 at bytes 32 to 35.
            c.set(1, le(d, 0, 5));
            c.set(2, le(d, 5, 3));
            for (int k = 3; k <= 9; ++k) c.set(k, le(d, 8 + 4 * static_cast<std::size_t>(k - 3), 4));
            break;
    }
}

}  // namespace

bool isOlderDualGroup(int modelCode) {
    // Codes are compared as signed 16-bit values, so 65535 and -1 stand for the same model.
    const auto code = static_cast<std::int16_t>(modelCode);
    return isOlderDual(code) || isDualRate(code);
}

bool isOlderSingleGroup(int modelCode) {
    const auto code = static_cast<std::int16_t>(modelCode);
    return isOlderSingle(code) || isSingleRate(code);
}

std::optional<OlderShape> olderShape(int modelCode) {
    const auto code = static_cast<std::int16_t>(modelCode);
    // The order of the tests matters: a model with the long layout may also count as an older
    // single one, and would be read in the short shape if that test came first.
    if (isOlderDualGroup(modelCode)) return OlderShape::Dual;
    // The long counters come with the single-chamber rate-responsive memory
    // layout and with the one older single-chamber layout of its own.
    if (isSingleRate(code) || usesTrevMLayout(code)) return OlderShape::Long;
    if (isOlderSingle(code)) return OlderShape::Short;
    return std::nullopt;
}

telemetry::Request olderStatReadRequest(const telemetry::PacerAddress& pacer, OlderShape shape) {
    using telemetry::Command;
    if (shape == OlderShape::Dual)
        return telemetry::addressedReadRequest(Command::ReadStatistics, pacer, kDualBlock, kDualCount);
    const Segment* segments = shape == OlderShape::Long ? kLongSegments : kShortSegments;
    std::vector<std::uint8_t> p;
    for (int s = 0; s < 3; ++s) {
        // The separator goes between segments only, and each segment repeats the addressed header.
        if (s > 0) p.push_back(kSegmentSeparator);
        telemetry::ReqHeader::addressed(p, pacer);
        p.insert(p.end(), std::begin(kSegmentOpening), std::end(kSegmentOpening));
        const Segment& g = segments[s];
        p.insert(p.end(), {g.a, g.b, g.c, kSegmentRead, g.count});
    }
    return telemetry::makeRequest(Command::ReadStatistics, p);
}

telemetry::Request statResetRequest(const telemetry::PacerAddress& pacer) {
    return telemetry::resetStatisticsRequest(pacer);
}

// Counters are numbered from 1. An unset counter and a number out of range both read as 0, and set
// ignores a number out of range.
std::int64_t OlderCounters::value(int k) const {
    if (k < 1 || k > static_cast<int>(kCounterCount)) return 0;
    return c[static_cast<std::size_t>(k - 1)].value_or(0);
}

void OlderCounters::set(int k, std::int64_t v) {
    if (k >= 1 && k <= static_cast<int>(kCounterCount)) c[static_cast<std::size_t>(k - 1)] = v;
}

OlderReadJudgement judgeOlderStatReply(int modelCode, const telemetry::RxBuffer& rx, int extracted,
                                       const OlderCounters& before) {
    const auto shape = olderShape(modelCode);
    const auto frames = replyFrames(rx, extracted);
    if (frames.empty() || !frames.front().sound) return error(Cause::BadCrc, before);

    // Refusals are looked for in the whole reply before any data, so a refusal wins even when data
    // frames came ahead of it.
    for (const auto& f : frames) {
        if (f.sound && f.echo == kEchoReadStat && f.status == telemetry::kStatusRefused) {
            if (f.reason() == telemetry::kReasonNotInterrogated) {
                OlderReadJudgement j = error(Cause::None, before);
                j.verdict = Verdict::NotInterrogated;
                return j;
            }
            return error(Cause::Refused, before);
        }
    }

    // The counters begin at the first frame in the shape's own status and
    // length; frames before it (one still in progress, 03 01 07) are passed over.
    const auto lengths = shape ? frameLengths(*shape) : std::vector<std::uint8_t>{};
    bool anyData = false;
    // The frame count serves as "not found". It also stays so when the model has no shape, which
    // makes any data frame end as UnknownShape.
    std::size_t first = frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        if (!f.sound || f.echo != kEchoReadStat ||
            (f.status != telemetry::kStatusData && f.status != telemetry::kStatusAccepted))
            continue;
        anyData = true;
        if (shape && f.status == firstStatus(*shape) && f.length == lengths.front()) {
            first = i;
            break;
        }
    }
    if (!anyData) {
        // A damaged frame behind sound ones may have been the answer.
        return error(frames.back().sound ? Cause::NoReply : Cause::BadCrc, before);
    }
    if (first == frames.size()) return error(Cause::UnknownShape, before);

    std::vector<std::uint8_t> data;
    // The frames must follow each other without a gap. If a long reading starts at frame 1, frames
    // 1, 2 and 3 need lengths 18, 18 and 19; a reply ending after frame 2 is Incomplete.
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        const std::size_t i = first + k;
        if (i >= frames.size()) return error(Cause::Incomplete, before);
        const auto& f = frames[i];
        if (!f.sound) return error(Cause::BadCrc, before);
        // The first frame's status was settled by the search; later ones may carry either the data
        // or the accepted status.
        const bool statusOk = k == 0 || f.status == telemetry::kStatusData || f.status == telemetry::kStatusAccepted;
        if (f.echo != kEchoReadStat || !statusOk || f.length != lengths[k]) return error(Cause::UnknownShape, before);
        data.insert(data.end(), f.data.begin(), f.data.end());
    }

    OlderReadJudgement j;
    j.verdict = Verdict::Decoded;
    j.cause = Cause::None;
    // Starting from the earlier counters preserves those that decode does not set.
    j.counters = before;
    decode(*shape, modelCode, data, j.counters);
    return j;
}

ResetVerdict judgeStatResetReply(const telemetry::RxBuffer& rx, int extracted) {
    const auto frames = replyFrames(rx, extracted);
    if (frames.empty() || !frames.front().sound) return ResetVerdict::Error;
    // The first sound reset frame that is accepted or refused decides. Damaged frames behind the
    // first one and other statuses are passed over, and if nothing decides the reset counts as
    // unanswered.
    for (const auto& f : frames) {
        if (!f.sound || f.echo != kEchoResetStat) continue;
        if (f.status == telemetry::kStatusAccepted) return ResetVerdict::Accepted;
        if (f.status == telemetry::kStatusRefused)
            return f.reason() == telemetry::kReasonNotInterrogated ? ResetVerdict::NotInterrogated
                                                                   : ResetVerdict::Error;
    }
    return ResetVerdict::Unanswered;
}

}  // namespace statistics
