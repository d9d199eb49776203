#pragma once
// The statistics part of the PDF report's pages: the older families' counts
// table below "STATISTICS COUNTS", and the newer families' statistics pages
// (rate counts with the rate histograms on the first page; AV counts,
// lead-impedance values, AT and AF episodes and the other counts on the
// next), drawn through the report's canvas in millimetres.
#include <cstdint>
#include <string>
#include <vector>

#include "reports/report_pdf_canvas.h"
#include "reports/report_pdf_steps.h"
#include "reports/report_stat_counts.h"

namespace report {

// ---- Older families
// One line of the counts table: its label and counter text (" 123", "-5").
std::vector<std::string> olderCountLines(int modelCode, const StatSnapshot& stats);

// Writes the counts table at x, one line every 5 mm below `y` (the heading's
// line), then statGraph below it and the page footer.
void writeOlderStatistics(ReportCanvas& canvas, int modelCode, const StatSnapshot& stats, double x, double y,
                          ReportSteps& steps);

// ---- Newer families
// Texts of one episode row: start and stop as "d/m/yy-h:m" without leading
// zeros, and the duration "h:m" (empty unless both are valid date-times and
// the stop is not before the start). Two-digit years are 2000 onwards.
struct EpisodeRowTexts {
    std::string start, stop, duration;
    bool operator==(const EpisodeRowTexts&) const = default;
};
// The rows of the stored episodes, up to the first with a start day of 0.
std::vector<EpisodeRowTexts> episodeRowTexts(const statistics::Episodes& episodes);

// A rate row's share of its chamber: 100 x own / (paced + sensed), the
// division first, rounded to two decimals, written without trailing zeros
// ("66.67", "50", "12.5"); "0" when the chamber has no counts.
std::string rowPercentText(std::int64_t own, std::int64_t paced, std::int64_t sensed);

// The table text of a lead impedance: "<250", ">1500" or the ohms.
std::string impedanceTableText(int ohms);

// The lowest line (mm from the top) a table of the statistics pages is
// written on; the other counts start a new page rather than go lower.
inline constexpr double kLowestTableLine = 280;

struct NewerPageInputs {
    int modelCode = 0;
    int modeIndex = 0;       // the working parameters' mode (0 VVI ... 25 OFF)
    std::string reportDate;  // when the report is made, as the impedance table writes it
    std::string reportTime;
};
// Writes the newer families' statistics pages from the heading's line `t`
// on the report's first page, ending every page it writes with the page
// footer (two pages, three when the other counts do not fit the second).
void writeNewerStatistics(ReportCanvas& canvas, const NewerPageInputs& in, const StatSnapshot& stats, double t,
                          ReportSteps& steps);

}  // namespace report
