// The newer families' statistics window offscreen: tabs per model, the
// replayed readings in their grids, clicks on reading blocks, the graphs
// drawn into images, reading numbers, the buttons, the count grids whole
// side by side, and a grid tab's page printed to a PDF printer.
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/flat_button.h"
#include "platform/twips.h"
#include "statistics/newer_stat_print.h"
#include "statistics/newer_statistics_window.h"
#include "statistics/stat_graph_view.h"
#include "statistics/stat_grid_columns.h"
#include "statistics_gui_support.h"
#include "window_audit.h"

using namespace statistics;
using namespace statgui;

namespace {

// Builds a record of type 61 with five counts for each event, one per rate bin in rising order:
// index 0 is below 80 ppm, index 4 above 140 ppm. An argument given as {} leaves that event's bins
// at zero.
StatPageData rateReading(std::array<std::int64_t, 5> ap, std::array<std::int64_t, 5> as, std::array<std::int64_t, 5> vp,
                         std::array<std::int64_t, 5> vs) {
    StatPageData d;
    d.recordType = 61;
    d.rate.AP = ap;
    d.rate.AS = as;
    d.rate.VP = vp;
    d.rate.VS = vs;
    return d;
}

// The braces at the call fill OtherCounts in member order, and the grid shows them in that order
// from column 1: in {258, 5, 7, 256, 16777215}, 258 lands in column 1 and 16777215 in column 5.
StatPageData otherReading(OtherCounts o) {
    StatPageData d;
    d.recordType = 66;
    d.other = o;
    return d;
}

// A cell without an item reads as an empty string, so a missing row fails a text comparison
// instead of crashing. A comparison with "" therefore can't tell an empty item from none.
QString cell(QTableWidget* g, int row, int col) { return g->item(row, col) ? g->item(row, col)->text() : QString(); }

// Scrolls first, since a row out of view has its rectangle outside the viewport and the click
// would miss it. Column 2 is clicked because a date cell in column 0 spans several rows, so its
// centre need not lie in the row asked for.
void clickRow(QTableWidget* g, int row) {
    g->scrollTo(g->model()->index(row, 2));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, 2)).center());
}

// The colour at a point given in twips.
QColor pixelAt(const QImage& img, double xTwips, double yTwips) {
    // Outside the image pixelColor gives an invalid colour, which equals no expected one, not even
    // white, so a probe that misses the picture fails.
    return img.pixelColor(twipsToPixelsX(xTwips), twipsToPixelsY(yTwips));
}

// A fixed time with single-digit parts, so the padding of new stamps shows: it must read
// 05/03/26-09:07:03. Replayed readings keep the stamp they were logged with, unpadded parts
// included.
const LogClock kNow{2026, 3, 5, 9, 7, 3};

}  // namespace

TEST(NewerStatisticsWindowGui, TabsHiddenForTheSingleChamberModels) {
    for (int model : {16, 19, 21, 28}) {
        NewerStatisticsWindow w(model, text);
        EXPECT_EQ(w.objectName(), "fStat_N");
        EXPECT_EQ(w.windowTitle(), "Statistics");
        const bool single = model == 16 || model == 19;
        for (int t = 0; t < kStatTabCount; ++t) {
            // Tabs 2, 3, 6 and 7 are expected to be hidden for models 16 and 19 alone. Tab 2 is
            // thus hidden for 16 and shown for 21, while tab 4 is shown for both.
            const bool dualOnly = t == 2 || t == 3 || t == 6 || t == 7;
            EXPECT_EQ(w.tabShown(t), !(single && dualOnly)) << model << " tab " << t;
        }
        auto* tabs = child<QTabWidget>(&w, "statTab");
        // Hiding tabs must not renumber the others: with 2 and 3 hidden, the impedance values
        // still stand at index 4.
        EXPECT_EQ(tabs->tabText(4), "Impedance Values");
        EXPECT_EQ(tabs->currentIndex(), 0);
    }
}

