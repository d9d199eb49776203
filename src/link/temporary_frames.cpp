/*
 * Classifies link frames by status type and echoed command, and works out where a running
 * program's statuses stand relative to an answer. The functions that take raw input first have
 * soundWireFramesIn cut it into whole frames, then walk these in order; temporaryStatusOf judges
 * one frame and the other functions build on its verdict. Nothing is kept between calls, so a
 * result covers only the bytes passed in.
 */
#include "link/temporary_frames.h"

#include <algorithm>

#include "link/receive_dispatch.h"
#include "link/reply_extraction.h"

namespace telemetry {

namespace {

constexpr std::uint8_t kEchoTempStart = 25;
constexpr std::uint8_t kEchoTempEnd = 26;
constexpr std::uint8_t kEchoTempEndDual = 29;
constexpr std::uint8_t kNormalEndMark = 36;  // '$'

}  // namespace

// The echo picks the command and the type then picks the meaning; a pairing not listed stays
// Other. For example, a refused type with payload 25, 79, 36 gives Ended, reason 79, normalEnd
// true, while payload 25 alone gives Ended with reason 0.
TemporaryStatus temporaryStatusOf(std::uint8_t type, std::span<const std::uint8_t> payload) {
    TemporaryStatus s;
    if (payload.empty()) return s;
    const std::uint8_t echo = payload[0];
    if (echo == kEchoTempStart) {
        if (type == kStatusData) {
            s.kind = TemporaryStatus::Kind::Active;
        } else if (type == kStatusAccepted) {
            s.kind = TemporaryStatus::Kind::StartAccepted;
        } else if (type == kStatusRefused) {
            s.kind = TemporaryStatus::Kind::Ended;
            if (payload.size() > 1) s.reason = payload[1];
            s.normalEnd = payload.size() > 2 && payload[2] == kNormalEndMark;
        }
    } else if ((echo == kEchoTempEnd || echo == kEchoTempEndDual) && type == kStatusAccepted) {
        s.kind = TemporaryStatus::Kind::EndAcknowledged;
    }
    return s;
}

std::vector<TemporaryStatus> temporaryStatusesIn(std::span<const std::uint8_t> raw) {
    std::vector<TemporaryStatus> statuses;
    for (const WireFrame& f : soundWireFramesIn(raw)) {
        // A logical frame is type, length n, then n payload bytes, so the payload starts at 2.
        const TemporaryStatus s = temporaryStatusOf(f.logical[0], std::span(f.logical).subspan(2, f.logical[1]));
        if (s.kind != TemporaryStatus::Kind::Other) statuses.push_back(s);
    }
    return statuses;
}

namespace {

bool isAnswer(const WireFrame& f, std::uint8_t status, std::uint8_t echo) {
    // The length test must come before the echo is read: a frame with no payload has no byte at 2.
    return f.logical[0] == status && f.logical[1] > 0 && f.logical[2] == echo;
}

bool isActiveStatus(const WireFrame& f) {
    return temporaryStatusOf(f.logical[0], std::span(f.logical).subspan(2, f.logical[1])).kind ==
           TemporaryStatus::Kind::Active;
}

bool isStreamSlot(const WireFrame& f) { return f.logical[0] == kMarkerType || isActiveStatus(f); }

}  // namespace

StatusesAroundAnswer statusesAroundAnswer(std::span<const std::uint8_t> raw, std::uint8_t status, std::uint8_t echo) {
    bool answered = false;
    bool before = false;
    bool behind = false;
    for (const WireFrame& f : soundWireFramesIn(raw)) {
        // Only the first match counts as the answer; without one, every active status counts as
        // before it.
        if (!answered && isAnswer(f, status, echo)) {
            answered = true;
            continue;
        }
        if (!isActiveStatus(f)) continue;
        (answered ? behind : before) = true;
    }
    // Before wins when statuses stand on both sides.
    if (before) return StatusesAroundAnswer::Before;
    return behind ? StatusesAroundAnswer::Behind : StatusesAroundAnswer::None;
}

StatusesAroundAnswer statusesAroundNaming(std::span<const std::uint8_t> raw, std::uint8_t status, std::uint8_t echo,
                                          std::size_t laterFrom) {
    bool answered = false;
    for (const WireFrame& f : soundWireFramesIn(raw)) {
        if (!answered) {
            if (isAnswer(f, status, echo)) {
                answered = true;
            } else if (isActiveStatus(f)) {
                // Returned at once, even if no answer follows in the input.
                return StatusesAroundAnswer::Before;
            }
            continue;
        }
        // Frames that are no stream slot are passed over, so they cannot decide the result.
        if (!isStreamSlot(f)) continue;
        // The first slot after the answer: the named pacemaker's, unless it
        // came with the answer, when the wand may have slid between them.
        if (!isActiveStatus(f)) return StatusesAroundAnswer::None;
        // With laterFrom 20, a status starting at 14 is Behind and one starting at 20 is After.
        return f.at < laterFrom ? StatusesAroundAnswer::Behind : StatusesAroundAnswer::After;
    }
    return StatusesAroundAnswer::None;
}

std::optional<std::size_t> answerEndIn(std::span<const std::uint8_t> raw, std::uint8_t status, std::uint8_t echo) {
    for (const WireFrame& f : soundWireFramesIn(raw))
        if (isAnswer(f, status, echo)) return f.at + f.wireSize;
    return std::nullopt;
}

bool holdsStreamSlot(std::span<const std::uint8_t> raw) {
    const std::vector<WireFrame> frames = soundWireFramesIn(raw);
    return std::any_of(frames.begin(), frames.end(), isStreamSlot);
}

bool containsTemporaryStatus(std::span<const std::uint8_t> raw) {
    const std::vector<TemporaryStatus> statuses = temporaryStatusesIn(raw);
    return std::any_of(statuses.begin(), statuses.end(),
                       [](const TemporaryStatus& s) { return s.kind == TemporaryStatus::Kind::Active; });
}

}  // namespace telemetry
