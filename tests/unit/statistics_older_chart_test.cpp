// Older-family statistics window in numbers: grid headings and rows, bar
// charts and labels, the thermal lines and print job, the printed page.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/printer_lines.h"
#include "statistics/older_stat_chart.h"
#include "statistics/older_stat_print.h"
#include "statistics/stat_numbers.h"
#include "statistics/stat_printing.h"
#include "statistics_test_support.h"

using namespace statistics;

namespace {

// Counters are numbered from 1 in the order of the list; those past its end keep their initial
// value.
OlderCounters counters(std::initializer_list<std::int64_t> values) {
    OlderCounters c;
    int k = 1;
    for (auto v : values) c.set(k++, v);
    return c;
}

std::string label(const OlderCharts& c, ChartItem i) { return c.label(i); }

// For code 12, counter 1 is the ventricular pace count, 2 and 3 the noise counts, 4 the AT count,
// 5 the ventricular sense count, and 6 and 7 the atrial pace and sense counts.
const OlderCounters kO1 = counters({258, 9, 10, 8, 5, 6, 7});         // code 12
// For code 3, counter 1 is the pace count, 2 and 3 the noise counts, 4 the extra systoles, and 5
// to 9 the five rate bins of sensed beats, 50 in total.
const OlderCounters kO2 = counters({10, 2, 1, 3, 5, 10, 20, 10, 5});  // code 3

}  // namespace

