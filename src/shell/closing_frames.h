#pragma once
// Frames the main window sends without waiting for a reply while it closes:
// the end of temporary programming by model family, and the stop command
// sent on exit when an interface was found.
#include <array>
#include <cstdint>

using ClosingFrame = std::array<std::uint8_t, 8>;

inline constexpr ClosingFrame kTempEndFrame = {0x1A, 0x03, 0x0C, 0x00, 0x00, 0x45, 0xBD, 0xFF};
inline constexpr ClosingFrame kTempEndDualFrame = {0x1D, 0x03, 0x0C, 0x00, 0x00, 0x91, 0xDA, 0xFF};
inline constexpr ClosingFrame kStopFrame = {0x06, 0x03, 0x0C, 0x00, 0x00, 0x34, 0x32, 0xFF};

// The end-of-temporary frame of a model code: the dual-chamber family
// (5, 6, 7, 8, 10) has its own.
constexpr const ClosingFrame& tempEndFrameFor(std::int16_t modelCode) {
    switch (modelCode) {
        case 5: case 6: case 7: case 8: case 10: return kTempEndDualFrame;
        default: return kTempEndFrame;
    }
}
