// Cost of encoding a full-HD picture at the default settings (quality 75,
// 2x2 luminance sampling).
//
// BM_EncodeFullHd: sampling plus Huffman fitting and coding, in memory.
// BM_WholeProcessVsCjpeg: our encoder as a whole process (jpeg_encode_file)
// beside `cjpeg -quality 75 -sample 2x2 -optimize -dct float` on the same
// picture file, BMP or PPM, the two run in turn in every iteration. The
// counters give the median CPU time (user + system) and minor page faults
// of each, the ratio ours / cjpeg taken pair by pair, the file sizes, and the
// PSNR of each file as djpeg decodes it against the source picture.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "docwriters/dib_image.h"
#include "docwriters/jpeg_encoder.h"

// Measures an encoder on one synthetic picture that pixels() builds once and everything else
// shares: the in-memory bitmap, the BMP and PPM input files and the quality comparison. The first
// benchmark encodes that bitmap inside this process. The second writes the picture to a temporary
// folder, has runProcess start our encoder and cjpeg as child processes, then decodes the last
// output of each with djpeg to compute its PSNR. The folder comes into being on the first call of
// workDir(), and main removes it once the benchmarks have run.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Gentle waves, a coarse checkerboard and a little noise: a picture with
// both smooth areas and edges, as red, green, blue bytes, rows top first.
std::vector<std::uint8_t> makePixels(int width, int height) {
    // The sizes are widened before multiplying, so the product is formed in size_t rather than
    // int.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The fixed seed makes every run produce the same picture, so times and file sizes can be
    // compared between runs. The generator relies on unsigned arithmetic wrapping around.
    std::uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The remainder 0..8 less 4 gives noise of -4..4. With a wave of at most 90 around
            // 128, a sample stays within 34..222, so the casts to a byte below cannot wrap.
            const int noise = static_cast<int>((seed >> 16) % 9) - 4;
            row[3 * x] = static_cast<std::uint8_t>(128 + 90 * std::sin(x / 40.0) + noise);
            row[3 * x + 1] = static_cast<std::uint8_t>(128 + 90 * std::sin(y / 25.0 + x / 90.0) + noise);
            // Squares of 64 pixels: at x = 0, y = 0 the sum is 0 and blue is 40; at x = 64, y = 0
            // it is 1 and blue is 200. Blue carries no noise.
            row[3 * x + 2] = static_cast<std::uint8_t>(((x / 64 + y / 64) % 2) ? 200 : 40);
        }
    }
    return rgb;
}

const std::vector<std::uint8_t>& pixels() {
    // Built on the first call only. makeBitmap and the file writers call this before their
    // benchmark's loop, so generating the picture is not part of the timing.
    static const std::vector<std::uint8_t> rgb = makePixels(kWidth, kHeight);
    return rgb;
}

