#pragma once
// Frames the main window sends without waiting for a reply while it closes:
// the end of temporary programming by model family, and the stop command
// sent on exit when an interface was found.
#include <array>
#include <cstdint>

#include "model/model_catalogue.h"

using ClosingFrame = std::array<std::uint8_t, 8>;

inline constexpr ClosingFrame kTempEndFrame = {0x1A, 0x03, 0x0C, 0x00, 0x00, 0x45, 0xBD, 0xFF};
inline constexpr ClosingFrame kTempEndDualFrame = {0x1D, 0x03, 0x0C, 0x00, 0x00, 0x91, 0xDA, 0xFF};
inline constexpr ClosingFrame kStopFrame = {0x06, 0x03, 0x0C, 0x00, 0x00, 0x34, 0x32, 0xFF};

// The end-of-temporary frame of a model code: the older dual-chamber family
// has its own.
inline const ClosingFrame& tempEndFrameFor(std::int16_t modelCode) {
    return isOlderDual(modelCode) ? kTempEndDualFrame : kTempEndFrame;
}
