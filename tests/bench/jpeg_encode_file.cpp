// Encodes a picture file with the program's JPEG encoder, as a whole process,
// so that it can be timed beside cjpeg on the same input:
//
//   jpeg_encode_file [-quality N] [-sample HxV] -outfile OUT.jpg IN.bmp|IN.ppm
//
// The picture is read into a bitmap, as the program holds a captured window,
// sampled and written with SaveFile. Input: uncompressed 24-bit BMP (rows
// bottom-up or top-down) or binary PPM (P6) with 255 as maximum value. A
// benchmark tool, not part of the program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "docwriters/dib_image.h"
#include "docwriters/jpeg_encoder.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr int kMaxSide = 65535;

// A 24-bit uncompressed BMP: the rows go straight into the bitmap, whose
// rows are stored bottom-up with the same padding.
bool readBmp(std::FILE* in, dib::cImage& image, std::string& error) {
    unsigned char head[54];
    if (std::fread(head, 1, sizeof head, in) != sizeof head || head[0] != 'B' || head[1] != 'M') {
        error = "not a BMP file";
        return false;
    }
    const std::uint32_t dataOffset = le32(head + 10);
    const std::uint32_t infoSize = le32(head + 14);
    const auto width = static_cast<std::int32_t>(le32(head + 18));
    const auto height = static_cast<std::int32_t>(le32(head + 22));
    if (infoSize < 40 || le16(head + 28) != 24 || le32(head + 30) != 0) {
        error = "only uncompressed 24-bit BMP files are read";
        return false;
    }
    const bool topDown = height < 0;
    const std::int32_t rows = topDown ? -height : height;
    if (width < 1 || rows < 1 || width > kMaxSide || rows > kMaxSide || !image.Create(width, rows, 24)) {
        error = "unusable picture size";
        return false;
    }
    if (std::fseek(in, static_cast<long>(dataOffset), SEEK_SET) != 0) {
        error = "truncated BMP file";
        return false;
    }
    const auto stride = static_cast<std::size_t>(image.BytesPerScanLine());
    std::uint8_t* bits = image.DIBitsPtr();
    if (!topDown) {
        if (std::fread(bits, 1, stride * static_cast<std::size_t>(rows), in) !=
            stride * static_cast<std::size_t>(rows)) {
            error = "truncated BMP file";
            return false;
        }
        return true;
    }
    for (std::int32_t y = 0; y < rows; ++y) {
        if (std::fread(bits + static_cast<std::size_t>(rows - 1 - y) * stride, 1, stride, in) != stride) {
            error = "truncated BMP file";
            return false;
        }
    }
    return true;
}

// The next header number of a PPM file, skipping blanks and comments.
bool ppmNumber(std::FILE* in, int& value) {
    int c = std::fgetc(in);
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = std::fgetc(in);
        if (c != '#') break;
        while (c != '\n' && c != EOF) c = std::fgetc(in);
    }
    if (c < '0' || c > '9') return false;
    long v = 0;
    while (c >= '0' && c <= '9' && v <= kMaxSide) {
        v = v * 10 + (c - '0');
        c = std::fgetc(in);
    }
    value = static_cast<int>(v);
    return v <= kMaxSide;  // the single blank after the number was read
}

// A binary PPM: rows top-down in red, green, blue order, turned into the
// bitmap's bottom-up blue, green, red rows.
bool readPpm(std::FILE* in, dib::cImage& image, std::string& error) {
    int width = 0, height = 0, maxValue = 0;
    if (std::fgetc(in) != 'P' || std::fgetc(in) != '6' || !ppmNumber(in, width) || !ppmNumber(in, height) ||
        !ppmNumber(in, maxValue)) {
        error = "not a binary PPM file";
        return false;
    }
    if (maxValue != 255) {
        error = "only PPM files with maximum value 255 are read";
        return false;
    }
    if (width < 1 || height < 1 || !image.Create(width, height, 24)) {
        error = "unusable picture size";
        return false;
    }
    const auto stride = static_cast<std::size_t>(image.BytesPerScanLine());
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.DIBitsPtr() + static_cast<std::size_t>(height - 1 - y) * stride;
        if (std::fread(row, 1, rowBytes, in) != rowBytes) {
            error = "truncated PPM file";
            return false;
        }
        for (std::size_t x = 0; x < rowBytes; x += 3) std::swap(row[x], row[x + 2]);
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: jpeg_encode_file [-quality N] [-sample HxV] -outfile OUT.jpg IN.bmp|IN.ppm\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int quality = jpeg::kDefaultQuality, h = 2, v = 2;
    std::string outName, inName;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-quality" && i + 1 < argc) {
            quality = std::atoi(argv[++i]);
        } else if (arg == "-sample" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &h, &v) != 2) return usage();
        } else if (arg == "-outfile" && i + 1 < argc) {
            outName = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && inName.empty()) {
            inName = argv[i];
        } else {
            return usage();
        }
    }
    if (outName.empty() || inName.empty()) return usage();

    File in(std::fopen(inName.c_str(), "rb"));
    if (!in) {
        std::fprintf(stderr, "%s: %s\n", inName.c_str(), std::strerror(errno));
        return 1;
    }
    dib::cImage image;
    std::string error;
    const int first = std::fgetc(in.get());
    std::ungetc(first, in.get());
    const bool read = first == 'B' ? readBmp(in.get(), image, error) : readPpm(in.get(), image, error);
    in.reset();
    if (!read) {
        std::fprintf(stderr, "%s: %s\n", inName.c_str(), error.c_str());
        return 1;
    }

    jpeg::cJpeg encoder;
    if (!encoder.SetSamplingFrequencies(h, v, 1, 1, 1, 1)) {
        std::fprintf(stderr, "%s\n", encoder.LastError().Description.c_str());
        return 2;
    }
    encoder.Quality(quality);
    if (encoder.SampleHDC(image, image.Width(), image.Height(), 0, 0) != 0) {
        std::fprintf(stderr, "the picture cannot be sampled\n");
        return 1;
    }
    std::error_code ec;
    std::filesystem::remove(outName, ec);  // written anew, as cjpeg does
    if (encoder.SaveFile(outName) != jpeg::cJpeg::kSaved) {
        std::fprintf(stderr, "%s: %s\n", outName.c_str(), encoder.LastError().Description.c_str());
        return 1;
    }
    return 0;
}
