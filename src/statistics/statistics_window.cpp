/*
 * Builds the statistics window of the older families and keeps its history grid and bar charts in
 * step. A new reading goes through `appendReading`, which writes a grid row and draws the charts
 * straight from the counters; a click goes through `selectRow`, which turns the row's cell texts
 * back into charts. Both paths end in `applyCharts`. The window keeps no list of counters, so the
 * grid texts are its only record of earlier readings. `modelCode_` decides the columns, the
 * conversions and which chart parts show.
 */
#include "statistics/statistics_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

#include "platform/flat_button.h"
#include "platform/twips.h"
#include "statistics/stat_flow.h"
#include "statistics/stat_grid_columns.h"

using namespace statistics;

namespace {

// Design sizes and places in twips.
constexpr int kWindowWidth = 10740, kWindowHeight = 7245;
constexpr int kButtonTop = 6360, kButtonWidth = 975, kButtonHeight = 375;
constexpr int kTabLeft = 120, kTabTop = 120, kTabWidth = 10335, kTabHeight = 6135;
// Grid and frame tops count from above the tab page they sit on, so `buildControls` takes the
// offset off again: the grid lands at 720 - 120 - 300 = 300 twips in its page, the frames at 480 -
// 300 = 180.
constexpr int kGridLeft = 240, kGridTop = 720, kGridWidth = 9735, kGridHeight = 4335;
constexpr int kFrameTop = 480;
constexpr int kHisto1Left = 240, kHisto1Width = 2415;
constexpr int kHisto2Left = 3000, kHisto2Width = 7215;
constexpr int kBarWidth = 450, kLabelHeight = 220;
constexpr int kCaptionTop = 150;

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

// Latin-1 maps each byte to one character and back, so a text put in a cell with `q` comes out of
// `s` unchanged. `rowCells` depends on this when readings are recovered from the grid.
QString q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string s(const QString& t) { return t.toLatin1().toStdString(); }

FlatButton* button(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* b = new FlatButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(twipsRect(left, kButtonTop, kButtonWidth, kButtonHeight));
    return b;
}

QLabel* captionLabel(QWidget* parent, const char* name, const char* text, int width) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(twipsRect(60, kCaptionTop, width, kLabelHeight));
    return l;
}

// Left edges of the bars in their frames: Pace and Sense in `histo1(0)`;
// the five bins and the two noise bars in `histo2`.
constexpr int kBarLeft[kChartItems] = {600, 1400, 300, 1250, 2200, 3150, 4100, 5300, 6250};
// A bar's label is centred over it, as wide as the bars of its frame stand
// apart less a pixel, and ends where its bar begins.
constexpr int kPaceSenseLabelWidth = 780, kBinLabelWidth = 930;
// Centring example: Pace has its bar at 600 and a label 780 wide, so the label starts at 600 -
// (780 - 450) / 2 = 435 and both have their middle at 825. The height is the difference of two
// converted tops, not a converted height, so rounding can't open a gap or an overlap between label
// and bar.
QRect labelRect(std::size_t item, const Bar& bar) {
    const int width = item < 2 ? kPaceSenseLabelWidth : kBinLabelWidth;
    const int top = twipsToPixelsY(bar.labelTop);
    return QRect(twipsToPixelsX(kBarLeft[item] - (width - kBarWidth) / 2), top, twipsToPixelsX(width),
                 twipsToPixelsY(bar.top) - top);
}

// An existing item is reused, so the flags and background set on it survive a change of text. A
// new item belongs to the grid once set.
void setCell(QTableWidget* grid, int row, int col, const std::string& text) {
    auto* item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, col, item);
    }
    item->setText(q(text));
}

}  // namespace

