// The bitmap's ties to the window system: copying a picture object or a
// window's pixels into a cImage, and painting a cImage onto a surface.
#pragma once

#include <cstdint>

#include "docwriters/dib_image.h"

class QImage;
class QPainter;
class QWidget;

namespace dib {

// Copies a whole picture (see cImage::CopyStdPicture): with iBitCount 0 a
// 32- or 16-bit picture becomes a 24-bit bitmap and 24 is written back.
bool CopyStdPicture(cImage& image, const QImage& picture, std::int16_t& iBitCount);

// Copies the lWidth x lHeight area at (lSrcLeft, lSrcTop) of what the window
// shows (its own drawing and its visible children), as a screen copy would.
bool CopyHDC(cImage& image, QWidget* window, std::int32_t lWidth, std::int32_t lHeight, std::int16_t iBitCount,
             std::int32_t lSrcLeft, std::int32_t lSrcTop);

// The same from a picture in memory.
bool CopyHDC(cImage& image, const QImage& picture, std::int32_t lWidth, std::int32_t lHeight, std::int16_t iBitCount,
             std::int32_t lSrcLeft, std::int32_t lSrcTop);

// Takes over an indexed picture's colour table (see cImage::CopyPalletHDC).
bool CopyPalletHDC(cImage& image, const QImage& picture);

// Paints the whole bitmap at (lDestLeft, lDestTop). Raster operations besides
// copying (SRCPAINT, SRCAND, SRCINVERT) need a painter on a QImage.
void PaintHDC(const cImage& image, QPainter& painter, std::int32_t lDestLeft, std::int32_t lDestTop,
              std::uint32_t eRop = kSrcCopy);

// The bitmap as a 32-bit picture (empty without a bitmap).
QImage ToQImage(const cImage& image);

}  // namespace dib
