/*
 * Builds the two printed forms of one statistics tab from a text snapshot of its grid: lines for
 * the thermal printer and a document for the page printer. Both start at the snapshot's current
 * row, take as many rows as the tab calls for and get their headings from row 0. Nothing here
 * reads the window, so the snapshot must be complete beforehand.
 */
#include "statistics/newer_stat_print.h"

#include "statistics/stat_numbers.h"

namespace statistics {

namespace {
constexpr int kPageColumn = 5;
constexpr int kCellColumnStep = 12;
constexpr int kPageFontSize = 11;
constexpr std::string_view kTabCaptions[kStatTabCount] = {"Pace/Sens Counts", "Rate Histogram",   "AV Conduction",
                                                          "AV Histogram",     "Impedance Values", "Impedance Graph",
                                                          "AT Duration",      "AF Duration",      "Others"};

// The selected row and the rows after it that the print takes, inside the grid.
std::vector<int> rowsToPrint(const NewerPrintContext& c) {
    // Row 0 holds the headings and is skipped. On the counts tab of a 9-row grid, current row 5
    // gives rows 5 to 8; current row 7 gives only 7 and 8.
    std::vector<int> rows;
    const int first = c.grid.currentRow;
    for (int r = first; r < first + printedRows(c.tab) && r < c.grid.rows(); ++r)
        if (r >= 1) rows.push_back(r);
    return rows;
}
}  // namespace

std::string_view statTabCaption(int tab) { return tab >= 0 && tab < kStatTabCount ? kTabCaptions[tab] : ""; }

bool isGraphTab(int tab) {
    return tab == static_cast<int>(StatTab::RateHistogram) || tab == static_cast<int>(StatTab::AvHistogram) ||
           tab == static_cast<int>(StatTab::ImpedanceGraph);
}

// The 4 and 6 match the rows one reading fills in the window's grids, so a print holds one whole
// reading when the current row is the reading's first.
int printedRows(int tab) {
    if (tab == static_cast<int>(StatTab::Counts)) return 4;
    if (tab == static_cast<int>(StatTab::ImpedanceValues)) return 6;
    return 1;
}

std::string GridSnapshot::cell(int row, int col) const {
    // Positions outside the grid read as empty text, so short rows and an empty grid need no check
    // by the callers.
    if (row < 0 || row >= rows()) return {};
    const auto& r = cells[static_cast<std::size_t>(row)];
    return col >= 0 && static_cast<std::size_t>(col) < r.size() ? r[static_cast<std::size_t>(col)] : std::string();
}

int GridSnapshot::columns() const {
    // Rows may differ in length; the longest one counts.
    std::size_t n = 0;
    for (const auto& r : cells) n = std::max(n, r.size());
    return static_cast<int>(n);
}

// Cell 1 lands at column 5, cell 2 at 17 and cell 3 at 29.
int pageColumnOfCell(int c) { return kPageColumn + kCellColumnStep * (c - 1); }

std::vector<std::string> newerThermalLines(const NewerPrintContext& c) {
    std::vector<std::string> lines = {
        std::string(kCompanyLine),
        trimBlanks(dateDDMMYY(c.now) + "   " + time24(c.now)),
        "*** STATISTICS ***",
        "Model-" + c.modelCaption,
        "SrNo-" + trimBlanks(c.serialCaption),
        trimBlanks(statTabCaption(c.tab)),
        "Date: " + c.grid.cell(c.grid.currentRow, 0),
    };
    // Column 0 is the date, already printed once above, so the cells start at 1. An empty grid
    // gives -1 and no cell lines.
    const int last = c.grid.columns() - 1;
    for (int r : rowsToPrint(c))
        for (int col = 1; col <= last; ++col)
            lines.push_back(trimBlanks(c.grid.cell(0, col)) + ":" + trimBlanks(c.grid.cell(r, col)));
    return lines;
}

PageDocument newerPage(const NewerPrintContext& c) {
    PageDocument p;
    p.push_back(pageFont(kPageFontSize, false));
    p.push_back(pageText("", kPageColumn));
    p.push_back(pageText("Amsel Quvantor Ltd, Pacemaker Statistics  " + dateDDMMYY(c.now) + "  " + timeHms(c.now),
                         kPageColumn));
    p.push_back(pageText("", kPageColumn));
    p.push_back(pageText(c.windowTitle, kPageColumn));
    p.push_back(pageText("Serial No.  - " + c.serialCaption, kPageColumn));
    p.push_back(pageText("Statistics   - " + std::string(statTabCaption(c.tab)), kPageColumn));
    // A graph tab ends here with a picture element; the image itself is not part of the context.
    if (isGraphTab(c.tab)) {
        p.push_back(pageText("", kPageColumn, false));
        p.push_back(pagePicture());
        return p;
    }
    p.push_back(pageText("Date         - " + c.grid.cell(c.grid.currentRow, 0), kPageColumn));
    const int last = c.grid.columns() - 1;
    for (int col = 1; col <= last; ++col) p.push_back(pageText(c.grid.cell(0, col), pageColumnOfCell(col), false));
    for (int r : rowsToPrint(c))
        for (int col = 1; col <= last; ++col) p.push_back(pageText(c.grid.cell(r, col), pageColumnOfCell(col), false));
    p.push_back(pageText("", 0));
    return p;
}

}  // namespace statistics