// Copies the picture into a 24-bit bitmap, turning it upside down and swapping red and blue,
// because the bitmap keeps its rows bottom-up in blue, green, red order.
dib::cImage makeBitmap() {
    dib::cImage image;
    image.Create(kWidth, kHeight, 24);
    const std::uint8_t* rgb = pixels().data();
    for (int y = 0; y < kHeight; ++y) {
        // The top picture row, y = 0, goes to memory row 1079. The step is the bitmap's own scan
        // line length, which may include padding, not 3 * kWidth.
        std::uint8_t* row = image.DIBitsPtr() + static_cast<std::size_t>(kHeight - 1 - y) *
                                                    static_cast<std::size_t>(image.BytesPerScanLine());
        for (int x = 0; x < kWidth; ++x, rgb += 3) {
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
    }
    return image;
}

void BM_EncodeFullHd(benchmark::State& state) {
    const dib::cImage image = makeBitmap();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new encoder for each iteration, so its construction and destruction are timed and no
        // state carries over from the previous picture.
        jpeg::cJpeg encoder;
        encoder.SampleHDC(image, kWidth, kHeight, 0, 0);
        bytes = encoder.EncodeToMemory().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeFullHd)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- whole processes

// A folder of its own for the picture files and the encoded files.
const fs::path& workDir() {
    static const fs::path dir = [] {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string of our
        // own.
        std::string pattern = (fs::temp_directory_path() / "pacer_jpeg_bench_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return fs::path(made ? made : pattern);
    }();
    return dir;
}

// Writes the low `bytes` bytes of v, least significant first: 54 in 4 bytes becomes 36 00 00 00 in
// hex. `bytes` may be at most 4, since shifting a 32-bit value by 32 is undefined.
void writeLe(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

fs::path writePpm() {
    const fs::path path = workDir() / "picture.ppm";
    // The stream is closed when the function returns, so the file is complete before a child
    // process opens it. The same holds in writeBmp.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels().data()), static_cast<std::streamsize>(pixels().size()));
    return path;
}

fs::path writeBmp() {
    const fs::path path = workDir() / "picture.bmp";
    // BMP rows are padded to a multiple of 4 bytes. Here 3 * 1920 = 5760 is one already, so 5763 &
    // ~3 gives 5760 and there is no padding; another width could need some.
    const std::uint32_t stride = (3 * kWidth + 3) & ~3u;
    std::ofstream out(path, std::ios::binary);
    out.put('B');
    out.put('M');
    // The header fields must keep this order and these widths: readBmp in jpeg_encode_file finds
    // the data offset at byte 10, the width at 18 and the bit depth at 28. The total here is 54 +
    // 5760 * 1080 = 6220854 bytes.
    writeLe(out, 54 + stride * kHeight, 4);
    writeLe(out, 0, 4);
    writeLe(out, 54, 4);
    writeLe(out, 40, 4);
    writeLe(out, kWidth, 4);
    writeLe(out, kHeight, 4);  // rows bottom-up
    writeLe(out, 1, 2);
    writeLe(out, 24, 2);
    writeLe(out, 0, 4);
    writeLe(out, stride * kHeight, 4);
    writeLe(out, 2835, 4);
    writeLe(out, 2835, 4);
    writeLe(out, 0, 4);
    writeLe(out, 0, 4);
    // Zero-filled once and reused; the loop below writes only the pixel bytes, so any padding
    // stays zero.
    std::vector<char> row(stride, 0);
    for (int y = kHeight - 1; y >= 0; --y) {
        const std::uint8_t* rgb = pixels().data() + static_cast<std::size_t>(y) * kWidth * 3;
        for (int x = 0; x < kWidth; ++x) {
            row[3 * static_cast<std::size_t>(x)] = static_cast<char>(rgb[3 * x + 2]);
            row[3 * static_cast<std::size_t>(x) + 1] = static_cast<char>(rgb[3 * x + 1]);
            row[3 * static_cast<std::size_t>(x) + 2] = static_cast<char>(rgb[3 * x]);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return path;
}

struct ProcessCost {
    bool ok = false;
    double cpuSeconds = 0;  // user + system
    double minorFaults = 0;
};

// Runs a program to its end, its standard error into `errorFile` when given,
// and reads the system's accounting of it.
ProcessCost runProcess(const std::vector<std::string>& args, const fs::path& errorFile = {}) {
    // The pointers borrow the strings in `args`, which outlive the spawn. The list has to end with
    // a null pointer.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty()) {
        // Truncating drops the messages of an earlier run, so the file's size tells whether this
        // run wrote any. Without an error file the child inherits our standard error.
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = 0;
    // The p variant looks a bare name such as cjpeg or djpeg up in PATH.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProcessCost cost;
    if (spawned != 0) return cost;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas getrusage with RUSAGE_CHILDREN would add
    // up all children waited for so far.
    if (wait4(pid, &status, 0, &usage) != pid) return cost;
    // A child killed by a signal counts as failed, as does a non-zero exit code.
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The summed microseconds may exceed a million, which the division in floating point handles:
    // 0.6 s user and 0.5 s system give 0 + 1100000 / 1e6 = 1.1.
    cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.minorFaults = static_cast<double>(usage.ru_minflt);
    return cost;
}

struct Decoded {
    bool ok = false;
    bool warned = false;  // djpeg wrote something on standard error
    double psnr = 0;
};

// Decodes a file with djpeg and compares it with the source picture.
Decoded decodeAndCompare(const fs::path& jpegFile) {
    const fs::path pnm = workDir() / "decoded.ppm";
    const fs::path errors = workDir() / "djpeg.err";
    Decoded d;
    if (!runProcess({"djpeg", "-pnm", "-outfile", pnm.string(), jpegFile.string()}, errors).ok) return d;
    d.warned = fs::file_size(errors) != 0;
    std::ifstream in(pnm, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    // The pixel bytes can be compared by index only if header and length match exactly; a
    // greyscale result or another size leaves ok false.
    if (bytes.size() != header.size() + pixels().size() || std::string(bytes.data(), header.size()) != header) return d;
    double sum = 0;
    for (std::size_t i = 0; i < pixels().size(); ++i) {
        // char may be signed, so a decoded 200 could read as -56 without the cast through uint8_t.
        const double e = static_cast<std::uint8_t>(bytes[header.size() + i]) - static_cast<double>(pixels()[i]);
        sum += e * e;
    }
    const double mse = sum / static_cast<double>(pixels().size());
    d.ok = true;
    // Identical pictures would divide by zero, so 99 stands for a perfect match. Otherwise a mean
    // squared error of 65.025 gives 10 * log10(1000) = 30 dB.
    d.psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    return d;
}

// Takes a copy, so the caller's samples keep their order. 3, 1, 2 gives 2; 1, 2, 3, 4 gives 2.5;
// no samples give 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_WholeProcessVsCjpeg(benchmark::State& state) {
    const bool bmp = state.range(0) == 0;
    state.SetLabel(bmp ? "BMP input" : "PPM input");
    const fs::path input = bmp ? writeBmp() : writePpm();
    const fs::path ours = workDir() / "ours.jpg";
    const fs::path theirs = workDir() / "cjpeg.jpg";
    const std::vector<std::string> oursCommand = {JPEG_ENCODE_FILE, "-quality",    "75",          "-sample", "2x2",
                                                  "-outfile",       ours.string(), input.string()};
    const std::vector<std::string> cjpegCommand = {"cjpeg",    "-quality",      "75",          "-sample",
                                                   "2x2",      "-optimize",     "-dct",        "float",
                                                   "-outfile", theirs.string(), input.string()};

    std::vector<double> oursCpu, cjpegCpu, cpuRatio, oursFaults, cjpegFaults;
    bool oursFirst = true;
    for (auto _ : state) {
        ProcessCost a, b;
        // The two take turns going first, so neither always finds the
        // caches warmed by the other.
        if (oursFirst) {
            a = runProcess(oursCommand);
            b = runProcess(cjpegCommand);
        } else {
            b = runProcess(cjpegCommand);
            a = runProcess(oursCommand);
        }
        oursFirst = !oursFirst;
        if (!a.ok || !b.ok) {
            state.SkipWithError(!a.ok ? "our encoder failed" : "cjpeg failed (is libjpeg-turbo-progs installed?)");
            break;
        }
        oursCpu.push_back(a.cpuSeconds);
        cjpegCpu.push_back(b.cpuSeconds);
        // Dividing within a pair lets a slowdown that hits both runs largely cancel out. A cjpeg
        // time of zero gives no ratio.
        if (b.cpuSeconds > 0) cpuRatio.push_back(a.cpuSeconds / b.cpuSeconds);
        oursFaults.push_back(a.minorFaults);
        cjpegFaults.push_back(b.minorFaults);
    }
    if (oursCpu.empty()) return;

    // Each run overwrote the same output name, so these are the files of the last runs. Both calls
    // share decoded.ppm and djpeg.err and must not overlap.
    const Decoded oursDecoded = decodeAndCompare(ours);
    const Decoded cjpegDecoded = decodeAndCompare(theirs);
    if (!oursDecoded.ok || !cjpegDecoded.ok) {
        state.SkipWithError("djpeg cannot decode a file");
        return;
    }
    const auto oursBytes = static_cast<double>(fs::file_size(ours));
    const auto cjpegBytes = static_cast<double>(fs::file_size(theirs));
    state.counters["ours_cpu_ms"] = median(oursCpu) * 1e3;
    state.counters["cjpeg_cpu_ms"] = median(cjpegCpu) * 1e3;
    state.counters["cpu_ratio"] = median(cpuRatio);
    state.counters["ours_faults"] = median(oursFaults);
    state.counters["cjpeg_faults"] = median(cjpegFaults);
    // Unlike cpu_ratio, this divides the two medians instead of taking the median of the pairs.
    state.counters["faults_ratio"] = median(oursFaults) / median(cjpegFaults);
    state.counters["ours_bytes"] = oursBytes;
    state.counters["cjpeg_bytes"] = cjpegBytes;
    state.counters["size_ratio"] = oursBytes / cjpegBytes;
    state.counters["ours_psnr"] = oursDecoded.psnr;
    state.counters["cjpeg_psnr"] = cjpegDecoded.psnr;
    state.counters["djpeg_warned"] = oursDecoded.warned ? 1 : 0;
}
// Argument 0 selects the BMP input and 1 the PPM. With 21 pairs our encoder goes first in 11 and
// cjpeg in 10, and an odd count makes the median one measured sample.
BENCHMARK(BM_WholeProcessVsCjpeg)->Arg(0)->Arg(1)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code form does not throw, so a failed clean-up leaves the exit code at 0.
    fs::remove_all(workDir(), ec);
    return 0;
}
