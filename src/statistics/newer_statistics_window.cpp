/*
 * Shows statistics readings in one grid per table tab and draws the graph tabs from the text in
 * those grids, not from the readings themselves. Each reading gets a number, and the number
 * decides which rows it fills. The newest counts, AV, impedance or other reading becomes the
 * current row, and that row decides what the graphs and prints show. Tab changes redraw the
 * graphs, while Read, Reset and Print only emit signals. The mode context must be set before
 * readings are shown, since the rows are worked out from it at that moment.
 */
#include "statistics/newer_statistics_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>

#include "model/model_catalogue.h"
#include "platform/flat_button.h"
#include "platform/tab_rows.h"
#include "platform/text_display.h"
#include "platform/twips.h"
#include "statistics/stat_flow.h"
#include "statistics/stat_graph_view.h"
#include "statistics/stat_graphs.h"
#include "statistics/stat_grid_columns.h"
#include "statistics/stat_numbers.h"

using namespace statistics;

namespace {

// Positions and sizes here are in twips and become pixels only through twipsToPixelsX and
// twipsToPixelsY.
constexpr int kWindowWidth = 9855, kWindowHeight = 7275;
constexpr int kTabLeft = 120, kTabTop = 360, kTabWidth = 9615, kTabHeight = 6015;
constexpr int kButtonTop = 6600, kButtonWidth = 855, kButtonHeight = 495;
constexpr int kTabsPerRow = 5;
constexpr int kDesignRows = 2, kDesignColumns = 2;
// Multiplied by kStampChars these give the least width of the date column: 16 x 85 = 1360 twips
// for counts, 16 x 95 = 1520 for AV, impedance and others, 16 x 100 = 1600 for episodes.
constexpr int kCountsDateCharTwips = 85;
constexpr int kDateCharTwips = 95;
constexpr int kEpisodeCharTwips = 100;
constexpr int kNoisePacingWidth = 1100;
// The date column is as wide as today's "DD/MM/YY" and time texts.
constexpr double kStampChars = 16;

// Each tab's one control: object name, left, top, width, height (twips, on the tab control).
struct TabControl {
    const char* name;
    bool picture;
    int left, top, width, height;
};
// The entries stand in tab order, because buildControls takes entry t for tab t. Moving one would
// also break the fixed indexes that the show and draw methods pass to grid() and picture().
constexpr TabControl kTabControls[kStatTabCount] = {
    {"msgCounts", false, 240, 840, 9015, 5055},     {"RTPic", true, 360, 900, 8895, 4935},
    {"msgAVCnts", false, 480, 840, 8295, 4575},     {"AVHPic", true, 360, 720, 8775, 5175},
    {"msgImpVal", false, 240, 840, 8895, 4815},     {"impPic", true, 240, 840, 9015, 4935},
    {"msgATTM", false, 240, 840, 9015, 5055},       {"msgAFTM", false, 240, 840, 9015, 5055},
    {"msgOtherGrid", false, 480, 1080, 7455, 4455},
};
// Tabs of the dual-chamber views, hidden for the single-chamber models.
constexpr int kDualOnlyTabs[] = {2, 3, 6, 7};

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

// The length is passed explicitly, so the text need not end in a zero byte. Both directions use
// Latin-1, and only characters in that set survive the trip into a cell and back.
QString q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
QString q(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string s(const QString& t) { return t.toLatin1().toStdString(); }

// Column 0 as wide as the design makes it from the date and time texts, and
// every column wider where a text it holds (a stamp, a large count) needs it
// to show whole.
void sizeColumns(QTableWidget* grid, double dateTwips) {
    // The fixed width has to come first: set after the widening, it would narrow a date column
    // that had just been fitted to a longer stamp.
    grid->setColumnWidth(0, twipsToPixelsX(dateTwips));
    widenColumnsToText(grid);
}

FlatButton* button(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* b = new FlatButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(twipsRect(left, kButtonTop, kButtonWidth, kButtonHeight));
    return b;
}

void setCell(QTableWidget* grid, int row, int col, const std::string& text) {
    // Cells outside the grid are dropped silently, so the callers must set the row and column
    // counts before they fill anything.
    if (row < 0 || col < 0 || row >= grid->rowCount() || col >= grid->columnCount()) return;
    auto* item = grid->item(row, col);
    // A new table cell has no item until one is set. The grid owns it from then on, and later
    // calls only change its text.
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, col, item);
    }
    item->setText(q(text));
}

