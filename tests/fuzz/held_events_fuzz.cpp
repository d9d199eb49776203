// Event frames picked out of arbitrary input an exchange read: each one lies
// whole inside the input, after the one before, is an event frame with its end
// byte, and the receive handler reads it within its buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/receive_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace telemetry;
    const std::span<const std::uint8_t> raw(data, size);
    auto from = raw.begin();
    for (const std::vector<std::uint8_t>& frame : eventFramesIn(raw)) {
        if (frame.size() < 6 || frame.front() != kEventType || frame.back() != kFrameEnd) std::abort();
        const auto at = std::search(from, raw.end(), frame.begin(), frame.end());
        if (at == raw.end()) std::abort();
        from = at + static_cast<std::ptrdiff_t>(frame.size());
        RxBuffer rx{};
        const ReceiveEvent ev = receiveEvent(frame, rx);
        if (ev.capture.captured > static_cast<int>(kRxBufSize)) std::abort();
        for (const ReceiveAction& a : ev.dispatch.actions)
            if (a.pos < 0 || a.pos >= ev.capture.captured) std::abort();
    }
    return 0;
}
