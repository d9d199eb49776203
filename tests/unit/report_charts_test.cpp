// The statistics charts of the PDF report as the calls they make on the
// writer: bars, value labels in plain and fixed form, category labels,
// titles, and the empty frame of a zero total.
#include "reports/report_chart_histograms.h"

#include "report_test_support.h"

using namespace reporttest;
using report::StatSnapshot;

namespace {

// The rectangles drawn, as (x, y, w, h).
std::vector<std::array<double, 4>> rects(const RecordingCanvas& c) {
    std::vector<std::array<double, 4>> out;
    for (const Call& r : c.of("rect")) out.push_back({r.n[0], r.n[1], r.n[2], r.n[3]});
    return out;
}

void expectRect(const std::array<double, 4>& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r[0], x, 1e-9);
    EXPECT_NEAR(r[1], y, 1e-9);
    EXPECT_NEAR(r[2], w, 1e-9);
    EXPECT_NEAR(r[3], h, 1e-9);
}

}  // namespace

TEST(ReportCharts, NumberForms) {
    const struct {
        double v;
        const char* plain;
        const char* fixed;
    } cases[] = {{0.25, " .25", "0.25"},
                 {62.5, " 62.5", "62.50"},
                 {0, " 0", "0.00"},
                 {33.33, " 33.33", "33.33"},
                 {100, " 100", "100.00"},
                 {-0.5, "-.5", "-0.50"},
                 {1.0 / 3 * 100, " 33.33", "33.33"},
                 {2.005, " 2", "2.00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(report::plainForm(c.v), c.plain) << c.v;
        EXPECT_EQ(report::fixedForm(c.v), c.fixed) << c.v;
    }
    EXPECT_EQ(report::monthName(1), "January");
    EXPECT_EQ(report::monthName(12), "December");
    EXPECT_EQ(report::monthName(13), "");
}

TEST(ReportCharts, AvHistogramQuarterPercentAndEmptyFrame) {
    StatSnapshot s;
    s.av = {1, 399, 0, 0};
    RecordingCanvas c;
    report::drawAvHistogram(c, 28, s, 115, 37);
    const double b = 52;
    ASSERT_EQ(rects(c).size(), 4u);
    expectRect(rects(c)[0], 120, b - 0.0625, 3, 0.0625);
    expectRect(rects(c)[1], 126, b - 99.75 / 4, 3, 99.75 / 4);
    expectRect(rects(c)[2], 132, b, 3, 0);
    EXPECT_EQ(c.textAt(118, b - 0.0625 - 1), " .25");
    EXPECT_EQ(c.textAt(124, b - 99.75 / 4 - 1), " 99.75");
    for (auto [label, x] : {std::pair{"ASVP", 118.0}, {"ASVS", 124.0}, {"APVS", 130.0}, {"APVP", 136.0}})
        EXPECT_EQ(c.textAt(x, b + 3), label);
    // Order: line width, font, axes and "%", grey filled bars, black labels.
    EXPECT_EQ(c.calls[0].op, "lineWidth");
    EXPECT_EQ(c.calls[1].op, "font");
    EXPECT_EQ(c.textAt(112, b - 32), "%");
    const auto grey = c.of("drawColor");
    ASSERT_EQ(grey.size(), 1u);
    EXPECT_EQ(grey[0].n[0], report::kBarGrey);
    EXPECT_EQ(report::kBarGrey, 9868950);

    // A zero total: the whole frame, four bars of height 0, labels " 0".
    RecordingCanvas empty;
    report::drawAvHistogram(empty, 21, StatSnapshot{}, 115, 37);
    ASSERT_EQ(rects(empty).size(), 4u);
    for (const auto& r : rects(empty)) EXPECT_EQ(r[3], 0);
    EXPECT_EQ(empty.of("line").size(), 2u);
    EXPECT_EQ(empty.textAt(118, b - 1), " 0");
    EXPECT_TRUE(empty.hasText("APVP"));

    // Not a newer model: nothing at all.
    RecordingCanvas none;
    report::drawAvHistogram(none, 12, s, 115, 37);
    EXPECT_TRUE(none.calls.empty());
}

TEST(ReportCharts, RateHistogramSharesOneTotal) {
    StatSnapshot s;
    s.rate.VP = {1, 0, 0, 0, 0};
    s.rate.VS = {2, 0, 0, 0, 0};
    RecordingCanvas c;
    report::drawRateHistogram(c, report::Chamber::Ventricular, 28, s, 100, 80);
    const double b = 100;
    const auto r = rects(c);
    ASSERT_EQ(r.size(), 10u);
    expectRect(r[0], 105, b - 16.665, 3, 16.665);  // a third: round2 first, then halved
    expectRect(r[1], 111, b, 3, 0);
    expectRect(r[5], 145, b - 33.335, 3, 33.335);
    EXPECT_EQ(c.textAt(103, b - 17.665), " 33.33");
    EXPECT_EQ(c.textAt(143, b - 34.335), " 66.67");
    EXPECT_EQ(c.textAt(109, b - 1), " 0");
    for (auto [label, x] :
         {std::pair{"<80", 103.0}, {"<100", 109.0}, {"<120", 115.0}, {"<140", 121.0}, {">140", 127.0}})
        EXPECT_EQ(c.textAt(x, b + 3), label);
    EXPECT_EQ(c.textAt(105, b + 6), "V Pace (ppm)");
    EXPECT_EQ(c.textAt(145, b + 6), "V Sense (ppm)");
    EXPECT_EQ(c.textAt(15, b - 65), "Rate Histogram");
    EXPECT_EQ(c.textAt(97, b - 52), "%");
    EXPECT_EQ(c.textAt(137, b - 52), "%");

    // Single-chamber names; paced only: the paced bars make 100 %, the sensed are 0.
    StatSnapshot paced;
    paced.rate.VP = {0, 0, 5, 0, 0};
    RecordingCanvas single;
    report::drawRateHistogram(single, report::Chamber::Ventricular, 19, paced, 100, 75);
    EXPECT_TRUE(single.hasText("Pace (ppm)"));
    EXPECT_TRUE(single.hasText("Sense (ppm)"));
    expectRect(rects(single)[2], 117, 95 - 50, 3, 50);  // 100 % reaches the top of the axis
    EXPECT_EQ(single.textAt(115, 95 - 51), " 100");

    // The atrial chart reads the atrial counts; a zero total keeps the frame.
    RecordingCanvas atrial;
    report::drawRateHistogram(atrial, report::Chamber::Atrial, 21, StatSnapshot{}, 20, 80);
    EXPECT_EQ(rects(atrial).size(), 10u);
    EXPECT_EQ(atrial.of("line").size(), 4u);
    EXPECT_TRUE(atrial.hasText("A Pace (ppm)"));
    EXPECT_TRUE(atrial.hasText("A Sense (ppm)"));
    EXPECT_EQ(atrial.textAt(23, 99), " 0");
}

TEST(ReportCharts, StatGraphSingleChamberFixedPercentages) {
    StatSnapshot s;
    s.statC[0] = 40;  // paced beats only
    RecordingCanvas c;
    report::drawStatGraph(c, 2, s, 15, 100);
    const double x0 = 65, b = 125;
    const auto r = rects(c);
    ASSERT_EQ(r.size(), 7u);
    expectRect(r[0], x0 + 5, b - 50, 5, 50);
    for (std::size_t i = 1; i < 7; ++i) EXPECT_EQ(r[i][3], 0);
    EXPECT_EQ(c.textAt(x0 + 3, b - 51), "100.00 %");
    EXPECT_EQ(c.textAt(x0 + 13, b - 1), "0.00 %");
    EXPECT_EQ(c.textAt(x0 + 68, b - 1), "0.00 %");
    for (auto [label, dx] : {std::pair{"Pace", 4.0}, {"Sens", 14.0}, {"<80", 29.0}, {">140", 69.0}})
        EXPECT_EQ(c.textAt(x0 + dx, b + 3), label);
    EXPECT_EQ(c.textAt(x0 + 50, b + 6), "Sensing");
    EXPECT_EQ(c.textAt(x0 + 10, b - 65), "Rate Histogram");
    EXPECT_EQ(c.of("line").size(), 3u);  // y axis, the line between the groups, x axis

    // Bins as shares of all beats, not rounded: 1 of 3.
    StatSnapshot bins;
    bins.statC = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    RecordingCanvas b3;
    report::drawStatGraph(b3, 9, bins, 15, 100);
    expectRect(rects(b3)[0], x0 + 5, b - 100.0 / 3 / 2, 5, 100.0 / 3 / 2);
    EXPECT_EQ(b3.textAt(x0 + 13, b - 200.0 / 3 / 2 - 1), "66.67 %");
}

TEST(ReportCharts, StatGraphDualChamberRoundedShares) {
    StatSnapshot s;
    s.statC[5] = 1;  // StatC6 atrial paced
    s.statC[6] = 2;  // StatC7 atrial sensed; ventricular total 0
    RecordingCanvas c;
    report::drawStatGraph(c, 12, s, 15, 100);
    const double x0 = 65, b = 125;
    const auto r = rects(c);
    ASSERT_EQ(r.size(), 4u);
    expectRect(r[0], x0 + 5, b - 16.665, 5, 16.665);
    expectRect(r[1], x0 + 15, b - 33.335, 5, 33.335);
    expectRect(r[2], x0 + 30, b, 5, 0);
    EXPECT_EQ(c.textAt(x0 + 3, b - 17.665), " 33.33 %");
    EXPECT_EQ(c.textAt(x0 + 13, b - 34.335), " 66.67 %");
    EXPECT_EQ(c.textAt(x0 + 28, b - 1), " 0 %");
    for (auto [label, dx] : {std::pair{"A Pace", 4.0}, {"A Sens", 14.0}, {"V Pace", 29.0}, {"V Sens", 39.0}})
        EXPECT_EQ(c.textAt(x0 + dx, b + 3), label);
    // No font before the axes: "%" takes the caller's; labels in 7 points.
    EXPECT_EQ(c.calls[0].op, "lineWidth");
    EXPECT_EQ(c.calls[2].op, "text");
    EXPECT_EQ(c.of("font")[0].n[1], 7);
}

TEST(ReportCharts, ImpedanceChartColumnsByMonthAndMode) {
    StatSnapshot s;
    s.lead.Mon = {3, 0, 13, 5, 0, 0};  // months in entries 0 and 3 only
    s.lead.A = {250, 0, 0, 249, 0, 0};
    s.lead.V = {1500, 0, 0, 1501, 0, 0};
    s.lead.LV = {700, 0, 0, 700, 0, 0};
    RecordingCanvas c;
    report::drawImpedanceChart(c, 28, 8 /* DDD */, s, 105, 140);
    // Entry 3 (May) first at tx, then entry 0 (March) at tx + 12.
    EXPECT_EQ(c.textAt(106, 145), "May");
    EXPECT_EQ(c.textAt(118, 145), "March");
    EXPECT_EQ(c.textAt(106, 140), "LO");  // 249 ohms atrial
    const auto r = rects(c);
    ASSERT_EQ(r.size(), 3u);
    expectRect(r[0], 111, 140 - 43, 2, 43);  // 1501: the fixed high bar
    EXPECT_EQ(c.textAt(110, 96), "HI");
    expectRect(r[1], 119, 140 - 250 / 35.0, 2, 250 / 35.0);
    EXPECT_EQ(c.textAt(117, 140 - 250 / 35.0 - 1), " 250");
    expectRect(r[2], 123, 140 - 1500 / 35.0, 2, 1500 / 35.0);
    EXPECT_EQ(c.textAt(121, 140 - 1500 / 35.0 - 1), " 1500");
    EXPECT_EQ(c.textAt(107, 142), "A");
    EXPECT_EQ(c.textAt(111, 142), "V");
    EXPECT_FALSE(c.hasText("LV"));
    EXPECT_EQ(c.textAt(100, 93), "Ohms");
    EXPECT_EQ(c.textAt(183, 143), "Months");

    // Model 21 in OFF: the month name and the LV column only.
    RecordingCanvas off;
    report::drawImpedanceChart(off, 21, 25, s, 105, 140);
    EXPECT_FALSE(off.hasText("A"));
    EXPECT_FALSE(off.hasText("V"));
    EXPECT_EQ(off.textAt(115, 142), "LV");
    EXPECT_EQ(rects(off).size(), 2u);

    // Model 19: the ventricular column without a letter, the name at x + 4.
    RecordingCanvas single;
    report::drawImpedanceChart(single, 19, 0, s, 105, 140);
    EXPECT_EQ(single.textAt(109, 142), "May");
    EXPECT_EQ(single.textAt(121, 142), "March");
    EXPECT_FALSE(single.hasText("V"));
    EXPECT_EQ(rects(single).size(), 2u);
}
