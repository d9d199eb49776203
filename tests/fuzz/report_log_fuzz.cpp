// Any bytes as a command log of either layout loaded into a report's
// statistics and written as its statistics pages and charts, and as ECG and
// threshold log records drawn into report strips: no read past a buffer, no
// crash, no overflow, no span outside the strip's height.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ecg/ecg_log_record.h"
#include "cmdlog/cmdlog_record.h"
#include "reports/report_chart_histograms.h"
#include "reports/report_stat_counts.h"
#include "reports/report_stat_pages.h"
#include "reports/report_strip_drawing.h"

namespace {

// Cuts the input into pieces of len bytes, the last one possibly shorter: 25 bytes at len 10 give
// pieces of 10, 10 and 5. The end is held to size so that no iterator passes the input, and empty
// input gives no records.
std::vector<std::vector<std::uint8_t>> recordsOf(const std::uint8_t* data, std::size_t size, std::size_t len) {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t at = 0; at < size; at += len) out.emplace_back(data + at, data + std::min(size, at + len));
    return out;
}

// A canvas that only checks what it is given.
class CheckingCanvas : public report::ReportCanvas {
public:
    void setUnit(int) override {}
    void setFont(int, int, int) override {}
    void setTextColor(int) override {}
    void setDrawColor(int) override {}
    void setDrawMode(int) override {}
    void setLineWidth(double) override {}
    void setAlignment(int) override {}
    void setBorder(int) override {}
    void textOut(const std::string& t, double x, double y) override { check(x, y, t.size()); }
    void cell(const std::string& t, double x, double y, double, double) override { check(x, y, t.size()); }
    void drawLine(double x1, double y1, double x2, double y2) override { check(x1 + x2, y1 + y2, 0); }
    void drawRectangle(double x, double y, double w, double h) override { check(x + w, y + h, 0); }
    void image(const std::string&, double, double, double, double) override {}
    int pageNumber() const override { return 1; }
    double pageWidth() const override { return 595; }
    double pageHeight() const override { return 842; }
    void endPage() override {}
    void newPage() override {}

private:
    // Callers pass sums such as x1 + x2, since a NaN in either term makes the sum NaN, so one
    // comparison covers both ends of a line or rectangle.
    static void check(double x, double y, std::size_t length) {
        if (x != x || y != y || length > 4096) __builtin_trap();  // NaN or a runaway text
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Models 2 and 12 take the older record length and page writer, 19, 21 and 28 the newer ones.
    // The same input is cut afresh for each model because the two layouts differ in record length.
    for (int model : {2, 12, 19, 21, 28}) {
        const std::size_t len = model >= 16 ? kCmdLogRecNLen : kCmdLogRecLen;
        const report::StatSnapshot s = report::statCountsFromEntries(model, recordsOf(data, size, len));
        CheckingCanvas canvas;
        report::ReportSteps steps;
        if (model >= 16) {
            // One snapshot is written under four modes, all onto the same canvas and with the same
            // steps object.
            for (int mode : {0, 4, 8, 25})
                report::writeNewerStatistics(canvas, {model, mode, "01/01/2024", "00:00:00"}, s, 80, steps);
        } else {
            (void)report::olderCountLines(model, s);
            report::writeOlderStatistics(canvas, model, s, 10, 100, steps);
        }
        (void)report::episodeRowTexts(s.at);
        (void)report::episodeRowTexts(s.af);
    }

    const LogStripGeometry g = logStripGeometry(report::kStripOuterWidth, report::kStripOuterHeight);
    for (EcgLogLayout layout : {EcgLogLayout::Ecg, EcgLogLayout::Threshold}) {
        const std::size_t len = layout == EcgLogLayout::Ecg ? kEcgLogRecLen : kThrLogRecLen;
        // prevY and x carry over from one record to the next, so that each record is drawn on from
        // where the last one ended. Both start afresh for each layout.
        int prevY = g.base;
        int x = 0;
        std::vector<LogStripOp> ops;
        for (const auto& bytes : recordsOf(data, size, len)) {
            const ThrLogRec rec = thrLogRecFromBytes(bytes);
            // The grid goes in ahead of the trace whenever x is 0, which holds at least for the
            // first record.
            if (x == 0) appendLogStripGrid(g, report::kStripGridFirstX, ops);
            appendLogStripRecord(rec, layout, x, g, report::kStripPagesStyle, prevY, ops);
            x = (x + kPixelsPerRecord) % 561;
        }
        // Only spans are checked: rows run from 0 to the strip height less one, so a y1 equal to
        // the height already fails.
        for (const LogStripOp& op : ops)
            if (op.kind == LogStripOp::Kind::Span && (op.y0 < 0 || op.y1 >= report::kStripOuterHeight))
                __builtin_trap();
    }
    return 0;
}
