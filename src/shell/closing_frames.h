#pragma once
// The frame the main window sends without waiting for a reply while it
// closes: the stop command, sent on exit when an interface was found.
#include <array>
#include <cstdint>

using ClosingFrame = std::array<std::uint8_t, 8>;

inline constexpr ClosingFrame kStopFrame = {0x06, 0x03, 0x0C, 0x00, 0x00, 0x34, 0x32, 0xFF};
