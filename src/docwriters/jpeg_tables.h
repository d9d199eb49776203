// Constant tables of the baseline JPEG encoder: the zig-zag order, the base
// quantisation tables and the scale factors of the fast DCT, plus the quality
// scaling that turns a base table into the table a file carries.
#pragma once

#include <array>
#include <cstdint>

namespace jpeg {

using QuantValues = std::array<std::uint16_t, 64>;

// For the natural position row * 8 + column of an 8x8 block, the index of that
// coefficient in zig-zag order.
inline constexpr std::array<int, 64> kZigZag = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

namespace detail {
// Reorders a table given row by row into zig-zag order.
constexpr QuantValues toZigZag(const QuantValues& natural) {
    QuantValues out{};
    for (int n = 0; n < 64; ++n)
        out[static_cast<std::size_t>(kZigZag[static_cast<std::size_t>(n)])] = natural[static_cast<std::size_t>(n)];
    return out;
}
}  // namespace detail

// The usual luminance base table (row by row, reordered into zig-zag order);
// quality 50 uses it unchanged.
inline constexpr QuantValues kLuminanceBase = detail::toZigZag({
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99,
});

// The usual chrominance base table, in zig-zag order.
inline constexpr QuantValues kChrominanceBase = detail::toZigZag({
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
});

// s(k) = 1 / (a(k) * sqrt(8)), a(0) = 1, a(k) = sqrt(2) * cos(k * pi / 16), to
// 15 significant digits: the output scaling of the fast DCT, folded into the
// quantisation divisors.
inline constexpr std::array<double, 8> kScaleFactors = {
    0.353553390593273, 0.254897789552079, 0.270598050073098, 0.300672443467522,
    0.353553390593273, 0.449988111568207, 0.653281482438188, 1.28145772387074,
};

inline constexpr int kDefaultQuality = 75;

// The percentage a quality from 1 to 100 scales the base tables by.
int QualityScale(int quality);

// A base table scaled for a quality, each value rounded (halves to even) and
// kept within 1 to 255.
QuantValues ScaleQuantTable(const QuantValues& base, int quality);

}  // namespace jpeg
