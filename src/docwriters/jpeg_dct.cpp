#include "docwriters/jpeg_dct.h"

#include <algorithm>
#include <cmath>

namespace jpeg {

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

namespace {

// One-dimensional step over eight values spaced `stride` apart.
inline void transformLine(float* d, int stride) {
    const float d0 = d[0], d1 = d[stride], d2 = d[2 * stride], d3 = d[3 * stride];
    const float d4 = d[4 * stride], d5 = d[5 * stride], d6 = d[6 * stride], d7 = d[7 * stride];

    const float t0 = d0 + d7, t7 = d0 - d7;
    const float t1 = d1 + d6, t6 = d1 - d6;
    const float t2 = d2 + d5, t5 = d2 - d5;
    const float t3 = d3 + d4, t4 = d3 - d4;

    // Even part.
    const float e10 = t0 + t3, e13 = t0 - t3;
    const float e11 = t1 + t2, e12 = t1 - t2;
    d[0] = e10 + e11;
    d[4 * stride] = e10 - e11;
    const float z1 = (e12 + e13) * 0.707106781186548f;
    d[2 * stride] = e13 + z1;
    d[6 * stride] = e13 - z1;

    // Odd part.
    const float p = t4 + t5, q = t5 + t6, r = t6 + t7;
    const float w = (r - p) * 0.382683432365091f;
    const float z2 = p * 0.541196100146196f - w;
    const float z4 = r * 1.30656296487638f - w;
    const float z3 = q * 0.707106781186548f;
    const float z11 = t7 + z3, z13 = t7 - z3;
    d[5 * stride] = z13 + z2;
    d[3 * stride] = z13 - z2;
    d[1 * stride] = z11 + z4;
    d[7 * stride] = z11 - z4;
}

}  // namespace

void TransformBlock(Block& block) {
    for (int c = 0; c < 8; ++c) transformLine(block.data() + c, 8);
    for (int r = 0; r < 8; ++r) transformLine(block.data() + r * 8, 1);
}

void QuantizeBlock(const Block& block, const Divisors& divisors, std::int16_t* out) {
    for (std::size_t n = 0; n < 64; ++n) {
        const auto z = static_cast<std::size_t>(kZigZag[n]);
        const float v = std::rint(divisors[z] * block[n]);
        out[z] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
}

}  // namespace jpeg
