// Cost of Save As PDF's document with ECG strip pages: the report of a
// dual-chamber pacemaker with a marker/ECG log of a growing number of
// records (2000 is the reference), strips painted with QPainter, encoded by
// our JPEG encoder and placed by our PDF writer. Google Benchmark fits the
// growth; it should be linear in the records.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <filesystem>
#include <fstream>

#include "ecg/ecg_log_record.h"
#include "reports/report_strip_painter.h"

namespace {

namespace fs = std::filesystem;

void writeLog(const fs::path& path, std::int64_t records) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::int64_t k = 0; k < records; ++k) {
        EcgLogRec r;
        for (std::size_t i = 0; i < r.Samples.size(); ++i)
            r.Samples[i] = static_cast<std::uint8_t>(128 + 60 * ((k * 33 + static_cast<std::int64_t>(i)) % 40 < 3));
        if (k % 8 == 0) r.AEvent = 3, r.APos = 1, setTextField(r.TxtA, " 800");
        if (k % 8 == 1) r.VEvent = 4, r.VPos = 4, setTextField(r.TxtV, " 160");
        const auto bytes = toBytes(r);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

void BM_ReportWithStrips(benchmark::State& state) {
    const std::int64_t records = state.range(0);
    const fs::path dir = fs::temp_directory_path() / "pacer_report_bench";
    fs::create_directories(dir);
    report::PdfReportInputs in;
    in.sheet.modelCode = 28;
    in.modeIndex = 8;
    in.output = dir / "report.pdf";
    in.fontsFolder = PACER_FONTS_DIR;
    in.tempParent = dir;
    in.ecgLog = dir / "C501.mex";
    writeLog(in.ecgLog, records);
    int pages = 0;
    for (auto _ : state) {
        const report::PdfReportResult r = report::writePdfReport(in, {});
        if (!r.saved) state.SkipWithError(r.error.c_str());
        pages = r.pages;
    }
    state.counters["pages"] = pages;
    state.counters["file_kB"] = static_cast<double>(fs::file_size(in.output)) / 1024;
    state.SetComplexityN(records);
    fs::remove_all(dir);
}
BENCHMARK(BM_ReportWithStrips)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
