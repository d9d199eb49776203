#pragma once
// The frames temporary programming follows, picked out of the raw input:
// only complete frames whose CRC is right count, so a status pattern inside
// an ECG frame, a frame cut by the end of a read or a damaged frame is never
// acted on. Frames cut by a read are completed by the next one. A stray byte
// on the line or a damaged frame costs that frame alone: the bytes up to an
// end byte that do not form a frame are searched for the frame that ends
// there, so the frame behind a stray byte is still found.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/temporary_frames.h"

namespace services {

// One complete frame with a right CRC: its type (a reply's status) and payload.
struct SoundFrame {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
    bool operator==(const SoundFrame&) const = default;
};

class SoundFrameScanner {
public:
    // The frames that end in `raw`, in order. Bytes of a frame not ended yet
    // are kept for the next call.
    std::vector<SoundFrame> feed(std::span<const std::uint8_t> raw);
    // Forgets a frame begun earlier (the input was emptied).
    void clear();

private:
    // Longest frame: type, length, 255 payload bytes, CRC. Of a longer run
    // without an end byte only the last this many bytes can hold a frame.
    static constexpr std::size_t kMaxBody = 259;
    void frameEnded(std::vector<SoundFrame>& frames);
    // Unstuffed bytes since the last end byte.
    std::vector<std::uint8_t> body_;
    bool escaped_ = false;
};

// What a frame means to temporary programming: by the rule every reader of
// the wand's temporary-program frames shares (link/temporary_frames.h).
using TemporaryStatus = telemetry::TemporaryStatus;
TemporaryStatus temporaryStatus(const SoundFrame& frame);

}  // namespace services
