/*
 * Checks the constant tables of the JPEG encoder and the settings that depend on them. The first
 * tests call the table functions directly: the zig-zag order, and the base tables scaled by a
 * quality. The others go through an encoder object and check that a refused quality or sampling
 * factor leaves its state as it was. The expected numbers are written out, so a change in rounding
 * shows at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "docwriters/jpeg_encoder.h"
#include "docwriters/jpeg_tables.h"

using jpeg::cJpeg;

namespace {

// Widens the values to int so they compare with the lists in the cases and print as numbers. The
// count must not exceed the table's length.
std::vector<int> firstValues(const jpeg::QuantValues& values, std::size_t n) {
    return {values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(JpegTables, ZigZagIsTheUsualOrder) {
    // The zig-zag walk visits, in order, these natural positions.
    const int walk[] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5};
    // The table is indexed by natural position and gives the zig-zag place, the reverse of the
    // walk. Natural position 8, the start of the second row, is visited third, so its entry is 2.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(jpeg::kZigZag[static_cast<std::size_t>(walk[i])], i) << i;
    // The walk covers only 16 entries. Sorted, the whole table must be 0 to 63, so no place is
    // missing or used twice.
    std::vector<int> all(jpeg::kZigZag.begin(), jpeg::kZigZag.end());
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 64; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)], i);
}

TEST(JpegTables, QualityScalesTheBaseTables) {
    struct Case {
        int quality;
        std::vector<int> luminance;  // first values in zig-zag order
        std::vector<int> chrominance;
    };
    // At quality 50 the scale is 100, yet 11 becomes 12: a half is added before rounding, and 11.5
    // goes to the even 12, while 12.5 also goes to 12.
    const Case cases[] = {
        {75,
         {8, 6, 6, 8, 6, 6, 8, 8, 7, 8, 10, 9, 8, 10, 12, 20},
         {9, 10, 10, 12, 11, 12, 24, 14, 14, 24, 50, 34, 28, 34, 50, 50}},
        // Halves go to the even neighbour: 11, 13, 17 give 12, 14, 18.
        {50,
         {16, 12, 12, 14, 12, 10, 16, 14, 14, 14},
         {18, 18, 18, 24, 22, 24, 48, 26, 26, 48, 100, 66, 56, 66, 100, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstValues(jpeg::ScaleQuantTable(jpeg::kLuminanceBase, c.quality), c.luminance.size()), c.luminance)
            << c.quality;
        EXPECT_EQ(firstValues(jpeg::ScaleQuantTable(jpeg::kChrominanceBase, c.quality), c.chrominance.size()),
                  c.chrominance)
            << c.quality;
    }
}

TEST(JpegTables, ExtremeQualitiesClampTheTables) {
    struct Case {
        int quality;
        int every;
    };
    // A quantiser must be at least 1, since coefficients are divided by it, and at most 255 to fit
    // the one byte it has in the file.
    for (const auto& c : {Case{100, 1}, Case{1, 255}}) {
        for (const auto& base : {jpeg::kLuminanceBase, jpeg::kChrominanceBase}) {
            const auto table = jpeg::ScaleQuantTable(base, c.quality);
            EXPECT_TRUE(std::all_of(table.begin(), table.end(), [&](int v) { return v == c.every; })) << c.quality;
        }
    }
    // 5000 / 3 is 1666.67 and is rounded, not cut off. From 50 upwards the scale is 200 - 2 *
    // quality, so 75 gives 50.
    EXPECT_EQ(jpeg::QualityScale(3), 1667);
    EXPECT_EQ(jpeg::QualityScale(50), 100);
    EXPECT_EQ(jpeg::QualityScale(75), 50);
}

TEST(JpegEncoderSettings, QualityOutsideOneToHundredIsIgnored) {
    cJpeg encoder;
    EXPECT_EQ(encoder.Quality(), 75);
    // The table is compared as well as the number, since a refused quality must not rescale it
    // either.
    const auto before = encoder.QuantTables(0).Values;
    for (int q : {0, 101, -5}) {
        encoder.Quality(q);
        EXPECT_EQ(encoder.Quality(), 75);
        EXPECT_EQ(encoder.QuantTables(0).Values, before);
    }
    encoder.Quality(100);
    EXPECT_EQ(encoder.Quality(), 100);
    EXPECT_EQ(encoder.QuantTables(1).Values[63], 1);
}

TEST(JpegEncoderSettings, SamplingFactors) {
    struct Case {
        int h1, v1, h2, v2, h3, v3;
        bool accepted;
        std::vector<int> factors;  // H, V per component after the call
    };
    // Factors run from 1 to 4. The second and third components must be all zero, for grey, or all
    // valid: a single 0 among them is refused, and so are six zeros, as the first pair is always
    // needed.
    const Case cases[] = {
        {2, 2, 1, 1, 1, 1, true, {2, 2, 1, 1, 1, 1}},
        {1, 1, 0, 0, 0, 0, true, {1, 1}},
        {4, 3, 0, 0, 0, 0, true, {1, 1}},  // grey: the first factors are checked, not used
        {1, 2, 1, 1, 2, 1, true, {1, 2, 1, 1, 2, 1}},
        {2, 2, 1, 0, 1, 1, false, {2, 2, 1, 1, 1, 1}},
        {5, 1, 1, 1, 1, 1, false, {2, 2, 1, 1, 1, 1}},
        {0, 0, 0, 0, 0, 0, false, {2, 2, 1, 1, 1, 1}},
        {1, 1, 1, 1, 1, 5, false, {2, 2, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        // Each case needs a new encoder, because a refused call is expected to leave the default
        // factors 2x2, 1x1, 1x1.
        cJpeg encoder;
        EXPECT_EQ(encoder.SetSamplingFrequencies(c.h1, c.v1, c.h2, c.v2, c.h3, c.v3), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(encoder.LastError().Number, 1);
            EXPECT_EQ(encoder.LastError().Description, "Invalid Sampling Value");
        }
        std::vector<int> factors;
        for (const auto& comp : encoder.Components()) {
            factors.push_back(comp.HFactor);
            factors.push_back(comp.VFactor);
        }
        EXPECT_EQ(factors, c.factors) << c.h1 << c.v1 << c.h2 << c.v2 << c.h3 << c.v3;
    }
}

}  // namespace
