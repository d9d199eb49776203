#pragma once
// The older families' statistics window in numbers: the history grid's
// columns and headings per model group, the row a reading fills, and the bar
// charts (percentages, bar geometry in twips, label texts) that a reading or
// a clicked row gives. The window only applies what these functions return.
#include <array>
#include <string>
#include <vector>

#include "statistics/older_statistics.h"

namespace statistics {

// ---- History grid `MSFG1`

inline constexpr int kHistoryHeadingRows = 2;  // rows 0 and 1 hold the headings
inline constexpr int kHistoryFirstRow = 3;     // row 2 stays empty; readings from row 3
inline constexpr int kHistoryDesignRows = 5;
inline constexpr int kMaxHistoryColumns = 12;

struct HistoryColumn {
    std::string heading0;  // row 0
    std::string heading1;  // row 1
    int width = 0;         // twips; 0 keeps the grid's default
};

struct HistoryLayout {
    bool dualGroup = false;
    std::vector<HistoryColumn> columns;  // column 0 to the last
};

// The grid's columns for a model: 12 for the single-chamber group, 9 for the
// dual-chamber group and 10 for the model with an AF count.
HistoryLayout historyLayout(int modelCode);

// The cells of one reading's row, columns 0 to the last (column 0 stays
// empty, column 1 holds the date and time stamp trimmed).
std::vector<std::string> historyRow(int modelCode, const OlderCounters& counters, const std::string& stamp);

// The counters a row's cells give back (each cell's leading number; an
// unwritten cell counts as 0).
OlderCounters countersOfRow(int modelCode, const std::vector<std::string>& cells);

// ---- Bar charts

// The charts' frames are 5415 twips high; bars stand on the line 375 twips
// above the frame's bottom.
inline constexpr int kChartFrameHeight = 5415;
inline constexpr int kBarFoot = 375;
inline constexpr int kBarHeadroom = 650;  // a 100 % bar leaves this much of the frame free
inline constexpr int kLabelAboveBar = 200;
inline constexpr int kNoiseBarScale = 5000;  // a noise count equal to its divisor
inline constexpr int kNoiseBarBase = 4995;

struct Bar {
    int height = 0;
    int top = kChartFrameHeight - kBarFoot;
    int labelTop = kChartFrameHeight - kBarFoot - kLabelAboveBar;
    bool operator==(const Bar&) const = default;
};

// Height of a percentage bar: Int(p x (H - 650) / 100), so 100 % reaches
// H - 650 and heights grow with the percentage; kept inside the frame.
Bar percentBar(double percent, int frameHeight = kChartFrameHeight);
// The noise-count bar: 5000 x count / divisor (a divisor of 0 taken as 1),
// kept inside the frame.
Bar noiseBar(double count, double divisor, int frameHeight = kChartFrameHeight);

// Every bar and label of both frames.
enum class ChartItem : std::uint8_t { Pace, Sense, S80, S100, S120, S140, S160, Ncnt, Np, Count };
inline constexpr std::size_t kChartItems = static_cast<std::size_t>(ChartItem::Count);

struct OlderCharts {
    std::array<Bar, kChartItems> bars{};
    std::array<std::string, kChartItems> labels{};  // Lpace, Lsense, Ls80 ... Lnc, Lnp
    std::array<bool, kChartItems> drawn{};          // items this reading drew
    const Bar& bar(ChartItem i) const { return bars[static_cast<std::size_t>(i)]; }
    const std::string& label(ChartItem i) const { return labels[static_cast<std::size_t>(i)]; }
};

// The object names of the bars and labels, by item.
std::string_view barName(ChartItem item);    // "Pace", "Sense", "S80" ... "Ncnt", "Np"
std::string_view labelName(ChartItem item);  // "Lpace", "Lsense", "Ls80" ... "Lnc", "Lnp"

// The charts of a reading as it is appended (labels as the append writes them).
OlderCharts chartsOfReading(int modelCode, const OlderCounters& counters);
// The charts of a clicked row (labels as the click writes them).
OlderCharts chartsOfRow(int modelCode, const std::vector<std::string>& cells);

}  // namespace statistics