std::string cellOf(const QTableWidget* grid, int row, int col) {
    // A cell that was never filled reads as empty text, just like one holding an empty string.
    const auto* item = grid->item(row, col);
    return item ? s(item->text()) : std::string();
}

// The grid's fixed row and column: grey and not selectable.
void styleFixed(QTableWidget* grid) {
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            // Only row 0 and column 0 go on. Rows added later start without this style, so each
            // show method calls this again after growing its grid.
            if (r != 0 && c != 0) continue;
            // Flags and colour belong to the item, so an empty cell needs one first.
            if (!grid->item(r, c)) setCell(grid, r, c, "");
            // Enabled alone leaves out the selectable and editable flags.
            grid->item(r, c)->setFlags(Qt::ItemIsEnabled);
            grid->item(r, c)->setBackground(QColor(0xD4, 0xD0, 0xC8));
        }
}

// Equal neighbouring cells of column 0 (below the headings) show as one.
void mergeColumnZero(QTableWidget* grid) {
    // Spans are worked out afresh each time. Rows 1 to 4 with one date become a span of 4, and
    // neighbouring readings with the same date text join in a single span. Only the display
    // merges: each cell keeps its text, so gridSnapshot finds the date in any row.
    grid->clearSpans();
    const int rows = grid->rowCount();
    for (int r = 1; r < rows;) {
        const std::string t = cellOf(grid, r, 0);
        // The run grows while the text below is equal. Empty cells never start a run, so undated
        // rows stay apart.
        int end = r + 1;
        while (end < rows && !t.empty() && cellOf(grid, end, 0) == t) ++end;
        if (end - r > 1) grid->setSpan(r, 0, end - r, 1);
        r = end;
    }
}

// Rows of the newest reading in view.
void scrollToNewest(QTableWidget* grid) {
    if (grid->rowCount() > 0) grid->scrollTo(grid->model()->index(grid->rowCount() - 1, 0));
}

void selectRow(QTableWidget* grid, int row) {
    if (row < 0 || row >= grid->rowCount()) return;
    // Column 0 cannot be selected and may lie under a span, so the current cell goes to column 1
    // when there is one.
    const int col = grid->columnCount() > 1 ? 1 : 0;
    grid->setCurrentCell(row, col);
}

}  // namespace

NewerStatisticsWindow::NewerStatisticsWindow(int modelCode, StatTextLookup text, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), modelCode_(modelCode) {
    setObjectName(QStringLiteral("fStat_N"));
    // Calling an empty std::function throws, so a missing lookup is replaced by one that returns
    // empty captions.
    if (!text) text = [](int) { return std::string(); };
    setWindowTitle(q(text(kTextStatistics)));
    setFixedSize(twipsToPixelsX(kWindowWidth), twipsToPixelsY(kWindowHeight));
    // The system clock is the default until setClock replaces it; the values go in from year down
    // to second.
    now_ = [] {
        const QDateTime t = QDateTime::currentDateTime();
        return LogClock{t.date().year(), t.date().month(),  t.date().day(),
                        t.time().hour(), t.time().minute(), t.time().second()};
    };
    buildControls(text);
}

