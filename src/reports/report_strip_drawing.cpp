#include "reports/report_strip_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace report {

namespace {

int roundInt(double v) { return static_cast<int>(std::lrint(v)); }  // halves to even

// Bits of the ventricular event byte.
constexpr int kVentricularSensedOnly = 2;
constexpr int kVentricularPaced = 4;
constexpr int kLvOnly = 32;
constexpr int kLvFirst = 64;
constexpr int kBiventricular = 128;
constexpr int kColumnMask = 15;   // VPos: the column in the low nibble
constexpr int kLvDelayShift = 4;  // VPos: the second ventricle's offset in the high nibble
constexpr double kLvDelayPixels = 1.2;
constexpr int kLvLabelPixels = 2;

constexpr int kTick = 15;  // a marker stroke's length; its end point is not drawn
constexpr int kAtrialLabelBelow = 35;
constexpr int kAtrialTextBelow = 25;
constexpr int kVentricularLabelAbove = 25;
constexpr int kLvPairLabelAbove = 20;
constexpr int kVentricularTextAbove = 35;
constexpr int kLabelLeftOfColumn = 11;
constexpr int kStartY = 2;
constexpr int kSampleMax = 255;
constexpr int kSamplesPerColumn = 3;

constexpr std::string_view kStartMark = "STAR";
constexpr std::string_view kStartText = "START";
constexpr std::string_view kIntervalUnit = "ms";

template <std::size_t N>
std::string text(const std::array<char, N>& field) {
    return std::string(field.begin(), field.end());
}

struct Ops {
    std::vector<ViewerOp>& out;
    void span(ViewerColour c, int x, int y0, int y1) {
        out.push_back(ViewerOp{ViewerOp::Kind::Span, x, std::min(y0, y1), std::max(y0, y1), c, {}});
    }
    // A line drawn from (x, from) towards (x, to), which it does not reach.
    void line(ViewerColour c, int x, int from, int to) {
        if (to == from) return;
        span(c, x, from, to > from ? to - 1 : to + 1);
    }
    void label(ViewerColour c, int x, int y, std::string t) {
        out.push_back(ViewerOp{ViewerOp::Kind::Text, x, y, y, c, std::move(t)});
    }
};

}  // namespace

StripGeometry stripGeometry(double outerWidth, double outerHeight) {
    StripGeometry g;
    g.width = outerWidth;
    g.height = outerHeight;
    g.baseline = roundInt(outerHeight / 4) + roundInt(outerHeight / 2);
    g.markY = roundInt(outerHeight / 4) + 10;
    const int d = roundInt(6 - (outerHeight - g.baseline - 5) / kStripGridStep);
    g.divisor = d <= 0 ? 1 : d;
    g.offset = roundInt(g.baseline - 132.0 / g.divisor);
    return g;
}

