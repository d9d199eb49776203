// The older families' statistics window offscreen: replayed readings as
// rows, a click loading a row back into the charts, the headings per model
// group, the column widths and the largest counts shown whole, the buttons,
// and its page printed to a PDF printer.
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <vector>

#include "cmdlog/cmdlog_file.h"
#include "platform/flat_button.h"
#include "platform/twips.h"
#include "statistics/older_stat_log.h"
#include "statistics/older_stat_print.h"
#include "statistics/stat_grid_columns.h"
#include "statistics/statistics_window.h"
#include "statistics_gui_support.h"
#include "window_audit.h"

using namespace statistics;
using namespace statgui;

namespace {

// Numbers the values from 1 in list order, so the first in the braces is counter 1. Counters past
// the end of a short list keep what a default OlderCounters holds.
OlderCounters counters(std::initializer_list<std::int64_t> values) {
    OlderCounters c;
    int k = 1;
    for (auto v : values) c.set(k++, v);
    return c;
}

// A cell that was never given an item reads as an empty string, so a check against "" passes for a
// missing item as well as for a blank one.
QString cellText(QTableWidget* grid, int row, int col) {
    const auto* item = grid->item(row, col);
    return item ? item->text() : QString();
}

// Clicks the middle of a grid cell.
void clickCell(QTableWidget* grid, int row, int col) {
    // Scrolling needs an item, so a cell without one falls back to column 2 of the same row. The
    // click itself goes by the model index, which exists either way, and visualRect gives viewport
    // coordinates, hence the viewport as the target.
    grid->scrollToItem(grid->item(row, col) ? grid->item(row, col) : grid->item(row, 2));
    const QRect r = grid->visualRect(grid->model()->index(row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

}  // namespace

// Goes the whole way from log file to window: entries are appended to a log on disk, read back,
// reduced to the statistics history and replayed into the grid.
TEST(StatisticsWindowGui, ThreeLoggedReadingsReplayAsRowsThreeToFive) {
    QTemporaryDir dir;
    const std::filesystem::path log = dir.filePath("S25000AM.iex").toStdString();
    // 0x61 and 0xA8 put together as 0x61A8 are 25000, the number in the file's name.
    const CmdLogHeader header{14, 0x61, 0xA8};
    // ASSERT_TRUE returns from the function it stands in, so the lambda must return void, and a
    // failed append ends that call only.
    auto add = [&](const CmdLogRec& rec) {
        const auto b = rec.bytes();
        ASSERT_TRUE(appendLogEntry(log, kCmdLogRecLen, b, header, header).ok);
    };
    const OlderCounters readings[] = {counters({10, 2, 1, 3, 5, 10, 20, 10, 5}), counters({20, 0, 0, 0, 1, 1, 1, 1, 1}),
                                      counters({0, 0, 0, 0, 0, 0, 0, 0, 0})};
    // Entries of another record type stand before, between and after the readings. The log then
    // holds seven entries, of which the history must pick out exactly three.
    CmdLogRec other;
    other.RecType = 1;
    add(other);
    for (int i = 0; i < 3; ++i) {
        add(olderStatisticsEntry(readings[i], LogClock{2024, 3, 5 + i, 15, 7, 9}, {}));
        add(other);
    }
    const OlderHistory history = olderHistory(readLogFile(log, kCmdLogRecLen));
    ASSERT_FALSE(history.error);
    ASSERT_EQ(history.readings.size(), 3u);

    // The window takes the text lookup as a function; here it is the support header's text, which
    // turns an id into its numbered text.
    OlderStatisticsWindow w(3, text);
    EXPECT_EQ(w.objectName(), "Fstat");
    EXPECT_EQ(w.windowTitle(), "Statistics");
    w.replayReadings(history.readings);
    auto* grid = child<QTableWidget>(&w, "MSFG1");
    // An empty grid has five rows and each reading adds one, so three readings make eight. They
    // fill rows 3 to 5, and the row after them stays blank.
    EXPECT_EQ(grid->rowCount(), 8);
    // The day comes first, hour 15 becomes 3 PM, and minute 7 and second 9 are not padded with
    // zeros.
    EXPECT_EQ(cellText(grid, 3, 1), "05/03/24-3:7:9 PM");
    EXPECT_EQ(cellText(grid, 4, 1), "06/03/24-3:7:9 PM");
    EXPECT_EQ(cellText(grid, 5, 1), "07/03/24-3:7:9 PM");
    EXPECT_EQ(cellText(grid, 3, 2), "10");
    // The sensed count is the sum of the five rate bins, 5 + 10 + 20 + 10 + 5 = 50. The leading
    // space belongs to the cell's text.
    EXPECT_EQ(cellText(grid, 3, 3), " 50");
    EXPECT_EQ(cellText(grid, 5, 3), " 0");
    EXPECT_EQ(cellText(grid, 6, 1), "");
    EXPECT_EQ(w.currentRow(), 5);
    // The charts show the newest reading: all zero, bars at the base line.
    EXPECT_EQ(child<QLabel>(&w, "Lpace")->text(), "0%");
    // With every counter zero the total is zero too, and the shares must still come out as 0.
    EXPECT_EQ(child<QLabel>(&w, "Ls80")->text(), " 0 %");
}

TEST(StatisticsWindowGui, ClickLoadsARowBackIntoTheCharts) {
    OlderStatisticsWindow w(3, text);
    w.show();
    w.appendReading(counters({10, 2, 1, 3, 5, 10, 20, 10, 5}), "05/03/24-03:07:09 PM");
    w.appendReading(counters({90, 0, 0, 0, 10, 0, 0, 0, 0}), "06/03/24-03:07:09 PM");
    // 90 paced out of 90 + 10 beats. Appending a reading also loads it into the charts, so the
    // older row has to be clicked to come back.
    EXPECT_EQ(child<QLabel>(&w, "Lpace")->text(), "90%");
    auto* grid = child<QTableWidget>(&w, "MSFG1");
    auto* tabs = child<QTabWidget>(&w, "SSTab1");
    tabs->setCurrentIndex(0);
    clickCell(grid, 3, 2);
    EXPECT_EQ(w.currentRow(), 3);
    // The total is 10 paced + 50 sensed = 60 beats: 10 / 60 is 16.67 %, the first bin 5 / 60 is
    // 8.333 % and the second 10 / 60 is 16.667 %. Spaces and decimals differ between the labels
    // and are compared exactly.
    EXPECT_EQ(child<QLabel>(&w, "Lpace")->text(), " 16.67 %");
    EXPECT_EQ(child<QLabel>(&w, "Ls80")->text(), " 8.333 %");
    EXPECT_EQ(child<QLabel>(&w, "Ls100")->text(), " 16.667%");
    EXPECT_EQ(child<QLabel>(&w, "Lnc")->text(), "2");
    EXPECT_EQ(w.selectedCounters(), counters({10, 2, 1, 3, 5, 10, 20, 10, 5}));
    // The pace bar: 16.67 % of 5415 - 650 twips, standing on 5040.
    const QRect pace = child<QFrame>(&w, "Pace")->geometry();
    // 16.67 % of 4765 twips is about 794, which puts the bar's top near 4246. Height and top are
    // each converted to pixels on their own, as the expectations below do.
    const Bar expected = percentBar(16.67);
    EXPECT_EQ(pace.height(), twipsToPixelsY(expected.height));
    EXPECT_EQ(pace.top(), twipsToPixelsY(expected.top));
}

TEST(StatisticsWindowGui, HeadingsAndChartsPerFamily) {
    const struct {
        int model;
        int columns;
        const char* heading8;
        bool dual;
    } cases[] = {{3, 12, "                             Sensed ", false},
                 {6, 9, "    ", true},
                 {12, 9, " AT Count", true},
                 {24, 10, " AT Count", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        OlderStatisticsWindow w(c.model, text);
        w.show();
        auto* grid = child<QTableWidget>(&w, "MSFG1");
        EXPECT_EQ(grid->columnCount(), c.columns);
        EXPECT_EQ(grid->rowCount(), 5);
        EXPECT_EQ(cellText(grid, 0, 1), "    Date");
        EXPECT_EQ(cellText(grid, 0, 8), c.heading8);
        // isHidden tells whether the widget itself was hidden, so the answer does not depend on
        // which tab is in front.
        EXPECT_EQ(child<QWidget>(&w, "histo1(0)")->isHidden(), c.dual);
        EXPECT_EQ(child<QLabel>(&w, "Label1")->isHidden(), !c.dual);
        EXPECT_EQ(child<QLabel>(&w, "Label11")->isHidden(), c.dual);
        if (c.model == 24) {
            EXPECT_EQ(cellText(grid, 0, 9), " AF Count");
        }
        if (!c.dual) {
            EXPECT_EQ(cellText(grid, 1, 11), "Extra sys");
            // The span covers columns 4 to 8, so the blank-padded "Sensed" text checked at column
            // 8 lies under it and is read from its item only.
            EXPECT_EQ(grid->columnSpan(0, 4), 5);  // "Sensed" over the five bins
        }
    }
}

TEST(StatisticsWindowGui, ZeroDualReadingAddsItsRowAndButtonsReport) {
    OlderStatisticsWindow w(12, text);
    w.show();
    // A reading without a single beat is still a reading: it takes row 3 and the next one goes to
    // row 4.
    w.appendReading(counters({0, 0, 0, 0, 0, 0, 0}), "a");
    w.appendReading(counters({258, 9, 10, 8, 5, 6, 7}), "b");
    auto* grid = child<QTableWidget>(&w, "MSFG1");
    EXPECT_EQ(cellText(grid, 3, 1), "a");
    EXPECT_EQ(cellText(grid, 4, 1), "b");
    EXPECT_EQ(cellText(grid, 4, 4), "258");
    EXPECT_EQ(w.currentRow(), 4);
    // 258 / (258 + 5) = 98.1 %, from counters 1 and 5.
    EXPECT_EQ(child<QLabel>(&w, "Ls120")->text(), "98.1%");

    int reads = 0, resets = 0, prints = 0, closes = 0;
    QObject::connect(&w, &OlderStatisticsWindow::readClicked, [&] { ++reads; });
    QObject::connect(&w, &OlderStatisticsWindow::resetClicked, [&] { ++resets; });
    QObject::connect(&w, &OlderStatisticsWindow::printPressed, [&] { ++prints; });
    QObject::connect(&w, &OlderStatisticsWindow::closed, [&] { ++closes; });
    auto* read = child<FlatButton>(&w, "Stat_read");
    EXPECT_EQ(read->caption(), "Read");
    EXPECT_EQ(child<FlatButton>(&w, "Stat_rst")->caption(), "Reset");
    EXPECT_EQ(child<FlatButton>(&w, "Stat_print")->caption(), "Print");
    QTest::mouseClick(read, Qt::LeftButton);
    QTest::mouseClick(child<FlatButton>(&w, "Stat_rst"), Qt::LeftButton);
    // Press and release are sent apart because this button reports through printPressed; the
    // release must not add a second count.
    QTest::mousePress(child<FlatButton>(&w, "Stat_print"), Qt::LeftButton);
    QTest::mouseRelease(child<FlatButton>(&w, "Stat_print"), Qt::LeftButton);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(prints, 1);
    w.setCommandsEnabled(false);
    QTest::mouseClick(read, Qt::LeftButton);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(child<FlatButton>(&w, "Stat_print")->isEnabled());
    // Closing has to work while the commands are off, so the exit button is clicked without
    // enabling them again.
    QTest::mouseClick(child<FlatButton>(&w, "Stat_ext"), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST(StatisticsWindowGui, PrintedPageHoldsTheTitleLineAndTheRows) {
    OlderStatisticsWindow w(24, text);
    // The percentages expected on the page come from these counters: 6 / (6 + 7) = 46.15 %, 258 /
    // (258 + 5) = 98.1 % and 10 / 258 = 3.88 %.
    w.appendReading(counters({258, 9, 10, 8, 5, 6, 7, 0, 3}), "11/12/26-02:45:10 PM");
    OlderPrintContext c;
    c.modelCode = 24;
    c.modelCaption = "Halvor DR-AM";
    c.serialCaption = " 2424";
    c.windowTitle = "Halvor DR-AM";
    c.now = LogClock{2026, 12, 11, 14, 50, 1};
    // The row and the charts are taken from the window after the reading was appended, so both
    // describe that same reading.
    c.selectedRow = w.rowCells(w.currentRow());
    c.charts = w.charts();
    const std::string out = printedText(olderPage(c));
    // If printing or pdftotext fails, the text is a short message in parentheses. None of these
    // strings is in it, and the failure output shows the message.
    for (const char* expected :
         {"Amsel Quvantor Ltd, Pacemaker Statistics 11/12/26 14:50:1", "Halvor DR-AM",
          "Statistics :- Pacing and Sensing Counts", "Serial No.", "2424", "11/12/26-02:45:10 PM", "A Pace Count",
          "46.15%", "V Pace Count", "98.1%", "Noise Pacing Counts", "3.88%", "AT Count", "AF Count"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

TEST(StatisticsWindowGui, ColumnsShowAtTheWidthsSetAndTheDualGridWhole) {
    // Column 0 and the date column as set, the single-chamber rate bins at
    // their 800 twips, every other column at the statistics grids' default
    // (a negative width: wider than that, for a heading wider than it);
    // seven-digit counts leave them so. The dual-chamber grid of nine columns
    // shows them all side by side; the single-chamber grid of twelve and the
    // ten of the model with an AF count scroll.
    constexpr int D = kStatGridDefaultColumnTwips;
    const struct {
        int model;
        std::vector<int> twips;
        bool whole;
    } cases[] = {
        {12, {100, 2200, D, D, D, D, D, D, D}, true},
        {6, {100, 2200, D, D, D, D, D, D, D}, true},
        {24, {100, 2200, D, D, D, D, D, D, D, D}, false},
        // "Noise Pace" is wider than the default: its column widens to it.
        {9, {100, 2200, D, D, 800, 800, 800, 800, 800, D, -D, D}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        OlderStatisticsWindow w(c.model, text);
        w.show();
        OlderCounters seven;
        // The bins get 1999999 because their sum is shown as well: 5 x 1999999 = 9999995 still has
        // seven digits, while five times 9999999 would need eight.
        for (int k = 1; k <= 9; ++k) seven.set(k, k == 1 || k == 2 || k == 3 || k == 4 ? 9999999 : 1999999);
        w.appendReading(seven, "11/12/26-02:45:10 AM");
        // Pending layout work has to run before the column widths are read.
        QApplication::processEvents();
        auto* grid = child<QTableWidget>(&w, "MSFG1");
        ASSERT_EQ(grid->columnCount(), static_cast<int>(c.twips.size()));
        for (int col = 0; col < grid->columnCount(); ++col) {
            const int twips = c.twips[static_cast<std::size_t>(col)];
            // A positive width must match exactly; a negative one is a lower bound that the column
            // must exceed.
            if (twips > 0)
                EXPECT_EQ(grid->columnWidth(col), twipsToPixelsX(twips)) << col;
            else
                EXPECT_GT(grid->columnWidth(col), twipsToPixelsX(-twips)) << col;
        }
        QStringList cut, outOfView;
        audit::checkGrid(grid, cut);
        EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
        audit::checkColumnsInView(grid, outOfView);
        EXPECT_EQ(outOfView.isEmpty(), c.whole) << outOfView.join('\n').toStdString();
    }
}

TEST(StatisticsWindowGui, LargestCountsWidenTheirColumnsAndShowWhole) {
    // A read with every counter at the largest value of its field, in each
    // reply shape: no value cut; the rate bins widen past their 800 twips.
    for (int model : {9, 25, 12, 24}) {
        SCOPED_TRACE(model);
        OlderStatisticsWindow w(model, text);
        w.show();
        w.appendReading(largestOlderCounters(model), "11/12/26-02:45:10 AM");
        auto* grid = child<QTableWidget>(&w, "MSFG1");
        QStringList faults;
        audit::checkGrid(grid, faults);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        // Column 4 is a rate bin in the single-chamber grid only; the dual-chamber grid has its
        // paced count there. 4294967295 is the top of a four-byte field, and its ten digits do not
        // fit in 800 twips.
        if (isOlderSingleGroup(model)) {
            EXPECT_EQ(cellText(grid, 3, 4), "4294967295");
            EXPECT_GT(grid->columnWidth(4), twipsToPixelsX(800));
        }
    }
}
