#pragma once
// Text for the interface's thermal printer: one chunk per 0xF5 frame, each
// acknowledged by the interface with the frame's type at two bytes' distance
// (F5 x F5), and a print job closed by the 0xF7 frame.
#include <cstdint>
#include <span>

#include "link/link_frame.h"
#include "link/request_catalogue.h"

namespace telemetry {

// Characters of one chunk at most: the frame must fit the transmit buffer.
constexpr std::size_t kMaxPrinterChunk = kMaxTxPayload;

// The 0xF5 frame of one chunk of single-byte characters; not built when the
// chunk is longer than kMaxPrinterChunk.
Request printerLineRequest(std::span<const std::uint8_t> chars);

// True when `type` stands at some position k and at k + 2, both among `bytes`.
bool printerAcknowledged(std::span<const std::uint8_t> bytes, std::uint8_t type);

}  // namespace telemetry