OlderStatisticsWindow::OlderStatisticsWindow(int modelCode, StatTextLookup text, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint), modelCode_(modelCode) {
    setObjectName(QStringLiteral("Fstat"));
    // Closing only hides the window; the object, its rows and its charts live on until the owner
    // or caller deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Calling an empty `std::function` throws, so a missing lookup is replaced by one that gives
    // empty captions.
    if (!text) text = [](int) { return std::string(); };
    setWindowTitle(q(text(kTextStatistics)));
    setFixedSize(twipsToPixelsX(kWindowWidth), twipsToPixelsY(kWindowHeight));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    setPalette(p);
    setAutoFillBackground(true);
    // `layoutGrid` works on `grid_`, which `buildControls` creates, so this order is fixed.
    buildControls(text);
    layoutGrid();
}

void OlderStatisticsWindow::buildControls(const StatTextLookup& text) {
    read_ = button(this, "Stat_read", q(text(kTextRead)), 480);
    reset_ = button(this, "Stat_rst", q(text(kTextReset)), 1680);
    // Exit is kept in no member because `setCommandsEnabled` leaves it alone: the window can be
    // closed while a command runs.
    auto* exit = button(this, "Stat_ext", QStringLiteral("Exit"), 2880);
    print_ = button(this, "Stat_print", q(text(kTextPrint)), 6120);
    connect(read_, &QAbstractButton::clicked, this, &OlderStatisticsWindow::readClicked);
    connect(reset_, &QAbstractButton::clicked, this, &OlderStatisticsWindow::resetClicked);
    connect(exit, &QAbstractButton::clicked, this, &QWidget::close);
    // Print reports the press of the mouse button, not the completed click that Read and Reset
    // wait for.
    connect(print_, &FlatButton::mouseDown, this, [this](int, int, double, double) { emit printPressed(); });

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("SSTab1"));
    tabs_->setGeometry(twipsRect(kTabLeft, kTabTop, kTabWidth, kTabHeight));
    // The pages start without a parent; `addTab` hands them to the tab widget, which then owns
    // them and what is built on them.
    auto* counts = new QWidget;
    auto* histogram = new QWidget;
    tabs_->addTab(counts, q(text(kTextCountsTab)));
    tabs_->addTab(histogram, q(text(kTextHistogramTab)));

    grid_ = new QTableWidget(counts);
    grid_->setObjectName(QStringLiteral("MSFG1"));
    grid_->setGeometry(twipsRect(kGridLeft, kGridTop - kTabTop - 300, kGridWidth, kGridHeight));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    useStatGridColumns(grid_);
    // `cellClicked` comes from the mouse only, so the `setCurrentCell` calls in `addRow` and
    // `selectRow` don't come back here and draw the charts again.
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { selectRow(row); });

    auto* histo1 = new QFrame(histogram);
    histo1->setObjectName(QStringLiteral("histo1(0)"));
    histo1->setFrameShape(QFrame::Box);
    histo1->setGeometry(twipsRect(kHisto1Left, kFrameTop - 300, kHisto1Width, kChartFrameHeight));
    auto* histo2 = new QFrame(histogram);
    histo2->setObjectName(QStringLiteral("histo2"));
    histo2->setFrameShape(QFrame::Box);
    histo2->setGeometry(twipsRect(kHisto2Left, kFrameTop - 300, kHisto2Width, kChartFrameHeight));

    auto* label10 = captionLabel(histo1, "Label10", "  Pace                 Sense", kHisto1Width - 120);
    auto* label11 = captionLabel(histo2, "Label11",
                                 "  <80               <100           <120               <140             >140", 6900);
    // Shares its place with `label11`; the model group decides below which of the two shows.
    // `label12` is moved lower and to the right, over the two noise bars, and shows for both
    // groups.
    auto* label1 = captionLabel(histo2, "Label1", " A Pace             A Sens       VPace          Vsens", 5400);
    auto* label12 = captionLabel(histo2, "Label12", " Noise Count  Noise Pacing ", 2050);
    label12->move(twipsToPixelsX(5100), twipsToPixelsY(kCaptionTop + 250));

    // The index is the `ChartItem` value and also picks the place in `kBarLeft`, `bars_` and
    // `labels_`, so these must keep one order. Items 0 and 1 go into the first frame, the rest
    // into the second.
    for (std::size_t i = 0; i < kChartItems; ++i) {
        QWidget* frame = i < 2 ? histo1 : histo2;
        auto* bar = new QFrame(frame);
        bar->setObjectName(q(std::string(barName(static_cast<ChartItem>(i)))));
        bar->setAutoFillBackground(true);
        QPalette bp = bar->palette();
        bp.setColor(QPalette::Window,
                    i == static_cast<std::size_t>(ChartItem::Ncnt) || i == static_cast<std::size_t>(ChartItem::Np)
                        ? QColor(0xC0, 0x00, 0x00)
                        : QColor(0x00, 0x00, 0xC0));
        bar->setPalette(bp);
        bars_[i] = bar;
        auto* label = new QLabel(frame);
        label->setObjectName(q(std::string(labelName(static_cast<ChartItem>(i)))));
        labels_[i] = label;
        const Bar rest;
        bar->setGeometry(twipsRect(kBarLeft[i], rest.top, kBarWidth, 15));
        label->setGeometry(labelRect(i, rest));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }

    // The Dual group has no Pace and Sense frame, and its caption names four bins instead of five,
    // so one bar and its label are hidden as well. Hiding `histo1` takes its child bars and labels
    // with it.
    const bool dual = isOlderDualGroup(modelCode_);
    label1->setVisible(dual);
    label11->setVisible(!dual);
    label10->setVisible(!dual);
    histo1->setVisible(!dual);
    if (dual) {
        bars_[static_cast<std::size_t>(ChartItem::S160)]->hide();
        labels_[static_cast<std::size_t>(ChartItem::S160)]->hide();
    }
    tabs_->setCurrentIndex(0);
}

