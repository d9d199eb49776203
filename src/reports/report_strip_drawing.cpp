/*
 * Divides a log's records into strips of equal length, the last one possibly shorter, and gives
 * each strip its height on the page and a mark where a new page begins.
 */
#include "reports/report_strip_drawing.h"

#include <algorithm>
#include <cmath>

namespace report {

std::vector<StripPlacement> planStrips(std::int64_t records, int insideWidth, int insideHeight) {
    std::vector<StripPlacement> plan;
    if (records <= 0) return plan;
    // At the default width of 573, full is 551 and perStrip 51, so 100 records give strips 1 to 51
    // and 52 to 100. The lower bound of 1 keeps perStrip above zero, without which the loop would
    // not advance.
    const int full = std::max(insideWidth - 2 * kPixelsPerRecord, 1);
    // Records of a full strip: the first count whose columns reach `full`.
    const std::int64_t perStrip = (full + kPixelsPerRecord - 1) / kPixelsPerRecord;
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
