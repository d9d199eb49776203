#include "docwriters/jpeg_dct.h"

namespace jpeg {

namespace {

// Rounds to a whole number with halves to even, as std::rint does in the
// default rounding mode, held within the range of a 16-bit coefficient
// (NaN gives the lower end): once the value lies within that range, adding
// 1.5 * 2^23 leaves no bits below the units, so the addition rounds it, and
// taking the constant away again is exact.
inline float roundCoefficient(float v) {
    constexpr float kRoundingBias = 12582912.0f;  // 1.5 * 2^23
    v = v > -32768.0f ? v : -32768.0f;
    v = v < 32767.0f ? v : 32767.0f;
    return (v + kRoundingBias) - kRoundingBias;
}

// For each position of a transposed block, the zig-zag position of its
// coefficient.
constexpr std::array<std::uint8_t, 64> kZigZagOfTransposed = [] {
    std::array<std::uint8_t, 64> z{};
    for (int t = 0; t < 64; ++t) {
        z[static_cast<std::size_t>(t)] =
            static_cast<std::uint8_t>(kZigZag[static_cast<std::size_t>((t % 8) * 8 + t / 8)]);
    }
    return z;
}();

// For nibble n of a mask by transposed position and each value of it, the
// same bits by zig-zag position.
constexpr std::array<std::array<std::uint64_t, 16>, 16> kZigZagBitsOfNibble = [] {
    std::array<std::array<std::uint64_t, 16>, 16> table{};
    for (std::size_t n = 0; n < 16; ++n) {
        for (std::size_t v = 0; v < 16; ++v) {
            for (std::size_t b = 0; b < 4; ++b) {
                if (v & (std::size_t{1} << b)) table[n][v] |= std::uint64_t{1} << kZigZagOfTransposed[4 * n + b];
            }
        }
    }
    return table;
}();

// Four columns side by side. Written as loops over the four lanes, the
// operations below become single instructions on all four where the
// processor has them (at every optimisation level that vectorises straight
// code), while each lane still sees them in their written order.
struct Lanes {
    float v[4];
};
inline Lanes operator+(const Lanes& a, const Lanes& b) {
    Lanes r;
    for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] + b.v[i];
    return r;
}
inline Lanes operator-(const Lanes& a, const Lanes& b) {
    Lanes r;
    for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] - b.v[i];
    return r;
}
inline Lanes operator*(const Lanes& a, float b) {
    Lanes r;
    for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] * b;
    return r;
}
inline Lanes load(const float* p) {
    Lanes r;
    for (int i = 0; i < 4; ++i) r.v[i] = p[i];
    return r;
}
inline void store(float* p, const Lanes& a) {
    for (int i = 0; i < 4; ++i) p[i] = a.v[i];
}

// The one-dimensional transform down each of the eight columns of the rows
// at `in` (`stride` floats apart) into the rows of `out`, four columns at a
// time.
inline void transformColumns(const float* in, std::ptrdiff_t stride, float* out) {
    for (int h = 0; h < 8; h += 4) {
        const Lanes d0 = load(in + h), d1 = load(in + stride + h), d2 = load(in + 2 * stride + h),
                    d3 = load(in + 3 * stride + h);
        const Lanes d4 = load(in + 4 * stride + h), d5 = load(in + 5 * stride + h), d6 = load(in + 6 * stride + h),
                    d7 = load(in + 7 * stride + h);

        const Lanes t0 = d0 + d7, t7 = d0 - d7;
        const Lanes t1 = d1 + d6, t6 = d1 - d6;
        const Lanes t2 = d2 + d5, t5 = d2 - d5;
        const Lanes t3 = d3 + d4, t4 = d3 - d4;

        // Even part.
        const Lanes e10 = t0 + t3, e13 = t0 - t3;
        const Lanes e11 = t1 + t2, e12 = t1 - t2;
        store(out + h, e10 + e11);
        store(out + 4 * 8 + h, e10 - e11);
        const Lanes z1 = (e12 + e13) * 0.707106781186548f;
        store(out + 2 * 8 + h, e13 + z1);
        store(out + 6 * 8 + h, e13 - z1);

        // Odd part.
        const Lanes p = t4 + t5, q = t5 + t6, r = t6 + t7;
        const Lanes w = (r - p) * 0.382683432365091f;
        const Lanes z2 = p * 0.541196100146196f - w;
        const Lanes z4 = r * 1.30656296487638f - w;
        const Lanes z3 = q * 0.707106781186548f;
        const Lanes z11 = t7 + z3, z13 = t7 - z3;
        store(out + 5 * 8 + h, z13 + z2);
        store(out + 3 * 8 + h, z13 - z2);
        store(out + 1 * 8 + h, z11 + z4);
        store(out + 7 * 8 + h, z11 - z4);
    }
}