void OlderStatisticsWindow::layoutGrid() {
    const HistoryLayout layout = historyLayout(modelCode_);
    const int columns = static_cast<int>(layout.columns.size());
    grid_->setColumnCount(columns);
    grid_->setRowCount(kHistoryDesignRows);
    for (int c = 0; c < columns; ++c) {
        const HistoryColumn& col = layout.columns[static_cast<std::size_t>(c)];
        // A width of 0 leaves the column at the grid's own default until `widenColumnsToText`
        // runs.
        if (col.width > 0) grid_->setColumnWidth(c, twipsToPixelsX(col.width));
        setCell(grid_, 0, c, col.heading0);
        setCell(grid_, 1, c, col.heading1);
    }
    // The headings are fixed rows: grey, not selectable.
    for (int r = 0; r < kHistoryFirstRow; ++r)
        for (int c = 0; c < columns; ++c) {
            // `item` gives null for a cell never filled, and the next two calls need an item.
            if (!grid_->item(r, c)) setCell(grid_, r, c, "");
            grid_->item(r, c)->setFlags(Qt::ItemIsEnabled);
            grid_->item(r, c)->setBackground(QColor(0xD4, 0xD0, 0xC8));
        }
    // Equal headings of neighbouring columns show as one; "Date" spans both heading rows.
    for (int c = 1; c < columns;) {
        // `end` runs to the first column with a different heading: if columns 3, 4 and 5 share
        // one, `end` stops at 6, the span is 3 wide and the scan goes on at 6. Empty headings
        // never join.
        int end = c + 1;
        const std::string h = layout.columns[static_cast<std::size_t>(c)].heading0;
        while (end < columns && !h.empty() && layout.columns[static_cast<std::size_t>(end)].heading0 == h) ++end;
        if (end - c > 1) grid_->setSpan(0, c, 1, end - c);
        c = end;
    }
    grid_->setSpan(0, 1, 2, 1);
    widenColumnsToText(grid_);
}

// Each reading redraws the charts as it is added, so the last one ends up as the current row and
// on the charts.
void OlderStatisticsWindow::replayReadings(const std::vector<LoggedOlderReading>& readings) {
    for (const auto& r : readings) appendReading(r.counters, r.stamp);
}

void OlderStatisticsWindow::appendReading(const OlderCounters& counters, const std::string& stamp) {
    addRow(counters, stamp);
    applyCharts(chartsOfReading(modelCode_, counters));
}

