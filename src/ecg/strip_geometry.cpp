/*
 * Turns a strip's height into its drawing scale, finds beats in the sample stream and builds
 * marker labels. The caller feeds each frame's column means to notePeak and then calls beatTest
 * once; both work on the same HeartRateState, which carries the peak and the elapsed time from
 * frame to frame.
 */
#include "ecg/strip_geometry.h"

#include <array>

StripGeometry stripGeometry(int width, int height) {
    StripGeometry g;
    g.EcgWidth = width;
    g.EcgHeight = height;
    g.EcgHalf = static_cast<int>(roundHalfEven(height / 2.0));
    g.EcgQuarter = static_cast<int>(roundHalfEven(height / 4.0));
    g.EcgBase = g.EcgHalf + g.EcgQuarter;
    // For height 245 the base is 122 + 61 = 183, so 6 - 57 / 22 = 3.4 gives a divisor of 3 and an
    // offset of 183 - 44 = 139, the beat level.
    const long div = roundHalfEven(6.0 - (height - g.EcgBase - 5) / static_cast<double>(kEcgGridStep));
    g.EcgDiv = div <= 0 ? 1 : static_cast<int>(div);
    g.EcgOffset = static_cast<int>(roundHalfEven(g.EcgBase - 132.0 / g.EcgDiv));
    g.EcgMarkY = static_cast<int>(roundHalfEven(height / 4.0));
    return g;
}

int traceY(double m, const StripGeometry& g) { return static_cast<int>((255.0 - m) / g.EcgDiv) + g.EcgOffset; }

int markerBaseColumn(int drawCol, bool late) {
    if (!late) return drawCol;
    return drawCol < kColumnsPerFrame ? kEcgRingCols - kColumnsPerFrame : drawCol - kColumnsPerFrame;
}

void notePeak(HeartRateState& s, double m, int k) {
    if (m > s.EcgPeak) {
        s.EcgPeak = m;
        s.EcgPeakAt = k;
    }
}

int beatLevel() { return stripGeometry(0, kBeatStripHeight).EcgOffset; }

HeartRateResult beatTest(HeartRateState& s, int level, int sens) {
    constexpr long long kFrameMs = 99;
    constexpr long long kSampleMs = 3;
    constexpr long long kShortestBeatMs = 300;
    HeartRateResult r;
    if (s.EcgPeak - level >= sens) {
        s.EcgBeatMs += kSampleMs * s.EcgPeakAt;
        if (s.EcgBeatMs > kShortestBeatMs) r.bpm = static_cast<int>(60000 / s.EcgBeatMs);
        s.EcgPeak = level;
        // The rest of the frame after the peak opens the next interval: a peak at k = 30 leaves 9
        // ms. Eight frames without a beat make that 801, and a peak at k = 0 then gives 74 bpm.
        s.EcgBeatMs = kFrameMs - kSampleMs * s.EcgPeakAt;
        r.beat = true;
    } else {
        s.EcgBeatMs += kFrameMs;
    }
    return r;
}

std::string atrialMarkerLabel(int aEvent, const std::optional<std::string>& thrValue) {
    const char* base = aEvent == 3 ? "AP" : aEvent == 1 ? "AS" : aEvent == 6 ? "AS-AP" : nullptr;
    if (!base) return {};
    return thrValue ? std::string(base) + "-" + *thrValue : std::string(base);
}

std::string ventricularMarkerLabel(int vEvent, const LvSettings& lv, const std::optional<std::string>& thrValue) {
    // Code 6 also has bit 4 set, so it must be taken before the bit test below.
    if (vEvent == 6) return thrValue ? "VS-VP -" + *thrValue : std::string("VS-VP");
    if (vEvent == 2) return thrValue ? "VS-" + *thrValue : std::string("VS");
    if ((vEvent & 4) != 4) return {};
    if (thrValue) return ((vEvent & 132) == 132 ? "LV-" : "VP-") + *thrValue;
    if (!lv.biv) return "VP";
    // Indexed by LV first, then LV only.
    static constexpr std::array<std::array<const char*, 2>, 2> kBivLabels{{{"VP LV", " LV"}, {"LV VP", "LV"}}};
    return kBivLabels[lv.lvFirst][lv.lvOnly];
}
