// Huffman tables fitted to a picture's symbol counts, and the bit writer that
// puts the codes into the entropy-coded data.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace jpeg {

// Counts of symbols 0 to 255 plus the reserved symbol 256.
using SymbolCounts = std::array<std::int64_t, 257>;

struct HuffmanTable {
    std::array<std::uint8_t, 16> Bits{};     // number of codes of each length 1 to 16
    std::vector<std::uint8_t> Symbols;       // by increasing code length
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
inline int SymbolSize(int value) {
    return static_cast<int>(std::bit_width(static_cast<unsigned>(std::abs(value))));
}

// Writes codes most significant bit first into a growing byte buffer; a 0xFF
// byte is followed by 0x00, and Flush pads an unfinished byte with 1 bits.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void WriteBits(std::uint32_t value, int count) {
        acc_ = (acc_ << count) | (value & ((1u << count) - 1u));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            const auto byte = static_cast<std::uint8_t>(acc_ >> pending_);
            out_.push_back(byte);
            if (byte == 0xFF) out_.push_back(0x00);
        }
    }

    void Flush() {
        if (pending_ > 0) WriteBits(0xFFu, 8 - pending_);
        acc_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int pending_ = 0;
};

}  // namespace jpeg
