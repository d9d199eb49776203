/*
 * Converts between twips and pixels separately for each axis, reading the primary screen's
 * resolution again on each call.
 */
#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

double dpi(bool horizontal) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, or with a resolution that is not positive, the fallback keeps the
    // divisions below away from zero.
    if (!screen) return kFallbackDpi;
    const double d = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return d > 0 ? d : kFallbackDpi;
}
}  // namespace

double twipsPerPixelX() { return kTwipsPerInch / dpi(true); }
double twipsPerPixelY() { return kTwipsPerInch / dpi(false); }
// Rounds to the nearest pixel, halves away from zero: at 96 dpi a pixel is 15 twips, so 100 twips
// give 6.67, hence 7.
int twipsToPixelsX(double twips) { return static_cast<int>(std::lround(twips / twipsPerPixelX())); }
int twipsToPixelsY(double twips) { return static_cast<int>(std::lround(twips / twipsPerPixelY())); }
// Not rounded, yet a round trip can shift a value: at 96 dpi 100 twips become 7 pixels, then 105
// twips.
double pixelsToTwipsX(int pixels) { return pixels * twipsPerPixelX(); }
double pixelsToTwipsY(int pixels) { return pixels * twipsPerPixelY(); }