void NewerStatisticsWindow::buildControls(const StatTextLookup& text) {
    read_ = button(this, "Stat_NRead", q(text(kTextRead)), 240);
    reset_ = button(this, "Stat_NRst", q(text(kTextReset)), 1320);
    auto* exit = button(this, "Stat_NExt", QStringLiteral("Exit"), 2880);
    print_ = button(this, "Stat_NPrn", q(text(kTextPrint)), 4080);
    // The tab is looked up at the time of the click and travels with the signal.
    connect(read_, &QAbstractButton::clicked, this, [this] { emit readClicked(currentTab()); });
    connect(reset_, &QAbstractButton::clicked, this, &NewerStatisticsWindow::resetClicked);
    connect(exit, &QAbstractButton::clicked, this, &QWidget::close);
    connect(print_, &QAbstractButton::clicked, this, [this] { emit printClicked(currentTab()); });

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("statTab"));
    const QFont gridFont = designFont(kGridFace, kDesignPointSize);
    // Holds each tab's control until the height of the tab rows is known and the controls can be
    // placed.
    std::array<QWidget*, kStatTabCount> controls{};
    for (int t = 0; t < kStatTabCount; ++t) {
        // Created without a parent; addTab below hands the page to the tab widget, and the page
        // owns the control on it.
        auto* page = new QWidget;
        const TabControl& c = kTabControls[t];
        if (c.picture) {
            auto* pic = new StatGraphView(c.width, c.height, page);
            pic->setObjectName(QString::fromLatin1(c.name));
            pictures_[static_cast<std::size_t>(t)] = pic;
            controls[static_cast<std::size_t>(t)] = pic;
        } else {
            // An unfilled grid has 2 rows, a heading row and a blank one. The numbering in
            // addReading and the row counts in showEpisodes depend on this start.
            auto* grid = new QTableWidget(kDesignRows, kDesignColumns, page);
            grid->setObjectName(QString::fromLatin1(c.name));
            grid->setFont(gridFont);
            grid->resize(twipsToPixelsX(c.width), twipsToPixelsY(c.height));
            // Row 0 and column 0 of the cells act as the headers, so row numbers throughout this
            // class count the heading row.
            grid->horizontalHeader()->hide();
            grid->verticalHeader()->hide();
            grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
            grid->setSelectionMode(QAbstractItemView::SingleSelection);
            grid->setWordWrap(true);
            useStatGridColumns(grid);
            styleFixed(grid);
            selectRow(grid, 1);
            grids_[static_cast<std::size_t>(t)] = grid;
            controls[static_cast<std::size_t>(t)] = grid;
        }
        tabs_->addTab(page, q(statTabCaption(t)));
    }
    // The tabs are hidden rather than removed, so the tabs after them keep the indexes that
    // StatTab and the arrays use.
    if (isNewerSingleChamber(modelCode_))
        for (int t : kDualOnlyTabs) tabs_->setTabVisible(t, false);

    // The tab control's place holds the rows of tabs and, below them, the pages.
    const QRect area = twipsRect(kTabLeft, kTabTop, kTabWidth, kTabHeight);
    rows_ = new TabRows(tabs_, kTabsPerRow, this);
    // The tab rows take this height from the top of the area and the pages get what is left below.
    const int band = rows_->rowHeight() * rows_->rows();
    rows_->setGeometry(area.left(), area.top(), area.width(), band);
    tabs_->setGeometry(area.left(), area.top() + band, area.width(), area.height() - band);
    // Each page's control where the design puts it on the tab control, moved
    // down no more than the rows of tabs take and kept within the page.
    const int frame = tabs_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs_);
    const QSize page(area.width() - 2 * frame, area.height() - band - 2 * frame);
    for (int t = 0; t < kStatTabCount; ++t) {
        const TabControl& c = kTabControls[t];
        QWidget* control = controls[static_cast<std::size_t>(t)];
        // The design measures from the tab control, so the frame is taken off to get a place on
        // the page. The inner max keeps the upper limit from falling below 0, since std::clamp
        // needs limits in order.
        const int x = std::clamp(twipsToPixelsX(c.left) - frame, 0, std::max(0, page.width() - control->width()));
        // The band comes off as well: a design top of 40 pixels with a band of 50 and a frame of 2
        // gives -12, which becomes 0.
        const int y =
            std::clamp(twipsToPixelsY(c.top) - band - frame, 0, std::max(0, page.height() - control->height()));
        control->move(x, y);
    }

    auto* counts = grids_[static_cast<std::size_t>(StatTab::Counts)];
    // A click on any row moves the current row to the first one of its reading. drawRateGraph and
    // the print both count their rows from there.
    connect(counts, &QTableWidget::cellClicked, this,
            [counts](int row, int) { selectRow(counts, blockFirstRow(row, kCountsRowsPerReading)); });
    auto* imp = grids_[static_cast<std::size_t>(StatTab::ImpedanceValues)];
    connect(imp, &QTableWidget::cellClicked, this,
            [imp](int row, int) { selectRow(imp, blockFirstRow(row, kImpedanceRowsPerReading)); });
    // Connected only after the tabs are in place, so the current-tab change caused by adding the
    // first one does not reach onTabChanged.
    connect(tabs_, &QTabWidget::currentChanged, this, &NewerStatisticsWindow::onTabChanged);
    tabs_->setCurrentIndex(0);
}

