#include "ecg/ecg_log_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ecg/ecg_frame.h"

namespace {

int roundInt(double v) { return static_cast<int>(roundHalfEven(v)); }

// Bits of the ventricular event byte.
constexpr int kVentricularPaced = 4;
constexpr int kVentricularSensedOnly = 2;
constexpr int kBiventricular = 128;
constexpr int kLvFirst = 64;
constexpr int kLvOnly = 32;
constexpr int kColumnMask = 15;      // VPos: the column in the low nibble
constexpr int kLvDelayMask = 240;    // VPos: the A-LV delay index in the high nibble
constexpr int kLvDelayToPixels = 8;  // (VPos And 240) / 8 = 2 pixels per delay step

constexpr int kSampleMax = 255;
constexpr int kSamplesPerColumn = 3;
constexpr double kPixelsPerTenMs = 1.1;

constexpr std::string_view kStartMark = "STAR";
constexpr std::string_view kStartText = "START";
constexpr std::string_view kIntervalUnit = "ms";

template <std::size_t N>
std::string text(const std::array<char, N>& field) {
    return std::string(field.begin(), field.end());
}

template <std::size_t N>
bool holdsStart(const std::array<char, N>& field) {
    return std::string_view(field.data(), N) == kStartMark;
}

template <std::size_t N>
void clear(std::array<char, N>& field) {
    field.fill(' ');
}

// A number as the system writes it in a text: a leading blank when it is not negative.
std::string withSignBlank(long long v) { return (v < 0 ? "" : " ") + std::to_string(v); }

struct Painter {
    std::vector<ViewerOp>& out;
    void span(ViewerColour c, int x, int y0, int y1) {
        out.push_back(ViewerOp{ViewerOp::Kind::Span, x, std::min(y0, y1), std::max(y0, y1), c, {}});
    }
    // A tick from the marker line, 15 pixels long; the end point is not drawn.
    void tick(ViewerColour c, int x, int markY, bool up) {
        span(c, x, markY, up ? markY - (kTickLengthPx - 1) : markY + (kTickLengthPx - 1));
    }
    void label(ViewerColour c, int x, int y, std::string t) {
        out.push_back(ViewerOp{ViewerOp::Kind::Text, x, y, y, c, std::move(t)});
    }
};

}  // namespace

ViewerGeometry viewerGeometry(int width, int height) {
    ViewerGeometry g;
    g.width = width;
    g.height = height;
    const int quarter = roundInt(height / 4.0);
    g.base = roundInt(height / 2.0) + quarter;
    g.markY = quarter + 10;
    const int d = roundInt(6.0 - (height - g.base - 5) / static_cast<double>(kViewerGridStep));
    g.divisor = d <= 0 ? 1 : d;
    g.offset = roundInt(g.base - 132.0 / g.divisor);
    g.W = std::max(width, 0) / kPixelsPerRecord;
    return g;
}

ScrollBarSetup scrollBarSetup(std::int64_t N, int W) {
    ScrollBarSetup s;
    if (N - 1 <= W) return s;
    s.visible = true;
    if (N > kScrollScaleLimit) {
        s.max = kScrollScaleLimit - static_cast<int>(static_cast<std::int64_t>(W) * kScrollScaleLimit / N);
    } else {
        s.max = static_cast<int>(N - W);
    }
    s.max = std::max(s.max, 0);
    return s;
}

RecordWindow recordWindow(int scrollValue, std::int64_t N, int W, RecordWindow previous) {
    if (scrollValue == kScrollScaleLimit) return previous;
    RecordWindow w;
    const std::int64_t v = std::max(scrollValue, 0);
    w.first = v + 1;
    if (N > kScrollScaleLimit && v != 0) w.first = (v + 1) * N / (kScrollScaleLimit - 1);
    w.first = std::clamp<std::int64_t>(w.first, 1, std::max<std::int64_t>(N, 1));
    w.last = std::min<std::int64_t>(w.first + W, N);
    return w;
}

std::int64_t pageCount(std::int64_t N, int W) { return std::max<std::int64_t>(N, 0) / (3LL * std::max(W, 1)) + 1; }

std::int64_t logSeconds(std::int64_t N) { return N * 100 / 1000; }

