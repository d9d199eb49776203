// The encoder's files byte for byte: a table of pictures, settings and
// rectangles with the size and checksum of the file the encoder wrote for
// each when these values were taken. A change of rounding, block order,
// table fitting or padding shows up here, even where a decoder would not
// notice it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "docwriters/dib_image.h"
#include "docwriters/jpeg_encoder.h"
#include "jpeg_test_support.h"

namespace {

// FNV-1a, 64 bits.
std::uint64_t checksum(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const auto b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// Integer-only test pictures, so that they come out the same everywhere.
int triangle(int v, int period) {
    const int p = v % period;
    return p < period / 2 ? p : period - p;
}

// A window-like scene: gradients, a coarse checkerboard, thin dark lines as
// from text and frames, and a little noise.
dib::Rgb scene(int x, int y) {
    const std::uint32_t n = (static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u);
    const int noise = static_cast<int>((n >> 13) % 9) - 4;
    const auto clip = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    if (y % 37 == 5 || x % 211 == 17) return {20, 20, 30};
    const int r = 40 + triangle(x, 160) * 2 + noise;
    const int g = 60 + triangle(y + x / 3, 100) * 3 + noise;
    const int b = ((x / 64 + y / 64) % 2) ? 200 : 40;
    return {clip(r), clip(g), clip(b)};
}

// Random bytes: long codes, large values and many 0xFF bytes.
dib::Rgb noise(int x, int y) {
    std::uint32_t n = static_cast<std::uint32_t>(y * 4099 + x) * 2246822519u + 374761393u;
    n ^= n >> 15;
    n *= 2654435761u;
    n ^= n >> 13;
    return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16)};
}

// Flat areas with hard edges, as a dialog with buttons.
dib::Rgb panels(int x, int y) {
    if ((x / 40 + y / 24) % 5 == 0) return {255, 255, 255};
    if ((x % 40) < 2 || (y % 24) < 2) return {0, 0, 0};
    return {static_cast<std::uint8_t>(192 + (x / 40) % 3 * 20), 192,
            static_cast<std::uint8_t>(200 - (y / 24) % 4 * 30)};
}

// An 8-bit bitmap with the grey ramp: the encoder reads it pixel by pixel.
dib::cImage greyBitmap(int width, int height) {
    dib::cImage image;
    image.Create(width, height, 8);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.DIBitsPtr() + static_cast<std::size_t>(height - 1 - y) *
                                                    static_cast<std::size_t>(image.BytesPerScanLine());
        for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(scene(x, y).G);
    }
    return image;
}

struct Case {
    const char* name;
    std::function<dib::Rgb(int, int)> picture;  // null: the 8-bit grey bitmap
    int bitmapWidth, bitmapHeight;
    int width, height, left, top;  // the rectangle encoded
    int h1, v1, h2, v2, h3, v3;
    int quality;
    std::size_t size;
    std::uint64_t sum;
};

TEST(JpegGolden, FilesAreByteForByteAsBefore) {
    const Case cases[] = {
        {"full HD scene", scene, 1920, 1080, 1920, 1080, 0, 0, 2, 2, 1, 1, 1, 1, 75, 219767, 0xbf999877df1d737cull},
        {"odd-sized scene", scene, 333, 227, 333, 227, 0, 0, 2, 2, 1, 1, 1, 1, 75, 9170, 0x75a0a468c85879c2ull},
        {"noise without subsampling", noise, 64, 40, 64, 40, 0, 0, 1, 1, 1, 1, 1, 1, 100, 7770, 0x193d6f835aedb338ull},
        {"grey scene", scene, 97, 61, 97, 61, 0, 0, 1, 1, 0, 0, 0, 0, 50, 575, 0xea9945d2666dbe8bull},
        {"noise 4x4 in scans of its own", noise, 64, 40, 53, 37, 5, 2, 4, 4, 1, 1, 1, 1, 75, 1376,
         0x5857ba635836458full},
        {"panels 2x1", panels, 245, 133, 245, 133, 0, 0, 2, 1, 1, 1, 1, 1, 90, 5010, 0x5ab0c3e851e6fad9ull},
        {"panels 1x2 chroma 1x2", panels, 130, 71, 130, 71, 0, 0, 1, 2, 1, 2, 1, 1, 30, 1092, 0x6a235bedc8ca6714ull},
        {"scene 4x2 2x2", scene, 150, 90, 150, 90, 0, 0, 4, 2, 2, 2, 1, 1, 10, 788, 0x4c3788a413020492ull},
        {"uneven ratios, two scans", scene, 101, 67, 101, 67, 0, 0, 3, 1, 2, 3, 1, 2, 80, 1108, 0x4caf4125cf262912ull},
        {"rectangle beyond the bitmap", scene, 120, 80, 150, 70, -13, 25, 2, 2, 1, 1, 1, 1, 75, 1657,
         0x606f79458c34a262ull},
        {"8-bit bitmap", nullptr, 90, 50, 90, 50, 0, 0, 2, 2, 1, 1, 1, 1, 60, 764, 0xf68819afc96aa577ull},
        {"one pixel", scene, 1, 1, 1, 1, 0, 0, 2, 2, 1, 1, 1, 1, 75, 269, 0x331cbbc9d5745f4full},
        {"quality 1", panels, 80, 48, 80, 48, 0, 0, 2, 2, 1, 1, 1, 1, 1, 372, 0x8c830ef1fd2cfc8aull},
    };
    for (const auto& c : cases) {
        const dib::cImage image = c.picture ? jpegtest::MakePicture(c.bitmapWidth, c.bitmapHeight, c.picture)
                                            : greyBitmap(c.bitmapWidth, c.bitmapHeight);
        jpeg::cJpeg encoder;
        ASSERT_TRUE(encoder.SetSamplingFrequencies(c.h1, c.v1, c.h2, c.v2, c.h3, c.v3)) << c.name;
        encoder.Quality(c.quality);
        ASSERT_EQ(encoder.SampleHDC(image, c.width, c.height, c.left, c.top), 0) << c.name;
        const std::vector<std::uint8_t> file = encoder.EncodeToMemory();
        EXPECT_EQ(file.size(), c.size) << c.name;
        EXPECT_EQ(checksum(file), c.sum) << c.name << ": 0x" << std::hex << checksum(file);
    }
}

}  // namespace