TEST(NewerStatisticsWindowGui, TabsStandFiveToARowAllInViewAndEachSelectsItsPage) {
    // Shown tabs in rows of five, in index order: nine make rows of five and
    // four; the five of the single-chamber models one row.
    const struct {
        int model;
        std::vector<std::vector<int>> rows;
    } cases[] = {{21, {{0, 1, 2, 3, 4}, {5, 6, 7, 8}}}, {16, {{0, 1, 4, 5, 8}}}};
    for (const auto& c : cases) {
        NewerStatisticsWindow w(c.model, text);
        w.show();
        auto* tabs = child<QTabWidget>(&w, "statTab");
        // The tab widget only holds the pages; its own bar stays hidden, and the separate buttons
        // named statTab(n) choose the page.
        EXPECT_FALSE(tabs->tabBar()->isVisible()) << c.model;
        for (int t = 0; t < kStatTabCount; ++t) {
            // Each shown tab in view, its caption whole, and a click on it
            // brings up its own page under its index.
            auto* tab = w.findChild<QAbstractButton*>(QStringLiteral("statTab(%1)").arg(t));
            // A button is expected for hidden tabs too, so the lookup is made before tabShown is
            // asked. It stops the test on null because the next lines use the pointer.
            ASSERT_NE(tab, nullptr) << t;
            EXPECT_EQ(tab->isVisible(), w.tabShown(t)) << c.model << " tab " << t;
            if (!w.tabShown(t)) continue;
            EXPECT_EQ(tab->text(), tabs->tabText(t));
            // isVisible is also true for a button cut off by the window's edge, so its rectangle
            // is mapped into window coordinates and must lie wholly inside.
            EXPECT_TRUE(w.rect().contains(QRect(tab->mapTo(&w, QPoint(0, 0)), tab->size()))) << t;
            EXPECT_GE(tab->width(), tab->fontMetrics().horizontalAdvance(tab->text())) << t;
            QTest::mouseClick(tab, Qt::LeftButton);
            // The current tab is an index, not a position in the row: for model 16 the third
            // button shown is tab 4, and clicking it must give 4.
            EXPECT_EQ(w.currentTab(), t) << c.model;
            EXPECT_EQ(tabs->currentWidget(), tabs->widget(t));
            EXPECT_TRUE(tab->isChecked());
        }
        // The rows as they stand with the last tab current: its row next to
        // the pages, each row's tabs side by side at one height.
        const int last = c.rows.back().back();
        // Row positions depend on the current tab, so it is set before any position is read. Here
        // that is tab 8 for both models.
        w.setCurrentTab(last);
        std::vector<int> rowTops;
        for (const auto& row : c.rows) {
            const int top = w.findChild<QAbstractButton*>(QStringLiteral("statTab(%1)").arg(row.front()))->y();
            for (std::size_t k = 0; k < row.size(); ++k) {
                const QWidget* tab = w.findChild<QAbstractButton*>(QStringLiteral("statTab(%1)").arg(row[k]));
                EXPECT_EQ(tab->y(), top) << c.model << " tab " << row[k];
                const QWidget* before =
                    k > 0 ? w.findChild<QAbstractButton*>(QStringLiteral("statTab(%1)").arg(row[k - 1])) : nullptr;
                if (before) {
                    // QRect::right() is x + width - 1, so the + 1 asks for touching neighbours
                    // without gap or overlap: a tab at x 10, 50 wide, has its right at 59 and the
                    // next starts at 60.
                    EXPECT_EQ(tab->x(), before->geometry().right() + 1) << c.model << " tab " << row[k];
                }
            }
            rowTops.push_back(top);
        }
        // The row next to the pages is the lowest one, the one with the greatest y.
        EXPECT_EQ(rowTops.back(), *std::max_element(rowTops.begin(), rowTops.end())) << c.model;
        // Choosing a tab of the first row brings that row next to the pages.
        w.setCurrentTab(0);
        // With a single row, as for model 16, the last row is the first one, so the check below
        // has to allow equal heights.
        const int firstTop = w.findChild<QAbstractButton*>(QStringLiteral("statTab(0)"))->y();
        for (int t : c.rows.back())
            EXPECT_LE(w.findChild<QAbstractButton*>(QStringLiteral("statTab(%1)").arg(t))->y(), firstTop) << t;
    }
}

