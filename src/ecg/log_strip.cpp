/*
 * Turns a saved record into paint operations and works out where they stand in a picture of a
 * given size. logStripGeometry fixes the marker line and the sample scale first;
 * appendLogStripRecord then needs that geometry for each record, and appendLogStripGrid needs its
 * width and height. Operations are painted in list order, so the order of the appends decides what
 * covers what. The previous trace point belongs to the caller and links one record's trace to the
 * next, so records must be appended from left to right.
 */
#include "ecg/log_strip.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ecg/ecg_frame.h"

namespace {

// Halves go to the even neighbour: 38.5 gives 38 and 39.5 gives 40. Positions shift by a pixel
// under another rounding.
int roundInt(double v) { return static_cast<int>(roundHalfEven(v)); }

// Atrial event codes.
constexpr int kAtrialSensed = 1;
constexpr int kAtrialPaced = 3;
constexpr int kAtrialBoth = 6;

// Bits of the ventricular event byte.
constexpr int kVentricularSensedOnly = 2;
constexpr int kVentricularPaced = 4;
constexpr int kLvOnly = 32;
constexpr int kLvFirst = 64;
constexpr int kBiventricular = 128;
// A VPos of 0x35 means column 5 with 3 delay steps.
constexpr int kColumnMask = 15;   // VPos: the column in the low nibble
constexpr int kLvDelayShift = 4;  // VPos: the A-LV delay steps in the high nibble
constexpr int kLvLabelPixelsPerStep = 2;

constexpr int kTick = 15;                   // a marker stroke's length; its end point is not drawn
constexpr int kPairLabelLeftOfColumn = 11;  // the first label of a bi-ventricular pair
constexpr int kVentricularLabelAbove = 25;
constexpr int kStartY = 2;
constexpr int kSampleMax = 255;
constexpr int kSamplesPerColumn = 3;

constexpr std::string_view kStartMark = "STAR";
constexpr std::string_view kStartText = "START";
constexpr std::string_view kIntervalUnit = "ms";

template <std::size_t N>
std::string text(const std::array<char, N>& field) {
    // Copies the whole fixed-width field, padding included, so a comparison with it succeeds only
    // if every character matches.
    return std::string(field.begin(), field.end());
}

struct Ops {
    std::vector<LogStripOp>& out;
    void span(LogStripColour c, int x, int y0, int y1) {
        // Sorts the ends because a rising trace passes the larger y first, and the painter takes
        // the height from y1 - y0.
        out.push_back(LogStripOp{LogStripOp::Kind::Span, x, std::min(y0, y1), std::max(y0, y1), c, {}});
    }
    // A stroke from (x, from) towards (x, to), which it does not reach.
    void stroke(LogStripColour c, int x, int from, int to) {
        // Without this exit an empty stroke would fall into the upward case below and paint two
        // pixels.
        if (to == from) return;
        // Stops one pixel short on the side it comes from: 60 towards 45 paints 46 to 60, and 60
        // towards 75 paints 60 to 74, 15 pixels each.
        span(c, x, from, to > from ? to - 1 : to + 1);
    }
    void label(LogStripColour c, int x, int y, std::string t) {
        out.push_back(LogStripOp{LogStripOp::Kind::Text, x, y, y, c, std::move(t)});
    }
};

}  // namespace

// For a height of 200 the quarter is 50, base 150 and markY 60. The divisor is round(6 - 45 / 22)
// = 4 and the offset 150 - 33 = 117, so a sample of 255 stands at y 117, one of 123 on the base
// line and one of 0 at 181.
LogStripGeometry logStripGeometry(int width, int height) {
    LogStripGeometry g;
    g.width = width;
    g.height = height;
    const int quarter = roundInt(height / 4.0);
    g.base = roundInt(height / 2.0) + quarter;
    g.markY = quarter + 10;
    const int d = roundInt(6.0 - (height - g.base - 5) / static_cast<double>(kStripGridStep));
    // Tall pictures bring the result to zero or below: a height of 600 gives round(6 - 145 / 22) =
    // -1. The floor of 1 keeps the divisions by it valid.
    g.divisor = d <= 0 ? 1 : d;
    g.offset = roundInt(g.base - 132.0 / g.divisor);
    return g;
}

