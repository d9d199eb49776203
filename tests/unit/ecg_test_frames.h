#pragma once
// Unstuffed receive buffers holding one streamed ECG frame and its marker
// frame, as the receive handler hands them to the strip.
#include <array>
#include <cstdint>
#include <vector>

namespace ecgtest {

inline constexpr std::size_t kRxBufSize = 101;

// ECG frame (type 6, length 0x22, 33 samples, stamp, CRC, FF) at `at`, then a
// marker frame (type 7, m = items + 2, the items, two further payload bytes,
// CRC, FF). Bytes beyond the buffer are dropped, as the handler drops them.
inline std::vector<std::uint8_t> rxWithFrame(const std::array<std::uint8_t, 33>& samples, std::uint8_t stamp,
                                             const std::vector<std::uint8_t>& items, std::size_t at = 0,
                                             std::size_t size = kRxBufSize) {
    std::vector<std::uint8_t> bytes{6, 0x22};
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    bytes.insert(bytes.end(), {stamp, 0x12, 0x34, 0xFF, 7, static_cast<std::uint8_t>(items.size() + 2)});
    bytes.insert(bytes.end(), items.begin(), items.end());
    bytes.insert(bytes.end(), {0, 0, 0x56, 0x78, 0xFF});
    std::vector<std::uint8_t> rx(size, 0);
    for (std::size_t k = 0; k < bytes.size() && at + k < size; ++k) rx[at + k] = bytes[k];
    return rx;
}

inline std::array<std::uint8_t, 33> flat(std::uint8_t v) {
    std::array<std::uint8_t, 33> s{};
    s.fill(v);
    return s;
}

}  // namespace ecgtest
