// Cost of encoding a full-HD picture at the default settings (quality 75,
// 2x2 luminance sampling): sampling plus Huffman fitting and coding, in
// memory. The file size is reported as a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "docwriters/dib_image.h"
#include "docwriters/jpeg_encoder.h"

namespace {

// Gentle waves, a coarse checkerboard and a little noise: a picture with
// both smooth areas and edges.
dib::cImage makePicture(int width, int height) {
    dib::cImage image;
    image.Create(width, height, 24);
    std::uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.DIBitsPtr() + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(image.BytesPerScanLine());
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 9) - 4;
            row[3 * x + 2] = static_cast<std::uint8_t>(128 + 90 * std::sin(x / 40.0) + noise);
            row[3 * x + 1] = static_cast<std::uint8_t>(128 + 90 * std::sin(y / 25.0 + x / 90.0) + noise);
            row[3 * x] = static_cast<std::uint8_t>(((x / 64 + y / 64) % 2) ? 200 : 40);
        }
    }
    return image;
}

void BM_EncodeFullHd(benchmark::State& state) {
    const dib::cImage image = makePicture(1920, 1080);
    std::size_t bytes = 0;
    for (auto _ : state) {
        jpeg::cJpeg encoder;
        encoder.SampleHDC(image, 1920, 1080, 0, 0);
        bytes = encoder.EncodeToMemory().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeFullHd)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