void OlderStatisticsWindow::addRow(const OlderCounters& counters, const std::string& stamp) {
    // One blank row stays below the newest reading: the row before the last is filled, then the
    // grid grows by one. The first reading thus lands on `kHistoryDesignRows` - 2, which must
    // equal `kHistoryFirstRow`, because `mergeDateColumn` counts the readings from there.
    const int row = grid_->rowCount() - 2;
    const auto cells = historyRow(modelCode_, counters, stamp);
    // Column 0 is skipped and stays without text in the reading rows.
    for (std::size_t c = 1; c < cells.size(); ++c) setCell(grid_, row, static_cast<int>(c), cells[c]);
    grid_->setRowCount(grid_->rowCount() + 1);
    // Must come before `mergeDateColumn`, which takes the end of its scan from this count and
    // would otherwise miss the new row.
    ++readings_;
    mergeDateColumn();
    widenColumnsToText(grid_);
    grid_->setCurrentCell(row, 1);
    grid_->scrollToItem(grid_->item(row, 1));
}

// Scans the whole column again after each new row. With dates A, A, B the first cell spans two
// rows and the third stands alone. Covered cells keep their own text, so `rowCells` still finds
// the date of a row inside a span.
void OlderStatisticsWindow::mergeDateColumn() {
    // Equal neighbouring date cells show as one.
    const int last = kHistoryFirstRow + readings_;
    for (int r = kHistoryFirstRow; r < last;) {
        int end = r + 1;
        const QString t = grid_->item(r, 1) ? grid_->item(r, 1)->text() : QString();
        while (end < last && !t.isEmpty() && grid_->item(end, 1) && grid_->item(end, 1)->text() == t) ++end;
        // Setting only changed spans also avoids asking Qt for a span of a single cell where none
        // exists, which it answers with a warning.
        if (grid_->rowSpan(r, 1) != end - r) grid_->setSpan(r, 1, end - r, 1);
        r = end;
    }
}

void OlderStatisticsWindow::selectRow(int row) {
    if (row < 0 || row >= grid_->rowCount()) return;
    grid_->setCurrentCell(row, 1);
    applyCharts(chartsOfRow(modelCode_, rowCells(row)));
}

int OlderStatisticsWindow::currentRow() const { return grid_->currentRow(); }

// The result has one entry per column, and a cell without an item gives an empty string. With no
// current row (-1) every entry is empty, and `selectedCounters` passes that on to `countersOfRow`.
std::vector<std::string> OlderStatisticsWindow::rowCells(int row) const {
    std::vector<std::string> cells(static_cast<std::size_t>(grid_->columnCount()));
    for (int c = 0; c < grid_->columnCount(); ++c)
        if (const auto* item = grid_->item(row, c)) cells[static_cast<std::size_t>(c)] = s(item->text());
    return cells;
}

OlderCounters OlderStatisticsWindow::selectedCounters() const {
    return countersOfRow(modelCode_, rowCells(currentRow()));
}

// Items the reading did not draw keep their earlier bar and label, on screen and in `charts_`. So
// `charts_` mirrors what is shown, which may stem from more than one reading, and a `drawn` flag
// once set here stays set.
void OlderStatisticsWindow::applyCharts(const OlderCharts& charts) {
    for (std::size_t i = 0; i < kChartItems; ++i) {
        if (!charts.drawn[i]) continue;
        charts_.bars[i] = charts.bars[i];
        charts_.labels[i] = charts.labels[i];
        charts_.drawn[i] = true;
        const Bar& b = charts.bars[i];
        bars_[i]->setGeometry(twipsRect(kBarLeft[i], b.top, kBarWidth, b.height));
        labels_[i]->setGeometry(labelRect(i, b));
        labels_[i]->setText(q(charts.labels[i]));
    }
}

void OlderStatisticsWindow::setCommandsEnabled(bool enabled) {
    read_->setEnabled(enabled);
    reset_->setEnabled(enabled);
    print_->setEnabled(enabled);
}

// Exit and the title bar's close button both arrive here. Qt hides the window only after this
// handler returns, so it is still visible while slots connected directly to `closed` run.
void OlderStatisticsWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}
