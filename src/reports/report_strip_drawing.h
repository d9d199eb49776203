#pragma once
// The ECG strips of the PDF report: records of the marker/ECG log (.mex) and
// of the threshold log (.thx) drawn side by side, 11 pixel columns a record,
// into a strip picture the size of the report window's hidden strip box, and
// where the strips go on the pages, four a page. The records are drawn as
// the log viewer draws them (ecg/log_strip.h), with the strip box's own
// placing of labels and marks. Pure logic.
#include <cstdint>
#include <vector>

#include "ecg/log_strip.h"

namespace report {

// The strip box of the report window: 8655 x 2295 twips outside, 577 x 153
// pixels; its picture (inside the border) is 573 x 149 pixels. The drawing
// takes its geometry from the outer size.
inline constexpr int kStripOuterWidth = 577;
inline constexpr int kStripOuterHeight = 153;
inline constexpr int kStripInsideWidth = 573;
inline constexpr int kStripInsideHeight = 149;

// Labels and interval texts start at their marker's column; a record with
// both atrial events has "AP" above the marker line and its up-stroke runs
// on from the down-stroke's end; every ventricular text is black.
inline constexpr LogStripStyle kStripPagesStyle{
    .markerLineFirst = false,
    .startTakesText = false,
    .labelShift = 0,
    .atrialLabelBelow = 35,
    .bothAtrialPaceY = -35,
    .bothAtrialRunOn = true,
    .atrialTextBelow = 25,
    .ventricularTextAbove = 35,
    .ventricularTakesAtrialColour = false,
    .thresholdLvStroke = false,
    .pairFirstLabelAbove = 20,
    .secondVentricleStrokeStep = 1.2,
    .secondVentricleLabelShift = -11,
    .gridDotWidth = 1,
};
// A new strip's vertical grid lines stand at x = 22j - 1.
inline constexpr int kStripGridFirstX = kStripGridStep - 1;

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
