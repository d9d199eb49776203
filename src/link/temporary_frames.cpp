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
        const TemporaryStatus s = temporaryStatusOf(f.logical[0], std::span(f.logical).subspan(2, f.logical[1]));
        if (s.kind != TemporaryStatus::Kind::Other) statuses.push_back(s);
    }
    return statuses;
}

StatusesAroundAnswer statusesAroundAnswer(std::span<const std::uint8_t> raw, std::uint8_t status, std::uint8_t echo) {
    bool answered = false;
    bool before = false;
    bool behind = false;
    for (const WireFrame& f : soundWireFramesIn(raw)) {
        const std::uint8_t type = f.logical[0];
        const auto payload = std::span(f.logical).subspan(2, f.logical[1]);
        if (!answered && type == status && !payload.empty() && payload[0] == echo) {
            answered = true;
            continue;
        }
        if (temporaryStatusOf(type, payload).kind != TemporaryStatus::Kind::Active) continue;
        (answered ? behind : before) = true;
    }
    if (before) return StatusesAroundAnswer::Before;
    return behind ? StatusesAroundAnswer::Behind : StatusesAroundAnswer::None;
}

bool holdsStreamSlot(std::span<const std::uint8_t> raw) {
    for (const WireFrame& f : soundWireFramesIn(raw)) {
        const std::uint8_t type = f.logical[0];
        if (type == kMarkerType) return true;
        if (temporaryStatusOf(type, std::span(f.logical).subspan(2, f.logical[1])).kind ==
            TemporaryStatus::Kind::Active)
            return true;
    }
    return false;
}

bool containsTemporaryStatus(std::span<const std::uint8_t> raw) {
    const std::vector<TemporaryStatus> statuses = temporaryStatusesIn(raw);
    return std::any_of(statuses.begin(), statuses.end(),
                       [](const TemporaryStatus& s) { return s.kind == TemporaryStatus::Kind::Active; });
}

}  // namespace telemetry
