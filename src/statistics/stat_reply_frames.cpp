/*
 * Cuts the front of the receive buffer into frames, each found through the length byte of the one
 * before, so an unsound frame can only be the last in the list. The views point into rx and do not
 * outlive it.
 */
#include "statistics/stat_reply_frames.h"

#include <algorithm>

namespace statistics {

namespace {
constexpr int kFrameOverhead = 5;  // status, n, CRC low, CRC high, end byte
}

std::vector<ReplyFrameView> replyFrames(const telemetry::RxBuffer& rx, int extracted) {
    std::vector<ReplyFrameView> frames;
    const int limit = std::clamp(extracted, 0, static_cast<int>(rx.size()));
    int pos = 0;
    // A single byte left over holds no length and gives no frame.
    while (pos + 1 < limit) {
        ReplyFrameView f;
        f.pos = pos;
        f.status = rx[static_cast<std::size_t>(pos)];
        f.length = rx[static_cast<std::size_t>(pos) + 1];
        const int end = pos + f.length + kFrameOverhead;  // one past the end byte
        // With length 3 at position 0, the CRC covers bytes 0 to 4 and is compared with bytes 5
        // and 6; byte 7 ends the frame.
        if (end <= limit && f.length >= 1) {
            const auto body = std::span<const std::uint8_t>(rx.data() + pos, static_cast<std::size_t>(f.length) + 2);
            const std::uint16_t crc = telemetry::crc16(body);
            const std::size_t c = static_cast<std::size_t>(pos) + f.length + 2;
            f.sound = rx[c] == (crc & 0xFF) && rx[c + 1] == (crc >> 8) && rx[c + 2] == telemetry::kFrameEnd;
        }
        if (f.sound) {
            f.echo = rx[static_cast<std::size_t>(pos) + 2];
            f.data = std::span<const std::uint8_t>(rx.data() + pos + 3, static_cast<std::size_t>(f.length) - 1);
        }
        frames.push_back(f);
        if (!f.sound) break;
        pos = end;
    }
    return frames;
}

}  // namespace statistics
