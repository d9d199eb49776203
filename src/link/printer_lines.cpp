/*
 * Builds the frame for one chunk of text, giving an empty request if it is too long, and looks for
 * its acknowledgement.
 */
#include "link/printer_lines.h"

namespace telemetry {

Request printerLineRequest(std::span<const std::uint8_t> chars) {
    if (chars.size() > kMaxPrinterChunk) return {};
    return makeRequest(Command::PrinterText, chars);
}

bool printerAcknowledged(std::span<const std::uint8_t> bytes, std::uint8_t type) {
    // Adding to k, not subtracting from size, keeps short input from wrapping.
    for (std::size_t k = 0; k + 2 < bytes.size(); ++k)
        if (bytes[k] == type && bytes[k + 2] == type) return true;
    return false;
}

}  // namespace telemetry
