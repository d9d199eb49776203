// The receive handler's reading of arbitrary bytes: every action lies among
// the captured bytes, and what is kept for the next event stays bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/receive_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace telemetry;
    RxBuffer rx{};
    const ReceiveEvent ev = receiveEvent(std::span<const std::uint8_t>(data, size), rx);
    if (ev.capture.captured > static_cast<int>(kRxBufSize)) std::abort();
    if (ev.carry.size() > kMaxCarryBytes || ev.carry.size() > size) std::abort();
    for (const ReceiveAction& a : ev.dispatch.actions)
        if (a.pos < 0 || a.pos >= ev.capture.captured) std::abort();
    // The carried bytes read again, alone, must behave as well.
    RxBuffer again{};
    const ReceiveEvent next = receiveEvent(ev.carry, again);
    if (next.carry.size() > ev.carry.size()) std::abort();
    containsAcceptance(std::span<const std::uint8_t>(data, size), 0x06);
    return 0;
}
