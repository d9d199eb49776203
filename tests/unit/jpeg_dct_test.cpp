/*
 * Checks the forward DCT, the quantisation and the sampling stage of the JPEG encoder. The JpegDct
 * tests work on single 8x8 blocks: TransformBlock is measured against the textbook formula, and
 * the block path then serves as the expected result for the transposed one. The JpegSampling tests
 * drive a whole encoder, setting options first, then calling SampleHDC, and only then reading
 * coefficients and component sizes. Coefficients come out in zig-zag order on both paths, while
 * blocks before quantising are in row order or its transpose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "docwriters/dib_image.h"
#include "docwriters/jpeg_dct.h"
#include "docwriters/jpeg_encoder.h"
#include "jpeg_test_support.h"

namespace {

// The 2-D DCT of an 8x8 block straight from its definition.
double referenceDct(const jpeg::Block& block, int u, int v) {
    // u is the horizontal frequency and v the vertical one. With this scaling a flat block of
    // value s has a DC of 8 * s, since 64 * s is halved by cu * cv and then divided by 4.
    const double pi = std::numbers::pi;
    double sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            sum += block[static_cast<std::size_t>(y * 8 + x)] * std::cos((2 * x + 1) * u * pi / 16) *
                   std::cos((2 * y + 1) * v * pi / 16);
    const double cu = u == 0 ? 1 / std::sqrt(2.0) : 1.0, cv = v == 0 ? 1 / std::sqrt(2.0) : 1.0;
    return cu * cv * sum / 4;
}

// TransformBlock leaves each coefficient with a scale factor of its own, and PrepareDivisors folds
// the correction into the divisors. With a table of ones, the product of the two must therefore be
// the plain DCT value.
TEST(JpegDct, TransformWithUnitDivisorsGivesTheDctCoefficients) {
    jpeg::QuantValues ones;
    ones.fill(1);
    const auto divisors = jpeg::PrepareDivisors(ones);
    ASSERT_TRUE(divisors);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-128.0f, 127.0f);
    for (int round = 0; round < 20; ++round) {
        jpeg::Block block;
        for (auto& v : block) v = sample(random);
        jpeg::Block transformed = block;
        jpeg::TransformBlock(transformed);
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                // Divisors are stored in zig-zag order but the transformed block in row order, so
                // the row position has to be mapped before the two are multiplied.
                const auto z = static_cast<std::size_t>(jpeg::kZigZag[static_cast<std::size_t>(v * 8 + u)]);
                const double scaled = (*divisors)[z] * transformed[static_cast<std::size_t>(v * 8 + u)];
                EXPECT_NEAR(scaled, referenceDct(block, u, v), 0.01) << "u " << u << " v " << v;
            }
        }
    }
}

// One bad entry is enough to refuse the whole table. Accepted values run from 1, which the test
// above uses, to 255.
TEST(JpegDct, DivisorsRefuseTableValuesOutOfRange) {
    for (int bad : {0, 256}) {
        jpeg::QuantValues values;
        values.fill(10);
        values[17] = static_cast<std::uint16_t>(bad);
        EXPECT_FALSE(jpeg::PrepareDivisors(values)) << bad;
    }
    jpeg::QuantValues edge;
    edge.fill(255);
    EXPECT_TRUE(jpeg::PrepareDivisors(edge));
}

// Rounding halves away from zero would turn 2.5 into 3 and -2.5 into -3. The value 2.4 checks that
// ordinary rounding to the nearest still holds. The inputs sit at row positions and are read back
// at their zig-zag ones.
TEST(JpegDct, QuantizingRoundsHalvesToEven) {
    jpeg::Divisors divisors;
    divisors.fill(1.0f);
    jpeg::Block block{};
    block[0] = 2.5f;   // zig-zag 0
    block[1] = 3.5f;   // zig-zag 1
    block[8] = -2.5f;  // zig-zag 2
    block[9] = 2.4f;   // zig-zag 4
    std::int16_t out[64];
    jpeg::QuantizeBlock(block, divisors, out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], -2);
    EXPECT_EQ(out[4], 2);
}

TEST(JpegDct, TransposedPathGivesTheSameCoefficientsBitForBit) {
    // The encoder transforms straight from its band of samples and quantises
    // the transposed block: every float and every coefficient must be those
    // of TransformBlock and QuantizeBlock, and the mask must mark exactly the
    // coefficients that are not 0.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-128.0f, 127.0f);
    std::vector<jpeg::Block> blocks;
    for (int round = 0; round < 200; ++round) {
        jpeg::Block b;
        for (auto& v : b) v = sample(random);
        blocks.push_back(b);
    }
    // Two extremes beside the random blocks: the checkerboard alternates between the ends of the
    // sample range at every pixel, and the flat block has nothing but a DC of -128 * 8 = -1024.
    jpeg::Block checker, flat;
    for (int n = 0; n < 64; ++n) {
        checker[static_cast<std::size_t>(n)] = ((n / 8 + n % 8) % 2) ? 127.0f : -128.0f;
        flat[static_cast<std::size_t>(n)] = -128.0f;
    }
    blocks.push_back(checker);
    blocks.push_back(flat);

    // Low quality gives large table values that round many coefficients to 0, high quality keeps
    // more of them, so the mask is tried both sparse and dense.
    for (const int quality : {1, 50, 75, 100}) {
        const auto divisors = jpeg::PrepareDivisors(jpeg::ScaleQuantTable(jpeg::kLuminanceBase, quality));
        ASSERT_TRUE(divisors);
        const jpeg::TransposedDivisors transposedDivisors = jpeg::TransposeDivisors(*divisors);
        for (const auto& b : blocks) {
            jpeg::Block expected = b;
            jpeg::TransformBlock(expected);
            std::int16_t coefficients[64];
            jpeg::QuantizeBlock(expected, *divisors, coefficients);

            // The samples as rows of a wider band, 13 floats apart.
            std::vector<float> band(8 * 13, 999.0f);
            // Each row of the block lands in columns 3 to 10 of its band row. The other five
            // columns keep the filler 999, so a wrong stride or a read past the eight samples
            // would change the result.
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c)
                    band[static_cast<std::size_t>(r * 13 + c + 3)] = b[static_cast<std::size_t>(r * 8 + c)];
            jpeg::Block transposed;
            jpeg::TransformRows(band.data() + 3, 13, transposed);
            // Row and column swap places here. The comparison is exact, without a tolerance,
            // because both paths have to produce the same floats.
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u)
                    ASSERT_EQ(transposed[static_cast<std::size_t>(u * 8 + v)],
                              expected[static_cast<std::size_t>(v * 8 + u)]);

            jpeg::QuantizedBlock quantized;
            jpeg::QuantizeTransposed(transposed, transposedDivisors, quantized);
            for (int z = 0; z < 64; ++z) {
                ASSERT_EQ(quantized.At(z), coefficients[z]) << "quality " << quality << " position " << z;
                // Bit z of the mask belongs to zig-zag position z, not to the position in the
                // transposed block.
                ASSERT_EQ((quantized.NonZero >> z) & 1, coefficients[z] != 0 ? 1u : 0u) << z;
            }
        }
    }
}

TEST(JpegDct, TransposedQuantizingRoundsHalvesToEven) {
    jpeg::TransposedDivisors ones;
    ones.fill(1.0f);
    jpeg::Block block{};
    const float values[] = {2.5f, 3.5f, -2.5f, -3.5f, 0.5f, -0.5f, 2.4f, -1023.5f};
    const int expected[] = {2, 4, -2, -4, 0, 0, 2, -1024};
    // The values are placed through the table so that value z comes out at zig-zag position z.
    for (int z = 0; z < 8; ++z) block[jpeg::kTransposedOfZigZag[static_cast<std::size_t>(z)]] = values[z];
    jpeg::QuantizedBlock out;
    jpeg::QuantizeTransposed(block, ones, out);
    for (int z = 0; z < 8; ++z) EXPECT_EQ(out.At(z), expected[z]) << values[z];
    // Bits 4 and 5 are clear because 0.5 and -0.5 round to 0. The 56 positions left at zero must
    // not set a bit either, so the whole mask is compared.
    EXPECT_EQ(out.NonZero, 0b11001111u);
}

// White is 255 - 128 = 127 after the level shift, so its DC is 127 * 8 = 1016, and a DC table
// value of 8 brings it back to 127. Greys have no colour difference, hence chroma blocks that are
// entirely 0.
TEST(JpegSampling, FlatBlocksAtDefaultQuality) {
    struct Case {
        dib::Rgb colour;
        int luminanceDc;
    };
    for (const auto& c : {Case{{255, 255, 255}, 127}, Case{{0, 0, 0}, -128}, Case{{128, 128, 128}, 0}}) {
        const auto image = jpegtest::MakePicture(8, 8, [&](int, int) { return c.colour; });
        jpeg::cJpeg encoder;
        ASSERT_EQ(encoder.SampleHDC(image, 8, 8, 0, 0), 0);
        ASSERT_EQ(encoder.ComponentCount(), 3);
        const auto luminance = encoder.Coefficients(0);
        ASSERT_EQ(luminance.size(), 64u);
        EXPECT_EQ(luminance[0], c.luminanceDc);
        for (std::size_t i = 1; i < 64; ++i) EXPECT_EQ(luminance[i], 0) << i;
        for (int k = 1; k < 3; ++k)
            for (const auto v : encoder.Coefficients(k)) EXPECT_EQ(v, 0) << k;
    }
}

TEST(JpegSampling, ComponentSizesAndPadding) {
    struct Case {
        int width, height;
        int h1, v1, h2, v2, h3, v3;
        std::vector<int> sampled;  // w, h per component
        std::vector<int> blocks;   // blocks per component
    };
    // A component's size is the picture size times its factor over the largest factor, rounded up:
    // 17x9 at half size gives 9x5. Blocks cover just that size, so 17x9 luminance has 3 * 2 = 6
    // blocks, not the 8 that whole 2x2 units would take. Zero factors drop a component, and in the
    // last case the second one has the largest factor.
    const Case cases[] = {
        {10, 10, 2, 2, 1, 1, 1, 1, {10, 10, 5, 5, 5, 5}, {4, 1, 1}},
        {8, 8, 2, 2, 1, 1, 1, 1, {8, 8, 4, 4, 4, 4}, {1, 1, 1}},
        {17, 9, 2, 2, 1, 1, 1, 1, {17, 9, 9, 5, 9, 5}, {6, 2, 2}},
        {600, 150, 2, 2, 1, 1, 1, 1, {600, 150, 300, 75, 300, 75}, {75 * 19, 38 * 10, 38 * 10}},
        {10, 10, 1, 1, 0, 0, 0, 0, {10, 10}, {4}},
        {9, 9, 1, 1, 2, 1, 1, 1, {5, 9, 9, 9, 5, 9}, {2, 4, 2}},
    };
    for (const auto& c : cases) {
        const auto image = jpegtest::MakePicture(c.width, c.height, jpegtest::SmoothColour);
        jpeg::cJpeg encoder;
        ASSERT_TRUE(encoder.SetSamplingFrequencies(c.h1, c.v1, c.h2, c.v2, c.h3, c.v3));
        ASSERT_EQ(encoder.SampleHDC(image, c.width, c.height, 0, 0), 0);
        std::vector<int> sampled, blocks;
        int id = 1;
        for (const auto& comp : encoder.Components()) {
            EXPECT_EQ(comp.Id, id);
            sampled.push_back(comp.SampledWidth);
            sampled.push_back(comp.SampledHeight);
            // Ids count from 1 but Coefficients takes an index from 0; each block contributes 64
            // values.
            blocks.push_back(static_cast<int>(encoder.Coefficients(id - 1).size() / 64));
            ++id;
        }
        EXPECT_EQ(sampled, c.sampled) << c.width << "x" << c.height;
        EXPECT_EQ(blocks, c.blocks) << c.width << "x" << c.height;
    }
}

TEST(JpegSampling, ShrinkAveragesTheSourcePixelsAndPaddingRepeatsTheEdge) {
    // Left half red, right half blue: the 1x1 chroma of a 2x2 picture is the
    // average, and the padding repeats it, so every chroma block is flat.
    const auto image = jpegtest::MakePicture(2, 2, [](int x, int) {
        return x == 0 ? dib::Rgb{255, 0, 0} : dib::Rgb{0, 0, 255};
    });
    jpeg::cJpeg encoder;
    // With table values of 1 the DC shows small differences: 42.4 * 8 rounds to 339, whereas a Cb
    // rounded to 42 beforehand would give 336.
    encoder.Quality(100);
    ASSERT_EQ(encoder.SampleHDC(image, 2, 2, 0, 0), 0);
    const auto cb = encoder.Coefficients(1);
    // Average colour (128, 0, 128): Cb = 0.5 * 128 - 0.16874 * 128 = 42.4;
    // a flat block's DC at table value 1 is that value times 8.
    EXPECT_EQ(cb[0], 339);
    for (std::size_t i = 1; i < 64; ++i) EXPECT_EQ(cb[i], 0) << i;
}

// SampleHDC reports refusal as 1 and success as 0. The frame header stores width and height in 16
// bits, so 65535 is the largest size and 65536 is one too many.
TEST(JpegSampling, RefusesSizesTheFrameCannotHold) {
    const auto image = jpegtest::MakePicture(4, 4, jpegtest::SmoothColour);
    jpeg::cJpeg encoder;
    for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-1, 4}, std::pair{65536, 1}}) {
        EXPECT_EQ(encoder.SampleHDC(image, size.first, size.second, 0, 0), 1);
    }
}

}  // namespace
