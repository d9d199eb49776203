// Newer-family statistics graphs and printouts: the rate and AV histograms,
// the impedance trend, the thermal lines per tab and the page columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "statistics/newer_stat_grids.h"
#include "statistics/newer_stat_print.h"
#include "statistics/stat_graphs.h"

using namespace statistics;

namespace {

constexpr double kW = 8895, kH = 4935;

// The bar (a line 10 pixels wide) at x, and the texts of a colour.
const GraphOp* barAt(const Graph& g, double x) {
    for (const auto& op : g)
        if (op.kind == GraphOp::Kind::Line && op.widthPx == kBarWidthPx && op.x1 == x) return &op;
    return nullptr;
}
std::vector<std::string> textsAt(const Graph& g, double y) {
    std::vector<std::string> out;
    for (const auto& op : g)
        if (op.kind == GraphOp::Kind::Text && op.y1 == y) out.push_back(op.text);
    return out;
}
const GraphOp* textOf(const Graph& g, const std::string& t) {
    for (const auto& op : g)
        if (op.kind == GraphOp::Kind::Text && op.text == t) return &op;
    return nullptr;
}

}  // namespace

TEST(NewerStatisticsGraphs, RateHistogramShares) {
    CountsCells cells;
    cells[0] = {"10", "30", "0", "0", "0"};  // AP
    cells[1] = {"60", "0", "0", "0", "0"};   // AS
    cells[2] = {"0", "50", "0", "0", "0"};   // VP: every ventricular event paced at 80..100
    cells[3] = {"0", "0", "0", "0", "0"};
    const Graph g = rateHistogram(cells, 28, kW, kH);
    const double foot = std::round(kH - 600);
    const double perPercent = (foot - 300) / 100;
    const GraphOp* ap0 = barAt(g, 1000);
    ASSERT_TRUE(ap0);
    EXPECT_EQ(ap0->colour, (Rgb{220, 50, 50}));
    EXPECT_EQ(ap0->y1, std::round(foot - perPercent * 10));
    EXPECT_EQ(ap0->y2, foot);
    const GraphOp* vp1 = barAt(g, 2500 + 600);
    ASSERT_TRUE(vp1);
    EXPECT_EQ(vp1->y1, 300);  // 100 % reaches 300
    EXPECT_EQ(vp1->colour, (Rgb{10, 10, 10}));
    EXPECT_TRUE(textOf(g, "100.00"));
    EXPECT_TRUE(textOf(g, "60.00"));
    EXPECT_EQ(barAt(g, 1000 + 900)->colour, (Rgb{100, 100, 100}));
    EXPECT_EQ(textOf(g, "Counts (%)")->x1, 0);

    // Single-chamber models: no atrial bars; a zero total labels 0 as a number.
    const Graph single = rateHistogram(CountsCells(), 16, kW, kH);
    EXPECT_FALSE(barAt(single, 1000));
    EXPECT_FALSE(barAt(single, 1300));
    ASSERT_TRUE(barAt(single, 1600));
    EXPECT_EQ(barAt(single, 1600)->y1, foot);
    EXPECT_TRUE(textOf(single, " 0 "));
}

TEST(NewerStatisticsGraphs, AvHistogramOfTheWorkedRow) {
    const auto row = avRow({1, 2, 3, 4});
    const Graph g = avHistogram(row, 8775, 5175);
    const double foot = std::round(5175 - 600);
    const double perPercent = (foot - 300) / 100;
    const std::vector<std::string> labels = {"40.0", "30.0", "20.0", "10.0"};
    const std::vector<double> values = {40, 30, 20, 10};
    for (std::size_t j = 0; j < 4; ++j) {
        const GraphOp* bar = barAt(g, 1200 + 1000.0 * j);
        ASSERT_TRUE(bar) << j;
        EXPECT_DOUBLE_EQ(bar->y1, foot - perPercent * values[j]);
        EXPECT_EQ(bar->colour, (Rgb{220, 50, 50}));
        const GraphOp* label = textOf(g, labels[j]);
        ASSERT_TRUE(label) << labels[j];
        EXPECT_EQ(label->x1, 1200 + 1000.0 * j);
    }
    const Graph zero = avHistogram({"0", "0", "", "x"}, 8775, 5175);
    EXPECT_EQ(std::count_if(zero.begin(), zero.end(), [](const GraphOp& op) { return op.text == " 0 "; }), 4);
}

