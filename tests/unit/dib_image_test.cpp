/*
 * Checks the bitmap class against small pictures whose bytes and colours are worked out by hand.
 * Tables of cases run Create, the two picture copies and the palette copy, then read back the
 * header, the colour table and the pixels. makePicture supplies the sources, one 3 x 2 picture
 * encoded in different layouts, so a single table of expected colours serves for each. An image
 * needs a successful Create or copy before its pixels can be reached through DIBitsPtr.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "docwriters/dib_image.h"

namespace {

using dib::cImage;
using dib::PictureView;
using dib::PixelLayout;
using dib::Rgb;

// A scan line is the row's bits rounded up to whole 4-byte units. 5 pixels at 24 bits take 15
// bytes and become 16; 33 pixels at 1 bit take 5 bytes and become 8.
TEST(DibImage, BytesPerScanLine) {
    struct Case {
        int width, bits, bytes;
    };
    const Case cases[] = {
        {1, 1, 4},  {1, 4, 4}, {1, 8, 4}, {1, 24, 4}, {5, 24, 16}, {9, 1, 4},
        {33, 1, 8}, {9, 4, 8}, {8, 4, 4}, {5, 8, 8},  {4, 8, 4},   {4, 24, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cImage::BytesPerScanLineFor(c.width, c.bits), c.bytes) << c.width << " at " << c.bits;
        cImage image;
        ASSERT_TRUE(image.Create(c.width, 3, static_cast<std::int16_t>(c.bits)));
        EXPECT_EQ(image.BytesPerScanLine(), c.bytes);
        // The image size counts the padded rows, so width 5 at 24 bits and height 3 gives 3 * 16 =
        // 48 bytes, not 45.
        EXPECT_EQ(image.Header().biSizeImage, static_cast<std::uint32_t>(3 * c.bytes));
    }
}

TEST(DibImage, CreateFillsTheHeaderOrFailsWithoutBitmap) {
    cImage image;
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_FALSE(image.HasBitmap());

    ASSERT_TRUE(image.Create(7, 5, 24));
    const auto& h = image.Header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 7);
    EXPECT_EQ(h.biHeight, 5);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed, 0u);

    struct Case {
        int width, height, bits;
    };
    // Depths other than 1, 4, 8 and 24 used here, a zero width and a negative height are refused.
    // The last case needs 300000 * 100000 = 30,000,000,000 bytes, more than the 32-bit biSizeImage
    // can hold.
    for (const auto& c :
         {Case{7, 5, 16}, Case{7, 5, 32}, Case{7, 5, 0}, Case{0, 5, 24}, Case{7, -1, 8}, Case{100000, 100000, 24}}) {
        // A valid bitmap is made first, so the checks below show that a failed Create also drops
        // the old one instead of leaving it in place.
        ASSERT_TRUE(image.Create(3, 3, 24));
        EXPECT_FALSE(image.Create(c.width, c.height, static_cast<std::int16_t>(c.bits))) << c.bits;
        EXPECT_FALSE(image.HasBitmap());
        EXPECT_EQ(image.DIBitsPtr(), nullptr);
        EXPECT_EQ(image.Width(), 0);
    }
}

TEST(DibImage, SecondCreateReplacesTheFirstBitmap) {
    cImage image;
    ASSERT_TRUE(image.Create(4, 4, 24));
    // Marks the first bitmap, so that a reused buffer would show up as 0x55 after the second
    // Create.
    image.DIBitsPtr()[0] = 0x55;
    ASSERT_TRUE(image.Create(2, 3, 8));
    EXPECT_EQ(image.Width(), 2);
    EXPECT_EQ(image.Height(), 3);
    EXPECT_EQ(image.BitCount(), 8);
    EXPECT_EQ(image.DIBitsPtr()[0], 0);  // fresh, zeroed pixels
}

// A new image with a colour table starts with an even grey ramp from 0 to 255. At 4 bits the step
// is 255 / 15 = 17, so entry 8 is 8 * 17 = 136; at 8 bits the entry number is the grey itself.
TEST(DibImage, GreyRamps) {
    struct Case {
        int bits, entry, value;
    };
    const Case cases[] = {{1, 0, 0},   {1, 1, 255}, {4, 1, 17},    {4, 15, 255},
                          {4, 8, 136}, {8, 0, 0},   {8, 200, 200}, {8, 255, 255}};
    for (const auto& c : cases) {
        cImage image;
        ASSERT_TRUE(image.Create(2, 2, static_cast<std::int16_t>(c.bits)));
        const auto& e = image.ColourTable()[static_cast<std::size_t>(c.entry)];
        EXPECT_EQ(e, (dib::RgbQuad{static_cast<std::uint8_t>(c.value), static_cast<std::uint8_t>(c.value),
                                   static_cast<std::uint8_t>(c.value), 0}))
            << c.bits << " bits entry " << c.entry;
    }
}

// A 3 x 2 picture in each layout with the same colours, rows top first.
struct Fixture {
    // The two vectors own the data and the view refers to it, so a Fixture must outlive any use of
    // its view.
    std::vector<std::uint8_t> bits;
    std::vector<std::uint32_t> colours;
    PictureView view;
};

const Rgb kColours[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}};

Fixture makePicture(PixelLayout layout) {
    Fixture f;
    f.view.Width = 3;
    f.view.Height = 2;
    f.view.Layout = layout;
    // Same order as the colours first appear in kColours: red, green, blue, white, black, each as
    // 0xAARRGGBB. The second red pixel reuses index 0.
    const std::uint32_t palette[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000};
    switch (layout) {
        case PixelLayout::Indexed8:
            f.colours.assign(std::begin(palette), std::end(palette));
            f.view.BytesPerLine = 4;
            f.bits = {0, 1, 2, 0, 3, 4, 0, 0};  // palette indexes of kColours
            break;
        case PixelLayout::Bgrx32:
        case PixelLayout::Bgr24:
        case PixelLayout::Rgb565: {
            const int bpp = layout == PixelLayout::Bgrx32 ? 4 : layout == PixelLayout::Bgr24 ? 3 : 2;
            // All three layouts use a 12-byte row, though the pixels fill 12, 9 or 6 of them. A
            // copy that steps by width instead of BytesPerLine would read the second row from the
            // wrong place.
            f.view.BytesPerLine = 12;
            f.bits.assign(24, 0);
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    const Rgb c = kColours[y][x];
                    std::uint8_t* p = f.bits.data() + y * 12 + x * bpp;
                    if (bpp == 2) {
                        // Pure red packs to 0xF800, green to 0x07E0 and blue to 0x001F. Channels
                        // of only 0 or 255 become all zeros or all ones, so the reduced precision
                        // loses nothing.
                        const std::uint16_t v =
                            static_cast<std::uint16_t>(((c.R >> 3) << 11) | ((c.G >> 2) << 5) | (c.B >> 3));
                        std::memcpy(p, &v, 2);
                    } else {
                        p[0] = c.B;
                        p[1] = c.G;
                        p[2] = c.R;
                    }
                }
            }
            break;
        }
        default:
            break;
    }
    // Set after the vectors are filled, because assigning to them can move their storage.
    // Returning f by value keeps the heap buffer, so the pointer stays valid for the caller.
    f.view.Bits = f.bits.data();
    f.view.Colours = f.colours;
    return f;
}

TEST(DibImage, CopyStdPictureKeepsColoursAndChoosesTheDepth) {
    struct Case {
        PixelLayout layout;
        std::int16_t bitCountIn;
        std::int16_t bitCountOut;
    };
    const Case cases[] = {
        {PixelLayout::Bgrx32, 0, 24},  {PixelLayout::Rgb565, 0, 24},    {PixelLayout::Bgr24, 0, 24},
        {PixelLayout::Indexed8, 0, 8}, {PixelLayout::Indexed8, 24, 24},
    };
    for (const auto& c : cases) {
        Fixture f = makePicture(c.layout);
        cImage image;
        // Passed by reference: 0 asks for a depth to be chosen, and the choice is written back. An
        // indexed source then stays at 8 bits with its own palette, the others become 24 bits.
        std::int16_t bitCount = c.bitCountIn;
        ASSERT_TRUE(image.CopyStdPicture(f.view, bitCount));
        EXPECT_EQ(bitCount, c.bitCountOut);
        EXPECT_EQ(image.BitCount(), c.bitCountOut);
        EXPECT_EQ(image.Width(), 3);
        EXPECT_EQ(image.Height(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(image.PixelAt(x, y), kColours[y][x]) << x << "," << y;
    }
}

TEST(DibImage, CopyStdPictureWithAGivenDepthMapsToTheGreyRamp) {
    Fixture f = makePicture(PixelLayout::Indexed8);
    cImage image;
    std::int16_t bitCount = 8;
    ASSERT_TRUE(image.CopyStdPicture(f.view, bitCount));
    EXPECT_EQ(image.ColourTable()[1], (dib::RgbQuad{1, 1, 1, 0}));  // the ramp stays
    EXPECT_EQ(image.PixelAt(0, 1), (Rgb{255, 255, 255}));
    EXPECT_EQ(image.PixelAt(1, 1), (Rgb{0, 0, 0}));
    // Red maps to the nearest grey.
    const Rgb red = image.PixelAt(0, 0);
    EXPECT_EQ(red.R, red.G);
    // For grey g the squared distance to pure red is (255 - g)^2 + 2 * g^2, which is smallest at g
    // = 85.
    EXPECT_NEAR(red.R, 85, 1);
}

TEST(DibImage, CopyHdcChoosesTheDepthFromTheColourCount) {
    struct Case {
        std::size_t colours;
        std::int16_t bitCount;
    };
    for (const auto& c : {Case{0, 24}, Case{1, 1}, Case{2, 1}, Case{3, 4}, Case{16, 4}, Case{17, 8}, Case{256, 8}}) {
        std::vector<std::uint32_t> palette(c.colours);
        // The low byte, blue, is i * 3 modulo 256, so entry 255 has blue 765 - 512 = 253. No carry
        // can reach that byte, which is why the check below compares blue alone.
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010203);
        // Every pixel has index 0, which is valid even for the palette of one colour.
        std::vector<std::uint8_t> bits(8, 0);
        PictureView view{2, 2, PixelLayout::Indexed8, 4, bits.data(), palette};
        cImage image;
        ASSERT_TRUE(image.CopyHDC(view, 2, 2, 0, 0, 0));
        EXPECT_EQ(image.BitCount(), c.bitCount) << c.colours;
        if (c.colours > 0) {
            const std::size_t last = c.colours - 1;
            EXPECT_EQ(image.ColourTable()[last].rgbBlue, static_cast<std::uint8_t>(last * 3)) << c.colours;
        }
    }
}

TEST(DibImage, CopyHdcCopiesTheAreaAndLeavesTheRestBlack) {
    Fixture f = makePicture(PixelLayout::Bgrx32);
    cImage image;
    // The source area starts at x = 1, so target (x, y) shows source (x + 1, y). Only a 2 x 2 part
    // of the 3 x 3 target is covered by the source.
    ASSERT_TRUE(image.CopyHDC(f.view, 3, 3, 24, 1, 0));
    EXPECT_EQ(image.PixelAt(0, 0), kColours[0][1]);
    EXPECT_EQ(image.PixelAt(1, 1), kColours[1][2]);
    EXPECT_EQ(image.PixelAt(2, 0), (Rgb{}));  // beyond the source's right edge
    EXPECT_EQ(image.PixelAt(0, 2), (Rgb{}));  // below it
    // Reading outside the image gives black instead of touching memory beyond the row.
    EXPECT_EQ(image.PixelAt(-1, 0), (Rgb{}));
    // Rows are stored bottom-up: the top row is the last in memory.
    const std::uint8_t* top = image.DIBitsPtr() + 2 * image.BytesPerScanLine();
    // Bytes run blue, green, red within a pixel, and this pixel is the pure green from
    // kColours[0][1].
    EXPECT_EQ(top[1], 255);  // green of (0, 0)
}

TEST(DibImage, CopyPalletHdc) {
    Fixture f = makePicture(PixelLayout::Indexed8);  // five colours
    struct Case {
        std::int16_t bits;
        bool result;
    };
    // Five colours fit in 256 or 16 entries. A 1-bit table holds two, so the call reports false
    // yet still fills those two, and a 24-bit image has no table to fill.
    for (const auto& c : {Case{8, true}, Case{4, true}, Case{1, false}, Case{24, false}}) {
        cImage image;
        ASSERT_TRUE(image.Create(2, 2, c.bits));
        EXPECT_EQ(image.CopyPalletHDC(f.view), c.result) << c.bits;
        if (c.bits < 24) {
            // Green differs from the ramp's entry 1 at each of these depths, so a match proves the
            // palette was copied.
            EXPECT_EQ(image.ColourTable()[1], (dib::RgbQuad{0, 255, 0, 0})) << c.bits;
        }
    }
    cImage none;
    EXPECT_FALSE(none.CopyPalletHDC(f.view));
    Fixture rgb = makePicture(PixelLayout::Bgrx32);
    cImage image;
    ASSERT_TRUE(image.Create(2, 2, 8));
    EXPECT_FALSE(image.CopyPalletHDC(rgb.view));
}

}  // namespace
