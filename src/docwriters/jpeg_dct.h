// The forward DCT of the encoder (the fast factored form of Arai, Agui and
// Nakajima in single precision) and the quantisation that follows it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "docwriters/jpeg_tables.h"

namespace jpeg {

using Block = std::array<float, 64>;     // row-major, top row first
using Divisors = std::array<float, 64>;  // indexed by zig-zag position

// The multipliers that quantise one block straight from the fast DCT output:
// s(row) * s(column) / table value. Empty when a table value lies outside
// 1 to maxValue ("Bad Quantization Table").
std::optional<Divisors> PrepareDivisors(const QuantValues& values, int maxValue = 255);

// Transforms the block in place: columns first, then rows. Each output is the
// DCT coefficient times 8 * a(u) * a(v), which the divisors take out again.
void TransformBlock(Block& block);

// Quantises a transformed block into 64 coefficients in zig-zag order, each
// rounded to the nearest integer with halves to even.
void QuantizeBlock(const Block& block, const Divisors& divisors, std::int16_t* out);

// ---- The encoder's path: the same arithmetic, value for value, without
// copying a block in and out of row order.

// Transforms the 8x8 samples at `top` (rows `stride` floats apart, left
// unchanged) into `out` transposed: the output TransformBlock gives at row v,
// column u is at out[u * 8 + v].
void TransformRows(const float* top, std::ptrdiff_t stride, Block& out);

// For zig-zag position z, the position of that coefficient in a transposed
// block.
inline constexpr std::array<std::uint8_t, 64> kTransposedOfZigZag = [] {
    std::array<std::uint8_t, 64> t{};
    for (int n = 0; n < 64; ++n) {
        t[static_cast<std::size_t>(kZigZag[static_cast<std::size_t>(n)])] =
            static_cast<std::uint8_t>((n % 8) * 8 + n / 8);
    }
    return t;
}();

// The divisors of a table by transposed position.
using TransposedDivisors = std::array<float, 64>;
TransposedDivisors TransposeDivisors(const Divisors& divisors);

// A quantised block as TransformRows and QuantizeTransposed leave it.
struct QuantizedBlock {
    std::array<std::int16_t, 64> Values{};  // by transposed position
    std::uint64_t NonZero = 0;              // bit z: the coefficient at zig-zag position z is not 0
    int At(int zigZag) const { return Values[kTransposedOfZigZag[static_cast<std::size_t>(zigZag)]]; }
};

// Quantises a transposed block, rounding as QuantizeBlock does.
void QuantizeTransposed(const Block& transposed, const TransposedDivisors& divisors, QuantizedBlock& out);

}  // namespace jpeg