TEST(NewerStatisticsWindowGui, ReplayFillsTheGridsAndClicksSelectAReading) {
    NewerStatisticsWindow w(28, text);
    w.setModeContext(8, false);  // DDD
    w.show();
    std::vector<LoggedNewerReading> log;
    // Three readings stamped 05, 06 and 07/03/24, with blanks around the stamp that the grid must
    // drop. Only the last V Pace bin differs, by i, which tells the readings apart.
    for (int i = 0; i < 3; ++i)
        log.push_back({rateReading({1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, i}, {}),
                       " 0" + std::to_string(5 + i) + "/03/24-15:7:9  "});
    log.push_back({otherReading({258, 5, 7, 256, 16777215}), "08/03/24-1:2:3"});
    w.replayHistory(log);

    auto* counts = child<QTableWidget>(&w, "msgCounts");
    // One heading row and four rows for each of three readings make 13. Reading n starts at row 1
    // + 4 * (n - 1), so the newest, which is selected, starts at row 9.
    EXPECT_EQ(counts->rowCount(), 13);
    EXPECT_EQ(counts->currentRow(), 9);
    EXPECT_EQ(w.countsReadNo(), 3);
    EXPECT_EQ(cell(counts, 0, 8), ">140 ppm");
    EXPECT_EQ(cell(counts, 1, 0), "05/03/24-15:7:9");
    EXPECT_EQ(cell(counts, 9, 0), "07/03/24-15:7:9");
    EXPECT_EQ(cell(counts, 1, 1), "A Pace");
    // The atrial pair is shared out on its own: A Pace 1 and A Sense 2 make 3, giving 33.33 and
    // 66.67. The V Pace count of 3 does not enter into it.
    EXPECT_EQ(cell(counts, 1, 3), "33.33");
    EXPECT_EQ(cell(counts, 2, 3), "66.67");
    // Row 11 is the V Pace row of the third reading, and column 2 its total over the five bins: 3
    // + 0 + 0 + 0 + 2 = 5, with a leading blank.
    EXPECT_EQ(cell(counts, 11, 2), " 5");
    EXPECT_EQ(counts->rowSpan(1, 0), 4);  // one date cell per reading

    auto* others = child<QTableWidget>(&w, "msgOtherGrid");
    EXPECT_EQ(others->rowCount(), 2);
    EXPECT_EQ(others->currentRow(), 1);
    EXPECT_EQ(cell(others, 1, 1), "258");
    EXPECT_EQ(cell(others, 1, 5), "16777215");
    EXPECT_EQ(cell(others, 0, 3), "PVC Counts");

    // A click anywhere in a reading selects its first row: row 7 lies in the block 5 to 8 and
    // gives 5. Row 4, the last of the block 1 to 4, gives 1.
    clickRow(counts, 7);
    EXPECT_EQ(counts->currentRow(), 5);
    clickRow(counts, 4);
    EXPECT_EQ(counts->currentRow(), 1);

    // A Read appends the fourth reading below them and selects it.
    w.setClock([] { return kNow; });
    // The new reading is stamped from the clock, which must be set before this call for the date
    // cell to be predictable.
    w.addReading(rateReading({}, {}, {1, 1, 1, 1, 1}, {}));
    EXPECT_EQ(w.countsReadNo(), 4);
    EXPECT_EQ(counts->rowCount(), 17);
    EXPECT_EQ(counts->currentRow(), 13);
    EXPECT_EQ(cell(counts, 13, 0), "05/03/26-09:07:03");
    EXPECT_EQ(cell(counts, 15, 2), " 5");
}