void NewerStatisticsWindow::setModeContext(int modeIndex, bool biventricular) {
    // Rows already shown are not worked out again. The impedance graph is different: it uses the
    // bi-ventricular setting in force when it is drawn.
    modeIndex_ = modeIndex;
    biventricular_ = biventricular;
}

void NewerStatisticsWindow::setClock(std::function<LogClock()> now) {
    // An empty function is ignored, which lets dateText call the clock without a check.
    if (now) now_ = std::move(now);
}

int NewerStatisticsWindow::currentTab() const { return tabs_->currentIndex(); }
void NewerStatisticsWindow::setCurrentTab(int tab) { tabs_->setCurrentIndex(tab); }
bool NewerStatisticsWindow::tabShown(int tab) const { return tabs_->isTabVisible(tab); }

QTableWidget* NewerStatisticsWindow::grid(int tab) const {
    // Null for graph tabs as well as for indexes out of range; picture() is the reverse and gives
    // null for table tabs.
    return tab >= 0 && tab < kStatTabCount ? grids_[static_cast<std::size_t>(tab)] : nullptr;
}

StatGraphView* NewerStatisticsWindow::picture(int tab) const {
    return tab >= 0 && tab < kStatTabCount ? pictures_[static_cast<std::size_t>(tab)] : nullptr;
}

GridSnapshot NewerStatisticsWindow::gridSnapshot(int tab) const {
    // For a graph tab the snapshot stays without cells and keeps its default current row of 1.
    GridSnapshot g;
    const QTableWidget* t = grid(tab);
    if (!t) return g;
    for (int r = 0; r < t->rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < t->columnCount(); ++c) row.push_back(cellOf(t, r, c));
        g.cells.push_back(std::move(row));
    }
    // Qt reports -1 when no cell is current; the first row below the headings stands in for it.
    g.currentRow = t->currentRow() < 0 ? 1 : t->currentRow();
    return g;
}

QImage NewerStatisticsWindow::graphImage(int tab) const {
    const StatGraphView* p = picture(tab);
    return p ? p->image() : QImage();
}

void NewerStatisticsWindow::setCommandsEnabled(bool enabled) {
    // The state is stored because Read also depends on the tab. Exit is left alone and stays
    // usable.
    commandsEnabled_ = enabled;
    reset_->setEnabled(enabled);
    print_->setEnabled(enabled);
    updateReadEnabled();
}

void NewerStatisticsWindow::updateReadEnabled() {
    // Both conditions are checked on each tab change too, so leaving the impedance graph tab
    // during an exchange does not switch Read back on.
    read_->setEnabled(commandsEnabled_ && currentTab() != static_cast<int>(StatTab::ImpedanceGraph));
}

void NewerStatisticsWindow::onTabChanged(int tab) {
    updateReadEnabled();
    // A graph is drawn when its tab opens, from the row current in the matching grid: choosing an
    // older reading there and then opening the graph shows that reading.
    switch (static_cast<StatTab>(tab)) {
        case StatTab::RateHistogram:
            drawRateGraph();
            break;
        case StatTab::AvHistogram:
            drawAvGraph();
            break;
        case StatTab::ImpedanceGraph:
            drawImpGraph();
            break;
        default:
            break;
    }
}

void NewerStatisticsWindow::replayHistory(const std::vector<LoggedNewerReading>& readings) {
    // Numbering starts over, so the first logged reading of each kind becomes number 1.
    countsReadNo_ = avReadNo_ = impReadNo_ = otherReadNo_ = 0;
    atRowCount_ = afRowCount_ = 0;
    for (const auto& r : readings) {
        // Readings of an unknown record type are passed over, as showReading relies on the kind
        // being known.
        if (const auto kind = kindOfRecordType(r.data.recordType)) {
            // The number must go up before showReading, which uses it to place the rows. Episode
            // readings have no number; showEpisodes advances their row counts itself.
            switch (*kind) {
                case StatKind::Rate:
                    ++countsReadNo_;
                    break;
                case StatKind::Av:
                    ++avReadNo_;
                    break;
                case StatKind::Lead:
                    ++impReadNo_;
                    break;
                case StatKind::Other:
                    ++otherReadNo_;
                    break;
                default:
                    break;
            }
            // No graph is drawn during the replay; that waits until a graph tab opens.
            showReading(r.data, dateText(true, r.stamp));
        }
    }
    tabs_->setCurrentIndex(0);
}

