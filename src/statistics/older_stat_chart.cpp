/*
 * Converts the counters of an older model into grid rows and bar charts, and grid rows back into
 * counters. historyLayout fixes the column positions; historyRow, countersOfRow and chartsOfRow
 * address cells by the same numbers, so a moved column has to be changed in each of them.
 * chartsOfReading starts from counters and chartsOfRow from cell texts; both pick values by model
 * group and pass them to singleCharts or dualCharts, which store bar and label through put.
 */
#include "statistics/older_stat_chart.h"

#include <algorithm>
#include <cmath>

#include "model/model_catalogue.h"
#include "statistics/stat_numbers.h"

namespace statistics {

namespace {

constexpr int kDateWidth = 2200;
constexpr int kMarginWidth = 100;
constexpr int kBinWidth = 800;
constexpr char kDate[] = "    Date";

std::size_t idx(ChartItem i) { return static_cast<std::size_t>(i); }

std::string cell(const std::vector<std::string>& cells, int col) {
    return col >= 0 && static_cast<std::size_t>(col) < cells.size() ? cells[static_cast<std::size_t>(col)]
                                                                    : std::string();
}

// An unset counter gives an empty cell rather than the text of a 0.
std::string countCell(const std::optional<std::int64_t>& c) { return c ? countText(*c) : std::string(); }

// The label forms: trimmed text and "%", field text and " %", field text and "%".
std::string trimmedPercent(double p, int d) { return decimalText(p, d) + "%"; }
std::string fieldSpacePercent(double p, int d) { return numberFieldText(p, d) + " %"; }
std::string fieldPercent(double p, int d) { return numberFieldText(p, d) + "%"; }

// Sets bar, label and drawn flag together; an item that is not put keeps a zero-height bar, an
// empty label and drawn false.
void put(OlderCharts& c, ChartItem i, const Bar& bar, std::string label) {
    c.bars[idx(i)] = bar;
    c.labels[idx(i)] = std::move(label);
    c.drawn[idx(i)] = true;
}

constexpr ChartItem kBins[] = {ChartItem::S80, ChartItem::S100, ChartItem::S120, ChartItem::S140, ChartItem::S160};

// The single-chamber charts from the pace count, the five bins, the noise
// counts, against T = pace + sensed (1 when 0).
void singleCharts(OlderCharts& c, int modelCode, double paced, const std::array<double, 5>& bins, double noise,
                  double noisePacing, double sensed, bool click) {
    double total = paced + sensed;
    // Keeps the divisor of the shares from being 0 for an empty reading. Otherwise 300 paced and
    // 100 sensed give a total of 400, hence 75 % and 25 %.
    if (total == 0) total = 1;
    const double p = percentage(paced, total, 2);
    const double q = percentage(sensed, total, 2);
    put(c, ChartItem::Pace, percentBar(p), click ? fieldSpacePercent(p, 2) : trimmedPercent(p, 2));
    put(c, ChartItem::Sense, percentBar(q), click ? fieldSpacePercent(q, 2) : trimmedPercent(q, 2));
    for (std::size_t k = 0; k < 5; ++k) {
        // A bin is a share of paced plus sensed, not of the sensed count alone: 40 out of 400
        // gives 10 %.
        const double b = percentage(bins[k], total, 3);
        put(c, kBins[k], percentBar(b), k == 0 ? fieldSpacePercent(b, 3) : fieldPercent(b, 3));
    }
    if (isOlderSingleGroup(modelCode)) {
        put(c, ChartItem::Ncnt, noiseBar(noise, paced), decimalText(noise, 0));
        const double np = percentage(noisePacing, total, 3);
        put(c, ChartItem::Np, percentBar(np), fieldPercent(np, 3));
    }
}

// The dual-chamber charts: atrial pace/sense shares, ventricular pace/sense
// shares, the noise count against the ventricular pace count and the noise
// pacing as a percentage of it. A total of 0 gives 0 % bars.
void dualCharts(OlderCharts& c, double ap, double as, double vp, double vs, double noise, double noisePacing,
                bool click) {
    auto label = [click](double v) { return click ? fieldSpacePercent(v, 2) : trimmedPercent(v, 2); };
    const double a = percentage(ap, ap + as, 2);
    const double b = percentage(as, ap + as, 2);
    // The dual group reuses the bin items: S80 and S100 carry the atrial shares, S120 and S140 the
    // ventricular ones. Pace, Sense and S160 stay undrawn.
    put(c, ChartItem::S80, percentBar(a), label(a));
    put(c, ChartItem::S100, percentBar(b), label(b));
    const double v1 = percentage(vp, vp + vs, 2);
    const double v2 = percentage(vs, vp + vs, 2);
    put(c, ChartItem::S120, percentBar(v1), label(v1));
    put(c, ChartItem::S140, percentBar(v2), label(v2));
    const double divisor = vp == 0 ? 1 : vp;
    put(c, ChartItem::Ncnt, noiseBar(noise, divisor), decimalText(noise, 0));
    // Nothing limits this to 100 %; percentBar then caps the height while the label keeps the
    // figure. For 3 against 200 paces q is 1.5 and the bar is 71 twips high.
    const double q = roundHalfEvenTo(100.0 * noisePacing / divisor, 2);
    put(c, ChartItem::Np, percentBar(q), trimmedPercent(q, 2));
}

}  // namespace

// A model outside both groups also gets the single-chamber columns. The printing code reads
// columns 1, 8, 9 and 11 by number too.
HistoryLayout historyLayout(int modelCode) {
    HistoryLayout l;
    l.dualGroup = isOlderDualGroup(modelCode);
    if (!l.dualGroup) {
        const char* sensed = "                             Sensed ";
        l.columns = {
            {"", "", kMarginWidth},
            {kDate, kDate, kDateWidth},
            {"     Pace / Sense ", "   P ", 0},
            {"     Pace / Sense ", "   S ", 0},
            {sensed, "   <80 ", kBinWidth},
            {sensed, "   100 ", kBinWidth},
            {sensed, "   120 ", kBinWidth},
            {sensed, "   140 ", kBinWidth},
            {sensed, "  >140 ", kBinWidth},
            {"", "Noise ", 0},
            {"", "Noise Pace", 0},
            {"", "Extra sys", 0},
        };
        return l;
    }
    l.columns = {
        {"", "", kMarginWidth},
        {kDate, kDate, kDateWidth},
        {"   Atrium  ", "   P ", 0},
        {"   Atrium  ", "   S ", 0},
        {"   Ventricle  ", "   P ", 0},
        {"   Ventricle  ", "   S ", 0},
        {" Noise ", "", 0},
        {" N Pace", "", 0},
        {isDualRate(modelCode) ? " AT Count" : "    ", "", 0},
    };
    // In the dual group column 9 exists under this test alone, so historyRow repeats it; otherwise
    // its write to row[9] would run past a nine-column row.
    if (isDualRateWithAutoMeasure(modelCode)) l.columns.push_back({" AF Count", "", 0});
    return l;
}

std::vector<std::string> historyRow(int modelCode, const OlderCounters& k, const std::string& stamp) {
    const HistoryLayout l = historyLayout(modelCode);
    std::vector<std::string> row(l.columns.size());
    row[1] = trimBlanks(stamp);
    if (l.dualGroup) {
        // The array is zero-based while value and set count from 1: k.c[5] is counter 6, which
        // countersOfRow puts back from column 2.
        row[2] = countCell(k.c[5]);
        row[3] = countCell(k.c[6]);
        row[4] = countCell(k.c[0]);
        row[5] = countCell(k.c[4]);
        row[6] = countCell(k.c[1]);
        row[7] = countCell(k.c[2]);
        row[8] = countCell(k.c[3]);
        if (isDualRateWithAutoMeasure(modelCode)) row[9] = countCell(k.c[8]);
        return row;
    }
    // Column 3 is the sum of the five bins with unset ones taken as 0, so it is written even when
    // no counter is set.
    std::int64_t sensed = 0;
    for (int i = 5; i <= 9; ++i) sensed += k.value(i);
    row[2] = countCell(k.c[0]);
    row[3] = countFieldText(sensed);
    for (int i = 0; i < 5; ++i) row[4 + static_cast<std::size_t>(i)] = countCell(k.c[4 + static_cast<std::size_t>(i)]);
    if (isOlderSingleGroup(modelCode)) {
        row[9] = countCell(k.c[1]);
        row[10] = countCell(k.c[2]);
    }
    // The extra systoles (single-chamber counter 4) fill the column headed for them.
    row[11] = countCell(k.c[3]);
    return row;
}

OlderCounters countersOfRow(int modelCode, const std::vector<std::string>& cells) {
    OlderCounters k;
    auto n = [&](int col) { return leadingCount(cell(cells, col)); };
    if (isOlderDualGroup(modelCode)) {
        k.set(6, n(2));
        k.set(7, n(3));
        k.set(1, n(4));
        k.set(5, n(5));
        k.set(2, n(6));
        k.set(3, n(7));
        k.set(4, n(8));
        if (isDualRateWithAutoMeasure(modelCode)) k.set(9, n(9));
        return k;
    }
    // Column 3 is not read back, since it is only the sum of columns 4 to 8.
    k.set(1, n(2));
    for (int i = 0; i < 5; ++i) k.set(5 + i, n(4 + i));
    k.set(2, n(9));
    k.set(3, n(10));
    k.set(4, n(11));
    return k;
}

// In the default frame 50 % gives floor(50 x 4765 / 100) = 2382, so top is 5040 - 2382 = 2658 and
// the label sits at 2458. Top plus height stays 5040, which keeps the bar on its foot line.
Bar percentBar(double percent, int frameHeight) {
    const int usable = frameHeight - kBarHeadroom;
    const int foot = frameHeight - kBarFoot;
    double h = std::floor(percent * usable / 100.0);
    h = std::clamp(h, 0.0, static_cast<double>(foot));
    Bar b;
    b.height = static_cast<int>(h);
    b.top = foot - b.height;
    b.labelTop = std::max(0, b.top - kLabelAboveBar);
    return b;
}

// Bars stand on 4995 whatever the frame height, which can only lower the greatest height. A count
// of 50 against 200 gives height 1250, top 3745 and label 3545; equal counts give 5000, cut to
// 4995, so top is 0.
Bar noiseBar(double count, double divisor, int frameHeight) {
    if (divisor == 0) divisor = 1;
    const int maxHeight = std::min(kNoiseBarBase, frameHeight);
    double h = kNoiseBarScale * count / divisor;
    // Clamping does not remove a NaN, and converting one to int is undefined, so a non-finite
    // height becomes 0 first.
    if (!std::isfinite(h)) h = 0;
    h = std::clamp(h, 0.0, static_cast<double>(maxHeight));
    Bar b;
    b.height = static_cast<int>(h);
    b.top = kNoiseBarBase - b.height;
    b.labelTop = std::max(0, b.top - kLabelAboveBar);
    return b;
}

// The names follow the enum order. An item past the last one, Count included, yields the last name
// instead of reading beyond the table.
std::string_view barName(ChartItem item) {
    static constexpr std::string_view names[] = {"Pace", "Sense", "S80", "S100", "S120", "S140", "S160", "Ncnt", "Np"};
    return names[std::min(idx(item), kChartItems - 1)];
}

std::string_view labelName(ChartItem item) {
    static constexpr std::string_view names[] = {"Lpace", "Lsense", "Ls80", "Ls100", "Ls120",
                                                 "Ls140", "Ls160",  "Lnc",  "Lnp"};
    return names[std::min(idx(item), kChartItems - 1)];
}

OlderCharts chartsOfReading(int modelCode, const OlderCounters& k) {
    OlderCharts c;
    auto v = [&](int i) { return static_cast<double>(k.value(i)); };
    if (isOlderDualGroup(modelCode)) {
        dualCharts(c, v(6), v(7), v(1), v(5), v(2), v(3), false);
    } else {
        const double sensed = v(5) + v(6) + v(7) + v(8) + v(9);
        singleCharts(c, modelCode, v(1), {v(5), v(6), v(7), v(8), v(9)}, v(2), v(3), sensed, false);
    }
    return c;
}

// The column numbers mirror historyRow: in the dual group columns 2 to 7 hold counters 6, 7, 1, 5,
// 2 and 3, the order chartsOfReading passes.
OlderCharts chartsOfRow(int modelCode, const std::vector<std::string>& cells) {
    OlderCharts c;
    auto n = [&](int col) { return leadingNumber(cell(cells, col)); };
    if (isOlderDualGroup(modelCode)) {
        dualCharts(c, n(2), n(3), n(4), n(5), n(6), n(7), true);
    } else {
        singleCharts(c, modelCode, n(2), {n(4), n(5), n(6), n(7), n(8)}, n(9), n(10), n(3), true);
    }
    return c;
}

}  // namespace statistics
