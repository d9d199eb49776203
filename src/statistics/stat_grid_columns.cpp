#include "statistics/stat_grid_columns.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/twips.h"

namespace statistics {

namespace {

// The width a cell's text takes: its widest line (a stored text's carriage
// returns break lines as the grid draws them), in the cell's font.
int textWidth(const QTableWidget* grid, const QTableWidgetItem* item) {
    const QFont font = item->data(Qt::FontRole).isValid() ? item->font() : grid->font();
    const QFontMetricsF m(font);
    QString text = item->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, m.horizontalAdvance(line));
    return static_cast<int>(std::ceil(widest));
}

}  // namespace

void useStatGridColumns(QTableWidget* grid) {
    QHeaderView* header = grid->horizontalHeader();
    header->setMinimumSectionSize(0);
    header->setDefaultSectionSize(twipsToPixelsX(kStatGridDefaultColumnTwips));
}

void widenColumnsToText(QTableWidget* grid) {
    // The view keeps a text margin on either side of a cell's text, and the
    // grid line takes a pixel of the cell.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int room = 2 * margin + (grid->showGrid() ? 1 : 0);
    const int columns = grid->columnCount();
    std::vector<int> needed(static_cast<std::size_t>(columns), 0);
    struct Spanning {
        int first, count, width;
    };
    std::vector<Spanning> spanning;
    // Cells under another's span show nothing of their own. Walking row by
    // row, a span is met first at its top left cell, which shows its text.
    const int rows = grid->rowCount();
    std::vector<bool> covered(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), false);
    auto at = [columns](int r, int c) {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (covered[at(r, c)]) continue;
            const int span = std::min(grid->columnSpan(r, c), columns - c);
            const int down = std::min(grid->rowSpan(r, c), rows - r);
            for (int rr = r; rr < r + down; ++rr)
                for (int cc = c; cc < c + span; ++cc)
                    if (rr != r || cc != c) covered[at(rr, cc)] = true;
            const QTableWidgetItem* item = grid->item(r, c);
            if (!item || item->text().isEmpty() || span < 1) continue;
            const int width = textWidth(grid, item) + room;
            if (span == 1)
                needed[static_cast<std::size_t>(c)] = std::max(needed[static_cast<std::size_t>(c)], width);
            else
                spanning.push_back({c, span, width});
        }
    for (int c = 0; c < columns; ++c)
        if (grid->columnWidth(c) < needed[static_cast<std::size_t>(c)])
            grid->setColumnWidth(c, needed[static_cast<std::size_t>(c)]);
    for (const Spanning& s : spanning) {
        int width = 0;
        for (int k = 0; k < s.count; ++k) width += grid->columnWidth(s.first + k);
        const int last = s.first + s.count - 1;
        if (width < s.width) grid->setColumnWidth(last, grid->columnWidth(last) + s.width - width);
    }
}

}  // namespace statistics
