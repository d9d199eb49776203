#pragma once
// The grids of the newer families' statistics window in text: the counts
// grid's four rows per reading, the AV and other-counts rows, the episode
// rows with their durations, the impedance block of six rows, their column
// headings, and where a click moves the current row.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "statistics/stat_pages.h"

namespace statistics {

// ---- Counts grid `msgCounts`: rows 4n-3 to 4n hold reading n
inline constexpr int kCountsRowsPerReading = 4;
inline constexpr int kCountsColumns = 9;
extern const std::array<std::string_view, kCountsColumns> kCountsHeadings;

struct CountsRow {
    bool filled = false;                      // false: only the date cell is written
    std::string label;                        // column 1
    std::string total;                        // column 2: " " and the sum of the five bins
    std::string percent;                      // column 3: the row's share of its chamber ("33.33", "0")
    std::array<std::string, kRateBins> bins;  // columns 4 to 8
};
// The rows of one reading by model and the working mode index (`lmo`).
std::array<CountsRow, kCountsRowsPerReading> countsRows(const RateCounts& counts, int modelCode, int modeIndex);

// ---- AV grid `msgAVCnts` and the other counts `msgOtherGrid`: one row per reading
extern const std::array<std::string_view, 5> kAvHeadings;
std::array<std::string, 4> avRow(const AvCounts& av);  // columns 1 to 4: AP/VP, AP/VS, AS/VS, AS/VP
inline constexpr int kOtherColumns = 6;
// Headings of columns 0 to 5; the last three stay empty for the single-chamber models.
std::array<std::string, kOtherColumns> otherHeadings(int modelCode);
std::array<std::string, 5> otherRow(const OtherCounts& other);

// ---- Episode grids `msgATTM`, `msgAFTM`
inline constexpr int kEpisodeColumns = 4;
extern const std::array<std::string_view, kEpisodeColumns> kEpisodeHeadings;
struct EpisodeRow {
    std::string start, end, duration;  // columns 1 to 3; the duration may be empty
};
// The stored episodes up to the first with a start day of 0.
std::vector<EpisodeRow> episodeRows(const Episodes& episodes);

// ---- Impedance grid `msgImpVal`: rows 6n-5 to 6n hold reading n
inline constexpr int kImpedanceRowsPerReading = 6;
inline constexpr int kImpedanceColumns = 5;
// Headings of columns 0 to 4; a heading the model does not show is none.
std::array<std::optional<std::string>, kImpedanceColumns> impedanceHeadings(int modelCode);
struct ImpedanceRow {
    std::string monthYear;                // "March-24" or "No Rec"
    std::optional<std::string> a, v, lv;  // cells written; none stays empty
};
// "LOW" below 250 ohms, "HIGH" above 1500, else " " and the number.
std::string impedanceText(int ohms);
std::array<ImpedanceRow, kLeadEntries> impedanceRows(const LeadValues& ohms, int modelCode, int modeIndex,
                                                     bool biventricular);
// Mode sets of the impedance cells.
bool isAtrialPacingMode(int modeIndex);
bool isVentricularPacingMode(int modeIndex);

// ---- Clicks: the first row of the clicked reading's block
int blockFirstRow(int row, int rowsPerReading);

}  // namespace statistics