TEST(NewerStatisticsWindowGui, UnfilledAvAndOtherGridsNumberTheirFirstReadingOne) {
    NewerStatisticsWindow w(21, text);
    w.setClock([] { return kNow; });
    StatPageData av;
    av.recordType = 62;
    // The record's order runs against the columns: the first value appears in column 4 (AS/VP),
    // the last in column 1 (AP/VP).
    av.av = {1, 2, 3, 4};
    w.addReading(av);
    w.addReading(otherReading({1, 2, 3, 4, 5}));
    auto* avGrid = child<QTableWidget>(&w, "msgAVCnts");
    EXPECT_EQ(w.avReadNo(), 1);
    EXPECT_EQ(avGrid->rowCount(), 2);
    EXPECT_EQ(cell(avGrid, 1, 1), "4");
    EXPECT_EQ(cell(avGrid, 1, 4), "1");
    EXPECT_EQ(cell(avGrid, 0, 1), "AP/VP");
    EXPECT_EQ(w.otherReadNo(), 1);
    EXPECT_EQ(child<QTableWidget>(&w, "msgOtherGrid")->rowCount(), 2);
}

TEST(NewerStatisticsWindowGui, EpisodesAndImpedanceValues) {
    NewerStatisticsWindow w(21, text);
    w.setModeContext(8, true);
    w.setClock([] { return kNow; });
    StatPageData at;
    at.recordType = 64;
    for (std::size_t i = 0; i < 3; ++i) {
        // Each episode runs from 31/12/19 23:50 to 01/01/20 00:10, so the duration has to carry
        // over day, month and year to give 0: 20. EndHr is not set, and the result relies on its
        // default being 0.
        at.episodes.StDay[i] = 31;
        at.episodes.StMon[i] = 12;
        at.episodes.StYr[i] = 19;
        at.episodes.StHr[i] = 23;
        at.episodes.StMin[i] = 50;
        at.episodes.EndDay[i] = 1;
        at.episodes.EndMon[i] = 1;
        at.episodes.EndYr[i] = 20;
        at.episodes.EndMin[i] = 10;
    }
    w.replayHistory({{at, "01/01/20-1:0:0"}});
    w.addReading(at);
    auto* atGrid = child<QTableWidget>(&w, "msgATTM");
    // Each reading adds three episode rows, so two readings make 6. This count leaves out the
    // heading and the empty row, which bring the grid to 8.
    EXPECT_EQ(w.atRowCount(), 6);
    EXPECT_EQ(atGrid->rowCount(), 8);  // one empty row stays below
    EXPECT_EQ(cell(atGrid, 1, 1), " 31/ 12/ 19- 23: 50");
    EXPECT_EQ(cell(atGrid, 3, 3), " 0: 20");
    EXPECT_EQ(cell(atGrid, 1, 0), "01/01/20-1:0:0");
    EXPECT_EQ(cell(atGrid, 4, 0), "05/03/26-09:07:03");
    EXPECT_EQ(cell(atGrid, 0, 2), "End Time \r\n(dd/mm/yy hr:min)");
    EXPECT_EQ(atGrid->rowSpan(1, 0), 3);
    EXPECT_EQ(cell(atGrid, 7, 1), "");

    StatPageData lead;
    lead.recordType = 63;
    // A reading holds six months; a month of 0 marks an unused slot, shown as "No Rec".
    lead.lead.Mon = {3, 0, 0, 0, 0, 0};
    lead.lead.Yr[0] = 24;
    // The three leads cover the three ways a value is shown: 135 as LOW, 762 as the number, 1619
    // as HIGH.
    lead.lead.A[0] = 135;
    lead.lead.V[0] = 762;
    lead.lead.LV[0] = 1619;
    w.addReading(lead);
    w.addReading(lead);
    auto* imp = child<QTableWidget>(&w, "msgImpVal");
    EXPECT_EQ(w.impReadNo(), 2);
    // One heading row and six month rows for each of two readings; the second reading starts at
    // row 7.
    EXPECT_EQ(imp->rowCount(), 13);
    EXPECT_EQ(imp->currentRow(), 7);
    EXPECT_EQ(cell(imp, 7, 1), "March-24");
    EXPECT_EQ(cell(imp, 7, 2), "LOW");
    EXPECT_EQ(cell(imp, 7, 3), " 762");
    EXPECT_EQ(cell(imp, 7, 4), "HIGH");
    EXPECT_EQ(cell(imp, 8, 1), "No Rec");
    EXPECT_EQ(cell(imp, 0, 4), "LV Impd ");
    // Row 11 belongs to the second reading, rows 7 to 12, so the selection has to stay on row 7
    // and not move to the clicked row.
    clickRow(imp, 11);
    EXPECT_EQ(imp->currentRow(), 7);
}

