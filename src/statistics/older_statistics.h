#pragma once
// Statistics of the older model families: the model groups and reply shapes,
// the read and reset requests, the nine counters and their decoding from the
// reply frames.
#include <array>
#include <cstdint>
#include <optional>

#include "link/link_frame.h"
#include "link/request_catalogue.h"

namespace statistics {

// The three request and reply shapes of the older families.
enum class OlderShape : std::uint8_t {
    Dual,   // one block read of 27 bytes; one reply frame, counters big-endian
    Long,   // single-chamber: three segments of 17, 17 and 18 bytes; counters little-endian
    Short,  // single-chamber: three segments of 12 bytes each; counters little-endian
};

// The two groups of the older families' statistics window, from the model
// catalogue's families. The dual-chamber group: the older dual-chamber
// family (VDD and bi-ventricular models included) and the dual-chamber
// rate-responsive family; its counter 4 is an atrial-tachycardia count in the
// rate-responsive family (isDualRate) and counter 9 an atrial-fibrillation
// count in the model with auto-measure options (isDualRateWithAutoMeasure).
bool isOlderDualGroup(int modelCode);
// The single-chamber group: every other code the window serves (the older
// single-chamber family, "no model" included, and the single-chamber
// rate-responsive layout); its counters include the noise counts and the
// extra systoles.
bool isOlderSingleGroup(int modelCode);

// The shape a model's statistics are read in; none for a code outside the
// older groups (the newer family, or a code without a model).
std::optional<OlderShape> olderShape(int modelCode);

// cmd_read_stat for a shape, addressed to the pacemaker.
telemetry::Request olderStatReadRequest(const telemetry::PacerAddress& pacer, OlderShape shape);
// cmd_reset_stat (both families).
telemetry::Request statResetRequest(const telemetry::PacerAddress& pacer);

// The nine counters StatC1 to StatC9 (index 0 to 8). A counter that no read
// or logged reading has set yet is empty.
inline constexpr std::size_t kCounterCount = 9;
struct OlderCounters {
    std::array<std::optional<std::int64_t>, kCounterCount> c{};
    // Counter k (1 to 9), 0 when empty.
    std::int64_t value(int k) const;
    void set(int k, std::int64_t v);
    bool operator==(const OlderCounters&) const = default;
};

// How a statistics read's reply was judged.
struct OlderReadJudgement {
    enum class Verdict : std::uint8_t {
        Decoded,          // counters decoded from the reply of the requested shape
        NotInterrogated,  // refused with reason 79
        Error             // "Reading Statistics Error"
    };
    enum class Cause : std::uint8_t {
        None,
        BadCrc,        // the first frame, or a frame of the reply, is damaged or cut short
        Refused,       // refused with another reason
        NoReply,       // no frame answers the read
        UnknownShape,  // an answer whose shape is not the requested one
        Incomplete     // frames of a three-frame reply are missing
    };
    Verdict verdict = Verdict::Error;
    Cause cause = Cause::NoReply;
    OlderCounters counters;  // Decoded: `before` with the counters of this shape replaced
};

// Judges the replies of one read of `modelCode`'s shape. Only sound frames
// are used; a refusal comes before the data; the data begins at the first
// frame in the shape's own status and length (a frame still in progress
// ahead of it is passed over); the counters the shape does not carry keep
// their values from `before`.
OlderReadJudgement judgeOlderStatReply(int modelCode, const telemetry::RxBuffer& rx, int extracted,
                                       const OlderCounters& before);

// The reset's answer.
enum class ResetVerdict : std::uint8_t {
    Accepted,
    NotInterrogated,
    Error,      // refused with another reason, or the first frame is damaged
    Unanswered  // sound frames, none answering the reset: the reset ends quietly
};
ResetVerdict judgeStatResetReply(const telemetry::RxBuffer& rx, int extracted);

}  // namespace statistics