// Headings have two lines, a group title and a column title. The number of columns depends on the
// code: 12 with the rate bins, 9 for two chambers and 10 where an AF count is added. Only the
// listed columns are compared.
TEST(OlderStatisticsGrid, HeadingsPerFamily) {
    const struct {
        int model;
        std::size_t columns;
        std::vector<std::pair<int, std::pair<std::string, std::string>>> headings;
    } cases[] = {
        {3,
         12,
         {{1, {"    Date", "    Date"}},
          {2, {"     Pace / Sense ", "   P "}},
          {4, {"                             Sensed ", "   <80 "}},
          {8, {"                             Sensed ", "  >140 "}},
          {9, {"", "Noise "}},
          {10, {"", "Noise Pace"}},
          {11, {"", "Extra sys"}}}},
        {6,
         9,
         {{2, {"   Atrium  ", "   P "}},
          {5, {"   Ventricle  ", "   S "}},
          {6, {" Noise ", ""}},
          {7, {" N Pace", ""}},
          {8, {"    ", ""}}}},
        {12, 9, {{8, {" AT Count", ""}}}},
        {24, 10, {{8, {" AT Count", ""}}, {9, {" AF Count", ""}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const HistoryLayout l = historyLayout(c.model);
        // Must hold before the columns below are indexed.
        ASSERT_EQ(l.columns.size(), c.columns);
        EXPECT_EQ(l.columns[0].width, 100);
        EXPECT_EQ(l.columns[1].width, 2200);
        for (const auto& [col, h] : c.headings) {
            EXPECT_EQ(l.columns[static_cast<std::size_t>(col)].heading0, h.first) << col;
            EXPECT_EQ(l.columns[static_cast<std::size_t>(col)].heading1, h.second) << col;
        }
    }
    EXPECT_EQ(historyLayout(3).columns[4].width, 800);
}

// The row order differs from the counter order: column 0 is an empty margin, then come the stamp
// without its outer spaces, the paced and sensed counts, the noise counts and the extra counts.
TEST(OlderStatisticsGrid, RowsOfTheWorkedReadings) {
    const auto dual = historyRow(12, kO1, "  11/12/26-02:45:10 AM ");
    EXPECT_EQ(dual, (std::vector<std::string>{"", "11/12/26-02:45:10 AM", "6", "7", "258", "5", "9", "10", "8"}));
    const auto af = historyRow(24, counters({1, 2, 3, 4, 5, 6, 7, 8, 9}), "x");
    EXPECT_EQ(af.size(), 10u);
    EXPECT_EQ(af[9], "9");
    const auto single = historyRow(3, kO2, " ");
    // The cell with 50 is no counter but the sum of the bins 5, 10, 20, 10 and 5, written with a
    // leading space. The blank stamp is trimmed to an empty cell.
    EXPECT_EQ(single, (std::vector<std::string>{"", "", "10", " 50", "5", "10", "20", "10", "5", "2", "1", "3"}));
    // The row reads back as the counters it shows.
    EXPECT_EQ(countersOfRow(3, single), kO2);
    // Counter 1 comes back from column 4, so reading a row needs the same model code that built
    // it.
    EXPECT_EQ(countersOfRow(12, dual).value(1), 258);
}

// The same reading gets differently spaced labels when appended and when its row is clicked. The
// printouts take over the label text as it is, so these spaces are part of the result.
TEST(OlderStatisticsCharts, WorkedLabelsAfterAppendAndClick) {
    // Each chamber has its own total: 6 and 7 of 13 give 46.15 and 53.85, and 258 and 5 of 263
    // give 98.1 and 1.9. Noise pacing is a share of the ventricular pace count, 10 of 258, or
    // 3.88. The noise count itself is shown as a plain number.
    const OlderCharts o1 = chartsOfReading(12, kO1);
    EXPECT_EQ(label(o1, ChartItem::S80), "46.15%");
    EXPECT_EQ(label(o1, ChartItem::S100), "53.85%");
    EXPECT_EQ(label(o1, ChartItem::S120), "98.1%");
    EXPECT_EQ(label(o1, ChartItem::S140), "1.9%");
    EXPECT_EQ(label(o1, ChartItem::Np), "3.88%");
    EXPECT_EQ(label(o1, ChartItem::Ncnt), "9");
    // Two-chamber codes use the S80 to S140 items for their four counts and leave the Pace item
    // undrawn.
    EXPECT_FALSE(o1.drawn[static_cast<std::size_t>(ChartItem::Pace)]);

    // The click path starts from the text of the row, so the counters are parsed back before the
    // percentages are worked out.
    const OlderCharts clicked = chartsOfRow(12, historyRow(12, kO1, "x"));
    EXPECT_EQ(label(clicked, ChartItem::S80), " 46.15 %");
    EXPECT_EQ(label(clicked, ChartItem::S120), " 98.1 %");
    EXPECT_EQ(label(clicked, ChartItem::Np), "3.88%");

    // With one chamber every share is taken of 10 paced + 50 sensed = 60: the first bin is 5 of
    // 60, 8.333, and noise pacing 1 of 60, 1.667. Bins have three decimals, Pace and Sense two.
    const OlderCharts o2 = chartsOfReading(3, kO2);
    EXPECT_EQ(label(o2, ChartItem::S80), " 8.333 %");
    EXPECT_EQ(label(o2, ChartItem::S100), " 16.667%");
    EXPECT_EQ(label(o2, ChartItem::Pace), "16.67%");
    EXPECT_EQ(label(o2, ChartItem::Sense), "83.33%");
    EXPECT_EQ(label(o2, ChartItem::Np), " 1.667%");
    const OlderCharts o2click = chartsOfRow(3, historyRow(3, kO2, "x"));
    EXPECT_EQ(label(o2click, ChartItem::Pace), " 16.67 %");
    EXPECT_EQ(label(o2click, ChartItem::S100), " 16.667%");
}

// A total of zero must give 0 percent without a division. The bar then has no height and its top
// lies on the foot line at 5040.
TEST(OlderStatisticsCharts, ZeroTotalsGiveZeroBars) {
    const OlderCharts dual = chartsOfReading(6, counters({0, 0, 0, 0, 0, 0, 0}));
    for (ChartItem i : {ChartItem::S80, ChartItem::S100, ChartItem::S120, ChartItem::S140, ChartItem::Np}) {
        EXPECT_EQ(label(dual, i), "0%");
        EXPECT_EQ(dual.bar(i).height, 0);
        EXPECT_EQ(dual.bar(i).top, 5040);
    }
    const OlderCharts single = chartsOfReading(2, counters({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(label(single, ChartItem::Pace), "0%");
    EXPECT_EQ(label(single, ChartItem::S80), " 0 %");
    // A row no append wrote counts as zeros.
    EXPECT_EQ(label(chartsOfRow(2, {}), ChartItem::S160), " 0%");
}

// A bar holds its height, its top and a third position 200 above the top. At 100 percent the top
// is 5040 - 4765 = 275 and the third value 75.
TEST(OlderStatisticsCharts, BarsGrowWithThePercentageAndStayInTheFrame) {
    EXPECT_EQ(percentBar(100), (Bar{4765, 275, 75}));
    EXPECT_EQ(percentBar(0), (Bar{0, 5040, 4840}));
    // The height is cut, not rounded: 12 x 4765 / 100 is 571.8 and gives 571.
    EXPECT_EQ(percentBar(12).height, 571);  // Int(12 x 4765 / 100)
    EXPECT_EQ(percentBar(13).height, 619);
    int previous = -1;
    // Steps of a tenth are counted in whole numbers, so no rounding error builds up over the loop.
    // Starting from -1 lets the height 0 pass the first comparison.
    for (int tenth = 0; tenth <= 1000; ++tenth) {
        const int h = percentBar(tenth / 10.0).height;
        EXPECT_GE(h, previous) << tenth;
        previous = h;
    }
    // 250 percent would put the top far above the frame, so the top is held at 0.
    EXPECT_EQ(percentBar(250).top, 0);  // noise pacing above the pace count stays in the frame

    // The noise bar compares two counts instead of a percentage and stands on 4995. Equal counts
    // fill the frame, and 1 against 1000 leaves a height of 5 with its top at 4990.
    EXPECT_EQ(noiseBar(9, 9).height, 4995);
    EXPECT_EQ(noiseBar(9, 9).top, 0);
    EXPECT_EQ(noiseBar(50, 1).height, 4995);  // above the frame: clamped
    EXPECT_EQ(noiseBar(1, 0).height, 4995);   // divisor 0 taken as 1
    EXPECT_EQ(noiseBar(1, 1000), (Bar{5, 4990, 4790}));
}

// Seven heading lines come first, then the counts. The print time is taken from the clock in
// 24-hour form, while the Dt line repeats the stamp of the selected row with its AM or PM.
TEST(OlderStatisticsPrint, ThermalLinesOfBothGroups) {
    OlderPrintContext dual;
    dual.modelCode = 12;
    dual.modelCaption = "Halvor-DR";
    dual.serialCaption = " 1212";
    dual.now = LogClock{2026, 12, 11, 14, 45, 10};
    dual.selectedRow = historyRow(12, kO1, "11/12/26-02:45:10 PM");
    // The percentages are printed from these chart labels, not worked out again, so charts and
    // selectedRow must come from the same reading.
    dual.charts = chartsOfReading(12, kO1);
    EXPECT_EQ(olderThermalLines(dual),
              (std::vector<std::string>{"Amsel Quvantor Ltd", "11/12/26   14:45:10", "*** STATISTICS ***",
                                        "  Pace / Sens Counts  ", "Model-Halvor-DR", "SrNo- 1212",
                                        "Dt:11/12/26-02:45:10 PM", "APCnt:46.15%", "ASCnt:53.85%", "VPCnt:98.1%",
                                        "VSCnt:1.9%", "Ns Cnt-9", "Ns Pace-3.88%", "AT Count 8"}));
    dual.modelCode = 6;
    // Code 6 has a blank heading over its last column, so the count is printed behind spaces
    // instead of a name.
    EXPECT_EQ(olderThermalLines(dual).back(), "         8");

    OlderPrintContext single = dual;
    // Model code, row and charts change together, because the code decides how the other two are
    // read.
    single.modelCode = 3;
    single.selectedRow = historyRow(3, kO2, "d");
    single.charts = chartsOfReading(3, kO2);
    const auto lines = olderThermalLines(single);
    // Seven heading lines, pace and sense, five rate bins and two noise lines make 16.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[7], "PCnt:16.67%");
    EXPECT_EQ(lines[8], "SCnt:83.33%");
    EXPECT_EQ(lines[9], "S < 80bpm- 8.333 %");
    EXPECT_EQ(lines[10], "S < 100bpm- 16.667%");
    EXPECT_EQ(lines[13], "S > 140bpm- 8.333%");
    EXPECT_EQ(lines[14], "Ns Cnt-2");
    EXPECT_EQ(lines[15], "Ns Pace- 1.667%");
}

// The job sends nothing itself: each step says what to send, and the caller reports back. Each
// acknowledged line releases the next one, and the end frame follows the last acknowledgement.
TEST(OlderStatisticsPrint, ThermalJobSendsEveryLineThenTheEndFrame) {
    const std::vector<std::string> lines = {"Amsel Quvantor Ltd", "b", "c"};
    ThermalPrintJob job(lines);
    ThermalStep s = job.start();
    std::vector<std::string> sent;
    while (s.kind == ThermalStep::Kind::SendLine) {
        // The line feed is added by the job, so callers pass lines without one.
        sent.push_back(s.line);
        s = job.onAck(true);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"Amsel Quvantor Ltd\n", "b\n", "c\n"}));
    ASSERT_EQ(s.kind, ThermalStep::Kind::SendEnd);
    EXPECT_EQ(stattest::wireHex(s.frame), "F7 01 01 4E 89 FF");
    EXPECT_EQ(s.watchdogMs, 6000);
    // The end frame has its own report, onEndSent, and needs no acknowledgement to finish the job.
    EXPECT_EQ(job.onEndSent().kind, ThermalStep::Kind::Done);

    // A missing acknowledgement ends the job at once. The message counts lines from 1, so silence
    // on the first line gives No Reply 1, and after one good line No Reply 2.
    ThermalPrintJob first(lines);
    first.start();
    s = first.onAck(false);
    EXPECT_EQ(s.kind, ThermalStep::Kind::NoReply);
    EXPECT_EQ(s.message, "No Reply 1");
    EXPECT_EQ(first.onAck(true).kind, ThermalStep::Kind::Done);  // nothing after the failure

    ThermalPrintJob later(lines);
    later.start();
    later.onAck(true);
    s = later.onAck(false);
    EXPECT_EQ(s.message, "No Reply 2");

    // The line frame: F5, the count, the characters with their LF.
    ThermalPrintJob one({"AB"});
    // The count includes the line feed: two characters and LF make 3.
    EXPECT_EQ(stattest::wireHex(one.start().frame),
              stattest::hex(telemetry::wireForm(std::vector<std::uint8_t>{0xF5, 3, 'A', 'B', '\n'})));
}

// The answer is read as a number after trimming, so " 2 " and "1.0" are valid; empty text, letters
// and other numbers choose no printer.
TEST(OlderStatisticsPrint, PrinterChoiceAndIdentifiedPacemaker) {
    const struct {
        const char* answer;
        StatPrinter printer;
    } answers[] = {{"1", StatPrinter::Thermal}, {" 2 ", StatPrinter::Page}, {"3", StatPrinter::None},
                   {"", StatPrinter::None},     {"x", StatPrinter::None},   {"1.0", StatPrinter::Thermal}};
    for (const auto& a : answers) EXPECT_EQ(choosePrinter(a.answer), a.printer) << a.answer;

    // The number 65535 means no pacemaker, with or without the C prefix and outer spaces, and so
    // does the row of dots. A row of dashes is accepted as a caption.
    for (const char* none : {"65535", " 65535", "C 65535", "......", "65535 "})
        EXPECT_FALSE(pacemakerIdentified(none)) << none;
    for (const char* some : {" 1212", "C 2828", "-----"}) EXPECT_TRUE(pacemakerIdentified(some)) << some;
}

// The counters repeat the code 12 example with an AF count of 3 added, so the percentages are the
// same as on the charts. The time in the title is unpadded, 9:7:3, unlike the thermal heading.
TEST(OlderStatisticsPrint, PageHoldsTitleIdentityAndCountRows) {
    OlderPrintContext c;
    c.modelCode = 24;
    c.serialCaption = " 2424";
    c.windowTitle = "Halvor DR-AM";
    c.now = LogClock{2026, 3, 5, 9, 7, 3};
    c.selectedRow = historyRow(24, counters({258, 9, 10, 8, 5, 6, 7, 0, 3}), "05/03/26-09:00:00 AM");
    c.charts = chartsOfReading(24, counters({258, 9, 10, 8, 5, 6, 7, 0, 3}));
    const PageDocument page = olderPage(c);
    const auto texts = pageTexts(page);
    EXPECT_EQ(texts[1], std::string(82, '_'));
    EXPECT_EQ(texts[2], "   Amsel Quvantor Ltd, Pacemaker Statistics  05/03/26  9:7:3");
    EXPECT_EQ(texts[4], "  Halvor DR-AM");
    EXPECT_EQ(texts[6], " Statistics :- Pacing and Sensing Counts ");

    // Titles at column 5, values at column 38 (serial and date at 26).
    std::vector<std::tuple<int, std::string>> placed;
    // Leaves out the texts at the left margin, so that only the label and value columns remain.
    // Their order is compared as well, which ties each value to the label before it.
    for (const auto& op : page)
        if (op.kind == PageOp::Kind::Text && op.column > 1) placed.emplace_back(op.column, op.text);
    const std::vector<std::tuple<int, std::string>> expected = {{5, "Serial No. "},
                                                                {26, " 2424"},
                                                                {5, "Date"},
                                                                {26, "05/03/26-09:00:00 AM"},
                                                                {5, "A Pace Count"},
                                                                {38, "46.15%"},
                                                                {5, "A Sense Count"},
                                                                {38, "53.85%"},
                                                                {5, "V Pace Count"},
                                                                {38, "98.1%"},
                                                                {5, "V Sense Count"},
                                                                {38, "1.9%"},
                                                                {5, "Noise Counts"},
                                                                {38, "9"},
                                                                {5, "Noise Pacing Counts"},
                                                                {38, "3.88%"},
                                                                {5, "AT Count"},
                                                                {38, " 8"},
                                                                {5, "AF Count"},
                                                                {38, " 3"}};
    EXPECT_EQ(placed, expected);

    // Code 25 takes the one-chamber layout. Its page ends with the extra systoles, counter 4 of
    // the reading, which is 3.
    c.modelCode = 25;
    c.selectedRow = historyRow(25, kO2, "d");
    c.charts = chartsOfReading(25, kO2);
    const auto single = pageTexts(olderPage(c));
    EXPECT_EQ(single[single.size() - 2], "Exe Systoles");
    EXPECT_EQ(single.back(), " 3");
}

namespace {

// A link that records every frame sent and acknowledges printer lines as scripted.
struct ScriptedPrinterLink {
    // Frames pile up over all calls of print, so a new link is needed for each printout that is
    // counted.
    std::vector<std::string> frames;
    // A negative value means that every line is acknowledged.
    int silentFromLine = -1;  // 0-based line from which no acknowledgement comes

    // Plays the caller's part: it takes each step of the job, records its frame and answers until
    // the job is done. On a missing reply it stores the message and stops, so no end frame is
    // recorded. messages must not be null in that case.
    std::vector<std::string> print(const std::vector<std::string>& lines, std::vector<std::string>* messages) {
        ThermalPrintJob job(lines);
        ThermalStep s = job.start();
        int line = 0;
        while (s.kind != ThermalStep::Kind::Done) {
            if (s.kind == ThermalStep::Kind::SendLine) {
                frames.push_back(stattest::wireHex(s.frame));
                // The line counter moves only when a silent line is set, because the first
                // condition ends the test early. With silentFromLine 0 the first comparison, 0 <
                // 0, already fails.
                s = job.onAck(silentFromLine < 0 || line++ < silentFromLine);
            } else if (s.kind == ThermalStep::Kind::SendEnd) {
                frames.push_back(stattest::wireHex(s.frame));
                s = job.onEndSent();
            } else {
                messages->push_back(s.message);
                break;
            }
        }
        return frames;
    }
};

// Line frames start with F5 and the end frame with F7, so the first byte in the hex text is enough
// to tell them apart.
std::size_t lineFrames(const std::vector<std::string>& frames) {
    return static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [](const std::string& f) { return f.rfind("F5 ", 0) == 0; }));
}

}  // namespace

// Runs the real line builder and the print job together for both layouts. The serial caption and
// charts are set but no row is selected; the number of lines depends on the model code alone, 14
// or 16.
TEST(OlderStatisticsPrint, ThermalPrintOverAScriptedLink) {
    OlderPrintContext c;
    c.serialCaption = " 1212";
    for (int model : {12, 3}) {
        c.modelCode = model;
        c.charts = chartsOfReading(model, model == 12 ? kO1 : kO2);
        std::vector<std::string> messages;
        ScriptedPrinterLink link;
        const auto frames = link.print(olderThermalLines(c), &messages);
        EXPECT_EQ(lineFrames(frames), model == 12 ? 14u : 16u);
        EXPECT_EQ(frames.back(), "F7 01 01 4E 89 FF");
        EXPECT_TRUE(messages.empty());

        ScriptedPrinterLink silent;
        // Silence from the first line leaves one recorded frame and one message, whatever the
        // length of the printout.
        silent.silentFromLine = 0;
        const auto none = silent.print(olderThermalLines(c), &messages);
        EXPECT_EQ(none.size(), 1u);
        EXPECT_EQ(messages, std::vector<std::string>{"No Reply 1"});
    }

    // "3", an empty answer, Cancel, or no identified pacemaker print nothing.
    EXPECT_EQ(decidePrinter(std::string("1"), " 1212"), StatPrinter::Thermal);
    EXPECT_EQ(decidePrinter(std::string(" 2 "), " 1212"), StatPrinter::Page);
    EXPECT_EQ(decidePrinter(std::string("3"), " 1212"), StatPrinter::None);
    EXPECT_EQ(decidePrinter(std::string(""), " 1212"), StatPrinter::None);
    EXPECT_EQ(decidePrinter(std::nullopt, " 1212"), StatPrinter::None);
    EXPECT_EQ(decidePrinter(std::string("1"), " 65535"), StatPrinter::None);
    EXPECT_EQ(decidePrinter(std::string("2"), "......"), StatPrinter::None);
    // Graphs take a number instead of typed text, and only 1 prints, on the page printer. The
    // choice 2 gives none, although it means the page printer in the text dialogue. The pacemaker
    // check applies here too.
    EXPECT_EQ(decideGraphPrinter(1, "C 2828"), StatPrinter::Page);
    EXPECT_EQ(decideGraphPrinter(2, "C 2828"), StatPrinter::None);
    EXPECT_EQ(decideGraphPrinter(1, "C 65535"), StatPrinter::None);
}
