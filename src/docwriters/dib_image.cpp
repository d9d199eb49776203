/*
 * Builds bottom-up bitmaps and fills them from outside pictures whose rows run top first. Each
 * copy goes through Create, which drops the old bitmap, sizes the rows and lays down a grey ramp
 * for indexed depths. After that the source's colour table may replace the ramp, and CopyPixels
 * moves the area across. It either carries indexes over unchanged or reads each colour with
 * PictureView::PixelAt and, for indexed depths, looks for the nearest table entry. The table
 * therefore has to be final before CopyPixels runs.
 */
#include "docwriters/dib_image.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace dib {

namespace {

// The narrowing casts keep the low byte of each shift, so the alpha byte drops out: 0xFF102030
// gives R 0x10, G 0x20, B 0x30.
Rgb fromArgb(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
}

bool isIndexed(PixelLayout layout) {
    return layout == PixelLayout::Mono || layout == PixelLayout::Indexed4 || layout == PixelLayout::Indexed8;
}

// The colour-table index of pixel x of an indexed row.
int indexAt(const std::uint8_t* row, PixelLayout layout, int x) {
    switch (layout) {
        case PixelLayout::Mono:
            // Pixel 10 lies in byte 1 (10 >> 3) and is shifted down by 7 - 2 = 5 places.
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case PixelLayout::Indexed4:
            return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        default:
            return row[x];
    }
}

}  // namespace

int PictureView::BitsPerPixel() const {
    switch (Layout) {
        case PixelLayout::Mono:
            return 1;
        case PixelLayout::Indexed4:
            return 4;
        case PixelLayout::Indexed8:
            return 8;
        case PixelLayout::Rgb565:
            return 16;
        case PixelLayout::Bgr24:
            return 24;
        case PixelLayout::Bgrx32:
            return 32;
    }
    return 32;
}

Rgb PictureView::PixelAt(int x, int y) const {
    if (!Bits || x < 0 || y < 0 || x >= Width || y >= Height) return {};
    // Widened before multiplying, so that a tall picture with long rows does not overflow int.
    const std::uint8_t* row = Bits + static_cast<std::ptrdiff_t>(y) * BytesPerLine;
    switch (Layout) {
        case PixelLayout::Mono:
        case PixelLayout::Indexed4:
        case PixelLayout::Indexed8: {
            const auto i = static_cast<std::size_t>(indexAt(row, Layout, x));
            // An index past the end of the colour table reads as black instead of running off the
            // span.
            return i < Colours.size() ? fromArgb(Colours[i]) : Rgb{};
        }
        case PixelLayout::Rgb565: {
            std::uint16_t v;
            // Copied bytewise because the row pointer need not be aligned for a 16-bit read.
            std::memcpy(&v, row + 2 * x, 2);
            const int r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
            // Repeating the top bits in the freed low bits stretches each channel to the full
            // range: a 5-bit 31 becomes 248 | 7 = 255, and 0 stays 0.
            return {static_cast<std::uint8_t>((r << 3) | (r >> 2)), static_cast<std::uint8_t>((g << 2) | (g >> 4)),
                    static_cast<std::uint8_t>((b << 3) | (b >> 2))};
        }
        case PixelLayout::Bgr24: {
            const std::uint8_t* p = row + 3 * x;
            return {p[2], p[1], p[0]};
        }
        case PixelLayout::Bgrx32: {
            const std::uint8_t* p = row + 4 * x;
            return {p[2], p[1], p[0]};
        }
    }
    return {};
}

// Rounds up to a multiple of four by adding first and masking the low two bits. Ten pixels at 1
// bit give 9 / 8 + 4 = 5, masked to 4; three pixels at 24 bits give 9 + 3 = 12.
std::int32_t cImage::BytesPerScanLineFor(std::int32_t width, int bitCount) {
    const std::int64_t w = width;
    std::int64_t sum;
    switch (bitCount) {
        case 1:
            sum = (w - 1) / 8 + 4;
            break;
        case 4:
            sum = (w - 1) / 2 + 4;
            break;
        case 8:
            sum = w + 3;
            break;
        default:
            sum = 3 * w + 3;
            break;
    }
    sum &= ~std::int64_t{3};
    // 0 stands for a row too long for 32 bits; Create tests for it.
    return sum > INT32_MAX ? 0 : static_cast<std::int32_t>(sum);
}

void cImage::FreeBitmap() {
    bits_.clear();
    bits_.shrink_to_fit();
    hasBitmap_ = false;
}

