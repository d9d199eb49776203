/*
 * Composes the two printed forms of a selected reading, short text lines for the thermal printer
 * and a positioned page for the system's printer. Neither calculates anything: shares and noise
 * figures are taken from the chart labels, while the date and the counts that have no chart come
 * from the selected grid row. Both functions branch on the model group in the same way as the
 * charts, so an item's meaning here must match what dualCharts or singleCharts stored in it.
 */
#include "statistics/older_stat_print.h"

#include "model/model_catalogue.h"
#include "statistics/stat_numbers.h"

namespace statistics {

namespace {

constexpr int kTitleColumn = 5;
constexpr int kSerialColumn = 26;
constexpr int kValueColumn = 38;
constexpr int kTitleFontSize = 12;
constexpr std::size_t kRuleLength = 82;
constexpr char kBlankTitle[] = "        ";  // eight blanks in place of a title

// A row without this column, such as an empty selection, prints as an empty text instead of being
// read out of range.
std::string cellAt(const std::vector<std::string>& row, std::size_t col) {
    return col < row.size() ? row[col] : std::string();
}

// A count of the selected row as field text, nothing for an empty cell.
std::string countOfRow(const std::vector<std::string>& row, std::size_t col) {
    // Trimming first makes a cell of blanks count as empty; a real count gets exactly one blank to
    // part it from the title.
    const std::string c = trimBlanks(cellAt(row, col));
    return c.empty() ? std::string() : " " + c;
}

const std::string& label(const OlderCharts& charts, ChartItem item) { return charts.label(item); }

}  // namespace

std::vector<std::string> olderThermalLines(const OlderPrintContext& c) {
    std::vector<std::string> lines = {
        std::string(kCompanyLine),
        trimBlanks(dateDDMMYY(c.now) + "   " + time24(c.now)),
        "*** STATISTICS ***",
        "  Pace / Sens Counts  ",
        "Model-" + c.modelCaption,
        "SrNo-" + c.serialCaption,
        "Dt:" + trimBlanks(cellAt(c.selectedRow, 1)),
    };
    const OlderCharts& k = c.charts;
    if (isOlderDualGroup(c.modelCode)) {
        // In the dual group the bin items hold the atrial and ventricular shares, so these four
        // lines print percentages. The trim removes the padding that labels written on a click can
        // carry.
        lines.push_back("APCnt:" + trimBlanks(label(k, ChartItem::S80)));
        lines.push_back("ASCnt:" + trimBlanks(label(k, ChartItem::S100)));
        lines.push_back("VPCnt:" + trimBlanks(label(k, ChartItem::S120)));
        lines.push_back("VSCnt:" + trimBlanks(label(k, ChartItem::S140)));
        lines.push_back("Ns Cnt-" + label(k, ChartItem::Ncnt));
        lines.push_back("Ns Pace-" + label(k, ChartItem::Np));
        // Column 8 is printed for every dual-group model and only the title depends on the model.
        // The blank title is as long as "AT Count", so the value keeps its position.
        lines.push_back(std::string(isDualRate(c.modelCode) ? "AT Count" : kBlankTitle) + countOfRow(c.selectedRow, 8));
        return lines;
    }
    lines.push_back("PCnt:" + trimBlanks(label(k, ChartItem::Pace)));
    lines.push_back("SCnt:" + trimBlanks(label(k, ChartItem::Sense)));
    lines.push_back("S < 80bpm-" + label(k, ChartItem::S80));
    lines.push_back("S < 100bpm-" + label(k, ChartItem::S100));
    lines.push_back("S < 120bpm-" + label(k, ChartItem::S120));
    lines.push_back("S < 140bpm-" + label(k, ChartItem::S140));
    lines.push_back("S > 140bpm-" + label(k, ChartItem::S160));
    lines.push_back("Ns Cnt-" + label(k, ChartItem::Ncnt));
    lines.push_back("Ns Pace-" + label(k, ChartItem::Np));
    return lines;
}

PageDocument olderPage(const OlderPrintContext& c) {
    PageDocument p;
    p.push_back(pageText("", 1));
    p.push_back(pageText(std::string(kRuleLength, '_'), 1));
    p.push_back(pageFont(kTitleFontSize, true));
    p.push_back(
        pageText("   Amsel Quvantor Ltd, Pacemaker Statistics  " + dateDDMMYY(c.now) + "  " + timeHms(c.now), 1));
    p.push_back(pageText("", 1));
    p.push_back(pageText("  " + c.windowTitle, 1));
    p.push_back(pageText("", 1));
    p.push_back(pageText(" Statistics :- Pacing and Sensing Counts ", 1));
    p.push_back(pageFont(kTitleFontSize, false));
    p.push_back(pageText("", 1));
    p.push_back(pageText("Serial No. ", kTitleColumn, false));
    p.push_back(pageText(c.serialCaption, kSerialColumn));
    p.push_back(pageText("Date", kTitleColumn, false));
    p.push_back(pageText(cellAt(c.selectedRow, 1), kSerialColumn));

    // Adds two page items per row, the title at column 5 and the value at column 38, so the values
    // line up below one another whatever the title's length.
    auto row = [&p](const std::string& title, const std::string& value) {
        p.push_back(pageText(title, kTitleColumn, false));
        p.push_back(pageText(value, kValueColumn));
    };
    const OlderCharts& k = c.charts;
    if (isOlderDualGroup(c.modelCode)) {
        row("A Pace Count", label(k, ChartItem::S80));
        row("A Sense Count", label(k, ChartItem::S100));
        row("V Pace Count", label(k, ChartItem::S120));
        row("V Sense Count", label(k, ChartItem::S140));
        row("Noise Counts", label(k, ChartItem::Ncnt));
        row("Noise Pacing Counts", label(k, ChartItem::Np));
        row(isDualRate(c.modelCode) ? "AT Count" : kBlankTitle, countOfRow(c.selectedRow, 8));
        // Title and value are both blanked for a model without the AF column, since its grid row
        // ends at column 8. The row itself is still added, so dual-group pages have the same
        // number of rows.
        row(isDualRateWithAutoMeasure(c.modelCode) ? "AF Count" : kBlankTitle,
            isDualRateWithAutoMeasure(c.modelCode) ? countOfRow(c.selectedRow, 9) : std::string());
        return p;
    }
    // From here on the bin items have their single-chamber meaning, the five sensed rate ranges,
    // and Pace and Sense hold the overall shares.
    row("Pacing Counts", label(k, ChartItem::Pace));
    row("Sensing Counts", label(k, ChartItem::Sense));
    row("Sense Count <  80bpm", label(k, ChartItem::S80));
    row("Sense Count < 100bpm", label(k, ChartItem::S100));
    row("Sense Count < 120bpm", label(k, ChartItem::S120));
    row("Sense Count < 140bpm", label(k, ChartItem::S140));
    row("Sense Count > 140bpm", label(k, ChartItem::S160));
    p.push_back(pageText("", 1));
    row("Noise Counts", label(k, ChartItem::Ncnt));
    row("Noise Pacing Counts", label(k, ChartItem::Np));
    // The extra systoles have no chart item, so they come from column 11 of the row, where
    // historyRow puts counter 4.
    if (isSingleRate(c.modelCode)) row("Exe Systoles", countOfRow(c.selectedRow, 11));
    return p;
}

}  // namespace statistics