void NewerStatisticsWindow::addReading(const StatPageData& data) {
    const auto kind = kindOfRecordType(data.recordType);
    if (!kind) return;
    // Each reading is numbered after the readings its grid shows; an unfilled
    // grid numbers its first reading 1.
    switch (*kind) {
        case StatKind::Rate:
            // The integer division drops the heading row. With 4 rows per reading, an unfilled
            // grid of 2 rows gives 2 / 4 + 1 = 1, and one reading in 5 rows gives 5 / 4 + 1 = 2.
            countsReadNo_ = grid(0)->rowCount() / kCountsRowsPerReading + 1;
            break;
        case StatKind::Av:
            // Counted up instead of derived from the grid, because an unfilled grid and one
            // holding a single one-row reading both have 2 rows.
            ++avReadNo_;
            break;
        case StatKind::Lead:
            // With 6 rows per reading, 2 rows give number 1 and 7 rows give number 2.
            impReadNo_ = grid(4)->rowCount() / kImpedanceRowsPerReading + 1;
            break;
        case StatKind::Other:
            ++otherReadNo_;
            break;
        default:
            break;
    }
    showReading(data, dateText(false, {}));
    // Read works on the two histogram tabs, where no tab change would follow to redraw them. The
    // impedance graph waits for its tab to open, since Read is off there.
    if (*kind == StatKind::Rate) drawRateGraph();
    if (*kind == StatKind::Av) drawAvGraph();
}

std::string NewerStatisticsWindow::dateText(bool logged, const std::string& stamp) const {
    // A logged reading keeps the stamp it was stored with; one just read gets the window's clock
    // as date, hyphen and time.
    if (logged) return trimBlanks(stamp);
    const LogClock t = now_();
    return dateDDMMYY(t) + "-" + time24(t);
}

void NewerStatisticsWindow::showReading(const StatPageData& d, const std::string& date) {
    // The kind is taken without a check, so callers must have made sure that the record type is
    // known.
    switch (*kindOfRecordType(d.recordType)) {
        case StatKind::Rate:
            showRateCounts(d.rate, date);
            break;
        case StatKind::Av:
            showAvCounts(d.av, date);
            break;
        case StatKind::Lead:
            showImpValues(d.lead, date);
            break;
        case StatKind::AtEpisodes:
            // AT and AF episodes share one method; the grid and the row count passed by reference
            // keep them apart.
            showEpisodes(grid(6), atRowCount_, d.episodes, date);
            break;
        case StatKind::AfEpisodes:
            showEpisodes(grid(7), afRowCount_, d.episodes, date);
            break;
        case StatKind::Other:
            showOtherCounts(d.other, date);
            break;
    }
}

void NewerStatisticsWindow::showRateCounts(const RateCounts& counts, const std::string& date) {
    const int n = countsReadNo_;
    if (n < 1) return;
    QTableWidget* g = grid(0);
    // Reading 1 starts at row 1 of 5 and reading 2 at row 5 of 9. The 3 is the rows per reading
    // less one and must change with kCountsRowsPerReading.
    const int first = kCountsRowsPerReading * n - 3;
    g->setRowCount(kCountsRowsPerReading * n + 1);
    g->setColumnCount(kCountsColumns);
    for (int c = 0; c < kCountsColumns; ++c)
        setCell(g, 0, c, std::string(kCountsHeadings[static_cast<std::size_t>(c)]));
    const auto rows = countsRows(counts, modelCode_, modeIndex_);
    for (int i = 0; i < kCountsRowsPerReading; ++i) {
        const int r = first + i;
        // The date goes into every row, even one left unfilled, so that the whole block merges and
        // the date can be read from any of its rows.
        setCell(g, r, 0, date);
        const CountsRow& row = rows[static_cast<std::size_t>(i)];
        if (!row.filled) continue;
        setCell(g, r, 1, row.label);
        setCell(g, r, 2, row.total);
        setCell(g, r, 3, row.percent);
        // drawRateGraph reads the bins back from column 4 on, so the two must keep the same start
        // column.
        for (std::size_t b = 0; b < kRateBins; ++b) setCell(g, r, 4 + static_cast<int>(b), row.bins[b]);
    }
    // The order matters: widths need the filled texts, and merging needs the dates. Selecting the
    // first row makes this reading the one that is graphed and printed.
    sizeColumns(g, kStampChars * kCountsDateCharTwips);
    styleFixed(g);
    mergeColumnZero(g);
    selectRow(g, first);
    scrollToNewest(g);
}

