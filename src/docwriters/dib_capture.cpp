/*
 * Moves pixels between Qt pictures or windows and a cImage, and draws a cImage through a QPainter.
 * On the way in, makeView describes a picture as a PictureView, converting it first if its format
 * has no matching layout, and the cImage method of the same name does the copy. The window
 * overload of CopyHDC grabs the window and then takes the picture path. On the way out, ToQImage
 * rebuilds a QImage pixel by pixel, and PaintHDC draws that. Each HeldView lives only for one
 * call.
 */
#include "docwriters/dib_capture.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSysInfo>
#include <QWidget>
#include <vector>

namespace dib {

namespace {

// The Windows raster-operation codes for OR, AND and XOR with the destination. PaintHDC maps them
// to Qt's composition modes.
constexpr std::uint32_t kSrcPaint = 0xEE0086;
constexpr std::uint32_t kSrcAnd = 0x8800C6;
constexpr std::uint32_t kSrcInvert = 0x660046;

// A view of a picture; `holder` keeps a converted copy alive when the
// picture's own layout is not one the bitmap reads.
struct HeldView {
    // `view.Bits` points into this image, so it must live as long as the view is read. Where no
    // conversion is needed it shares the picture's pixels instead of copying them.
    QImage holder;
    std::vector<std::uint32_t> colours;
    PictureView view;
};

void makeView(const QImage& picture, HeldView& held) {
    // Qt keeps a 32-bit pixel as one 0xAARRGGBB number, so its bytes lie in the order blue, green,
    // red, alpha only on a little-endian machine. Elsewhere the 32-bit formats fall through to the
    // 24-bit conversion.
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    PixelLayout layout;
    switch (picture.format()) {
        case QImage::Format_Mono:
            layout = PixelLayout::Mono;
            held.holder = picture;
            break;
        case QImage::Format_MonoLSB:
            layout = PixelLayout::Mono;
            // This format keeps the leftmost pixel in the lowest bit; the conversion turns the bit
            // order round to that of Format_Mono.
            held.holder = picture.convertToFormat(QImage::Format_Mono);
            break;
        case QImage::Format_Indexed8:
            layout = PixelLayout::Indexed8;
            held.holder = picture;
            break;
        case QImage::Format_RGB16:
            layout = PixelLayout::Rgb565;
            held.holder = picture;
            break;
        case QImage::Format_BGR888:
            layout = PixelLayout::Bgr24;
            held.holder = picture;
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            if (littleEndian) {
                layout = PixelLayout::Bgrx32;
                held.holder = picture;
                break;
            }
            [[fallthrough]];
        default:
            layout = PixelLayout::Bgr24;
            held.holder = picture.convertToFormat(QImage::Format_BGR888);
            break;
    }
    const QImage& image = held.holder;
    held.colours.clear();
    for (const QRgb c : image.colorTable()) held.colours.push_back(c);
    held.view.Width = image.width();
    held.view.Height = image.height();
    held.view.Layout = layout;
    // Qt pads each line to a multiple of four bytes, so the stride cannot be worked out from the
    // width alone: five 24-bit pixels take 15 bytes but the line takes 16.
    held.view.BytesPerLine = static_cast<int>(image.bytesPerLine());
    // constBits does not detach; bits() would make a deep copy of pixels shared with the caller's
    // picture. A null picture ends here with a null pointer and zero size.
    held.view.Bits = image.isNull() ? nullptr : image.constBits();
    held.view.Colours = held.colours;
}

// What the window shows, at one picture pixel per window pixel.
QImage grabWindow(QWidget* window) {
    QPixmap pixmap = window->grab();
    QImage image = pixmap.toImage();
    // On a scaled display the grab has more pixels than the window has units: at ratio 2 a 100 by
    // 50 window gives 200 by 100. Scaling back keeps the caller's offsets and sizes in window
    // units.
    if (pixmap.devicePixelRatio() != 1.0) {
        image = image.scaled(window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

bool CopyStdPicture(cImage& image, const QImage& picture, std::int16_t& iBitCount) {
    if (picture.isNull()) return false;
    HeldView held;
    makeView(picture, held);
    return image.CopyStdPicture(held.view, iBitCount);
}

bool CopyHDC(cImage& image, const QImage& picture, std::int32_t lWidth, std::int32_t lHeight, std::int16_t iBitCount,
             std::int32_t lSrcLeft, std::int32_t lSrcTop) {
    HeldView held;
    makeView(picture, held);
    return image.CopyHDC(held.view, lWidth, lHeight, iBitCount, lSrcLeft, lSrcTop);
}

bool CopyHDC(cImage& image, QWidget* window, std::int32_t lWidth, std::int32_t lHeight, std::int16_t iBitCount,
             std::int32_t lSrcLeft, std::int32_t lSrcTop) {
    // A null window is refused before the grab, which would dereference it.
    if (!window) return false;
    return CopyHDC(image, grabWindow(window), lWidth, lHeight, iBitCount, lSrcLeft, lSrcTop);
}

bool CopyPalletHDC(cImage& image, const QImage& picture) {
    HeldView held;
    makeView(picture, held);
    return image.CopyPalletHDC(held.view);
}

// Returns a null QImage when there is no bitmap. Each row is fetched through scanLine, and qRgb
// sets alpha to 255, as Format_RGB32 expects.
QImage ToQImage(const cImage& image) {
    if (!image.HasBitmap()) return {};
    QImage out(image.Width(), image.Height(), QImage::Format_RGB32);
    for (int y = 0; y < image.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.Width(); ++x) {
            const Rgb c = image.PixelAt(x, y);
            row[x] = qRgb(c.R, c.G, c.B);
        }
    }
    return out;
}

// Draws the whole bitmap unscaled at the given point. A code other than the three above replaces
// the destination. The painter's composition mode is put back afterwards, so the caller's later
// drawing is not affected.
void PaintHDC(const cImage& image, QPainter& painter, std::int32_t lDestLeft, std::int32_t lDestTop,
              std::uint32_t eRop) {
    if (!image.HasBitmap()) return;
    const QPainter::CompositionMode before = painter.compositionMode();
    switch (eRop) {
        case kSrcPaint:
            painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
            break;
        case kSrcAnd:
            painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            break;
        case kSrcInvert:
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            break;
        default:
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            break;
    }
    painter.drawImage(lDestLeft, lDestTop, ToQImage(image));
    painter.setCompositionMode(before);
}

}  // namespace dib