void appendStripRecordOps(const ThrLogRec& record, EcgLogLayout layout, int stripX, const StripGeometry& g, int& prevY,
                          std::vector<ViewerOp>& out) {
    const EcgLogRec& r = record.Ecg;
    const bool thr = layout == EcgLogLayout::Threshold;
    const std::string thrVal = text(record.ThrVal);
    const int M = g.markY;
    Ops p{out};

    if (stripX == 0) {
        for (int j = 1; kStripGridStep * j <= roundInt(g.width); ++j)
            p.line(kStripGrid, kStripGridStep * j - 1, 0, roundInt(g.height));
    }
    if (text(r.TxtV) == kStartMark) p.label(kStripTextBlack, stripX, kStartY, std::string(kStartText));
    if (text(r.TxtA) == kStartMark) p.label(kStripTextMagenta, stripX, kStartY, std::string(kStartText));

    int aEvent = r.AEvent;
    int vEvent = r.VEvent;
    std::size_t k = 0;
    for (int i = 0; i < kStripRecordColumns; ++i) {
        const int x = stripX + i;
        p.span(kStripMarkerLine, x, M, M);

        if (aEvent > 0 && r.APos == i) {
            const auto atrialLabel = [&](const char* name) { return thr ? std::string(name) + "-" + thrVal : name; };
            switch (aEvent) {
                case 1:
                    p.line(kStripAtrialPen, x, M, M + kTick);
                    p.label(kStripTextMagenta, x, M + kAtrialLabelBelow, atrialLabel("AS"));
                    break;
                case 3:
                    p.line(kStripAtrialPen, x, M, M - kTick);
                    p.label(kStripTextMagenta, x, M + kAtrialLabelBelow, atrialLabel("AP"));
                    break;
                case 6:
                    p.line(kStripAtrialPen, x, M, M + kTick);
                    p.line(kStripAtrialPen, x, M + kTick, M - kTick);
                    p.label(kStripTextMagenta, x, M + kAtrialLabelBelow, atrialLabel("AS"));
                    p.label(kStripTextMagenta, x, M - kAtrialLabelBelow, atrialLabel("AP"));
                    break;
                default:
                    break;
            }
            p.label(kStripTextMagenta, x, M + kAtrialTextBelow, text(r.TxtA) + std::string(kIntervalUnit));
            aEvent = 0;
        }

        if (vEvent > 0 && (r.VPos & kColumnMask) == i) {
            const int h = r.VPos >> kLvDelayShift;
            const auto ventricularLabel = [&](const char* name) {
                return thr ? std::string(name) + "-" + thrVal : name;
            };
            // The second ventricle's event, h x 1.2 pixels right of the first.
            const auto secondVentricle = [&](const char* name) {
                p.line(kStripVentricularPen, roundInt(x + kLvDelayPixels * h), M, M - kTick);
                p.label(kStripTextBlack, x - kLabelLeftOfColumn + kLvLabelPixels * h, M - kVentricularLabelAbove, name);
            };
            const bool paced = (vEvent & kVentricularPaced) != 0;
            const bool biv = (vEvent & kBiventricular) != 0;
            if (vEvent == kVentricularSensedOnly) {
                p.line(kStripVentricularPen, x, M, M + kTick);
                p.label(kStripTextBlack, x, M - kVentricularLabelAbove, ventricularLabel("VS"));
            } else if (paced && !biv) {
                p.line(kStripVentricularPen, x, M, M - kTick);
                p.label(kStripTextBlack, x, M - kVentricularLabelAbove, ventricularLabel("VP"));
            } else if (paced && thr) {
                p.label(kStripTextBlack, x, M - kVentricularLabelAbove, "LV-" + thrVal);
            } else if (paced && (vEvent & kLvFirst)) {
                p.line(kStripVentricularPen, x, M, M - kTick);
                p.label(kStripTextBlack, x - kLabelLeftOfColumn, M - kLvPairLabelAbove, "LV");
                if (!(vEvent & kLvOnly)) secondVentricle("VP");
            } else if (paced) {
                if (!(vEvent & kLvOnly)) {
                    p.line(kStripVentricularPen, x, M, M - kTick);
                    p.label(kStripTextBlack, x - kLabelLeftOfColumn, M - kLvPairLabelAbove, "VP");
                }
                secondVentricle("LV");
            }
            p.label(kStripTextBlack, x, M - kVentricularTextAbove, text(r.TxtV) + std::string(kIntervalUnit));
            vEvent = 0;
        }

        for (int y = roundInt(g.height / 3); y <= roundInt(g.height - 1); y += kStripGridStep)
            p.span(kStripGrid, x, y, y);

        const int s = r.Samples[k] + r.Samples[k + 1] + r.Samples[k + 2];
        const int a = roundInt(s / 3.0);
        const int y = g.offset + roundInt(static_cast<double>(kSampleMax - a) / g.divisor);
        p.span(kStripTrace, x, prevY, y);
        prevY = y;
        k += kSamplesPerColumn;
    }
}

std::vector<StripPlacement> planStrips(std::int64_t records, int insideWidth, int insideHeight) {
    std::vector<StripPlacement> plan;
    if (records <= 0) return plan;
    const int full = std::max(insideWidth - 2 * kStripRecordColumns, 1);
    // Records of a full strip: the first count whose columns reach `full`.
    const std::int64_t perStrip = (full + kStripRecordColumns - 1) / kStripRecordColumns;
    const double firstY = std::floor(insideHeight / 10.0);
    const double step = insideHeight / 4.0 + 160;
    int left = kStripsPerPage;
    double y = firstY;
    for (std::int64_t first = 1; first <= records; first += perStrip) {
        StripPlacement s;
        s.firstRecord = first;
        s.lastRecord = std::min(records, first + perStrip - 1);
        if (left == 0) {
            s.newPageBefore = true;
            left = kStripsPerPage;
            y = firstY;
        }
        s.y = y + 15;
        --left;
        y += step;
        plan.push_back(s);
    }
    return plan;
}

}  // namespace report