inline void transpose(const float* in, float* out) {
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) out[c * 8 + r] = in[r * 8 + c];
    }
}

}  // namespace

std::optional<Divisors> PrepareDivisors(const QuantValues& values, int maxValue) {
    Divisors divisors{};
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const auto z = static_cast<std::size_t>(kZigZag[static_cast<std::size_t>(r * 8 + c)]);
            const int q = values[z];
            if (q < 1 || q > maxValue) return std::nullopt;
            divisors[z] = static_cast<float>(kScaleFactors[static_cast<std::size_t>(r)] *
                                             kScaleFactors[static_cast<std::size_t>(c)] / q);
        }
    }
    return divisors;
}

void TransformRows(const float* top, std::ptrdiff_t stride, Block& out) {
    // Columns first, then rows: the rows are turned into columns so that the
    // second pass is the same column transform.
    alignas(16) float columns[64];
    alignas(16) float turned[64];
    transformColumns(top, stride, columns);
    transpose(columns, turned);
    transformColumns(turned, 8, out.data());
}

void TransformBlock(Block& block) {
    Block transposed;
    TransformRows(block.data(), 8, transposed);
    transpose(transposed.data(), block.data());
}

void QuantizeBlock(const Block& block, const Divisors& divisors, std::int16_t* out) {
    for (std::size_t n = 0; n < 64; ++n) {
        const auto z = static_cast<std::size_t>(kZigZag[n]);
        out[z] = static_cast<std::int16_t>(roundCoefficient(divisors[z] * block[n]));
    }
}

TransposedDivisors TransposeDivisors(const Divisors& divisors) {
    TransposedDivisors t{};
    for (std::size_t i = 0; i < 64; ++i) t[i] = divisors[kZigZagOfTransposed[i]];
    return t;
}

void QuantizeTransposed(const Block& transposed, const TransposedDivisors& divisors, QuantizedBlock& out) {
    // Without the clamp of roundCoefficient, so that the loop runs on several
    // values at once: blocks of 8-bit samples give coefficients of at most
    // 8 * 128 times 1.3, far inside the range of the rounding and of a
    // 16-bit coefficient.
    std::uint8_t nonZero[64];
    for (std::size_t t = 0; t < 64; ++t) {
        constexpr float kRoundingBias = 12582912.0f;  // 1.5 * 2^23, as in roundCoefficient
        const float rounded = (divisors[t] * transposed[t] + kRoundingBias) - kRoundingBias;
        out.Values[t] = static_cast<std::int16_t>(static_cast<int>(rounded));
        nonZero[t] = out.Values[t] != 0;
    }
    // Eight flags of 0 or 1 into eight bits: the multiplier moves the flag of
    // byte i to bit 56 + i, and nothing else reaches the top byte.
    std::uint64_t bits = 0;
    for (std::size_t g = 0; g < 8; ++g) {
        std::uint64_t flags = 0;
        for (std::size_t i = 0; i < 8; ++i) flags |= static_cast<std::uint64_t>(nonZero[8 * g + i]) << (8 * i);
        bits |= ((flags * 0x0102040810204080ull) >> 56) << (8 * g);
    }
    std::uint64_t zigZag = 0;
    for (std::size_t n = 0; n < 16; ++n) zigZag |= kZigZagBitsOfNibble[n][(bits >> (4 * n)) & 15];
    out.NonZero = zigZag;
}

}  // namespace jpeg
