// Helpers shared by the JPEG tests: test pictures, and decoding our output
// with djpeg, a decoder we did not write.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "docwriters/dib_image.h"

namespace jpegtest {

// A 24-bit bitmap whose pixel (x, y), y from the top, is colour(x, y).
inline dib::cImage MakePicture(int width, int height, const std::function<dib::Rgb(int, int)>& colour) {
    dib::cImage image;
    image.Create(width, height, 24);
    // Rows are stepped by the scan line length, not by 3 * width, because bitmap rows are padded
    // to four bytes: 10 pixels take 30 bytes but fill 32.
    const int stride = image.BytesPerScanLine();
    for (int y = 0; y < height; ++y) {
        // Bitmap rows are stored from the bottom up, so the top row y = 0 is the last in memory.
        // Within a pixel the order is blue, green, red.
        std::uint8_t* row =
            image.DIBitsPtr() + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < width; ++x) {
            const dib::Rgb c = colour(x, y);
            row[3 * x] = c.B;
            row[3 * x + 1] = c.G;
            row[3 * x + 2] = c.R;
        }
    }
    return image;
}

// A smooth colour picture: gentle waves in each channel.
inline dib::Rgb SmoothColour(int x, int y) {
    // The values stay between 28 and 228, so no channel is clipped and the coding error alone
    // decides the measured quality.
    const auto wave = [](double v) { return static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(v))); };
    return {wave(x / 23.0), wave(y / 17.0 + 1.0), wave((x + y) / 31.0 + 2.0)};
}

// The pixels are packed without row padding, from the top row down, so pixel (x, y) starts at (y *
// Width + x) * Channels.
struct Decoded {
    int Width = 0;
    int Height = 0;
    int Channels = 0;  // 1 grey, 3 colour
    std::vector<std::uint8_t> Pixels;
};

inline bool HaveTool(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

inline std::filesystem::path TempDir() {
    // The static makes one directory for the whole process, on the first call.
    static const std::filesystem::path dir = [] {
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "pacer_jpeg_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::filesystem::path(made ? made : pattern);
    }();
    return dir;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails without
// an exception.
inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes JPEG bytes with djpeg into a PGM or PPM picture; empty when djpeg
// refuses the file or warns about it.
inline std::optional<Decoded> DecodeWithDjpeg(const std::vector<std::uint8_t>& jpeg, const std::string& name) {
    // The name alone tells one call's files from another's. A repeated name overwrites the earlier
    // files.
    const auto in = TempDir() / (name + ".jpg");
    const auto out = TempDir() / (name + ".pnm");
    const auto err = TempDir() / (name + ".err");
    WriteFile(in, jpeg);
    // The shell creates the error file even when djpeg writes nothing to it, so its size can be
    // asked for below.
    const std::string cmd = "djpeg -pnm -outfile '" + out.string() + "' '" + in.string() + "' 2>'" + err.string() + "'";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    if (std::filesystem::file_size(err) != 0) return std::nullopt;  // djpeg warnings: corrupt data

    const std::vector<std::uint8_t> pnm = ReadFile(out);
    std::size_t pos = 0;
    const auto token = [&]() {
        while (pos < pnm.size() && std::isspace(pnm[pos])) ++pos;
        std::string t;
        while (pos < pnm.size() && !std::isspace(pnm[pos])) t += static_cast<char>(pnm[pos++]);
        return t;
    };
    Decoded d;
    const std::string magic = token();
    d.Channels = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
    d.Width = std::stoi(token());
    d.Height = std::stoi(token());
    token();  // maximum value
    // Exactly one whitespace byte stands between the header and the pixels. Skipping more would be
    // wrong, as a first pixel of value 10 or 32 looks like whitespace too.
    ++pos;
    d.Pixels.assign(pnm.begin() + static_cast<std::ptrdiff_t>(pos), pnm.end());
    // A picture cut short, or one that is neither P5 nor P6, counts as not decoded.
    if (d.Channels == 0 || d.Pixels.size() != static_cast<std::size_t>(d.Width * d.Height * d.Channels))
        return std::nullopt;
    return d;
}

// Peak signal-to-noise ratio of the decoded picture against the source.
inline double Psnr(const Decoded& d, const std::function<dib::Rgb(int, int)>& source) {
    // The mean runs over samples, three to a pixel in colour and one in grey, so both kinds give
    // comparable figures. A mean squared error of 65.025 gives 65025 / 65.025 = 1000, which is 30
    // dB. The picture must have at least one pixel.
    double sum = 0;
    std::size_t n = 0;
    for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
            const dib::Rgb c = source(x, y);
            const std::uint8_t* p = d.Pixels.data() + static_cast<std::size_t>((y * d.Width + x) * d.Channels);
            if (d.Channels == 3) {
                const int e[3] = {p[0] - c.R, p[1] - c.G, p[2] - c.B};
                for (int k : e) sum += k * k;
                n += 3;
            } else {
                // A grey file holds only luminance, so the source colour is first reduced with the
                // weights JPEG uses for it.
                const double grey = 0.299 * c.R + 0.587 * c.G + 0.114 * c.B;
                sum += (p[0] - grey) * (p[0] - grey);
                n += 1;
            }
        }
    }
    const double mse = sum / static_cast<double>(n);
    // Identical pictures would divide by zero, so they get a fixed high value that passes the
    // limits used in the tests.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace jpegtest
