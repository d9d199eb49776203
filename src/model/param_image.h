#pragma once
// The image of the pacemaker's programmable memory as it travels on the wire:
// element 7 the telemetry code, 8 and 9 the serial number, 19 on the
// parameter bytes of the model's family.
#include <array>
#include <cstdint>

inline constexpr std::size_t kParamImageSize = 151;
using ParamImage = std::array<std::uint8_t, kParamImageSize>;

inline constexpr std::size_t kImageTelemetryCode = 7;
inline constexpr std::size_t kImageSerialHigh = 8;
inline constexpr std::size_t kImageSerialLow = 9;
inline constexpr std::size_t kImageFirstParamByte = 19;
inline constexpr std::size_t kImageLastOlderParamByte = 34;  // older families: 19 to 34
inline constexpr std::size_t kImageLastNewParamByte = 49;    // newer family encodes 19 to 49
