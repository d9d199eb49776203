/*
 * Builds and checks the frames exchanged with the wand. Sending runs from closeFrame, which adds
 * the CRC, to stuffFrame, which escapes the bytes and ends the frame; checkFrameCrc reuses that
 * path on a received frame and compares the CRC bytes.
 */
#include "link/link_frame.h"

#include <algorithm>

namespace telemetry {

std::uint16_t crc_table_value(std::uint8_t x) {
    std::uint16_t a = static_cast<std::uint16_t>(x << 8);
    std::uint16_t c = 0;
    for (int step = 0; step < 8; ++step) {
        // The top bits of remainder and input together decide whether the polynomial is folded in.
        // For x = 1 that happens only in the last step, giving 0x1021.
        if ((c ^ a) & 0x8000u)
            c = static_cast<std::uint16_t>((c << 1) ^ kCrcPolynomial);
        else
            c = static_cast<std::uint16_t>(c << 1);
        a = static_cast<std::uint16_t>(a << 1);
    }
    return c;
}

std::uint16_t crc_update_byte(std::uint16_t crc, std::uint8_t b) {
    const std::uint8_t index = static_cast<std::uint8_t>(b ^ (crc >> 8));
    return static_cast<std::uint16_t>((crc << 8) ^ crc_table_value(index));
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = kCrcStart;
    for (std::uint8_t b : bytes) crc = crc_update_byte(crc, b);
    return crc;
}

std::string stuffFrame(std::span<const std::uint8_t> frameWithCrc) {
    std::string wire;
    // Worst case: every byte escaped, plus the end byte.
    wire.reserve(frameWithCrc.size() * 2 + 1);
    for (std::uint8_t b : frameWithCrc) {
        if (b == kEscape || b == kFrameEnd) wire.push_back(static_cast<char>(kEscape));
        wire.push_back(static_cast<char>(b));
    }
    wire.push_back(static_cast<char>(kFrameEnd));
    return wire;
}

bool closeFrame(TxBuffer& TxBuf, std::string& TxString) {
    const std::size_t n = TxBuf[1];
    // At the limit of 147 the high CRC byte lands on index 150, the last of TxBuf.
    if (n > kMaxTxPayload) {
        TxString.clear();
        return false;
    }
    // The CRC covers the type and length bytes too, hence n + 2.
    const std::uint16_t crc = crc16(std::span<const std::uint8_t>(TxBuf.data(), n + 2));
    TxBuf[n + 2] = static_cast<std::uint8_t>(crc & 0xFF);  // CrcLo
    TxBuf[n + 3] = static_cast<std::uint8_t>(crc >> 8);    // CrcHi
    TxString = stuffFrame(std::span<const std::uint8_t>(TxBuf.data(), n + 4));
    return true;
}

bool checkFrameCrc(std::span<const std::uint8_t> VSTR, int strtpt, TxBuffer& TxBuf, std::string& TxString) {
    if (strtpt < 0) return false;
    const std::size_t start = static_cast<std::size_t>(strtpt);
    if (start + 1 >= VSTR.size()) return false;
    const std::size_t n = VSTR[start + 1];
    // Both CRC bytes must be inside the received frame's buffer.
    if (start + n + 3 >= VSTR.size() || n > kMaxTxPayload) return false;
    // From here on whatever TxBuf held is overwritten, even if the CRC then differs; the refusals
    // above leave it untouched.
    std::copy_n(VSTR.begin() + static_cast<std::ptrdiff_t>(start), n + 2, TxBuf.begin());
    if (!closeFrame(TxBuf, TxString)) return false;
    return VSTR[start + n + 2] == TxBuf[n + 2] && VSTR[start + n + 3] == TxBuf[n + 3];
}

bool soundFrame(std::span<const std::uint8_t> body) {
    // Four bytes are the smallest frame: type, a zero length and the CRC. Testing this first keeps
    // body[1] from being read in a shorter one.
    if (body.size() < 4 || body.size() != std::size_t{body[1]} + 4) return false;
    const std::uint16_t crc = crc16(body.first(body.size() - 2));
    return body[body.size() - 2] == (crc & 0xFF) && body[body.size() - 1] == (crc >> 8);
}

std::string wireForm(std::span<const std::uint8_t> logicalFrame) {
    if (logicalFrame.size() < 2 || logicalFrame.size() != std::size_t{logicalFrame[1]} + 2 ||
        logicalFrame[1] > kMaxTxPayload)
        return {};
    // A local buffer leaves the caller's TxBuf alone, and the length test above ensures closeFrame
    // has room for the CRC.
    TxBuffer buf{};
    std::copy(logicalFrame.begin(), logicalFrame.end(), buf.begin());
    std::string wire;
    closeFrame(buf, wire);
    return wire;
}

}  // namespace telemetry