void NewerStatisticsWindow::showAvCounts(const AvCounts& av, const std::string& date) {
    const int n = avReadNo_;
    if (n < 1) return;
    QTableWidget* g = grid(2);
    // One row per reading below the headings, so reading n sits in row n.
    g->setRowCount(n + 1);
    g->setColumnCount(static_cast<int>(kAvHeadings.size()));
    for (std::size_t c = 0; c < kAvHeadings.size(); ++c)
        setCell(g, 0, static_cast<int>(c), std::string(kAvHeadings[c]));
    setCell(g, n, 0, date);
    const auto cells = avRow(av);
    // The first four of these cells, columns 1 to 4, are what drawAvGraph plots.
    for (std::size_t c = 0; c < cells.size(); ++c) setCell(g, n, 1 + static_cast<int>(c), cells[c]);
    sizeColumns(g, kStampChars * kDateCharTwips);
    styleFixed(g);
    selectRow(g, n);
    scrollToNewest(g);
}

void NewerStatisticsWindow::showOtherCounts(const OtherCounts& other, const std::string& date) {
    const int n = otherReadNo_;
    if (n < 1) return;
    QTableWidget* g = grid(8);
    g->setRowCount(n + 1);
    g->setColumnCount(kOtherColumns);
    const auto headings = otherHeadings(modelCode_);
    for (int c = 0; c < kOtherColumns; ++c) setCell(g, 0, c, headings[static_cast<std::size_t>(c)]);
    // A least width for column 2, set before sizeColumns, which may still widen it for a longer
    // text.
    g->setColumnWidth(2, twipsToPixelsX(kNoisePacingWidth));
    setCell(g, n, 0, date);
    const auto cells = otherRow(other);
    for (std::size_t c = 0; c < cells.size(); ++c) setCell(g, n, 1 + static_cast<int>(c), cells[c]);
    sizeColumns(g, kStampChars * kDateCharTwips);
    styleFixed(g);
    selectRow(g, n);
    scrollToNewest(g);
}

void NewerStatisticsWindow::showEpisodes(QTableWidget* g, int& rowCount, const Episodes& e, const std::string& date) {
    const auto rows = episodeRows(e);
    // A reading without episodes adds nothing, not even a row with its date.
    if (rows.empty()) return;
    g->setColumnCount(kEpisodeColumns);
    // The grid grows by the new rows only and keeps its spare blank row at the end: 3 episodes in
    // an unfilled grid make 5 rows, with rows 1 to 3 filled.
    g->setRowCount(g->rowCount() + static_cast<int>(rows.size()));
    for (int c = 0; c < 3; ++c) g->setColumnWidth(c, twipsToPixelsX(kStampChars * kEpisodeCharTwips));
    const int lineHeight = QFontMetrics(g->font()).height();
    for (int r = 0; r < 3 && r < g->rowCount(); ++r) g->setRowHeight(r, 3 * lineHeight);
    for (int c = 0; c < kEpisodeColumns; ++c)
        setCell(g, 0, c, std::string(kEpisodeHeadings[static_cast<std::size_t>(c)]));
    for (const EpisodeRow& row : rows) {
        // The count is the last filled row, so adding one gives the next free row. It cannot come
        // from the grid's row count, which includes the spare row.
        const int r = ++rowCount;
        setCell(g, r, 0, date);
        setCell(g, r, 1, row.start);
        setCell(g, r, 2, row.end);
        setCell(g, r, 3, row.duration);
    }
    // No row is selected here, so the current row stays where it was while the grid scrolls to its
    // end.
    sizeColumns(g, kStampChars * kEpisodeCharTwips);
    styleFixed(g);
    mergeColumnZero(g);
    scrollToNewest(g);
}

