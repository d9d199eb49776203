#pragma once
// Column widths of the statistics grids: the one width of a column that no
// layout sizes, every width a layout sets shown as set, and a column widened
// to the widest text it holds so that no value shows cut.
class QTableWidget;

namespace statistics {

// The width of a column the grid layouts leave at the default, in twips.
// The counts grid of the newer window (a date column and eight columns at
// this width) shows whole at 1024 x 768 with it: at 15 twips a pixel its date
// column takes 97 of the 599 pixels inside its frame, leaving 62 for each of
// the eight.
inline constexpr int kStatGridDefaultColumnTwips = 930;

// Sets up `grid`'s columns before any is sized: every column at the default
// width, and no minimum width, so that a narrow column set by a layout (the
// older window's column 0 of 100 twips) is as narrow as set.
void useStatGridColumns(QTableWidget* grid);

// Widens each column of `grid` whose text does not fit it to the widest line
// of its cells (a cell spanning columns widens the last of them), with the
// room the view keeps around a cell's text; never narrows a column.
void widenColumnsToText(QTableWidget* grid);

}  // namespace statistics
