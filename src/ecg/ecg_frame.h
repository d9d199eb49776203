#pragma once
// The streamed ECG frame and the marker frame that follows it, as the strip
// reads them from the unstuffed receive buffer, and the wrapping 8-bit time
// stamps of the wand.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr std::uint8_t kEcgFrameType = 6;
inline constexpr std::uint8_t kEcgFrameLength = 0x22;
inline constexpr std::uint8_t kMarkerFrameType = 7;
inline constexpr std::uint8_t kStampItem = 0x51;  // 'Q': a time-stamp item of two bytes
inline constexpr std::size_t kEcgSamples = 33;
inline constexpr std::size_t kLastFrameStart = 90;  // frame starts searched: 0..90
inline constexpr std::size_t kMarkerOffset = 39;    // marker frame after the ECG frame's first byte
inline constexpr std::size_t kStampOffset = 35;     // frame time stamp after the samples

// (later - earlier) mod 256: stamp units between two wrapping time stamps.
constexpr std::uint8_t absdiff(std::uint8_t earlier, std::uint8_t later) {
    return static_cast<std::uint8_t>(later - earlier);
}

// Round to the nearest whole number, halves to the even neighbour.
inline long roundHalfEven(double v) { return std::lrint(v); }

// One ECG frame found in the buffer, with the items of its marker frame when
// the marker frame fits in the buffer.
struct EcgFrameView {
    std::size_t start = 0;  // index of the frame type byte
    std::span<const std::uint8_t, kEcgSamples> samples;
    std::uint8_t stamp = 0;
    bool markerFits = false;                    // marker length and items lie inside the buffer
    std::span<const std::uint8_t> markerItems;  // the m - 2 item bytes (empty for m <= 2)
};

// Index of the first ECG frame start (type 6, length 0x22) at 0..90, or none.
std::optional<std::size_t> findEcgFrameStart(std::span<const std::uint8_t> rx);

// The first ECG frame of the buffer. None when there is no frame start or the
// frame's samples and stamp do not fit in the buffer; such a frame is skipped.
std::optional<EcgFrameView> firstEcgFrame(std::span<const std::uint8_t> rx);

// The ECG frame that starts at `start` (a frame start at 0..90, as
// findEcgFrameStart finds them); none as for firstEcgFrame.
std::optional<EcgFrameView> ecgFrameAt(std::span<const std::uint8_t> rx, std::size_t start);