void appendLogStripRecord(const ThrLogRec& record, EcgLogLayout layout, int x, const LogStripGeometry& g,
                          const LogStripStyle& style, int& prevY, std::vector<LogStripOp>& out) {
    const EcgLogRec& r = record.Ecg;
    const bool thr = layout == EcgLogLayout::Threshold;
    const std::string thrVal = text(record.ThrVal);
    // A marker's label; in a threshold log it carries the value under test.
    const auto named = [&](const char* name) { return thr ? std::string(name) + "-" + thrVal : std::string(name); };
    const int M = g.markY;
    Ops p{out};

    if (style.markerLineFirst)
        for (int c = 0; c < kPixelsPerRecord; ++c) p.span(kStripMarkerLine, x + c, M, M);

    // The start of a test step, once at the record's first column.
    std::string txtA = text(r.TxtA);
    std::string txtV = text(r.TxtV);
    // Must run before the columns, because it may blank the field that the interval texts read
    // later. The blanks keep the field's length, so the unit stays in its place.
    const auto start = [&](std::string& field, LogStripColour colour) {
        if (field != kStartMark) return;
        p.label(colour, x + style.labelShift, kStartY, std::string(kStartText));
        if (style.startTakesText) field.assign(field.size(), ' ');
    };
    start(txtV, kStripTextBlack);
    // Both calls draw at the same point, so when both fields hold the mark the magenta text covers
    // the black one.
    start(txtA, kStripTextMagenta);

    for (int c = 0; c < kPixelsPerRecord; ++c) {
        const int col = x + c;
        const int labelX = col + style.labelShift;
        // Drawn column by column, the dots of later columns go over any earlier text that reaches
        // across the marker line.
        if (!style.markerLineFirst) p.span(kStripMarkerLine, col, M, M);

        // Chosen afresh in each column; the atrial block has to come first because it may change
        // the colour that the ventricular block uses.
        LogStripColour ventricularColour = kStripTextBlack;
        // A position that matches none of the 11 columns draws neither marker nor interval text.
        if (r.AEvent > 0 && r.APos == c) {
            const int a = r.AEvent;
            const bool sensed = a == kAtrialSensed || a == kAtrialBoth;
            const bool paced = a == kAtrialPaced || a == kAtrialBoth;
            if (sensed) p.stroke(kStripAtrialPen, col, M, M + kTick);
            // When code 6 runs on, the stroke starts at M + 15 and ends at M - 14, one line of 30
            // pixels that overlaps the sensed stroke.
            if (paced)
                p.stroke(kStripAtrialPen, col, a == kAtrialBoth && style.bothAtrialRunOn ? M + kTick : M, M - kTick);
            if (sensed) p.label(kStripTextMagenta, labelX, M + style.atrialLabelBelow, named("AS"));
            if (paced)
                p.label(kStripTextMagenta, labelX,
                        M + (a == kAtrialBoth ? style.bothAtrialPaceY : style.atrialLabelBelow), named("AP"));
            p.label(kStripTextMagenta, labelX, M + style.atrialTextBelow, txtA + std::string(kIntervalUnit));
            if (style.ventricularTakesAtrialColour) ventricularColour = kStripTextMagenta;
        }

        if (r.VEvent > 0 && (r.VPos & kColumnMask) == c) {
            const int v = r.VEvent;
            const int labelY = M - kVentricularLabelAbove;
            const bool paced = (v & kVentricularPaced) != 0;
            const bool biv = (v & kBiventricular) != 0;
            // Compares the whole byte, while the branches below test bits: a 6 has the paced bit
            // and is drawn as "VP". A value that fits no branch, such as 128 alone, gets no marker
            // but still its interval text.
            if (v == kVentricularSensedOnly) {
                p.stroke(kStripVentricularPen, col, M, M + kTick);
                p.label(ventricularColour, labelX, labelY, named("VS"));
            } else if (paced && !biv) {
                p.stroke(kStripVentricularPen, col, M, M - kTick);
                p.label(ventricularColour, labelX, labelY, named("VP"));
            } else if (paced && thr) {
                if (style.thresholdLvStroke) p.stroke(kStripVentricularPen, col, M, M - kTick);
                p.label(ventricularColour, labelX, labelY, "LV-" + thrVal);
            } else if (paced) {
                // Both ventricles: the second one's mark stands the A-LV delay right of the first.
                const int steps = r.VPos >> kLvDelayShift;
                // Stands at the marker's own column, with its label 11 pixels to the left to leave
                // room for the second one.
                const auto first = [&](const char* name) {
                    p.stroke(kStripVentricularPen, col, M, M - kTick);
                    p.label(ventricularColour, col - kPairLabelLeftOfColumn, M - style.pairFirstLabelAbove, name);
                };
                // The stroke and the label move right by separate amounts per delay step, so they
                // need not stay aligned as the delay grows.
                const auto second = [&](const char* name) {
                    p.stroke(kStripVentricularPen, roundInt(col + style.secondVentricleStrokeStep * steps), M,
                             M - kTick);
                    p.label(ventricularColour, col + style.secondVentricleLabelShift + kLvLabelPixelsPerStep * steps,
                            labelY, name);
                };
                const bool lvOnly = (v & kLvOnly) != 0;
                // Traced by value: 132 draws "VP" then "LV", 196 draws "LV" then "VP", 164 draws
                // only the second "LV" and 228 only the first. The LV-only bit drops the "VP" mark
                // but does not move the other.
                if (v & kLvFirst) {
                    first("LV");
                    if (!lvOnly) second("VP");
                } else {
                    if (!lvOnly) first("VP");
                    second("LV");
                }
            }
            p.label(ventricularColour, labelX, M - style.ventricularTextAbove, txtV + std::string(kIntervalUnit));
        }

        // At a height of 200 the dots stand at y 67, 89 and so on to 199. They come before the
        // trace so that it covers them; wider dots reach into columns whose trace is drawn later.
        for (int y = roundInt(g.height / 3.0); y <= g.height - 1; y += kStripGridStep)
            for (int dx = 0; dx < style.gridDotWidth; ++dx) p.span(kStripGridPen, col + dx, y, y);

        const std::size_t k = static_cast<std::size_t>(kSamplesPerColumn * c);
        // Column c averages samples 3c to 3c + 2, so the last column reads index 32 and a record
        // must hold at least 33 samples.
        const int sum = r.Samples[k] + r.Samples[k + 1] + r.Samples[k + 2];
        const int m = roundInt(sum / 3.0);
        // Larger samples stand higher. With divisor 4 and offset 117, samples 100, 101 and 101
        // average to 101, and 154 / 4 = 38.5 rounds to 38, giving y 155.
        const int y = g.offset + roundInt((kSampleMax - m) / static_cast<double>(g.divisor));
        // Includes both the previous and the new point, so neighbouring columns join without a gap
        // however steep the trace is.
        p.span(kStripTracePen, col, prevY, y);
        prevY = y;
    }
}

void appendLogStripGrid(const LogStripGeometry& g, int firstX, std::vector<LogStripOp>& out) {
    // With a width of 100 and firstX 5 the lines stand at 5, 27, 49, 71 and 93. The lower limit of
    // 0 keeps y1 from falling below y0 in a picture without height.
    for (int x = firstX; x < g.width; x += kStripGridStep)
        out.push_back(LogStripOp{LogStripOp::Kind::Span, x, 0, std::max(g.height - 1, 0), kStripGridPen, {}});
}
