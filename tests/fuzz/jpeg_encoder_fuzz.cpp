// Any bitmap, rectangle, sampling and quality: the encoder samples and
// writes a whole file without reading or writing outside its buffers, and
// reads back as many blocks per component as the component holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "docwriters/dib_image.h"
#include "docwriters/jpeg_encoder.h"

// The first eleven bytes choose the bitmap, rectangle, sampling and quality, and the rest become
// pixels. The image is sampled, encoded to memory and checked, and any broken expectation aborts
// the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;
    const int bitmapWidth = 1 + data[0] % 70, bitmapHeight = 1 + data[1] % 50;
    const std::int16_t bitCounts[] = {1, 4, 8, 24};
    const std::int16_t bitCount = bitCounts[data[2] % 4];
    const int width = 1 + data[3] % 90, height = 1 + data[4] % 70;
    // Offsets run from -20 to 19, so the rectangle can start outside the bitmap as well as reach
    // past its far edges.
    const int left = static_cast<int>(data[5] % 40) - 20, top = static_cast<int>(data[6] % 40) - 20;
    const int factors = data[7] | data[8] << 8;
    // Two bits per factor, giving 1 to 4: data[7] = 0x1B yields 4, 3, 2, 1 for factors 0 to 3.
    const auto factor = [&](int i) { return 1 + (factors >> (2 * i)) % 4; };
    const bool grey = (data[9] & 0x80) != 0;
    const int quality = 1 + data[10] % 100;

    dib::cImage image;
    if (!image.Create(bitmapWidth, bitmapHeight, bitCount)) return 0;
    const std::size_t bytes =
        static_cast<std::size_t>(image.BytesPerScanLine()) * static_cast<std::size_t>(bitmapHeight);
    // Short input repeats to fill the bitmap; the size check at the top keeps the divisor at least
    // 1.
    for (std::size_t i = 0; i < bytes; ++i) image.DIBitsPtr()[i] = data[11 + i % (size - 11)];

    jpeg::cJpeg encoder;
    const bool accepted =
        grey ? encoder.SetSamplingFrequencies(factor(0), factor(1), 0, 0, 0, 0)
             : encoder.SetSamplingFrequencies(factor(0), factor(1), factor(2), factor(3), factor(4), factor(5));
    if (!accepted) std::abort();
    encoder.Quality(quality);
    if (encoder.SampleHDC(image, width, height, left, top) != 0) std::abort();
    const std::vector<std::uint8_t> file = encoder.EncodeToMemory();
    // A JPEG file starts with FF D8 and ends with FF D9. The length is tested first so that size()
    // - 2 cannot wrap.
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8 || file[file.size() - 2] != 0xFF ||
        file[file.size() - 1] != 0xD9) {
        std::abort();
    }
    for (int c = 0; c < encoder.ComponentCount(); ++c) {
        const jpeg::JpegComponent& comp = encoder.Components()[static_cast<std::size_t>(c)];
        const std::size_t blocks =
            static_cast<std::size_t>(comp.BlockColumns()) * static_cast<std::size_t>(comp.BlockRows());
        // Each 8 by 8 block holds 64 coefficients, so 3 by 2 blocks need 384.
        if (encoder.Coefficients(c).size() != 64 * blocks) std::abort();
    }
    return 0;
}
