#pragma once
// What the ECG log viewer shows of a saved log: its geometry, which records a
// scroll position puts in the window, the drawing of one record as a list of
// pixel spans and texts, the two measuring cursors and the window's caption.
// Pure logic; the viewer window paints what this computes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ecg/ecg_log_reader.h"

inline constexpr int kPixelsPerRecord = 11;  // one column per three samples
inline constexpr int kViewerGridStep = 22;
inline constexpr int kScrollScaleLimit = 32767;  // largest scroll-bar value
inline constexpr int kScrollSmallChange = 2;
inline constexpr int kScrollLargeChange = 10;
inline constexpr int kRecordsPerSecond = 10;

// Geometry of the viewer's picture, from its size in pixels.
struct ViewerGeometry {
    int width = 0;
    int height = 0;   // H
    int base = 0;     // the trace's base line: round(H / 2) + round(H / 4)
    int markY = 0;    // the marker line M: round(H / 4) + 10
    int divisor = 1;  // D: sample units per pixel
    int offset = 0;   // O: y of the largest sample
    int W = 0;        // records that fit the window: Int(width / 11)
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

// ---- Drawing of one record

struct ViewerColour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const ViewerColour&) const = default;
};
inline constexpr ViewerColour kViewerWhite{0xFF, 0xFF, 0xFF};
inline constexpr ViewerColour kViewerTracePen{0xFF, 0x00, 0x00};
inline constexpr ViewerColour kViewerVentricularPen{0x00, 0x00, 0x00};
inline constexpr ViewerColour kViewerAtrialPen{0xF0, 0x00, 0xF0};
inline constexpr ViewerColour kViewerGridPen{0xEE, 0xEE, 0xEE};
inline constexpr ViewerColour kViewerMarkerLine{0x99, 0x99, 0x99};
inline constexpr ViewerColour kViewerTextBlack{0x00, 0x00, 0x00};
inline constexpr ViewerColour kViewerTextMagenta{0xFF, 0x00, 0xFF};

// One thing to paint: a column of pixels (x, y0 to y1, both included), or a
// text whose top-left corner is (x, y0), on a white background.
struct ViewerOp {
    enum class Kind : std::uint8_t { Span, Text };
    Kind kind = Kind::Span;
    int x = 0;
    int y0 = 0;
    int y1 = 0;
    ViewerColour colour;
    std::string text;
    bool operator==(const ViewerOp&) const = default;
};

inline constexpr int kTickLengthPx = 15;
inline constexpr int kLabelLeftOfColumn = 11;  // a label drawn at a column starts this far left of it
inline constexpr int kAtrialLabelBelow = 30;
inline constexpr int kAtrialTextBelow = 10;
inline constexpr int kVentricularLabelAbove = 25;
inline constexpr int kVentricularTextAbove = 45;
inline constexpr int kStartTextY = 2;

// Appends the drawing of record `rec` at x (11 columns) to `out`: marker-line
// dots, "START" texts, atrial and ventricular markers with their labels and
// interval texts, the horizontal grid dots and the trace. `prevY` is the
// previous trace point's y, carried from record to record.
void appendRecordOps(const ThrLogRec& rec, EcgLogLayout layout, int x, const ViewerGeometry& g, int& prevY,
                     std::vector<ViewerOp>& out);

// The vertical grid of a redraw: every 22nd column from 0, top to bottom.
std::vector<ViewerOp> verticalGridOps(const ViewerGeometry& g);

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