TEST(NewerStatisticsGraphs, ImpedanceTrendReadsTheGridBack) {
    LeadValues ohms;
    ohms.Mon = {1, 2, 0, 3, 0, 0};
    ohms.Yr = {24, 24, 0, 24, 0, 0};
    ohms.A = {135, 520, 0, 0, 0, 0};
    ohms.V = {762, 1600, 0, 250, 0, 0};
    ohms.LV = {1619, 1500, 0, 249, 0, 0};
    const auto rows = impedanceRows(ohms, 28, 0, false);  // VVI: the atrial cells stay empty
    std::array<ImpedanceEntry, kLeadEntries> entries;
    for (std::size_t i = 0; i < kLeadEntries; ++i)
        entries[i] = readBackImpedance(
            {rows[i].monthYear, rows[i].a.value_or(""), rows[i].v.value_or(""), rows[i].lv.value_or("")});
    EXPECT_EQ(entries[0].month, 1);
    EXPECT_EQ(entries[2].month, 0);  // "No Rec"
    EXPECT_FALSE(entries[0].a);
    EXPECT_EQ(entries[0].v, 762);
    EXPECT_EQ(entries[1].v, 1600);  // "HIGH"

    const Graph g = impedanceGraph(entries, 28, false, 9015, 4935);
    const double H = 4935;
    // Entries are drawn from index 5 down, months without a record skipped:
    // March in slot 0, February in slot 1, January in slot 2.
    const GraphOp* mar = textOf(g, "Mar");
    const GraphOp* jan = textOf(g, "Jan");
    ASSERT_TRUE(mar && jan);
    EXPECT_EQ(mar->x1, 1000);
    EXPECT_EQ(jan->x1, 1000 + 2 * 1200);
    for (const auto& op : g) {
        if (op.kind == GraphOp::Kind::Text && (op.text == "Jan" || op.text == "Feb" || op.text == "Mar")) {
            EXPECT_EQ(op.colour, kBlack) << op.text;
        }
    }
    // No atrial bars: the atrial cells are empty.
    EXPECT_FALSE(barAt(g, 1000));
    EXPECT_FALSE(barAt(g, 2200));
    // March V = 250: a 200-twip bar; February V HIGH: to H - 4300; January 762.
    EXPECT_EQ(barAt(g, 1400)->y1, H - 800);
    EXPECT_EQ(barAt(g, 1400)->colour, (Rgb{20, 20, 20}));
    EXPECT_EQ(barAt(g, 2600)->y1, H - 4300);
    EXPECT_EQ(barAt(g, 3800)->y1, H - 800 - 2 * (762 - 250));
    ASSERT_TRUE(textOf(g, "HIGH"));
    EXPECT_EQ(textOf(g, "HIGH")->colour, kRed);
    EXPECT_EQ(textOf(g, "HIGH")->y1, 400);
    EXPECT_EQ(textsAt(g, H - 950 - 200 * 14), (std::vector<std::string>{" 1650 "}));

    // With bi-ventricular pacing on, LV bars; a LOW value is a stub with a red label.
    LeadValues lv = ohms;
    const auto biv = impedanceRows(lv, 21, 8, true);
    std::array<ImpedanceEntry, kLeadEntries> e2;
    for (std::size_t i = 0; i < kLeadEntries; ++i)
        e2[i] =
            readBackImpedance({biv[i].monthYear, biv[i].a.value_or(""), biv[i].v.value_or(""), biv[i].lv.value_or("")});
    const Graph g2 = impedanceGraph(e2, 21, true, 9015, H);
    const GraphOp* lvMar = barAt(g2, 1800);
    ASSERT_TRUE(lvMar);
    EXPECT_EQ(lvMar->colour, (Rgb{120, 100, 120}));
    EXPECT_EQ(lvMar->y1, H - 500);  // 249: LOW stub
    EXPECT_TRUE(textOf(g2, "LV"));
    EXPECT_EQ(barAt(g2, 3400)->colour, (Rgb{210, 50, 50}));  // January's atrial bar (135: LOW)
    // A LOW cell reads back as 0 ohms, whose label would stand on the stub
    // and the lead letters under the axis; it stands as far above its stub
    // as a value's label above its bar.
    std::vector<double> lowTops;
    for (const GraphOp& op : g2)
        if (op.kind == GraphOp::Kind::Text && op.text == "LOW") lowTops.push_back(op.y1);
    EXPECT_EQ(lowTops, (std::vector<double>{H - 900, H - 900, H - 900}));

    // Without a reading the graph holds only the frame, the scale and the titles.
    const Graph empty = impedanceGraph({}, 28, false, 9015, H);
    EXPECT_FALSE(std::any_of(empty.begin(), empty.end(), [](const GraphOp& op) { return op.widthPx == kBarWidthPx; }));
}