TEST(NewerStatisticsWindowGui, GraphsDrawnIntoImages) {
    NewerStatisticsWindow w(21, text);
    w.setModeContext(8, true);
    w.setClock([] { return kNow; });
    w.show();
    // Each count has its bin to itself within its atrial or ventricular pair, so it draws a full
    // bar: AP below 80, VP at 80 to 100, VS above 140.
    w.addReading(rateReading({10, 0, 0, 0, 0}, {}, {0, 5, 0, 0, 0}, {0, 0, 0, 0, 5}));
    StatPageData av;
    av.recordType = 62;
    av.av = {1, 2, 3, 4};
    w.addReading(av);
    StatPageData lead;
    lead.recordType = 63;
    lead.lead.Mon = {3, 0, 0, 0, 0, 0};
    lead.lead.Yr[0] = 24;
    lead.lead.A[0] = 520;
    lead.lead.V[0] = 762;
    lead.lead.LV[0] = 1619;
    w.addReading(lead);

    // Rate histogram: 100 % bars reach 300 twips; a 0 % bar draws nothing.
    w.setCurrentTab(1);
    const StatGraphView* rt = w.picture(1);
    QImage img = w.graphImage(1);
    double H = rt->heightTwips();
    double foot = std::round(H - 600);
    EXPECT_EQ(pixelAt(img, 1000, foot - 1000), QColor(220, 50, 50));          // AP, <80
    // Bins start 1500 twips apart from 1000, and within a bin AP, AS, VP and VS stand 300 apart:
    // VP in the second bin is at 2500 + 600.
    EXPECT_EQ(pixelAt(img, 2500 + 600, foot - 1000), QColor(10, 10, 10));     // VP, 80..100
    EXPECT_EQ(pixelAt(img, 7000 + 900, foot - 1000), QColor(100, 100, 100));  // VS, >140
    EXPECT_EQ(pixelAt(img, 2500, foot - 1000), QColor(Qt::white));            // AP, 80..100: 0 %
    EXPECT_EQ(pixelAt(img, 1000 + 300, foot - 1000), QColor(Qt::white));      // AS: 0 %

    // AV histogram: 40, 30, 20, 10 %.
    w.setCurrentTab(3);
    const StatGraphView* avPic = w.picture(3);
    img = w.graphImage(3);
    H = avPic->heightTwips();
    foot = std::round(H - 600);
    const double perPercent = (foot - 300) / 100;
    const double shares[] = {40, 30, 20, 10};
    // Probed left of the bar's middle: its label starts at the middle.
    for (int j = 0; j < 4; ++j) {
        const double x = 1200 + 1000.0 * j - 45;
        // Probing five points below and above the expected top brackets the height: the 40 % bar
        // must be coloured at 35 % and the picture white at 45 %.
        EXPECT_EQ(pixelAt(img, x, foot - perPercent * (shares[j] - 5)), QColor(220, 50, 50)) << j;
        EXPECT_EQ(pixelAt(img, x, foot - perPercent * (shares[j] + 5)), QColor(Qt::white)) << j;
    }

    // Impedance graph: A 520 ohms, V 762 ohms (2 twips per ohm above 250), LV HIGH.
    w.setCurrentTab(5);
    // Read is off while the impedance graph is current; the end of the test checks that going to
    // tab 4 turns it on again.
    EXPECT_FALSE(child<FlatButton>(&w, "Stat_NRead")->isEnabled());
    img = w.graphImage(5);
    H = w.picture(5)->heightTwips();
    // The 250 ohm level lies 800 twips above the bottom. A rises 2 * 270 = 540 twips above it, V 2
    // * 512 = 1024. The probes at H - 700 lie below that level, so the bars must reach down past
    // it.
    const double aTop = H - 800 - 2 * (520 - 250), vTop = H - 800 - 2 * (762 - 250);
    EXPECT_EQ(pixelAt(img, 1000, aTop + 60), QColor(210, 50, 50));
    EXPECT_EQ(pixelAt(img, 1000, H - 700), QColor(210, 50, 50));
    EXPECT_EQ(pixelAt(img, 1000, aTop - 800), QColor(Qt::white));
    EXPECT_EQ(pixelAt(img, 1400, vTop + 60), QColor(20, 20, 20));
    EXPECT_EQ(pixelAt(img, 1400, H - 700), QColor(20, 20, 20));
    EXPECT_EQ(pixelAt(img, 1400, vTop - 800), QColor(Qt::white));
    // This point is 2200 twips above the 250 ohm level, the height of 1350 ohms, so a HIGH value
    // must draw a bar at least that tall.
    EXPECT_EQ(pixelAt(img, 1800, H - 3000), QColor(120, 100, 120));
    w.setCurrentTab(4);
    EXPECT_TRUE(child<FlatButton>(&w, "Stat_NRead")->isEnabled());
}

