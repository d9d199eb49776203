#pragma once
// What the older families' statistics window prints: the thermal printer's
// lines (14 for the dual-chamber group, 16 for the single-chamber group) and
// the page for the system's printer, from the labels the charts show and the
// grid's selected row.
#include <string>
#include <vector>

#include "cmdlog/cmdlog_record.h"
#include "statistics/older_stat_chart.h"
#include "statistics/stat_printing.h"

namespace statistics {

struct OlderPrintContext {
    int modelCode = 0;
    std::string modelCaption;              // the main window's label `model`
    std::string serialCaption;             // the main window's label `sno`
    std::string windowTitle;               // the main window's title
    LogClock now;                          // the time of printing
    std::vector<std::string> selectedRow;  // cells of the history grid's current row
    OlderCharts charts;                    // the labels as the charts show them
};

// The lines, each without its line feed.
std::vector<std::string> olderThermalLines(const OlderPrintContext& c);
PageDocument olderPage(const OlderPrintContext& c);

}  // namespace statistics
