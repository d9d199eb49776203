// A picture held as a device-independent bitmap: a 40-byte header, a colour
// table of 256 entries and the pixel rows, bottom row first, each padded to a
// multiple of four bytes. Bit counts 1, 4, 8 (with a colour table) and 24
// (blue, green, red) are supported.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dib {

struct BitmapInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // positive: rows stored bottom-up
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

struct RgbQuad {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
    bool operator==(const RgbQuad&) const = default;
};

struct Rgb {
    std::uint8_t R = 0, G = 0, B = 0;
    bool operator==(const Rgb&) const = default;
};

// Layouts of an outside picture's rows.
enum class PixelLayout {
    Mono,      // 1 bit per pixel, leftmost pixel in the most significant bit, colour table
    Indexed4,  // 4 bits per pixel, leftmost pixel in the high nibble, colour table
    Indexed8,  // 1 byte per pixel, colour table
    Rgb565,    // 16 bits per pixel, native-endian 5-6-5
    Bgr24,     // blue, green, red bytes
    Bgrx32,    // blue, green, red, unused bytes
};

// A read-only view of an outside picture (a captured window, a loaded file):
// rows top first, `BytesPerLine` apart. Colours are 0xAARRGGBB.
struct PictureView {
    int Width = 0;
    int Height = 0;
    PixelLayout Layout = PixelLayout::Bgrx32;
    int BytesPerLine = 0;
    const std::uint8_t* Bits = nullptr;
    std::span<const std::uint32_t> Colours;

    int BitsPerPixel() const;
    // The colour of pixel (x, y), black outside the picture.
    Rgb PixelAt(int x, int y) const;
};

inline constexpr std::uint32_t kSrcCopy = 0xCC0020;

class cImage {
public:
    cImage() = default;

    std::int32_t Width() const { return Info_.biWidth; }
    std::int32_t Height() const { return Info_.biHeight; }
    std::int16_t BitCount() const { return static_cast<std::int16_t>(Info_.biBitCount); }
    // True while the object holds a bitmap (the device context exists).
    bool HasBitmap() const { return hasBitmap_; }
    std::uint8_t* DIBitsPtr() { return hasBitmap_ ? bits_.data() : nullptr; }
    const std::uint8_t* DIBitsPtr() const { return hasBitmap_ ? bits_.data() : nullptr; }
    std::int32_t BytesPerScanLine() const { return BytesPerScanLineFor(Info_.biWidth, Info_.biBitCount); }
    const BitmapInfoHeader& Header() const { return Info_; }
    std::span<const RgbQuad, 256> ColourTable() const { return std::span<const RgbQuad, 256>(colours_); }

    // Makes a new bitmap, freeing the old one first. Bit counts below 24 get a
    // grey ramp as colour table. False (and no bitmap) for another bit count,
    // a size of 0 or less, or when the memory cannot be had.
    bool Create(std::int32_t lWidth, std::int32_t lHeight, std::int16_t iBitCount);

    // Copies a whole picture. With iBitCount 0 the picture's own depth is kept
    // (16 and 32 bits become 24) and written back, and an indexed picture's
    // colour table comes along; with a given bit count the pixels are mapped
    // to the grey ramp of that depth.
    bool CopyStdPicture(const PictureView& picture, std::int16_t& iBitCount);

    // Copies the lWidth x lHeight area at (lSrcLeft, lSrcTop) of a picture.
    // iBitCount 0 chooses the depth from the number of the picture's colours
    // (1 or 2: 1 bit, up to 16: 4 bits, up to 256: 8 bits, none: 24 bits).
    bool CopyHDC(const PictureView& source, std::int32_t lWidth, std::int32_t lHeight, std::int16_t iBitCount,
                 std::int32_t lSrcLeft, std::int32_t lSrcTop);

    // Takes over a picture's colour table, as far as this bitmap's depth holds.
    // True only when every colour read was set.
    bool CopyPalletHDC(const PictureView& source);

    // The colour of pixel (x, y), rows counted from the top; black outside.
    Rgb PixelAt(int x, int y) const;

    // Bytes per row for a width and bit count, a multiple of 4.
    static std::int32_t BytesPerScanLineFor(std::int32_t width, int bitCount);

private:
    void FreeBitmap();
    // Copies the area into this bitmap at (0, 0): indexes straight across when
    // keepIndexes, else each pixel's colour (nearest table entry when indexed).
    void CopyPixels(const PictureView& source, int width, int height, int left, int top, bool keepIndexes);
    void PutIndex(std::uint8_t* row, int x, int index) const;
    int NearestColour(Rgb colour) const;
    std::uint8_t* RowTopDown(int y) {
        return bits_.data() + static_cast<std::size_t>(Height() - 1 - y) * static_cast<std::size_t>(BytesPerScanLine());
    }
    const std::uint8_t* RowTopDown(int y) const {
        return bits_.data() + static_cast<std::size_t>(Height() - 1 - y) * static_cast<std::size_t>(BytesPerScanLine());
    }

    BitmapInfoHeader Info_{};
    std::array<RgbQuad, 256> colours_{};
    std::vector<std::uint8_t> bits_;
    bool hasBitmap_ = false;
};

}  // namespace dib
