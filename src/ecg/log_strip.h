#pragma once
// A saved ECG or threshold log drawn as a strip, for the log viewer and for
// the PDF report's strip pages alike: every record takes 11 pixel columns,
// one per three samples, with the marker-line dots, the atrial and
// ventricular markers with their labels and interval texts, the "START" of
// a test step, the horizontal grid dots and the red trace. The drawing is a
// list of pixel spans and texts that a painter puts on a white picture in
// order. The viewer and the report place their labels and draw a few marks
// differently; each gives its own LogStripStyle and picture size. Pure logic.
#include <cstdint>
#include <string>
#include <vector>

#include "ecg/ecg_log_reader.h"

inline constexpr int kPixelsPerRecord = 11;  // one column per three samples
inline constexpr int kStripGridStep = 22;

struct LogStripColour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const LogStripColour&) const = default;
};
inline constexpr LogStripColour kStripWhite{0xFF, 0xFF, 0xFF};
inline constexpr LogStripColour kStripTracePen{0xFF, 0x00, 0x00};
inline constexpr LogStripColour kStripVentricularPen{0x00, 0x00, 0x00};
inline constexpr LogStripColour kStripAtrialPen{0xF0, 0x00, 0xF0};
inline constexpr LogStripColour kStripGridPen{0xEE, 0xEE, 0xEE};
inline constexpr LogStripColour kStripMarkerLine{0x99, 0x99, 0x99};
inline constexpr LogStripColour kStripTextBlack{0x00, 0x00, 0x00};
inline constexpr LogStripColour kStripTextMagenta{0xFF, 0x00, 0xFF};

// One thing to paint: a column of pixels (x, y0 to y1, both included), or a
// text whose top-left corner is (x, y0), on a white background.
struct LogStripOp {
    enum class Kind : std::uint8_t { Span, Text };
    Kind kind = Kind::Span;
    int x = 0;
    int y0 = 0;
    int y1 = 0;
    LogStripColour colour;
    std::string text;
    bool operator==(const LogStripOp&) const = default;
};

// Where the trace and the markers stand in a picture of the given size in
// pixels (H its height; round halves to even).
struct LogStripGeometry {
    int width = 0;
    int height = 0;   // H
    int base = 0;     // the trace's base line: round(H / 2) + round(H / 4)
    int markY = 0;    // the marker line M: round(H / 4) + 10
    int divisor = 1;  // D, sample units per pixel: round(6 - (H - base - 5) / 22), at least 1
    int offset = 0;   // O, y of the largest sample: round(base - 132 / D)
};
LogStripGeometry logStripGeometry(int width, int height);

// How one picture draws its labels and marks; y offsets count from the
// marker line M, x shifts from the marker's column.
struct LogStripStyle {
    bool markerLineFirst = false;  // a record's marker-line dots come before its marks, which may cover them
    bool startTakesText = false;   // "START" takes the place of its field: that interval text shows blank
    int labelShift = 0;            // a label's or interval text's x (and "START"'s, from the record's first column)
    int atrialLabelBelow = 0;      // "AS" and "AP"
    int bothAtrialPaceY = 0;       // "AP" of a record with both atrial events (code 6)
    bool bothAtrialRunOn = false;  // code 6's up-stroke runs on from the down-stroke's end, not from M
    int atrialTextBelow = 0;       // the atrial interval text
    int ventricularTextAbove = 0;  // the ventricular interval text
    bool ventricularTakesAtrialColour = false;  // ventricular texts magenta in a column with an atrial marker
    bool thresholdLvStroke = false;             // a threshold log's "LV-" label comes with its stroke
    int pairFirstLabelAbove = 0;                // the first label of a bi-ventricular pair
    double secondVentricleStrokeStep = 0;       // pixels per A-LV delay step to the second ventricle's stroke
    int secondVentricleLabelShift = 0;          // its label's x, besides 2 pixels per delay step
    int gridDotWidth = 1;                       // pixels of each horizontal grid dot
};

// Appends the drawing of `record` with its first column at x: "START" at the
// first column, then per column the marker-line dot (or all of them first),
// the markers with their labels and texts, the horizontal grid dots and the
// trace. `prevY`, the previous trace point, runs on from record to record.
void appendLogStripRecord(const ThrLogRec& record, EcgLogLayout layout, int x, const LogStripGeometry& g,
                          const LogStripStyle& style, int& prevY, std::vector<LogStripOp>& out);

// Appends the vertical grid: top-to-bottom lines every 22 columns from
// `firstX` across the width.
void appendLogStripGrid(const LogStripGeometry& g, int firstX, std::vector<LogStripOp>& out);
