#pragma once
// What the newer families' statistics window prints for its current tab:
// the thermal printer's lines ("heading:cell" per column of the selected
// reading's rows) and the page for the system's printer (headings and cells
// at columns 5 + 12 (c - 1), or the tab's picture).
#include <string>
#include <vector>

#include "cmdlog/cmdlog_record.h"
#include "statistics/stat_printing.h"

namespace statistics {

// The tabs of `statTab`.
enum class StatTab : int {
    Counts = 0,
    RateHistogram = 1,
    AvCounts = 2,
    AvHistogram = 3,
    ImpedanceValues = 4,
    ImpedanceGraph = 5,
    AtEpisodes = 6,
    AfEpisodes = 7,
    Others = 8
};
inline constexpr int kStatTabCount = 9;
std::string_view statTabCaption(int tab);
// The graph tabs print to the page printer only.
bool isGraphTab(int tab);
// The rows one print takes from the selected row: 4 on the counts tab, 6 on
// the impedance values tab, else 1.
int printedRows(int tab);

// A grid as the window shows it: cells[row][column], row 0 the headings.
struct GridSnapshot {
    std::vector<std::vector<std::string>> cells;
    int currentRow = 1;
    std::string cell(int row, int col) const;
    int rows() const { return static_cast<int>(cells.size()); }
    int columns() const;
};

struct NewerPrintContext {
    int tab = 0;
    std::string modelCaption;   // the main window's label `model`
    std::string serialCaption;  // the main window's label `sno`
    std::string windowTitle;    // the main window's title
    LogClock now;
    GridSnapshot grid;  // the current tab's grid (unused on graph tabs)
};

// Lines without their line feed. Rows past the grid's last row are left out.
std::vector<std::string> newerThermalLines(const NewerPrintContext& c);
PageDocument newerPage(const NewerPrintContext& c);
// The column of cell c (1-based grid column) on the page.
int pageColumnOfCell(int c);

}  // namespace statistics
