#pragma once
// The ECG strips of the PDF report: records of the marker/ECG log (.mex) and
// of the threshold log (.thx) drawn side by side, 11 pixel columns a record,
// into a strip picture the size of the report window's hidden strip box,
// with grid, marker line, atrial and ventricular markers with their labels
// and interval texts, "START" marks and the red trace; and where the strips
// go on the pages, four a page. Pure logic: the drawing is a list of pixel
// spans and texts that a painter puts on a white picture in order.
#include <cstdint>
#include <vector>

#include "ecg/ecg_log_reader.h"
#include "ecg/ecg_log_view.h"

namespace report {

// The strip box of the report window: 8655 x 2295 twips outside, 577 x 153
// pixels; its picture (inside the border) is 573 x 149 pixels.
inline constexpr int kStripOuterWidth = 577;
inline constexpr int kStripOuterHeight = 153;
inline constexpr int kStripInsideWidth = 573;
inline constexpr int kStripInsideHeight = 149;
inline constexpr int kStripRecordColumns = 11;
inline constexpr int kStripGridStep = 22;

// Colours of the strip (Windows colour numbers 0xBBGGRR in the original
// drawing objects: grid EEEEEE, marker line 999999, atrial pen F000F0,
// ventricular pen black, trace red; texts black or magenta).
inline constexpr ViewerColour kStripGrid{0xEE, 0xEE, 0xEE};
inline constexpr ViewerColour kStripMarkerLine{0x99, 0x99, 0x99};
inline constexpr ViewerColour kStripAtrialPen{0xF0, 0x00, 0xF0};
inline constexpr ViewerColour kStripVentricularPen{0x00, 0x00, 0x00};
inline constexpr ViewerColour kStripTrace{0xFF, 0x00, 0x00};
inline constexpr ViewerColour kStripTextBlack{0x00, 0x00, 0x00};
inline constexpr ViewerColour kStripTextMagenta{0xFF, 0x00, 0xFF};

// Geometry from the strip box's outer size in pixels.
struct StripGeometry {
    double width = 0;   // outer width
    double height = 0;  // outer height
    int baseline = 0;   // round(H / 4) + round(H / 2)
    int markY = 0;      // the marker line: round(H / 4) + 10
    int divisor = 1;    // sample units per pixel: round(6 - (H - baseline - 5) / 22), at least 1
    int offset = 0;     // y of the largest sample: round(baseline - 132 / divisor)
};
StripGeometry stripGeometry(double outerWidth, double outerHeight);

// Appends the drawing of one record whose first column is `stripX`: the
// vertical grid when the strip is new (stripX 0), the "START" marks, then
// per column the marker-line dot, the markers with their labels, the
// horizontal grid dots and the trace. `prevY`, the previous trace point, runs
// on from record to record and from strip to strip.
void appendStripRecordOps(const ThrLogRec& record, EcgLogLayout layout, int stripX, const StripGeometry& g, int& prevY,
                          std::vector<ViewerOp>& out);

// ---- Placement of the strips
// A strip is placed once its next record would start at or beyond the
// picture's width less 22 pixels, or at the log's last record; four strips a
// page, the first page being the one with the log's heading.
struct StripPlacement {
    std::int64_t firstRecord = 0;  // 1-based, inclusive
    std::int64_t lastRecord = 0;
    bool newPageBefore = false;  // the page before is ended (numbered) first
    double y = 0;                // points from the page's top
    bool operator==(const StripPlacement&) const = default;
};
// Where each strip of a log of `records` records goes, in points: x 5,
// y as given, outer width - 15 by outer height - 15.
std::vector<StripPlacement> planStrips(std::int64_t records, int insideWidth = kStripInsideWidth,
                                       int insideHeight = kStripInsideHeight);
inline constexpr double kStripImageX = 5;
inline constexpr double kStripImageWidth = kStripOuterWidth - 15;
inline constexpr double kStripImageHeight = kStripOuterHeight - 15;
inline constexpr int kStripsPerPage = 4;

}  // namespace report