TEST(NewerStatisticsWindowGui, ButtonsReportTheirTab) {
    NewerStatisticsWindow w(28, text);
    w.show();
    std::vector<int> reads, prints;
    int resets = 0, closes = 0;
    QObject::connect(&w, &NewerStatisticsWindow::readClicked, [&](int t) { reads.push_back(t); });
    QObject::connect(&w, &NewerStatisticsWindow::printClicked, [&](int t) { prints.push_back(t); });
    QObject::connect(&w, &NewerStatisticsWindow::resetClicked, [&] { ++resets; });
    QObject::connect(&w, &NewerStatisticsWindow::closed, [&] { ++closes; });
    w.setCurrentTab(8);
    QTest::mouseClick(child<FlatButton>(&w, "Stat_NRead"), Qt::LeftButton);
    QTest::mouseClick(child<FlatButton>(&w, "Stat_NPrn"), Qt::LeftButton);
    QTest::mouseClick(child<FlatButton>(&w, "Stat_NRst"), Qt::LeftButton);
    // Disabling the commands must stop Read but leave Exit working: the second Read click adds no
    // entry to reads, while closes still becomes 1.
    w.setCommandsEnabled(false);
    QTest::mouseClick(child<FlatButton>(&w, "Stat_NRead"), Qt::LeftButton);
    QTest::mouseClick(child<FlatButton>(&w, "Stat_NExt"), Qt::LeftButton);
    EXPECT_EQ(reads, std::vector<int>{8});
    EXPECT_EQ(prints, std::vector<int>{8});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(closes, 1);
}