TEST(NewerStatisticsPrint, ThermalLinesPerTab) {
    NewerPrintContext c;
    c.tab = static_cast<int>(StatTab::Counts);
    c.modelCaption = "Dadeza";
    c.serialCaption = " C 2828 ";
    c.now = LogClock{2026, 3, 5, 9, 7, 3};
    GridSnapshot& g = c.grid;
    g.cells.push_back(std::vector<std::string>(kCountsHeadings.begin(), kCountsHeadings.end()));
    for (int r = 0; r < 4; ++r)
        g.cells.push_back({"05/03/26-09:00:00", "A Pace", " 261", "99.62", "261", "0", "0", "0", "0"});
    g.currentRow = 1;
    const auto lines = newerThermalLines(c);
    ASSERT_EQ(lines.size(), 7u + 4 * 8);
    EXPECT_EQ(lines[0], "Amsel Quvantor Ltd");
    EXPECT_EQ(lines[1], "05/03/26   09:07:03");
    EXPECT_EQ(lines[3], "Model-Dadeza");
    EXPECT_EQ(lines[4], "SrNo-C 2828");
    EXPECT_EQ(lines[5], "Pace/Sens Counts");
    EXPECT_EQ(lines[6], "Date: 05/03/26-09:00:00");
    EXPECT_EQ(lines[7], "P/S:A Pace");
    EXPECT_EQ(lines[8], "Total:261");
    EXPECT_EQ(lines[10], "<=80 ppm:261");

    // An episode row: the headings keep their line break.
    NewerPrintContext at = c;
    at.tab = static_cast<int>(StatTab::AtEpisodes);
    at.grid.cells = {std::vector<std::string>(kEpisodeHeadings.begin(), kEpisodeHeadings.end()),
                     {"d", " 31/ 12/ 19- 23: 50", " 1/ 1/ 20- 0: 10", " 0: 20"}};
    const auto atLines = newerThermalLines(at);
    ASSERT_EQ(atLines.size(), 10u);
    EXPECT_EQ(atLines[7], "Start Time\r\n(dd/mm/yy hr:min):31/ 12/ 19- 23: 50");
    EXPECT_EQ(atLines[9], "Duration \r\n(hr:min):0: 20");

    // A grid never filled: "Date: " alone and one line holding only ":".
    NewerPrintContext empty = c;
    empty.tab = static_cast<int>(StatTab::Others);
    empty.grid.cells = {{"", ""}, {"", ""}};
    const auto emptyLines = newerThermalLines(empty);
    EXPECT_EQ(std::vector<std::string>(emptyLines.begin() + 6, emptyLines.end()),
              (std::vector<std::string>{"Date: ", ":"}));

    // The counts tab before any reading: rows past the grid are left out.
    NewerPrintContext bare = c;
    bare.grid.cells = {{"", ""}, {"", ""}};
    EXPECT_EQ(newerThermalLines(bare).size(), 8u);
}

TEST(NewerStatisticsPrint, PageColumnsAndGraphTabs) {
    EXPECT_EQ(pageColumnOfCell(1), 5);
    EXPECT_EQ(pageColumnOfCell(4), 41);
    NewerPrintContext c;
    c.tab = static_cast<int>(StatTab::AvCounts);
    c.serialCaption = "C 2828";
    c.windowTitle = "Dadeza DDD";
    c.now = LogClock{2026, 3, 5, 9, 7, 3};
    c.grid.cells = {std::vector<std::string>(kAvHeadings.begin(), kAvHeadings.end()),
                    {"05/03/26-09:00:00", "4", "3", "2", "1"}};
    const PageDocument page = newerPage(c);
    const auto texts = pageTexts(page);
    EXPECT_EQ(texts[1], "Amsel Quvantor Ltd, Pacemaker Statistics  05/03/26  9:7:3");
    EXPECT_EQ(texts[3], "Dadeza DDD");
    EXPECT_EQ(texts[4], "Serial No.  - C 2828");
    EXPECT_EQ(texts[5], "Statistics   - AV Conduction");
    EXPECT_EQ(texts[6], "Date         - 05/03/26-09:00:00");
    std::vector<std::pair<int, std::string>> cells;
    for (const auto& op : page)
        if (op.kind == PageOp::Kind::Text && !op.endLine) cells.emplace_back(op.column, op.text);
    EXPECT_EQ(
        cells,
        (std::vector<std::pair<int, std::string>>{
            {5, "AP/VP"}, {17, "AP/VS"}, {29, "AS/VS"}, {41, "AS/VP"}, {5, "4"}, {17, "3"}, {29, "2"}, {41, "1"}}));
    EXPECT_EQ(page.front().size, 11);

    c.tab = static_cast<int>(StatTab::RateHistogram);
    const PageDocument graph = newerPage(c);
    EXPECT_EQ(graph.back().kind, PageOp::Kind::Picture);
    EXPECT_TRUE(isGraphTab(1) && isGraphTab(3) && isGraphTab(5));
    EXPECT_FALSE(isGraphTab(0) || isGraphTab(8));
}
