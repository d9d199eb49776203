// Any bytes as a command log of either layout replayed into the statistics
// windows, and as grid cells read back by clicks, graphs and printouts: no
// read past a buffer, no crash, no overflow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "statistics/newer_stat_grids.h"
#include "statistics/newer_stat_log.h"
#include "statistics/newer_stat_print.h"
#include "statistics/older_stat_chart.h"
#include "statistics/older_stat_log.h"
#include "statistics/older_stat_print.h"
#include "statistics/stat_graphs.h"

using namespace statistics;

namespace {

// Cuts the input into consecutive records of len bytes, copying each into its own vector so that a
// read past a record leaves its allocation. len must not be zero, or the loop would never advance.
std::vector<std::vector<std::uint8_t>> recordsOf(const std::uint8_t* data, std::size_t size, std::size_t len) {
    std::vector<std::vector<std::uint8_t>> out;
    // The last record keeps whatever is left: 10 bytes at a len of 4 give records of 4, 4 and 2.
    // Empty input gives none.
    for (std::size_t at = 0; at < size; at += len) out.emplace_back(data + at, data + std::min(size, at + len));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const OlderHistory older = olderHistoryFromRecords(recordsOf(data, size, kCmdLogRecLen));
    for (const auto& r : older.readings) {
        for (int model : {3, 12, 24, 25}) {
            const auto row = historyRow(model, r.counters, r.stamp);
            const OlderCharts charts = chartsOfRow(model, row);
            // A bar must lie wholly inside the chart frame, whatever the counters held; the trap
            // turns a misplaced one into a crash the fuzzer reports.
            for (const Bar& b : charts.bars)
                if (b.top < 0 || b.height < 0 || b.top + b.height > kChartFrameHeight) __builtin_trap();
            (void)chartsOfReading(model, r.counters);
            OlderPrintContext c;
            c.modelCode = model;
            c.selectedRow = row;
            c.charts = charts;
            (void)olderThermalLines(c);
            (void)olderPage(c);
        }
    }

    // The same bytes are cut again at the other layout's record length, so one input exercises
    // both decoders.
    const NewerHistory newer = newerHistoryFromRecords(recordsOf(data, size, kCmdLogRecNLen));
    for (const auto& r : newer.readings) {
        for (int model : {16, 21, 28}) {
            for (int mode : {0, 4, 8, 25}) {
                const auto rows = countsRows(r.data.rate, model, mode);
                CountsCells cells;
                for (std::size_t k = 0; k < 4; ++k) cells[k] = rows[k].bins;
                (void)rateHistogram(cells, model, 8895, 4935);
                const auto imp = impedanceRows(r.data.lead, model, mode, true);
                // The entries are rebuilt from the rows' own cells, with an absent value passed on
                // as empty text, so the graph depends on what the read-back makes of them.
                std::array<ImpedanceEntry, kLeadEntries> entries;
                for (std::size_t i = 0; i < kLeadEntries; ++i)
                    entries[i] = readBackImpedance(
                        {imp[i].monthYear, imp[i].a.value_or(""), imp[i].v.value_or(""), imp[i].lv.value_or("")});
                (void)impedanceGraph(entries, model, true, 9015, 4935);
            }
        }
        (void)avHistogram(avRow(r.data.av), 8775, 5175);
        (void)episodeRows(r.data.episodes);
        (void)otherRow(r.data.other);
    }

    // The bytes as grid cells of any tab, printed.
    const std::string text(reinterpret_cast<const char*>(data), size);
    NewerPrintContext c;
    // Ten bytes give two rows: cells of 7 and 3 characters, then 3 and 3, as substr clips at the
    // end.
    for (std::size_t at = 0; at < text.size(); at += 7) {
        c.grid.cells.push_back({text.substr(at, 7), text.substr(at, 3)});
    }
    // Ranges from -1 (no row) to 7, and may lie past the last row: 7 bytes make one row but select
    // row 6.
    c.grid.currentRow = static_cast<int>(size % 9) - 1;
    for (int tab = 0; tab < kStatTabCount; ++tab) {
        c.tab = tab;
        (void)newerThermalLines(c);
        (void)newerPage(c);
    }
    (void)readBackImpedance({text, text, text, text});
    (void)avHistogram({text, text, text, text}, 100, 100);
    return 0;
}
