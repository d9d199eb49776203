#pragma once
// The reply frames that extraction put at the front of RxBuf, walked one by
// one with each frame's CRC checked, so a statistics command only ever uses
// frames of its own exchange that arrived intact.
#include <cstdint>
#include <span>
#include <vector>

#include "link/link_frame.h"

namespace statistics {

struct ReplyFrameView {
    int pos = 0;                         // index of the status byte in RxBuf
    std::uint8_t status = 0;             // 3 data, 4 accepted, 5 refused
    std::uint8_t length = 0;             // n: echo and data bytes
    bool sound = false;                  // complete inside the extracted bytes, CRC right
    std::uint8_t echo = 0;               // valid when n >= 1
    std::span<const std::uint8_t> data;  // the n - 1 bytes after the echo (sound frames only)
    std::uint8_t reason() const { return data.empty() ? 0 : data[0]; }
};

// The frames in rx[0, extracted), each n + 5 bytes (status, n, echo and
// data, CRC low, CRC high, end byte). The walk stops after the first frame
// that is cut short or damaged, since the frames behind it cannot be placed.
std::vector<ReplyFrameView> replyFrames(const telemetry::RxBuffer& rx, int extracted);

}  // namespace statistics
