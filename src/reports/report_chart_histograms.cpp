/*
 * Turns the counts of a statistics snapshot into bar charts on the report canvas. Each chart fixes
 * its baseline from the anchor, works out percentages or ohm heights, and draws a frame first,
 * then grey bars and texts. Page y grows downwards, so whatever stands above the baseline is
 * placed by subtracting from it. The functions share only the canvas, whose line width, font and
 * colours stay as last set, so the order of the calls matters: a helper writes with the settings
 * then current.
 */
#include "reports/report_chart_histograms.h"

#include <array>
#include <numeric>

#include "model/model_catalogue.h"
#include "statistics/stat_numbers.h"

namespace report {

namespace {

constexpr double kChartLineWidth = 0.1;  // mm
constexpr int kSmallFont = 5;            // points: axes and labels of the newer charts
constexpr int kOlderLabelFont = 7;       // points: value and category labels of statGraph
constexpr int kTitleFont = 10;
constexpr const char* kRateTitle = "Rate Histogram";
constexpr const char* kPercentSign = "%";

constexpr std::array<const char*, 5> kRateBinLabels{"<80", "<100", "<120", "<140", ">140"};

bool isNewer(int modelCode) { return isNewerFamily(static_cast<std::int16_t>(modelCode)); }

// Round2 of part / total x 100 (the division first); 0 when the total is not above 0.
double share(std::int64_t part, std::int64_t total) {
    if (total <= 0) return 0.0;
    // Each share is rounded on its own, so a set need not add up to exactly 100: three equal parts
    // give 33.33 each, 99.99 together.
    return statistics::roundHalfEvenTo(static_cast<double>(part) / static_cast<double>(total) * 100.0, 2);
}

template <std::size_t N>
std::int64_t sum(const std::array<std::int64_t, N>& values) {
    // The 64-bit start value sets the type the additions are done in; a plain 0 would add the
    // counts up as int.
    return std::accumulate(values.begin(), values.end(), std::int64_t{0});
}

// A y axis `height` high with "%" above it and the x axis `width` long, from
// the origin (x0, b).
void drawAxes(ReportCanvas& c, double x0, double b, double height, double width) {
    c.drawLine(x0, b, x0, b - height);
    c.textOut(kPercentSign, x0 - 3, b - height - 2);
    c.drawLine(x0, b, x0 + width, b);
}

void startBars(ReportCanvas& c) {
    c.setDrawColor(kBarGrey);
    c.setDrawMode(kDrawFilled);
}

// One bar of `height` standing on the baseline b.
void drawBar(ReportCanvas& c, double x, double b, double width, double height) {
    c.drawRectangle(x, b - height, width, height);
}

// One group of the newer rate histogram: axes, five bars and their labels.
struct RateGroup {
    double x0;
    std::array<double, 5> percent;
    const char* seriesLabel;
};
constexpr double kRateAxisHeight = 50;
constexpr double kRateAxisWidth = 35;
constexpr double kRateBarWidth = 3;
constexpr double kRateBarStep = 6;

// Sets the fill but not the line width or font, which the caller must set first because drawAxes
// already writes the percent sign.
void drawRateBars(ReportCanvas& c, const RateGroup& g, double b) {
    drawAxes(c, g.x0, b, kRateAxisHeight, kRateAxisWidth);
    startBars(c);
    for (std::size_t i = 0; i < 5; ++i) drawBar(c, g.x0 + 5 + kRateBarStep * i, b, kRateBarWidth, g.percent[i] / 2);
}

// A bar of 60 percent is 30 mm high and has its value at b - 31. The series label must be set
// before this call; the group starts with a null one.
void drawRateLabels(ReportCanvas& c, const RateGroup& g, double b) {
    for (std::size_t i = 0; i < 5; ++i)
        c.textOut(plainForm(g.percent[i]), g.x0 + 3 + kRateBarStep * i, b - g.percent[i] / 2 - 1);
    for (std::size_t i = 0; i < 5; ++i) c.textOut(kRateBinLabels[i], g.x0 + 3 + kRateBarStep * i, b + 3);
    c.textOut(g.seriesLabel, g.x0 + 5, b + 6);
}

// ---- statGraph
constexpr double kOlderAxisHeight = 50;
constexpr double kOlderAxisWidth = 100;
constexpr double kOlderBarWidth = 5;

struct OlderBar {
    double offset;  // from x0
    double percent;
    std::string label;
};

void drawOlderFrame(ReportCanvas& c, double x0, double b) {
    c.setLineWidth(kChartLineWidth);
    c.drawLine(x0, b, x0, b - kOlderAxisHeight);
    c.textOut(kPercentSign, x0 - 3, b - kOlderAxisHeight - 2);
    c.drawLine(x0 + 25, b, x0 + 25, b - kOlderAxisHeight);  // between the two groups
    c.drawLine(x0, b, x0 + kOlderAxisWidth, b);
}

// Leaves the small black label font in force. drawStatGraph relies on it for the captions it
// writes next, so the title, which changes the font, has to come last.
void drawOlderBars(ReportCanvas& c, double x0, double b, const std::vector<OlderBar>& bars) {
    startBars(c);
    for (const OlderBar& bar : bars) drawBar(c, x0 + bar.offset, b, kOlderBarWidth, bar.percent / 2);
    c.setFont(kFontHelvetica, kOlderLabelFont, kStyleRegular);
    c.setTextColor(kColourBlack);
    for (const OlderBar& bar : bars) c.textOut(bar.label, x0 + bar.offset - 2, b - bar.percent / 2 - 1);
}

void drawOlderTitle(ReportCanvas& c, double x0, double b) {
    c.setFont(kFontHelvetica, kTitleFont, kStyleBold);
    c.textOut(kRateTitle, x0 + 10, b - 65);
}

// ---- Impedance chart
constexpr double kImpedanceAxisHeight = 45;
constexpr double kImpedanceAxisWidth = 75;
constexpr double kImpedanceBarWidth = 2;
constexpr double kImpedanceHighBar = 43;
constexpr double kOhmsPerMillimetre = 35;
// Both limits belong to the scaled range: 250 and 1500 get a bar with their number, 249 reads LO
// and 1501 reads HI.
constexpr int kLowOhms = 250;
constexpr int kHighOhms = 1500;
constexpr double kMonthStep = 12;

struct ImpedanceColumn {
    double bar, low, high, value;  // offsets from the month's x
};
constexpr ImpedanceColumn kSingleVentricle{6, 4, 5, 4};
constexpr ImpedanceColumn kAtrium{2, 1, 1, 0};
constexpr ImpedanceColumn kVentricle{6, 4, 5, 4};
constexpr ImpedanceColumn kLeftVentricle{10, 7, 7, 8};

// Draws one lead's value for one month, with ty as the baseline. A low value, 0 included, gets
// only a text and no bar; a high one gets a bar of fixed height; 700 ohms give a bar of 20 mm.
void drawImpedanceColumn(ReportCanvas& c, const ImpedanceColumn& col, double x, double ty, int ohms) {
    if (ohms < kLowOhms) {
        c.textOut("LO", x + col.low, ty);
    } else if (ohms > kHighOhms) {
        c.drawRectangle(x + col.bar, ty - kImpedanceHighBar, kImpedanceBarWidth, kImpedanceHighBar);
        c.setTextColor(kColourBlack);
        c.textOut("HI", x + col.high, ty - 44);
    } else {
        const double h = ohms / kOhmsPerMillimetre;
        c.drawRectangle(x + col.bar, ty - h, kImpedanceBarWidth, h);
        c.setTextColor(kColourBlack);
        c.textOut(plainForm(ohms), x + col.value, ty - h - 1);
    }
}

}  // namespace

// The two tests overlap from 8 to 18, where the impedance chart can draw both columns; 19 to 21
// pass only the ventricular test, 22 to 24 only the atrial one.
bool isAtrialStatMode(int m) { return (m >= 4 && m <= 18) || (m >= 22 && m <= 24); }
bool isVentricularStatMode(int m) { return (m >= 0 && m <= 3) || (m >= 8 && m <= 21); }

std::string plainForm(double value) {
    // The magnitude is formatted alone because a minus sign would hide the leading "0." from the
    // next test: -0.25 becomes "0.25", then ".25", and gets its sign back as "-.25".
    std::string digits = statistics::decimalText(value < 0 ? -value : value, 2);
    if (digits.rfind("0.", 0) == 0) digits.erase(0, 1);
    const bool negative = value < 0 && digits != "0";
    return (negative ? "-" : " ") + digits;
}

std::string fixedForm(double value) { return statistics::fixedText(value, 2); }

std::string monthName(int month) {
    static constexpr std::array<const char*, 12> kMonths{"January",   "February", "March",    "April",
                                                         "May",       "June",     "July",     "August",
                                                         "September", "October",  "November", "December"};
    if (month < 1 || month > 12) return {};
    return kMonths[static_cast<std::size_t>(month - 1)];
}

// What a counter means depends on the model. In the dual-chamber branch 6 and 7 are atrial paced
// and sensed, 1 and 5 the ventricular pair; for the other models 1 is paced and 5 to 9 are the
// sensed rate bins.
void drawStatGraph(ReportCanvas& c, int modelCode, const StatSnapshot& s, double tx, double ty) {
    const double x0 = tx + 50;
    const double b = ty + 25;
    const auto m = static_cast<std::int16_t>(modelCode);
    std::vector<OlderBar> bars;
    if (isOlderDual(m) || isDualRate(m)) {
        // Atrial shares of the atrial total, ventricular ones of the ventricular total.
        const std::int64_t ta = s.counter(6) + s.counter(7);
        const std::int64_t tv = s.counter(1) + s.counter(5);
        // With counters 6 and 7 at 30 and 10 the shares are 75 and 25, the bars 37.5 and 12.5 mm
        // high, and the labels read " 75 %" and " 25 %".
        const double pa = share(s.counter(6), ta), sa = share(s.counter(7), ta);
        const double pv = share(s.counter(1), tv), sv = share(s.counter(5), tv);
        bars = {{5, pa, plainForm(pa) + " %"},
                {15, sa, plainForm(sa) + " %"},
                {30, pv, plainForm(pv) + " %"},
                {40, sv, plainForm(sv) + " %"}};
        drawOlderFrame(c, x0, b);
        drawOlderBars(c, x0, b, bars);
        for (auto [label, dx] : {std::pair{"A Pace", 4}, {"A Sens", 14}, {"V Pace", 29}, {"V Sens", 39}})
            c.textOut(label, x0 + dx, b + 3);
    } else {
        // Shares of all beats, not rounded.
        std::int64_t sensed = 0;
        for (int k = 5; k <= 9; ++k) sensed += s.counter(k);
        const std::int64_t total = sensed + s.counter(1);
        const auto percentOf = [total](std::int64_t part) {
            // The bars keep the unrounded height and fixedForm rounds only the label. The test
            // avoids dividing by zero when nothing was counted.
            return total > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(total) : 0.0;
        };
        const double paced = percentOf(s.counter(1));
        const double allSensed = percentOf(sensed);
        bars = {{5, paced, fixedForm(paced) + " %"}, {15, allSensed, fixedForm(allSensed) + " %"}};
        // The bins are shares of all beats, so together they equal the Sens bar: counters 1, 5 and
        // 6 at 50, 30 and 20, the rest 0, give Pace 50, Sens 50 and bins of 30 and 20.
        for (int k = 5; k <= 9; ++k) {
            const double p = percentOf(s.counter(k));
            bars.push_back({30.0 + 10 * (k - 5), p, fixedForm(p) + " %"});
        }
        drawOlderFrame(c, x0, b);
        drawOlderBars(c, x0, b, bars);
        c.textOut("Pace", x0 + 4, b + 3);
        c.textOut("Sens", x0 + 14, b + 3);
        for (std::size_t i = 0; i < kRateBinLabels.size(); ++i) c.textOut(kRateBinLabels[i], x0 + 29 + 10 * i, b + 3);
        c.textOut("Sensing", x0 + 50, b + 6);
    }
    drawOlderTitle(c, x0, b);
}

void drawRateHistogram(ReportCanvas& c, Chamber chamber, int modelCode, const StatSnapshot& s, double tx, double ty) {
    if (!isNewer(modelCode)) return;
    const bool atrial = chamber == Chamber::Atrial;
    const auto& paced = atrial ? s.rate.AP : s.rate.VP;
    const auto& sensed = atrial ? s.rate.AS : s.rate.VS;
    // One total serves both groups, so the ten bars together make about 100 percent: with 60 paced
    // and 40 sensed beats, a bin of 15 shows 15 in either group.
    const std::int64_t total = sum(paced) + sum(sensed);
    RateGroup left{tx, {}, nullptr};
    RateGroup right{tx + 40, {}, nullptr};
    for (std::size_t i = 0; i < 5; ++i) {
        left.percent[i] = share(paced[i], total);
        right.percent[i] = share(sensed[i], total);
    }
    if (atrial) {
        left.seriesLabel = "A Pace (ppm)";
        right.seriesLabel = "A Sense (ppm)";
    } else if (isNewerSingleChamber(static_cast<std::int16_t>(modelCode))) {
        left.seriesLabel = "Pace (ppm)";
        right.seriesLabel = "Sense (ppm)";
    } else {
        left.seriesLabel = "V Pace (ppm)";
        right.seriesLabel = "V Sense (ppm)";
    }
    const double b = ty + 20;

    c.setLineWidth(kChartLineWidth);
    c.setFont(kFontHelvetica, kSmallFont, kStyleRegular);
    drawRateBars(c, left, b);
    c.setTextColor(kColourBlack);
    drawRateLabels(c, left, b);

    c.setLineWidth(kChartLineWidth);
    drawRateBars(c, right, b);
    c.setFont(kFontHelvetica, kSmallFont, kStyleRegular);
    c.setTextColor(kColourBlack);
    drawRateLabels(c, right, b);

    c.setFont(kFontHelvetica, kTitleFont, kStyleBold);
    c.textOut(kRateTitle, 15, b - 65);
}

void drawAvHistogram(ReportCanvas& c, int modelCode, const StatSnapshot& s, double tx, double ty) {
    if (!isNewer(modelCode)) return;
    const std::int64_t total = sum(s.av);
    std::array<double, 4> percent{};
    for (std::size_t i = 0; i < 4; ++i) percent[i] = share(s.av[i], total);
    const double x0 = tx;
    const double b = ty + 15;
    constexpr double kAxisHeight = 30, kAxisWidth = 35, kBarWidth = 3;
    constexpr std::array<double, 4> kBarOffsets{5, 11, 17, 23};
    constexpr std::array<const char*, 4> kLabels{"ASVP", "ASVS", "APVS", "APVP"};

    c.setLineWidth(kChartLineWidth);
    c.setFont(kFontHelvetica, kSmallFont, kStyleRegular);
    drawAxes(c, x0, b, kAxisHeight, kAxisWidth);
    startBars(c);
    // A quarter of a millimetre per percent: 40 percent is 10 mm, and 100 percent is 25 mm, which
    // stays 5 mm below the top of the axis.
    for (std::size_t i = 0; i < 4; ++i) drawBar(c, x0 + kBarOffsets[i], b, kBarWidth, percent[i] / 4);
    c.setTextColor(kColourBlack);
    for (std::size_t i = 0; i < 4; ++i)
        c.textOut(plainForm(percent[i]), x0 + kBarOffsets[i] - 2, b - percent[i] / 4 - 1);
    for (std::size_t i = 0; i < 4; ++i) c.textOut(kLabels[i], x0 + kBarOffsets[i] - 2, b + 3);
}

void drawImpedanceChart(ReportCanvas& c, int modelCode, int modeIndex, const StatSnapshot& s, double tx, double ty) {
    if (!isNewer(modelCode)) return;
    const auto m = static_cast<std::int16_t>(modelCode);
    c.setLineWidth(kChartLineWidth);
    c.setFont(kFontHelvetica, kSmallFont, kStyleRegular);
    c.drawLine(tx, ty, tx, ty - kImpedanceAxisHeight);
    c.textOut("Ohms", tx - 5, ty - 47);
    c.drawLine(tx, ty, tx + kImpedanceAxisWidth, ty);
    c.textOut("Months", tx + 78, ty + 3);
    startBars(c);

    double x = tx;
    // Runs from the last entry down to 0, so the last one is drawn leftmost. The unsigned index is
    // compared before it is decremented, which ends the loop without using a wrapped value.
    for (std::size_t k = statistics::kLeadEntries; k-- > 0;) {
        const int month = s.lead.Mon[k];
        // An entry without a valid month is passed over before x advances, so the remaining months
        // close up without a gap.
        if (month < 1 || month > 12) continue;
        // These models ignore the mode index. The others choose their columns by it, so under OFF
        // a month gets its name but no atrial or ventricular bar.
        if (isNewerSingleChamber(m)) {
            c.textOut(monthName(month), x + 4, ty + 2);
            drawImpedanceColumn(c, kSingleVentricle, x, ty, s.lead.V[k]);
        } else {
            c.textOut(monthName(month), x + 1, ty + 5);
            if (isAtrialStatMode(modeIndex)) {
                drawImpedanceColumn(c, kAtrium, x, ty, s.lead.A[k]);
                c.textOut("A", x + 2, ty + 2);
            }
            if (isVentricularStatMode(modeIndex)) {
                drawImpedanceColumn(c, kVentricle, x, ty, s.lead.V[k]);
                c.textOut("V", x + 6, ty + 2);
            }
        }
        // Not tied to the mode: a biventricular model gets this column for every month drawn, even
        // under OFF.
        if (isNewerBiventricular(m)) {
            drawImpedanceColumn(c, kLeftVentricle, x, ty, s.lead.LV[k]);
            c.textOut("LV", x + 10, ty + 2);
        }
        x += kMonthStep;
    }
}

}  // namespace report