bool cImage::Create(std::int32_t lWidth, std::int32_t lHeight, std::int16_t iBitCount) {
    // The old bitmap and header go before the arguments are checked, so a refused call leaves an
    // object with no bitmap and a size of 0 x 0.
    FreeBitmap();
    Info_ = {};
    if (iBitCount != 1 && iBitCount != 4 && iBitCount != 8 && iBitCount != 24) return false;
    if (lWidth <= 0 || lHeight <= 0) return false;

    const std::int64_t stride = BytesPerScanLineFor(lWidth, iBitCount);
    const std::int64_t size = stride * lHeight;
    // The product is taken in 64 bits, where two 32-bit factors cannot overflow, and then held to
    // what a signed 32-bit size can express.
    if (stride == 0 || size > INT32_MAX) return false;

    Info_.biSize = 40;
    Info_.biWidth = lWidth;
    Info_.biHeight = lHeight;
    Info_.biPlanes = 1;
    Info_.biBitCount = static_cast<std::uint16_t>(iBitCount);
    Info_.biCompression = 0;
    Info_.biSizeImage = static_cast<std::uint32_t>(size);

    if (iBitCount < 24) {
        // n is the highest index, so the ramp runs from black at 0 to white at n. At 4 bits the
        // step is 255 / 15 = 17 and entry 3 becomes 51. Entries above n keep what they held
        // before.
        const int n = (1 << iBitCount) - 1;
        for (int i = 0; i <= n; ++i) {
            const auto v = static_cast<std::uint8_t>(std::nearbyint(i * 255.0 / n));
            auto& e = colours_[static_cast<std::size_t>(i)];
            e.rgbBlue = e.rgbGreen = e.rgbRed = v;
        }
    }

    try {
        bits_.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        // The header was already filled in, so it is cleared again to keep Width() and Height() at
        // 0 when there are no pixels.
        Info_ = {};
        return false;
    }
    hasBitmap_ = true;
    return true;
}

Rgb cImage::PixelAt(int x, int y) const {
    if (!hasBitmap_ || x < 0 || y < 0 || x >= Width() || y >= Height()) return {};
    const std::uint8_t* row = RowTopDown(y);
    if (Info_.biBitCount == 24) return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    const PixelLayout layout = Info_.biBitCount == 1   ? PixelLayout::Mono
                               : Info_.biBitCount == 4 ? PixelLayout::Indexed4
                                                       : PixelLayout::Indexed8;
    const auto& c = colours_[static_cast<std::size_t>(indexAt(row, layout, x))];
    return {c.rgbRed, c.rgbGreen, c.rgbBlue};
}

// Compares squared distances in RGB. The strict comparison lets the lowest index win a tie, and an
// exact match ends the search early.
int cImage::NearestColour(Rgb colour) const {
    const int entries = 1 << Info_.biBitCount;
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < entries && bestDistance > 0; ++i) {
        const auto& e = colours_[static_cast<std::size_t>(i)];
        const int dr = e.rgbRed - colour.R, dg = e.rgbGreen - colour.G, db = e.rgbBlue - colour.B;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Changes one pixel and keeps its neighbours in the same byte. The index must fit the bit count:
// at 4 bits it is not masked, so a value above 15 at an odd x would spill into the pixel on its
// left.
void cImage::PutIndex(std::uint8_t* row, int x, int index) const {
    switch (Info_.biBitCount) {
        case 1: {
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = static_cast<std::uint8_t>(index ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
            break;
        }
        case 4:
            row[x >> 1] = (x & 1) ? static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | index)
                                  : static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | (index << 4));
            break;
        default:
            row[x] = static_cast<std::uint8_t>(index);
            break;
    }
}

void cImage::CopyPixels(const PictureView& source, int width, int height, int left, int top, bool keepIndexes) {
    if (!source.Bits) return;
    // Pictures come in runs of equal colours: remember the last table match.
    Rgb lastColour;
    // -1 marks that nothing is remembered yet; lastColour starts as black, which a black first
    // pixel would otherwise match.
    int lastIndex = -1;
    // Only the part that lies inside both pictures is copied.
    for (int y = 0; y < height && y < Height(); ++y) {
        // Added in 64 bits because a large offset plus y could overflow int.
        const std::int64_t sy = static_cast<std::int64_t>(top) + y;
        // Pixels without a source keep the zeros from Create: black at 24 bits, colour-table entry
        // 0 at the lower depths.
        if (sy < 0 || sy >= source.Height) continue;
        const std::uint8_t* srcRow = source.Bits + static_cast<std::ptrdiff_t>(sy) * source.BytesPerLine;
        std::uint8_t* row = RowTopDown(y);
        for (int x = 0; x < width && x < Width(); ++x) {
            const std::int64_t sx = static_cast<std::int64_t>(left) + x;
            if (sx < 0 || sx >= source.Width) continue;
            if (keepIndexes) {
                // Valid just for indexed layouts, since indexAt treats any other layout as one
                // byte per pixel; the callers set keepIndexes accordingly.
                PutIndex(row, x, indexAt(srcRow, source.Layout, static_cast<int>(sx)));
                continue;
            }
            const Rgb colour = source.PixelAt(static_cast<int>(sx), static_cast<int>(sy));
            if (Info_.biBitCount == 24) {
                row[3 * x] = colour.B;
                row[3 * x + 1] = colour.G;
                row[3 * x + 2] = colour.R;
                continue;
            }
            if (lastIndex < 0 || !(lastColour == colour)) {
                lastIndex = NearestColour(colour);
                lastColour = colour;
            }
            PutIndex(row, x, lastIndex);
        }
    }
}

