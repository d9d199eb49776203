#pragma once
// The three graphs of the newer families' statistics window as drawing
// operations in twips from the picture's top left corner: the rate
// histogram, the AV histogram and the lead-impedance trend. The values are
// read back from the selected grid rows into locals; the picture widget only
// paints the operations.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "statistics/stat_pages.h"

namespace statistics {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};

struct GraphOp {
    enum class Kind : std::uint8_t { Line, Text };
    Kind kind = Kind::Line;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Line: from, to; Text: its top left corner at (x1, y1)
    int widthPx = 1;                        // Line: pen width in pixels
    Rgb colour;
    std::string text;
};
using Graph = std::vector<GraphOp>;

inline constexpr int kBarWidthPx = 10;
inline constexpr int kFrameWidthPx = 2;

// The graph frame: x axis from (500, H-500) to (W-500, H-500), y axis from
// (700, H-100) to (700, 500), 2 pixels wide, black.
void addGraphFrame(Graph& g, double width, double height);

// A number printed as a number: a blank for its sign, the digits, a blank.
std::string printedNumber(double value);

// ---- Rate histogram: the four rows of a counts reading (AP, AS, VP, VS),
// the five bin cells of each as the grid shows them.
using CountsCells = std::array<std::array<std::string, kRateBins>, 4>;
Graph rateHistogram(const CountsCells& cells, int modelCode, double width, double height);

// ---- AV histogram: the four cells of an AV row (AP/VP, AP/VS, AS/VS, AS/VP).
Graph avHistogram(const std::array<std::string, 4>& cells, double width, double height);

// ---- Lead-impedance trend
// One entry read back from a grid row: the month (0 for none) and each
// lead's ohms, none for an empty cell ("LOW" reads 0, "HIGH" 1600).
struct ImpedanceEntry {
    int month = 0;
    std::optional<int> a, v, lv;
};
struct ImpedanceCells {
    std::string monthYear, a, v, lv;  // columns 1 to 4 of one row
};
ImpedanceEntry readBackImpedance(const ImpedanceCells& row);
// The entries are drawn newest slot last: entry 5 first, down to entry 0;
// entries without a month are left out. An empty cell draws no bar.
Graph impedanceGraph(const std::array<ImpedanceEntry, kLeadEntries>& entries, int modelCode, bool biventricular,
                     double width, double height);

}  // namespace statistics
