// Cost of writing PDF documents of text cells: pages of 200 cells each, for
// 10 and 100 pages. The counter per_page is the CPU time of one page, so a
// document whose cost grows faster than its page count shows at once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "docwriters/pdf_document.h"

namespace {

void BM_CellPages(benchmark::State& state) {
    const auto pages = static_cast<int>(state.range(0));
    const auto path = (std::filesystem::temp_directory_path() / "pacer_pdf_bench.pdf").string();
    for (auto _ : state) {
        vqePDF w;
        w.PDFLoadAfm(PACER_FONTS_DIR);
        w.PDFFileName(path);
        w.PDFSetUnit(1);
        w.PDFSetFont(0, 8, 0);
        w.PDFBeginDoc();
        for (int page = 1; page <= pages; ++page) {
            for (int cell = 0; cell < 200; ++cell) {
                w.PDFSetBorder(cell % 2);
                w.PDFCell("Value " + std::to_string(cell) + " of page " + std::to_string(page), 10 + (cell % 4) * 45,
                          10 + (cell / 4) * 5, 45, 5);
            }
            w.PDFEndPage();
            if (page < pages) w.PDFNewPage();
        }
        w.PDFEndDoc();
    }
    std::filesystem::remove(path);
    state.counters["cells"] = static_cast<double>(pages) * 200;
    state.counters["per_page"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellPages)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
