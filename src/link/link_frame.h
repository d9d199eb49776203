#pragma once
// The frame every byte to and from the wand travels in: type, length n,
// n payload bytes, CRC-16 low and high byte. On the wire each 0x5C or 0xFF
// byte is preceded by 0x5C, and one bare 0xFF ends the frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace telemetry {

constexpr std::size_t kTxBufSize = 151;  // TxBuf, indexes 0 to 150
constexpr std::size_t kRxBufSize = 101;  // RxBuf, indexes 0 to 100
constexpr std::uint8_t kEscape = 0x5C;
constexpr std::uint8_t kFrameEnd = 0xFF;
constexpr std::uint16_t kCrcPolynomial = 0x1021;
constexpr std::uint16_t kCrcStart = 0xFFFF;
// The CRC of a full payload must still fit into TxBuf.
constexpr std::size_t kMaxTxPayload = kTxBufSize - 4;

using TxBuffer = std::array<std::uint8_t, kTxBufSize>;
using RxBuffer = std::array<std::uint8_t, kRxBufSize>;

// Table value of one byte, computed in eight steps instead of a stored table.
std::uint16_t crc_table_value(std::uint8_t x);
// One byte folded into the running CRC.
std::uint16_t crc_update_byte(std::uint16_t crc, std::uint8_t b);
// CRC-16 (polynomial 0x1021, start 0xFFFF, most significant bit first, no final XOR).
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// Wire form of a logical frame that already carries its CRC bytes: each 0x5C
// or 0xFF escaped, then the closing 0xFF.
std::string stuffFrame(std::span<const std::uint8_t> frameWithCrc);

// Closes the frame held in TxBuf: with n = TxBuf[1] it writes the CRC of
// TxBuf[0..n+1] at n+2 (low) and n+3 (high) and replaces TxString with the
// wire form. A length that leaves no room for the CRC closes nothing: TxString
// is emptied and false returned.
bool closeFrame(TxBuffer& TxBuf, std::string& TxString);

// Checks the CRC of the unstuffed frame at VSTR[strtpt]. Like the sender's
// closing, it copies the frame into TxBuf and closes it there, so TxBuf and
// TxString hold the received frame afterwards. A frame whose CRC bytes would
// lie outside VSTR (or outside TxBuf) fails the check.
bool checkFrameCrc(std::span<const std::uint8_t> VSTR, int strtpt, TxBuffer& TxBuf, std::string& TxString);

// The wand's check of a frame it has read up to its end byte: `body` (the
// frame's bytes, escapes undone) is sound when it holds exactly its length
// byte's payload and a matching CRC; only such a frame is carried out.
bool soundFrame(std::span<const std::uint8_t> body);

// Wire form of a logical frame (type, n, payload) as closeFrame would send it;
// empty when the frame does not fit TxBuf or its length byte disagrees.
std::string wireForm(std::span<const std::uint8_t> logicalFrame);

}  // namespace telemetry
