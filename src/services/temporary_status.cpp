#include "services/temporary_status.h"

#include "link/link_frame.h"

namespace services {

namespace {

constexpr std::size_t kFrameOverhead = 4;  // type, length, CRC low, CRC high

// True when the bytes of `body` from `at` to its end form one frame
// (unstuffed, without its end byte) with a right CRC.
bool soundFrameAt(const std::vector<std::uint8_t>& body, std::size_t at) {
    if (body.size() < at + kFrameOverhead) return false;
    const std::size_t n = body[at + 1];
    if (body.size() - at != n + kFrameOverhead) return false;
    const std::uint16_t crc = telemetry::crc16(std::span<const std::uint8_t>(body.data() + at, n + 2));
    return body[at + n + 2] == (crc & 0xFF) && body[at + n + 3] == (crc >> 8);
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
            frameEnded(frames);
            continue;
        }
        escaped_ = false;
        body_.push_back(b);
        // A run without an end byte: its older bytes can no longer belong to
        // the frame that ends it. Trimmed in halves, not byte by byte.
        if (body_.size() >= 2 * kMaxBody) body_.erase(body_.begin(), body_.end() - kMaxBody);
    }
    return frames;
}

// The bytes up to an end byte: the whole of them when they form a frame, as
// they do on a clean line; otherwise the frame that ends here behind stray
// bytes or the remains of a damaged frame, taken at its first possible start.
void SoundFrameScanner::frameEnded(std::vector<SoundFrame>& frames) {
    for (std::size_t at = 0; at + kFrameOverhead <= body_.size(); ++at) {
        if (!soundFrameAt(body_, at)) continue;
        const auto payload = body_.begin() + static_cast<std::ptrdiff_t>(at) + 2;
        frames.push_back(SoundFrame{body_[at], std::vector<std::uint8_t>(payload, body_.end() - 2)});
        break;
    }
    body_.clear();
}

void SoundFrameScanner::clear() {
    body_.clear();
    escaped_ = false;
}

TemporaryStatus temporaryStatus(const SoundFrame& frame) {
    return telemetry::temporaryStatusOf(frame.type, frame.payload);
}

}  // namespace services
