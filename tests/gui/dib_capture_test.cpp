/*
 * Small widgets and pictures of known colours are turned into device-independent bitmaps and
 * checked pixel by pixel, so a wrong offset, channel order or row order shows as a wrong colour.
 * Sources are widgets copied from an origin, images of several pixel formats, and a palette copied
 * by itself; a bitmap is also painted back onto an image. The last test runs the whole chain: a
 * grabbed window becomes a bitmap, is sampled and saved by the JPEG encoder, and is decoded again
 * by an external tool for comparison.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "../unit/jpeg_test_support.h"
#include "docwriters/dib_capture.h"
#include "docwriters/jpeg_encoder.h"

namespace {

// The parent owns the returned widget, so callers don't delete it. A child widget paints no
// background of its own by default; without the auto-fill flag the palette colour would not
// appear.
QWidget* colouredWidget(QWidget* parent, const QColor& colour, const QRect& geometry) {
    auto* w = new QWidget(parent);
    w->setGeometry(geometry);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    return w;
}

dib::Rgb rgbOf(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

TEST(DibCapture, WindowCopyShowsVisibleChildrenOnly) {
    QWidget window;
    window.resize(60, 40);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(20, 200, 40));
    window.setPalette(p);
    window.setAutoFillBackground(true);
    colouredWidget(&window, QColor(230, 30, 30), QRect(10, 10, 20, 10));
    QWidget* hidden = colouredWidget(&window, QColor(0, 0, 255), QRect(40, 20, 10, 10));
    hidden->hide();

    dib::cImage image;
    // Ten columns more than the window's 60 are asked for, so x 60 to 69 have no source pixels.
    // The depth is passed as 0 here, and the bitmap comes out with 24 bits.
    ASSERT_TRUE(dib::CopyHDC(image, &window, 70, 40, 0, 0, 0));
    EXPECT_EQ(image.BitCount(), 24);  // a window has no colour table
    EXPECT_EQ(image.Width(), 70);
    EXPECT_EQ(image.PixelAt(2, 2), (dib::Rgb{20, 200, 40}));
    EXPECT_EQ(image.PixelAt(15, 15), (dib::Rgb{230, 30, 30}));
    EXPECT_EQ(image.PixelAt(45, 25), (dib::Rgb{20, 200, 40}));  // the hidden child is not drawn
    EXPECT_EQ(image.PixelAt(65, 5), (dib::Rgb{}));              // beyond the window: black

    dib::cImage offset;
    // The origin (10, 10) is the red child's top-left corner, so that pixel must land at (0, 0).
    ASSERT_TRUE(dib::CopyHDC(offset, &window, 10, 10, 24, 10, 10));
    EXPECT_EQ(offset.PixelAt(0, 0), (dib::Rgb{230, 30, 30}));
    EXPECT_FALSE(dib::CopyHDC(offset, static_cast<QWidget*>(nullptr), 10, 10, 24, 0, 0));
}

TEST(DibCapture, CopyStdPictureOfEachPictureDepth) {
    struct Case {
        QImage::Format format;
        std::int16_t bitCount;
    };
    // Direct-colour pictures become 24-bit, even the 16-bit one; indexed and one-bit pictures keep
    // their depth, whichever bit order the latter use.
    const Case cases[] = {
        {QImage::Format_RGB32, 24},  {QImage::Format_ARGB32_Premultiplied, 24},
        {QImage::Format_RGB16, 24},  {QImage::Format_BGR888, 24},
        {QImage::Format_RGB888, 24}, {QImage::Format_Indexed8, 8},
        {QImage::Format_Mono, 1},    {QImage::Format_MonoLSB, 1},
    };
    QImage source(9, 5, QImage::Format_RGB32);
    source.fill(Qt::black);
    // A white diagonal on black survives each conversion exactly and exposes flipped rows or
    // reversed bits: (0, 0) is the top bit of its byte in Mono but the lowest in MonoLSB.
    for (int y = 0; y < 5; ++y) source.setPixel(y, y, qRgb(255, 255, 255));

    for (const auto& c : cases) {
        const QImage picture = source.convertToFormat(c.format, Qt::ThresholdDither);
        dib::cImage image;
        std::int16_t bitCount = 0;
        ASSERT_TRUE(dib::CopyStdPicture(image, picture, bitCount)) << c.format;
        EXPECT_EQ(bitCount, c.bitCount) << c.format;
        EXPECT_EQ(image.BitCount(), c.bitCount) << c.format;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 9; ++x) {
                const dib::Rgb expected = x == y ? dib::Rgb{255, 255, 255} : dib::Rgb{};
                EXPECT_EQ(image.PixelAt(x, y), expected) << c.format << " at " << x << "," << y;
            }
        }
    }
}

TEST(DibCapture, PaletteAndPainting) {
    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    indexed.fill(1);
    dib::cImage image;
    ASSERT_TRUE(image.Create(4, 4, 8));
    EXPECT_TRUE(dib::CopyPalletHDC(image, indexed));
    // Table entries hold blue first: red 200, green 100, blue 50 reads back as 50, 100, 200.
    EXPECT_EQ(image.ColourTable()[1], (dib::RgbQuad{50, 100, 200, 0}));

    dib::cImage picture;
    std::int16_t bitCount = 24;
    ASSERT_TRUE(dib::CopyStdPicture(picture, indexed, bitCount));
    QImage target(8, 8, QImage::Format_RGB32);
    target.fill(qRgb(255, 255, 255));
    {
        // The scope ends this painter before the next one opens on the same image, since a paint
        // device takes one active painter at a time.
        QPainter painter(&target);
        dib::PaintHDC(picture, painter, 2, 3);
    }
    // Four by four pixels painted at (2, 3) cover x 2 to 5 and y 3 to 6: this pixel lies just
    // outside, (5, 6) is the last inside.
    EXPECT_EQ(target.pixel(1, 3), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(2, 3), qRgb(200, 100, 50));
    EXPECT_EQ(target.pixel(5, 6), qRgb(200, 100, 50));
    {
        QPainter painter(&target);
        dib::PaintHDC(picture, painter, 2, 3, 0x660046);  // exclusive or
    }
    // Combining equal colours by exclusive or gives zero in each channel; the mask drops the alpha
    // byte.
    EXPECT_EQ(target.pixel(2, 3) & 0xFFFFFF, 0u);
}

TEST(DibCapture, CapturedWindowEncodesToAJpegOfItsPixels) {
    if (!jpegtest::HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
    QWidget window;
    window.resize(120, 64);
    const QColor left(30, 60, 200), right(250, 240, 20);
    // The colours meet at x 64, a multiple of both 8 and 16, so no JPEG block mixes them.
    colouredWidget(&window, left, QRect(0, 0, 64, 64));
    colouredWidget(&window, right, QRect(64, 0, 56, 64));

    dib::cImage image;
    std::int16_t bitCount = 0;
    ASSERT_TRUE(dib::CopyStdPicture(image, window.grab().toImage(), bitCount));
    jpeg::cJpeg encoder;
    ASSERT_EQ(encoder.SampleHDC(image, image.Width(), image.Height(), 0, 0), 0);
    const auto path = jpegtest::TempDir() / "window.jpg";
    // A file left by an earlier run must not be decoded in place of this one.
    std::filesystem::remove(path);
    ASSERT_EQ(encoder.SaveFile(path.string()), jpeg::cJpeg::kSaved);

    const auto decoded = jpegtest::DecodeWithDjpeg(jpegtest::ReadFile(path), "window_decoded");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width, 120);
    EXPECT_EQ(decoded->Height, 64);
    const auto source = [&](int x, int) { return rgbOf(x < 64 ? left : right); };
    // JPEG is lossy, so closeness is tested: 30 dB is a root-mean-square error of about 8 levels
    // in 255.
    EXPECT_GE(jpegtest::Psnr(*decoded, source), 30.0);
}

}  // namespace
