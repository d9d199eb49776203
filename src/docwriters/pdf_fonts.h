#pragma once
// Font names of the standard Type 1 fonts and the reader of Adobe font-metric
// (.afm) files that gives the advance width of each character code.
#include <array>
#include <string>
#include <string_view>

namespace pdf {

// Advance widths in thousandths of the font size, by 8-bit character code.
using WidthTable = std::array<int, 256>;

// Reads the character widths from the text of a metric file. The lines after
// "StartCharMetrics" are "C code ; WX width ; ..." lines; reading stops at
// "EndCharMetrics" or at the first unencoded character ("-1 ;"). Codes below
// the first one read and above the last one read keep width 0, so a file that
// ends without a stop line gives 0 for every code. Blank lines, carriage
// returns and lines that do not read as a character line of codes 1 to 255
// are skipped.
WidthTable parseAfmWidths(std::string_view afmText);

// Base-font name for a font number 0 to 4 (Helvetica, Courier, Times, Symbol,
// ZapfDingbats) and style flags; an empty text for any other number.
std::string baseFontName(int fontNumber, bool italic, bool bold);

}  // namespace pdf