void appendRecordOps(const ThrLogRec& record, EcgLogLayout layout, int x, const ViewerGeometry& g, int& prevY,
                     std::vector<ViewerOp>& out) {
    ThrLogRec rec = record;  // the texts are cleared once drawn
    EcgLogRec& r = rec.Ecg;
    const bool thr = layout == EcgLogLayout::Threshold;
    const std::string thrVal = text(rec.ThrVal);
    const int M = g.markY;
    Painter p{out};

    for (int c = 0; c < kPixelsPerRecord; ++c) p.span(kViewerMarkerLine, x + c, M, M);

    for (int c = 0; c < kPixelsPerRecord; ++c) {
        const int col = x + c;
        const int labelX = col - kLabelLeftOfColumn;
        ViewerColour textColour = kViewerTextBlack;
        if (holdsStart(r.TxtV)) {
            p.label(textColour, labelX, kStartTextY, std::string(kStartText));
            clear(r.TxtV);
        }
        if (holdsStart(r.TxtA)) {
            p.label(kViewerTextMagenta, labelX, kStartTextY, std::string(kStartText));
            clear(r.TxtA);
        }

        if (r.AEvent > 0 && r.APos == c) {
            textColour = kViewerTextMagenta;
            const auto atrialLabel = [&](const char* name) { return thr ? std::string(name) + "-" + thrVal : name; };
            if (r.AEvent == 1 || r.AEvent == 6) {
                p.tick(kViewerAtrialPen, col, M, false);
                p.label(textColour, labelX, M + kAtrialLabelBelow, atrialLabel("AS"));
            }
            if (r.AEvent == 3 || r.AEvent == 6) {
                p.tick(kViewerAtrialPen, col, M, true);
                p.label(textColour, labelX, M + kAtrialLabelBelow, atrialLabel("AP"));
            }
            p.label(textColour, labelX, M + kAtrialTextBelow, text(r.TxtA) + std::string(kIntervalUnit));
            r.AEvent = 0;
        }

        if (r.VEvent > 0 && (r.VPos & kColumnMask) == c) {
            const int v = r.VEvent;
            const int labelY = M - kVentricularLabelAbove;
            const auto ventricularLabel = [&](const char* name) {
                return thr ? std::string(name) + "-" + thrVal : name;
            };
            if (v == kVentricularSensedOnly) {
                p.tick(kViewerVentricularPen, col, M, false);
                p.label(textColour, labelX, labelY, ventricularLabel("VS"));
            } else if ((v & kVentricularPaced) && !(v & kBiventricular)) {
                p.tick(kViewerVentricularPen, col, M, true);
                p.label(textColour, labelX, labelY, ventricularLabel("VP"));
            } else if (v & kVentricularPaced) {
                if (thr) {
                    p.tick(kViewerVentricularPen, col, M, true);
                    p.label(textColour, labelX, labelY, "LV-" + thrVal);
                } else {
                    // The LV pace stands the A-LV delay right of the ventricular one.
                    const int x2 = col + (r.VPos & kLvDelayMask) / kLvDelayToPixels;
                    const bool lvOnly = (v & kLvOnly) != 0;
                    if (v & kLvFirst) {
                        p.tick(kViewerVentricularPen, col, M, true);
                        p.label(textColour, labelX, labelY, "LV");
                        if (!lvOnly) {
                            p.tick(kViewerVentricularPen, x2, M, true);
                            p.label(textColour, x2, labelY, "VP");
                        }
                    } else {
                        if (!lvOnly) {
                            p.tick(kViewerVentricularPen, col, M, true);
                            p.label(textColour, labelX, labelY, "VP");
                        }
                        p.tick(kViewerVentricularPen, x2, M, true);
                        p.label(textColour, x2, labelY, "LV");
                    }
                }
            }
            p.label(textColour, labelX, M - kVentricularTextAbove, text(r.TxtV) + std::string(kIntervalUnit));
            r.VEvent = 0;
        }

        for (int y = roundInt(g.height / 3.0); y <= g.height - 1; y += kViewerGridStep) {
            p.span(kViewerGridPen, col, y, y);
            p.span(kViewerGridPen, col + 1, y, y);
        }

        const int sum = r.Samples[kSamplesPerColumn * c] + r.Samples[kSamplesPerColumn * c + 1] +
                        r.Samples[kSamplesPerColumn * c + 2];
        const int m = roundInt(sum / 3.0);
        const int y = g.offset + roundInt((kSampleMax - m) / static_cast<double>(g.divisor));
        p.span(kViewerTracePen, col, prevY, y);
        prevY = y;
    }
}

std::vector<ViewerOp> verticalGridOps(const ViewerGeometry& g) {
    std::vector<ViewerOp> out;
    for (int x = 0; x < g.width; x += kViewerGridStep)
        out.push_back(ViewerOp{ViewerOp::Kind::Span, x, 0, std::max(g.height - 1, 0), kViewerGridPen, {}});
    return out;
}

CursorReadout cursorReadout(int x1, int x2) {
    CursorReadout r;
    const double distance = std::abs(static_cast<double>(x1) - static_cast<double>(x2));
    r.ms = static_cast<int>(distance / kPixelsPerTenMs) * 10;
    r.bpm = 60000 / (r.ms == 0 ? 1 : r.ms);
    r.msText = withSignBlank(r.ms) + " ms";
    r.bpmText = withSignBlank(r.bpm) + " bpm";
    return r;
}

void ViewerCursors::press(int x) {
    if (visible_) {
        if (x == line1_)
            held_ = Held::Line1;
        else if (x == line2_)
            held_ = Held::Line2;
        return;
    }
    line1_ = x;
    line2_ = x + kCursorSpacing;
    visible_ = true;
}

void ViewerCursors::move(int x, int width) {
    if (held_ == Held::None) return;
    (held_ == Held::Line1 ? line1_ : line2_) = x;
    if (x <= 0 || x > width) {
        visible_ = false;
        held_ = Held::None;
    }
}

std::string viewerCaption(std::string_view fileName, EcgLogLayout layout) {
    const auto slash = fileName.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const char kind = layout == EcgLogLayout::Threshold ? 't' : 'm';
    for (std::size_t k = 0; k + 1 < name.size(); ++k) {
        if (name[k] == '.' && std::tolower(static_cast<unsigned char>(name[k + 1])) == kind) {
            name = name.substr(0, k);
            break;
        }
    }
    return "Marker-ECG Window: Sr.No.-" + std::string(name);
}
