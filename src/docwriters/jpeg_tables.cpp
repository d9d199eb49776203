/*
 * Scales quantisation tables by quality: 25 gives 5000 / 25 = 200 percent and 75 gives 50, while
 * 100 gives 0, where the clamp turns each value into 1.
 */
#include "docwriters/jpeg_tables.h"

#include <algorithm>
#include <cmath>

namespace jpeg {

int QualityScale(int quality) {
    if (quality < 50) return static_cast<int>(std::nearbyint(5000.0 / quality));
    return 200 - 2 * quality;
}

QuantValues ScaleQuantTable(const QuantValues& base, int quality) {
    const int scale = QualityScale(quality);
    QuantValues out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double value = std::nearbyint((static_cast<double>(base[i]) * scale + 50.0) / 100.0);
        out[i] = static_cast<std::uint16_t>(std::clamp(value, 1.0, 255.0));
    }
    return out;
}

}  // namespace jpeg
