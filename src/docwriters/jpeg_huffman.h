// Huffman tables fitted to a picture's symbol counts, and the bit writer that
// puts the codes into the entropy-coded data.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace jpeg {

// Counts of symbols 0 to 255 plus the reserved symbol 256.
using SymbolCounts = std::array<std::int64_t, 257>;

struct HuffmanTable {
    std::array<std::uint8_t, 16> Bits{};  // number of codes of each length 1 to 16
    std::vector<std::uint8_t> Symbols;    // by increasing code length
    std::array<std::uint16_t, 256> Code{};
    std::array<std::uint8_t, 256> Length{};  // 0: the symbol has no code
};

// Code lengths for the counted symbols, limited to 16 bits, with no code of
// all 1 bits: fills Bits and Symbols. Leaves `counts` all zero.
HuffmanTable BuildHuffmanLengths(SymbolCounts& counts);

// Assigns the codes from Bits and Symbols. False ("Bad Huffman Table") when
// the table lists more than 256 or no symbols, a symbol above highestSymbol or
// twice, or more codes than a length holds.
bool BuildHuffmanCodes(HuffmanTable& table, int highestSymbol);

// Category of a value: the number of bits of its magnitude, 0 for 0.
inline int SymbolSize(int value) { return static_cast<int>(std::bit_width(static_cast<unsigned>(std::abs(value)))); }

// Writes codes most significant bit first at a cursor in a byte buffer; a
// 0xFF byte is followed by 0x00, and Flush pads an unfinished byte with 1
// bits. Bits are gathered 32 at a time. The owner of the buffer keeps room
// for kMaxBytesPerBlock bytes per block written (see Reserve).
class BitWriter {
public:
    // A block of 64 codes of at most 16 bits with at most 11 extra bits
    // each, every byte stuffed, plus the bits still gathered.
    static constexpr std::size_t kMaxBytesPerBlock = 2 * (64 * 27 / 8 + 1) + 8;

    explicit BitWriter(std::uint8_t* cursor) : next_(cursor) {}

    // Appends the low `count` bits of value, count from 0 to 32.
    void WriteBits(std::uint32_t value, int count) {
        acc_ = (acc_ << count) | (value & ((std::uint64_t{1} << count) - 1u));
        pending_ += count;
        if (pending_ >= 32) {
            pending_ -= 32;
            PutWord(static_cast<std::uint32_t>(acc_ >> pending_));
        }
    }

    // Writes out the whole bytes gathered and the last partial byte filled
    // with 1 bits.
    void Flush() {
        while (pending_ >= 8) {
            pending_ -= 8;
            PutByte(static_cast<std::uint8_t>(acc_ >> pending_));
        }
        if (pending_ > 0) {
            const int fill = 8 - pending_;
            PutByte(static_cast<std::uint8_t>((acc_ << fill) | ((1u << fill) - 1u)));
        }
        pending_ = 0;
        acc_ = 0;
    }

    std::uint8_t* Cursor() const { return next_; }
    // Moves the cursor, after the owner took away the bytes before it.
    void SetCursor(std::uint8_t* cursor) { next_ = cursor; }

private:
    void PutByte(std::uint8_t byte) {
        *next_++ = byte;
        if (byte == 0xFF) *next_++ = 0x00;
    }

    void PutWord(std::uint32_t word) {
        // A byte of all ones is a zero byte of the complement.
        const std::uint32_t inverted = ~word;
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            next_[0] = static_cast<std::uint8_t>(word >> 24);
            next_[1] = static_cast<std::uint8_t>(word >> 16);
            next_[2] = static_cast<std::uint8_t>(word >> 8);
            next_[3] = static_cast<std::uint8_t>(word);
            next_ += 4;
            return;
        }
        PutByte(static_cast<std::uint8_t>(word >> 24));
        PutByte(static_cast<std::uint8_t>(word >> 16));
        PutByte(static_cast<std::uint8_t>(word >> 8));
        PutByte(static_cast<std::uint8_t>(word));
    }

    std::uint8_t* next_;
    std::uint64_t acc_ = 0;
    int pending_ = 0;  // bits gathered in acc_ and not yet written, below 32
};

}  // namespace jpeg
