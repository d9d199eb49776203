/*
 * Turns the texts of grid cells into lists of line and text operations. Each graph function starts
 * with an empty list, adds the axes, parses its values and maps them to heights; the operations
 * are appended in the order they are to be painted. Heights are measured upward from a foot near
 * the bottom edge, while y grows downward, so a larger value means a smaller y. No state is kept
 * between calls.
 */
#include "statistics/stat_graphs.h"

#include <algorithm>
#include <cmath>

#include "model/model_catalogue.h"
#include "statistics/stat_numbers.h"

namespace statistics {

namespace {

constexpr double kAxisInset = 500;
constexpr double kYAxisX = 700;
constexpr double kYAxisBottomInset = 100;
constexpr double kBarFootInset = 600;  // bars stand H - 600
constexpr double kFullBarTop = 300;    // a 100 % bar reaches this height
constexpr double kLabelAbove = 300;
constexpr double kTitleY = 200;

void line(Graph& g, double x1, double y1, double x2, double y2, int width, Rgb colour) {
    GraphOp op;
    op.kind = GraphOp::Kind::Line;
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.widthPx = width;
    op.colour = colour;
    g.push_back(op);
}

// Text positions are rounded to whole twips here, whereas line() stores its coordinates as given,
// so a caller that wants whole line ends rounds them itself.
void text(Graph& g, double x, double y, std::string s, Rgb colour) {
    GraphOp op;
    op.kind = GraphOp::Kind::Text;
    op.x1 = std::round(x);
    op.y1 = std::round(y);
    op.colour = colour;
    op.text = std::move(s);
    g.push_back(op);
}

// A share as the histograms label it: text with `decimals` places when the
// total is not 0, else the number 0; the value the bar takes is the label's.
struct Share {
    double value = 0;
    std::string label;
};
// The percentage is rounded into text first and then parsed back, so bar and label cannot
// disagree: 1 of 3 with two decimals gives the label "33.33" and a bar of 33.33, not 33.333...
Share share(double count, double total, int decimals) {
    if (total == 0) return {0, printedNumber(0)};
    const std::string t = fixedText(100.0 * count / total, decimals);
    return {leadingNumber(t), t};
}

constexpr const char* kMonthAbbrev[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

void addGraphFrame(Graph& g, double w, double h) {
    line(g, kAxisInset, h - kAxisInset, w - kAxisInset, h - kAxisInset, kFrameWidthPx, kBlack);
    line(g, kYAxisX, h - kYAxisBottomInset, kYAxisX, kAxisInset, kFrameWidthPx, kBlack);
}

std::string printedNumber(double value) { return numberFieldText(value, 9) + " "; }

Graph rateHistogram(const CountsCells& cells, int modelCode, double w, double h) {
    Graph g;
    std::array<std::array<double, kRateBins>, 4> count{};
    std::array<double, 4> sums{};
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t b = 0; b < kRateBins; ++b) {
            count[k][b] = static_cast<double>(leadingCount(cells[k][b]));
            sums[k] += count[k][b];
        }
    // Rows 0 and 1 share one total and rows 2 and 3 the other, so percentages add up per chamber,
    // not over the whole graph. With 30 AP and 10 AS counts, an AP bin holding 10 shows 25.00.
    const double atrial = sums[0] + sums[1];
    const double ventricular = sums[2] + sums[3];

    addGraphFrame(g, w, h);
    constexpr const char* kBinNames[] = {"<80", "80-100", "100-120", "120-140", ">140"};
    for (std::size_t b = 0; b < kRateBins; ++b) text(g, 1000 + 1500.0 * b, h - 350, kBinNames[b], kBlack);
    text(g, w - 1000, h - 350, "Rate PPM", kBlack);
    text(g, 0, kTitleY, "Counts (%)", kBlack);

    struct Series {
        const char* name;
        std::size_t row;
        double total;
        Rgb colour;
        double dx;
    };
    const Series series[] = {{"AP", 0, atrial, {220, 50, 50}, 0},
                             {"AS", 1, atrial, {220, 150, 150}, 300},
                             {"VP", 2, ventricular, {10, 10, 10}, 600},
                             {"VS", 3, ventricular, {100, 100, 100}, 900}};
    // With h = 4000 the foot lies at 3400 and one percent is (3400 - 300) / 100 = 31 twips, so a
    // 50 % bar reaches up to 3400 - 1550 = 1850.
    const double foot = std::round(h - kBarFootInset);
    const double perPercent = (foot - kFullBarTop) / 100.0;
    for (std::size_t b = 0; b < kRateBins; ++b) {
        const double x0 = 1000 + 1500.0 * b;
        for (const Series& s : series) {
            // The atrial rows are left out for other models, but VP and VS keep their offsets of
            // 600 and 900, so the ventricular bars stand in the same place in both cases.
            if (s.row < 2 && !isNewerDualChamber(modelCode)) continue;
            const Share p = share(count[s.row][b], s.total, 2);
            const double x = x0 + s.dx;
            const double top = std::round(foot - perPercent * p.value);
            line(g, x, top, x, foot, kBarWidthPx, s.colour);
            // A full bar ends at y = 300, which puts its label at y = 0, just inside the picture;
            // raising kLabelAbove beyond kFullBarTop would push it out.
            text(g, x - 100, top - kLabelAbove, p.label, s.colour);
            text(g, x - 100, h - 500, s.name, s.colour);
        }
    }
    return g;
}

Graph avHistogram(const std::array<std::string, 4>& cells, double w, double h) {
    Graph g;
    std::array<double, 4> v{};
    double total = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        v[j] = static_cast<double>(leadingCount(cells[j]));
        total += v[j];
    }
    addGraphFrame(g, w, h);
    constexpr const char* kNames[] = {"AP-VP", "AP-VS", "AS-VS", "AS-VP"};
    for (std::size_t j = 0; j < 4; ++j) text(g, 1000 + 1000.0 * j, h - 500, kNames[j], kBlack);
    text(g, 300, kTitleY, "Counts (%)", kBlack);
    const double foot = std::round(h - kBarFootInset);
    const double perPercent = (foot - kFullBarTop) / 100.0;
    constexpr Rgb kAvColour{220, 50, 50};
    for (std::size_t j = 0; j < 4; ++j) {
        Share s;
        // Without a positive total there is nothing to divide by, so the count itself serves as
        // height and label. Four empty cells parse to 0 and give bars of no length labelled 0.
        if (total > 0) {
            const std::string t = fixedText(100.0 * v[j] / total, 1);
            s = {leadingNumber(t), t};
        } else {
            s = {v[j], printedNumber(v[j])};
        }
        const double x = 1200 + 1000.0 * j;
        const double top = foot - perPercent * s.value;
        line(g, x, top, x, foot, kBarWidthPx, kAvColour);
        text(g, x, std::round(top - kLabelAbove), s.label, kAvColour);
    }
    return g;
}

ImpedanceEntry readBackImpedance(const ImpedanceCells& row) {
    ImpedanceEntry e;
    const std::string m = row.monthYear.substr(0, 3);
    // The match is exact, case included. A text that matches no abbreviation leaves the month at
    // 0, and impedanceGraph then skips the entry.
    for (int i = 0; i < 12; ++i)
        if (m == kMonthAbbrev[i]) e.month = i + 1;
    auto ohms = [](const std::string& cell) -> std::optional<int> {
        const std::string t = trimBlanks(cell);
        if (t.empty()) return std::nullopt;
        // 0 and 1600 lie outside the 250 to 1500 range that impedanceGraph draws to scale, so the
        // words turn into its LOW and HIGH bars again.
        if (t == "LOW") return 0;
        if (t == "HIGH") return 1600;
        const std::int64_t n = leadingCount(t);
        // The 64-bit count is limited before it is narrowed to int, which may be too small for it.
        return static_cast<int>(n > 1000000 ? 1000000 : n < -1000000 ? -1000000 : n);
    };
    e.a = ohms(row.a);
    e.v = ohms(row.v);
    e.lv = ohms(row.lv);
    return e;
}

Graph impedanceGraph(const std::array<ImpedanceEntry, kLeadEntries>& entries, int modelCode, bool biventricular,
                     double w, double h) {
    Graph g;
    constexpr double kLow = 250, kHigh = 1500;
    constexpr double kOhmScale = 2;  // twips per ohm
    addGraphFrame(g, w, h);
    text(g, w - 1000, h - 300, "Months", kBlack);
    // Labels run from 1650 down to 250 in steps of 200 ohms, 400 twips apart, which matches the
    // bars' two twips per ohm.
    for (int j = 14; j >= 0; j -= 2) text(g, 200, h - 950 - 200.0 * j, printedNumber(250 + 100 * j), kBlack);
    text(g, 0, kTitleY, "Impedance (Ohms)", kBlack);

    // One bar in `colour` at x, its label in column xl.
    auto bar = [&](double x, double xl, double v, Rgb colour) {
        // A 500 ohm bar ends at h - 800 - 2 x 250 = h - 1300 with its label at h - 1600. The foot
        // is at h - 600, so even 250 ohms shows a bar 200 twips long.
        if (v >= kLow && v <= kHigh) {
            line(g, x, h - 800 - kOhmScale * (v - kLow), x, h - kBarFootInset, kBarWidthPx, colour);
            text(g, xl, h - 1100 - kOhmScale * (v - kLow), printedNumber(v), kBlack);
        } else if (v > kHigh) {
            line(g, x, h - 4300, x, h - kBarFootInset, kBarWidthPx, colour);
            text(g, xl, 400, "HIGH", kRed);
        } else {
            // The stub between the bars' foot and the axis; its label stands
            // at least as far above it as a value's label above its bar, so
            // that it keeps clear of the lead letters under the axis.
            line(g, x, h - kAxisInset, x, h - kBarFootInset, kBarWidthPx, colour);
            // At 0 ohms the first term is h - 600, so h - 900 is taken; at 200 ohms the first
            // term, h - 1000, is already higher and wins.
            text(g, xl, std::min(h - 1100 - kOhmScale * (v - kLow), h - kBarFootInset - kLabelAbove), "LOW", kRed);
        }
    };

    const bool dual = isNewerDualChamber(modelCode);
    int slot = 0;
    // The index is signed so that the countdown can pass 0 and stop. The slot advances only for
    // entries that are drawn, so a skipped entry leaves no gap.
    for (int i = static_cast<int>(kLeadEntries) - 1; i >= 0; --i) {
        const ImpedanceEntry& e = entries[static_cast<std::size_t>(i)];
        if (e.month < 1 || e.month > 12) continue;
        const double x0 = 1000 + 1200.0 * slot;
        text(g, x0, h - 300, kMonthAbbrev[e.month - 1], kBlack);
        if (dual) {
            constexpr Rgb kAtrial{210, 50, 50};
            text(g, x0, h - 500, "A", kAtrial);
            if (e.a) bar(x0, x0 - 300, *e.a, kAtrial);
        }
        constexpr Rgb kVentricle{20, 20, 20};
        // With a single chamber the letter is dropped, yet the bar keeps its offset of 400 from
        // the month's start.
        if (dual) text(g, x0 + 400, h - 500, "V", kVentricle);
        if (e.v) bar(x0 + 400, x0 + 100, *e.v, kVentricle);
        if (biventricular) {
            constexpr Rgb kLeftVentricle{120, 100, 120};
            text(g, x0 + 800, h - 500, "LV", kLeftVentricle);
            if (e.lv) bar(x0 + 800, x0 + 500, *e.lv, kLeftVentricle);
        }
        ++slot;
    }
    return g;
}

}  // namespace statistics
