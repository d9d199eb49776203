/*
 * Walks the reply frames of one exchange from front to back, each sized by its own second byte,
 * and turns the first sound one that answers the sent command into an Answer.
 */
#include "threshold/threshold_replies.h"

#include "link/link_frame.h"
#include "link/reply_extraction.h"

namespace threshold {

namespace {

// status, n, CRC low, CRC high and the end byte around the n bytes.
constexpr std::size_t kFrameOverhead = 5;

// The CRC covers status, n and the n bytes and comes low byte first; the caller must pass all n +
// 5 bytes.
bool soundFrame(std::span<const std::uint8_t> frame) {
    const std::size_t n = frame[1];
    const std::uint16_t crc = telemetry::crc16(frame.first(n + 2));
    return frame[n + 2] == (crc & 0xFF) && frame[n + 3] == (crc >> 8) && frame[n + 4] == telemetry::kFrameEnd;
}

}  // namespace

Answer classifyReplies(std::span<const std::uint8_t> replies, std::uint8_t sentCode) {
    std::size_t pos = 0;
    bool first = true;
    while (pos + 1 < replies.size()) {
        const std::size_t n = replies[pos + 1];
        const std::size_t size = n + kFrameOverhead;
        if (pos + size > replies.size()) break;  // a frame cut short is never taken
        const std::span<const std::uint8_t> frame = replies.subspan(pos, size);
        if (!soundFrame(frame)) {
            // A later damaged frame is stepped over by its stated length without ending the
            // search.
            if (first) return Answer::Damaged;
        } else if (n >= 1 && frame[2] == sentCode) {
            const std::uint8_t status = frame[0];
            if (status == telemetry::kStatusAccepted) return Answer::Accepted;
            if (status == telemetry::kStatusRefused)
                return n >= 2 && frame[3] == telemetry::kReasonNotInterrogated ? Answer::NotInterrogated
                                                                               : Answer::Refused;
        }
        first = false;
        pos += size;
    }
    // No whole frame at all, as with empty input, counts as damaged.
    return first ? Answer::Damaged : Answer::None;
}

}  // namespace threshold