void NewerStatisticsWindow::showImpValues(const LeadValues& ohms, const std::string& date) {
    const int n = impReadNo_;
    if (n < 1) return;
    QTableWidget* g = grid(4);
    // Reading 1 starts at row 1 of 7 and reading 2 at row 7 of 13; the 5 is the rows per reading
    // less one.
    const int first = kImpedanceRowsPerReading * n - 5;
    g->setRowCount(kImpedanceRowsPerReading * n + 1);
    g->setColumnCount(kImpedanceColumns);
    const auto headings = impedanceHeadings(modelCode_);
    for (int c = 0; c < kImpedanceColumns; ++c)
        if (headings[static_cast<std::size_t>(c)]) setCell(g, 0, c, *headings[static_cast<std::size_t>(c)]);
    const auto rows = impedanceRows(ohms, modelCode_, modeIndex_, biventricular_);
    for (int i = 0; i < kImpedanceRowsPerReading; ++i) {
        const int r = first + i;
        const ImpedanceRow& row = rows[static_cast<std::size_t>(i)];
        setCell(g, r, 0, date);
        setCell(g, r, 1, row.monthYear);
        // A chamber without a value leaves its cell unset, and drawImpGraph later reads that cell
        // as empty text.
        if (row.a) setCell(g, r, 2, *row.a);
        if (row.v) setCell(g, r, 3, *row.v);
        if (row.lv) setCell(g, r, 4, *row.lv);
    }
    sizeColumns(g, kStampChars * kDateCharTwips);
    styleFixed(g);
    mergeColumnZero(g);
    selectRow(g, first);
    scrollToNewest(g);
}

void NewerStatisticsWindow::drawRateGraph() {
    StatGraphView* pic = picture(1);
    // Cleared first, so the picture stays blank when there is no reading.
    pic->clear();
    if (countsReadNo_ < 1) return;
    const QTableWidget* g = grid(0);
    // Without a current row, or with the heading row current, the first reading is drawn.
    const int r = g->currentRow() < 1 ? 1 : g->currentRow();
    // Four rows from the current one are read, with the bins starting at column 4 as
    // showRateCounts wrote them.
    CountsCells cells;
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < static_cast<int>(kRateBins); ++b)
            cells[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)] = cellOf(g, r + k, 4 + b);
    pic->setGraph(rateHistogram(cells, modelCode_, pic->widthTwips(), pic->heightTwips()));
}

void NewerStatisticsWindow::drawAvGraph() {
    // Without an AV reading the picture is left as it is.
    if (avReadNo_ < 1) return;
    StatGraphView* pic = picture(3);
    const QTableWidget* g = grid(2);
    const int r = g->currentRow() < 1 ? 1 : g->currentRow();
    std::array<std::string, 4> cells;
    for (int c = 0; c < 4; ++c) cells[static_cast<std::size_t>(c)] = cellOf(g, r, 1 + c);
    pic->setGraph(avHistogram(cells, pic->widthTwips(), pic->heightTwips()));
}

void NewerStatisticsWindow::drawImpGraph() {
    StatGraphView* pic = picture(5);
    pic->clear();
    if (impReadNo_ < 1) return;
    const QTableWidget* g = grid(4);
    const int r0 = g->currentRow() < 1 ? 1 : g->currentRow();
    // One entry per row from the current one: column 1 is the month and year, columns 2 to 4 are
    // the a, v and lv values, in the order showImpValues writes them.
    std::array<ImpedanceEntry, kLeadEntries> entries;
    for (int i = 0; i < static_cast<int>(kLeadEntries); ++i)
        entries[static_cast<std::size_t>(i)] =
            readBackImpedance({cellOf(g, r0 + i, 1), cellOf(g, r0 + i, 2), cellOf(g, r0 + i, 3), cellOf(g, r0 + i, 4)});
    pic->setGraph(impedanceGraph(entries, modelCode_, biventricular_, pic->widthTwips(), pic->heightTwips()));
}

void NewerStatisticsWindow::closeEvent(QCloseEvent* event) {
    // The Exit button and the window's own close both arrive here, so closed() reports either way.
    event->accept();
    emit closed();
}
