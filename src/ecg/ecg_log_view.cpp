/*
 * Computes what the viewer shows from plain numbers: the picture's width gives W, W and the record
 * count give the scroll range, and a scroll value gives the records in the window. ViewerCursors
 * alone keeps state between calls, fed by the mouse events. The page count and log length also
 * serve printing.
 */
#include "ecg/ecg_log_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPixelsPerTenMs = 1.1;

// A number as the system writes it in a text: a leading blank when it is not negative.
std::string withSignBlank(long long v) { return (v < 0 ? "" : " ") + std::to_string(v); }

}  // namespace

ViewerGeometry viewerGeometry(int width, int height) {
    ViewerGeometry g;
    static_cast<LogStripGeometry&>(g) = logStripGeometry(width, height);
    g.W = std::max(width, 0) / kPixelsPerRecord;
    return g;
}

ScrollBarSetup scrollBarSetup(std::int64_t N, int W) {
    ScrollBarSetup s;
    if (N - 1 <= W) return s;
    s.visible = true;
    if (N > kScrollScaleLimit) {
        // The product is taken in 64 bits. N = 65534 and W = 65 give 32767 - 32 = 32735.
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
    // Value 0 is left unscaled, or a log of 65534 records would open at record 2. Value 100 gives
    // 101 x 65534 / 32766 = 202.
    if (N > kScrollScaleLimit && v != 0) w.first = (v + 1) * N / (kScrollScaleLimit - 1);
    // The upper bound is at least 1, as clamp needs ordered bounds; an empty log gives first 1 and
    // last 0.
    w.first = std::clamp<std::int64_t>(w.first, 1, std::max<std::int64_t>(N, 1));
    w.last = std::min<std::int64_t>(w.first + W, N);
    return w;
}

std::int64_t pageCount(std::int64_t N, int W) { return std::max<std::int64_t>(N, 0) / (3LL * std::max(W, 1)) + 1; }

std::int64_t logSeconds(std::int64_t N) { return N * 100 / 1000; }

CursorReadout cursorReadout(int x1, int x2) {
    CursorReadout r;
    const double distance = std::abs(static_cast<double>(x1) - static_cast<double>(x2));
    // Cut to whole steps of 10 ms: 30 pixels give 27 steps, so 270 ms and 222 bpm.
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
    // Showing the lines does not hold one; dragging takes another press on a line.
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
    // The first match ends the name, so "12.July.MEX" becomes "12.July"; without a match the whole
    // name stays.
    for (std::size_t k = 0; k + 1 < name.size(); ++k) {
        if (name[k] == '.' && std::tolower(static_cast<unsigned char>(name[k + 1])) == kind) {
            name = name.substr(0, k);
            break;
        }
    }
    return "Marker-ECG Window: Sr.No.-" + std::string(name);
}
