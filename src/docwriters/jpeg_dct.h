// The forward DCT of the encoder (the fast factored form of Arai, Agui and
// Nakajima in single precision) and the quantisation that follows it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "docwriters/jpeg_tables.h"

namespace jpeg {

using Block = std::array<float, 64>;       // row-major, top row first
using Divisors = std::array<float, 64>;    // indexed by zig-zag position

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

}  // namespace jpeg