bool cImage::CopyStdPicture(const PictureView& picture, std::int16_t& iBitCount) {
    const bool ownDepth = iBitCount == 0;
    if (ownDepth) {
        const int bpp = picture.BitsPerPixel();
        // Written to the caller's variable before Create runs, so it changes even if the copy then
        // fails.
        iBitCount = static_cast<std::int16_t>(bpp == 16 || bpp == 32 ? 24 : bpp);
    }
    if (!Create(picture.Width, picture.Height, iBitCount)) return false;
    if (!picture.Bits) return false;

    bool keepIndexes = false;
    // The picture's table is taken over just when the depth is its own; with a requested depth the
    // grey ramp stays and colours are matched to it.
    if (iBitCount < 24 && ownDepth && isIndexed(picture.Layout)) {
        const std::size_t n = std::min<std::size_t>(picture.Colours.size(), std::size_t{1} << iBitCount);
        for (std::size_t i = 0; i < n; ++i) {
            const Rgb c = fromArgb(picture.Colours[i]);
            colours_[i].rgbRed = c.R;
            colours_[i].rgbGreen = c.G;
            colours_[i].rgbBlue = c.B;
        }
        keepIndexes = n > 0;
    }
    CopyPixels(picture, picture.Width, picture.Height, 0, 0, keepIndexes);
    return true;
}

bool cImage::CopyHDC(const PictureView& source, std::int32_t lWidth, std::int32_t lHeight, std::int16_t iBitCount,
                     std::int32_t lSrcLeft, std::int32_t lSrcTop) {
    std::size_t coloursRead = 0;
    if (iBitCount == 0) {
        coloursRead = isIndexed(source.Layout) ? std::min<std::size_t>(source.Colours.size(), 256) : 0;
        // Sixteen colours give 4 bits and seventeen give 8. A requested depth leaves coloursRead
        // at 0, so the grey ramp from Create stays in place.
        iBitCount = coloursRead == 0 ? 24 : coloursRead <= 2 ? 1 : coloursRead <= 16 ? 4 : 8;
    }
    if (!Create(lWidth, lHeight, iBitCount)) return false;
    for (std::size_t i = 0; i < coloursRead; ++i) {
        const Rgb c = fromArgb(source.Colours[i]);
        colours_[i].rgbRed = c.R;
        colours_[i].rgbGreen = c.G;
        colours_[i].rgbBlue = c.B;
    }
    // Indexes carry over when the table came along and every index fits.
    const bool keepIndexes = coloursRead > 0 && source.BitsPerPixel() <= iBitCount;
    CopyPixels(source, lWidth, lHeight, lSrcLeft, lSrcTop, keepIndexes);
    return true;
}

// Replaces table entries and leaves the pixel indexes alone, so existing pixels change colour.
bool cImage::CopyPalletHDC(const PictureView& source) {
    if (!hasBitmap_ || !isIndexed(source.Layout)) return false;
    const std::size_t read = std::min<std::size_t>(source.Colours.size(), 256);
    if (read == 0) return false;
    if (Info_.biBitCount == 24) return false;  // no colour table to set
    // With 256 colours and a 4-bit bitmap, 16 entries are set and the result is false, although
    // those 16 have been replaced.
    const std::size_t set = std::min<std::size_t>(read, std::size_t{1} << Info_.biBitCount);
    for (std::size_t i = 0; i < set; ++i) {
        const Rgb c = fromArgb(source.Colours[i]);
        colours_[i].rgbRed = c.R;
        colours_[i].rgbGreen = c.G;
        colours_[i].rgbBlue = c.B;
    }
    return set == read;
}

}  // namespace dib
