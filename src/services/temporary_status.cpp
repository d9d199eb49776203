#include "services/temporary_status.h"

#include "link/link_frame.h"
#include "link/reply_extraction.h"

namespace services {

namespace {

constexpr std::uint8_t kEchoTempStart = 25;
constexpr std::uint8_t kEchoTempEnd = 26;
constexpr std::uint8_t kEchoTempEndDual = 29;
constexpr std::uint8_t kNormalEndMark = 36;  // '$'
constexpr std::size_t kFrameOverhead = 4;    // type, length, CRC low, CRC high

// The frame in `body` (unstuffed, without its end byte) when it is complete
// and its CRC is right.
bool soundBody(const std::vector<std::uint8_t>& body) {
    if (body.size() < kFrameOverhead) return false;
    const std::size_t n = body[1];
    if (body.size() != n + kFrameOverhead) return false;
    const std::uint16_t crc = telemetry::crc16(std::span<const std::uint8_t>(body.data(), n + 2));
    return body[n + 2] == (crc & 0xFF) && body[n + 3] == (crc >> 8);
}

}  // namespace

std::vector<SoundFrame> SoundFrameScanner::feed(std::span<const std::uint8_t> raw) {
    std::vector<SoundFrame> frames;
    for (const std::uint8_t b : raw) {
        if (!escaped_ && b == telemetry::kEscape) {
            escaped_ = true;
            continue;
        }
        if (!escaped_ && b == telemetry::kFrameEnd) {
            if (!overlong_ && soundBody(body_)) {
                frames.push_back(SoundFrame{body_[0], std::vector<std::uint8_t>(body_.begin() + 2, body_.end() - 2)});
            }
            body_.clear();
            overlong_ = false;
            continue;
        }
        escaped_ = false;
        if (body_.size() < kMaxBody) {
            body_.push_back(b);
        } else {
            overlong_ = true;
        }
    }
    return frames;
}

void SoundFrameScanner::clear() {
    body_.clear();
    escaped_ = false;
    overlong_ = false;
}

TemporaryStatus temporaryStatus(const SoundFrame& frame) {
    TemporaryStatus s;
    if (frame.payload.empty()) return s;
    const std::uint8_t echo = frame.payload[0];
    if (echo == kEchoTempStart) {
        if (frame.type == telemetry::kStatusData) {
            s.kind = TemporaryStatus::Kind::Active;
        } else if (frame.type == telemetry::kStatusAccepted) {
            s.kind = TemporaryStatus::Kind::StartAccepted;
        } else if (frame.type == telemetry::kStatusRefused) {
            s.kind = TemporaryStatus::Kind::Ended;
            if (frame.payload.size() > 1) s.reason = frame.payload[1];
            s.normalEnd = frame.payload.size() > 2 && frame.payload[2] == kNormalEndMark;
        }
    } else if ((echo == kEchoTempEnd || echo == kEchoTempEndDual) && frame.type == telemetry::kStatusAccepted) {
        s.kind = TemporaryStatus::Kind::EndAcknowledged;
    }
    return s;
}

}  // namespace services
