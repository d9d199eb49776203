#pragma once
// What the ECG log viewer shows of a saved log: its geometry, which records a
// scroll position puts in the window, how it draws the log's strip, the two
// measuring cursors and the window's caption. Pure logic; the viewer window
// paints what this computes.
#include <cstdint>
#include <string>
#include <string_view>

#include "ecg/ecg_log_reader.h"
#include "ecg/log_strip.h"

inline constexpr int kScrollScaleLimit = 32767;  // largest scroll-bar value
inline constexpr int kScrollSmallChange = 2;
inline constexpr int kScrollLargeChange = 10;
inline constexpr int kRecordsPerSecond = 10;

// Geometry of the viewer's picture, from its size in pixels, and W, the
// records that fit the window: Int(width / 11).
struct ViewerGeometry : LogStripGeometry {
    int W = 0;
};
ViewerGeometry viewerGeometry(int width, int height);

// The horizontal scroll bar for N records: shown only when N - 1 > W; its
// range is 0 to N - W, scaled down to 32767 - Int(W x 32767 / N) when N is
// above 32767.
struct ScrollBarSetup {
    bool visible = false;
    int max = 0;
};
ScrollBarSetup scrollBarSetup(std::int64_t N, int W);

// The records a redraw shows: first to last (at most N). At the scroll value
// 32767 the window stays as the previous redraw left it.
struct RecordWindow {
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool operator==(const RecordWindow&) const = default;
};
RecordWindow recordWindow(int scrollValue, std::int64_t N, int W, RecordWindow previous);

// P: the pages a printout of the whole log announces, Int(N / (3 W)) + 1.
std::int64_t pageCount(std::int64_t N, int W);
// S: the log's length in seconds, ten records to a second.
std::int64_t logSeconds(std::int64_t N);

// ---- Drawing of the records
// A record's marker line is drawn before its marks; labels and interval
// texts start 11 pixels left of their marker's column, the atrial ones below
// the marker line, the ventricular ones above it; the ventricular texts are
// magenta in a column with an atrial marker.
inline constexpr LogStripStyle kViewerStripStyle{
    .markerLineFirst = true,
    .startTakesText = true,
    .labelShift = -11,
    .atrialLabelBelow = 30,
    .bothAtrialPaceY = 30,  // "AP" over "AS"
    .bothAtrialRunOn = false,
    .atrialTextBelow = 10,
    .ventricularTextAbove = 45,
    .ventricularTakesAtrialColour = true,
    .thresholdLvStroke = true,
    .pairFirstLabelAbove = 25,
    .secondVentricleStrokeStep = 2,
    .secondVentricleLabelShift = 0,
    .gridDotWidth = 2,
};
// The vertical grid of a redraw starts at column 0.
inline constexpr int kViewerGridFirstX = 0;

// ---- Cursors

// The interval between the two cursors: Int(|x1 - x2| / 1.1) x 10 ms (11
// pixels are one record, 100 ms), and the rate it gives (a distance of 0
// counts as 1 ms); each number as the system writes it, with a leading blank.
struct CursorReadout {
    int ms = 0;
    int bpm = 0;
    std::string msText;   // " 400 ms"
    std::string bpmText;  // " 150 bpm"
};
CursorReadout cursorReadout(int x1, int x2);

inline constexpr int kCursorSpacing = 30;  // Line2 right of Line1 when they appear

// The two measuring lines Line1 and Line2 and their dragging.
class ViewerCursors {
public:
    enum class Held : std::uint8_t { None, Line1, Line2 };
    // Left button down at x: with both lines shown, a press exactly on a line
    // holds it; with the lines hidden, they appear at x and x + 30.
    void press(int x);
    // The mouse at x over a picture `width` wide: a held line follows it; a
    // held line taken out of the picture (x <= 0 or x > width) hides both.
    void move(int x, int width);
    void release() { held_ = Held::None; }

    bool visible() const { return visible_; }
    int line1() const { return line1_; }
    int line2() const { return line2_; }
    Held held() const { return held_; }
    // True over either shown line (the west-east sizing pointer).
    bool overLine(int x) const { return visible_ && (x == line1_ || x == line2_); }
    CursorReadout readout() const { return cursorReadout(line1_, line2_); }

private:
    bool visible_ = false;
    int line1_ = 0;
    int line2_ = 0;
    Held held_ = Held::None;
};

// "Marker-ECG Window: Sr.No.-" and the log's file name up to its first ".m"
// (".t" for a threshold log), found in either case.
std::string viewerCaption(std::string_view fileName, EcgLogLayout layout);