TEST(NewerStatisticsWindowGui, PageColumnsPrintedToAPdfPrinter) {
    NewerStatisticsWindow w(28, text);
    w.setClock([] { return kNow; });
    StatPageData av;
    av.recordType = 62;
    av.av = {1, 2, 3, 4};
    w.addReading(av);
    NewerPrintContext c;
    c.tab = 2;
    c.serialCaption = "C 2828";
    c.windowTitle = "Dadeza DDD";
    c.now = kNow;
    // The page is printed from a snapshot, which carries the selected row along. It has to be
    // taken after the reading is added and from the same tab as c.tab.
    c.grid = w.gridSnapshot(2);
    ASSERT_EQ(c.grid.currentRow, 1);

    QTemporaryDir dir;
    const QString pdf = dir.filePath("page.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(printStatisticsPage(newerPage(c), printer));
    QProcess tool;
    // Needs the pdftotext tool on the search path. With -bbox it writes each word with its box in
    // points, and "-" sends that to standard output.
    tool.start("pdftotext", {"-bbox", pdf, "-"});
    // Also false when the tool could not be started, so a machine without it fails here and not on
    // an empty word list.
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString html = QString::fromUtf8(tool.readAllStandardOutput());
    // Left edge of every word.
    std::multimap<QString, double> left;
    const QRegularExpression word(R"re(<word xMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        left.emplace(m.captured(2), m.captured(1).toDouble());
    }
    // Each heading word must occur exactly once, since the find calls below dereference their
    // result and would otherwise meet end() or an arbitrary one of several.
    for (const char* w : {"AP/VP", "AP/VS", "AS/VS", "AS/VP", "Amsel", "Dadeza"}) ASSERT_EQ(left.count(w), 1u) << w;
    const double step = left.find("AP/VS")->second - left.find("AP/VP")->second;
    EXPECT_GT(step, 0);
    EXPECT_NEAR(left.find("AS/VS")->second - left.find("AP/VS")->second, step, 0.5);
    EXPECT_NEAR(left.find("AS/VP")->second - left.find("AS/VS")->second, step, 0.5);
    // Each value under its heading; the heading block at the same column 5.
    EXPECT_NEAR(left.find("4")->second, left.find("AP/VP")->second, 0.5);
    EXPECT_NEAR(left.find("1")->second, left.find("AS/VP")->second, 0.5);
    EXPECT_NEAR(left.find("Amsel")->second, left.find("AP/VP")->second, 0.5);
    // Columns 5 and 17 are twelve average characters of the 11-point font apart.
    QFont font;
    font.setPointSize(11);
    // The metrics are taken for the printer, as the screen's would differ, and turned from printer
    // dots into points, the unit of the word boxes: at 1200 dots per inch, 100 dots are 6 points.
    const double averagePoints = QFontMetricsF(font, &printer).averageCharWidth() * 72.0 / printer.resolution();
    EXPECT_NEAR(step, 12 * averagePoints, 0.5);
}

TEST(NewerStatisticsWindowGui, CountsAndOtherCountsShowEveryColumnForSevenDigitCounts) {
    // Seven-digit counts (their five-bin totals of eight) and an AF count of
    // 16777215: the counts grid's date column and its eight columns at the
    // default width, the other counts with their noise-pacing column, all
    // side by side within each grid and every value whole.
    for (int model : {21, 28}) {
        SCOPED_TRACE(model);
        NewerStatisticsWindow w(model, text);
        w.setModeContext(8, true);  // DDD: all four rows of a reading
        w.setClock([] { return kNow; });
        w.show();
        const std::array<std::int64_t, 5> seven = {9999999, 9999999, 9999999, 9999999, 9999999};
        w.addReading(rateReading(seven, seven, seven, seven));
        w.addReading(otherReading({65535, 9999999, 9999999, 9999999, 16777215}));
        for (int tab : {0, 8}) {
            w.setCurrentTab(tab);
            // Lets pending layout and paint events run, so the audit measures the grid as it
            // stands on the tab just chosen.
            QApplication::processEvents();
            QTableWidget* g = w.grid(tab);
            QStringList faults;
            audit::checkGrid(g, faults);
            audit::checkColumnsInView(g, faults);
            EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        }
        // Starts at column 1 because column 0 holds the date and need not have the default width.
        auto* counts = w.grid(0);
        for (int col = 1; col < counts->columnCount(); ++col)
            EXPECT_EQ(counts->columnWidth(col), twipsToPixelsX(kStatGridDefaultColumnTwips)) << col;
        EXPECT_EQ(cell(w.grid(8), 1, 5), "16777215");
    }
}
