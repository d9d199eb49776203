// ECG strips of the PDF report: the strip geometry, the drawing of one record
// (trace, grid, markers and labels, threshold labels, "START"), and where
// the strips of a log go on the pages, written as JPEG files that never stay.
#include "reports/report_strip_drawing.h"
#include "reports/report_strip_pages.h"

#include "report_test_support.h"

using namespace reporttest;

namespace {

const LogStripGeometry kStrip = logStripGeometry(report::kStripOuterWidth, report::kStripOuterHeight);

std::vector<LogStripOp> opsOf(const ThrLogRec& rec, EcgLogLayout layout, int stripX, int prevY = 114) {
    std::vector<LogStripOp> ops;
    appendLogStripRecord(rec, layout, stripX, kStrip, report::kStripPagesStyle, prevY, ops);
    return ops;
}

ThrLogRec rec(const EcgLogRec& e, std::string_view thrVal = "      ") {
    ThrLogRec r;
    r.Ecg = e;
    setTextField(r.ThrVal, thrVal);
    return r;
}

std::vector<LogStripOp> spansAt(const std::vector<LogStripOp>& ops, int x, LogStripColour colour) {
    std::vector<LogStripOp> out;
    for (const LogStripOp& op : ops)
        if (op.kind == LogStripOp::Kind::Span && op.x == x && op.colour == colour) out.push_back(op);
    return out;
}

// The lines of the vertical grid: x = 22j - 1, from the top to the bottom.
int verticalGridLines(const std::vector<LogStripOp>& ops) {
    return static_cast<int>(std::count_if(ops.begin(), ops.end(), [](const LogStripOp& op) {
        return op.colour == kStripGridPen && op.y0 == 0 && op.y1 == 152 && (op.x + 1) % 22 == 0;
    }));
}

// The texts drawn, as "text@x,y".
std::vector<std::string> texts(const std::vector<LogStripOp>& ops) {
    std::vector<std::string> out;
    for (const LogStripOp& op : ops)
        if (op.kind == LogStripOp::Kind::Text)
            out.push_back(op.text + "@" + std::to_string(op.x) + "," + std::to_string(op.y0));
    return out;
}

bool has(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

}  // namespace

TEST(ReportStrip, GeometryOfTheStripBox) {
    EXPECT_EQ(kStrip.base, 114);
    EXPECT_EQ(kStrip.markY, 48);
    EXPECT_EQ(kStrip.divisor, 4);
    EXPECT_EQ(kStrip.offset, 81);
}

TEST(ReportStrip, TraceAndGrid) {
    EcgLogRec e = ecgRecord(255);
    e.Samples[3] = e.Samples[4] = e.Samples[5] = 0;  // column 1: the smallest sample
    const auto ops = opsOf(rec(e), EcgLogLayout::Ecg, 0, 114);
    // Column 0 from the previous point down to 81, column 1 down to 145.
    const auto c0 = spansAt(ops, 0, kStripTracePen);
    ASSERT_EQ(c0.size(), 1u);
    EXPECT_EQ(c0[0].y0, 81);
    EXPECT_EQ(c0[0].y1, 114);
    const auto c1 = spansAt(ops, 1, kStripTracePen);
    ASSERT_EQ(c1.size(), 1u);
    EXPECT_EQ(c1[0].y0, 81);
    EXPECT_EQ(c1[0].y1, 145);
    // The vertical grid of a new strip: x = 22j - 1 up to 571, y 0 to 152.
    EXPECT_EQ(verticalGridLines(ops), 0);
    std::vector<LogStripOp> grid;
    appendLogStripGrid(kStrip, report::kStripGridFirstX, grid);
    EXPECT_EQ(verticalGridLines(grid), 26);
    EXPECT_EQ(grid.size(), 26u);
    EXPECT_TRUE(spansAt(opsOf(rec(e), EcgLogLayout::Ecg, 11), 21, kStripGridPen).size() == 5u);  // dots only
    // Horizontal grid dots at 51, 73, 95, 117, 139 and the marker line at 48 in every column.
    std::vector<int> dots;
    for (const LogStripOp& op : spansAt(ops, 5, kStripGridPen)) dots.push_back(op.y0);
    EXPECT_EQ(dots, (std::vector<int>{51, 73, 95, 117, 139}));
    for (int x = 0; x < 11; ++x) EXPECT_EQ(spansAt(ops, x, kStripMarkerLine).size(), 1u);
}

TEST(ReportStrip, MarkersLabelsAndStart) {
    // Atrial code 6 at column 2 with "STAR": both strokes, AS below, AP above,
    // a magenta START at the strip column and the interval text.
    const auto a6 = opsOf(rec(ecgRecord(128, 6, 2, 0, 0, "STAR", " 800")), EcgLogLayout::Ecg, 22);
    const auto atrial = spansAt(a6, 24, kStripAtrialPen);
    ASSERT_EQ(atrial.size(), 2u);
    EXPECT_EQ(atrial[0].y0, 48);
    EXPECT_EQ(atrial[0].y1, 62);
    EXPECT_EQ(atrial[1].y0, 34);
    EXPECT_EQ(atrial[1].y1, 63);
    const auto t = texts(a6);
    EXPECT_TRUE(has(t, "START@22,2"));
    EXPECT_TRUE(has(t, "AS@24,83"));
    EXPECT_TRUE(has(t, "AP@24,13"));
    EXPECT_TRUE(has(t, "STARms@24,73"));
    for (const LogStripOp& op : a6) {
        if (op.kind == LogStripOp::Kind::Text) {
            EXPECT_EQ(op.colour, kStripTextMagenta) << op.text;
        }
    }

    // Ventricular code 6 is paced: an up-stroke and "VP"; a V start is black.
    const auto v6 = opsOf(rec(ecgRecord(128, 0, 0, 6, 4, "    ", "STAR")), EcgLogLayout::Ecg, 0);
    const auto vs = spansAt(v6, 4, kStripVentricularPen);
    ASSERT_EQ(vs.size(), 1u);
    EXPECT_EQ(vs[0].y0, 34);
    EXPECT_EQ(vs[0].y1, 48);
    EXPECT_TRUE(has(texts(v6), "VP@4,23"));
    EXPECT_TRUE(has(texts(v6), "STARms@4,13"));
    EXPECT_TRUE(has(texts(v6), "START@0,2"));

    // Sensed ventricle: down-stroke and "VS".
    const auto v2 = opsOf(rec(ecgRecord(128, 0, 0, 2, 0)), EcgLogLayout::Ecg, 0);
    EXPECT_EQ(spansAt(v2, 0, kStripVentricularPen)[0].y1, 62);
    EXPECT_TRUE(has(texts(v2), "VS@0,23"));

    // Bi-ventricular, LV first (0xC4) at column 1 with offset 5: "LV" at the
    // column, the VP stroke 6 pixels right of it, its label 10 right of "LV".
    const auto lv = opsOf(rec(ecgRecord(128, 0, 0, 0xC4, 0x51)), EcgLogLayout::Ecg, 0);
    EXPECT_EQ(spansAt(lv, 1, kStripVentricularPen).size(), 1u);
    EXPECT_EQ(spansAt(lv, 7, kStripVentricularPen).size(), 1u);
    EXPECT_TRUE(has(texts(lv), "LV@-10,28"));
    EXPECT_TRUE(has(texts(lv), "VP@0,23"));
    // RV first (0x84): "VP" at the column, the LV mark after it; LV only (0xA4): no VP.
    const auto rv = texts(opsOf(rec(ecgRecord(128, 0, 0, 0x84, 0x51)), EcgLogLayout::Ecg, 0));
    EXPECT_TRUE(has(rv, "VP@-10,28"));
    EXPECT_TRUE(has(rv, "LV@0,23"));
    const auto lvOnly = opsOf(rec(ecgRecord(128, 0, 0, 0xA4, 0x51)), EcgLogLayout::Ecg, 0);
    EXPECT_FALSE(has(texts(lvOnly), "VP@-10,28"));
    EXPECT_EQ(spansAt(lvOnly, 1, kStripVentricularPen).size(), 0u);

    // Threshold log: labels carry the value under test.
    const auto thr = texts(opsOf(rec(ecgRecord(128, 3, 0, 4, 1), "2.5 V "), EcgLogLayout::Threshold, 0));
    EXPECT_TRUE(has(thr, "AP-2.5 V @0,83"));
    EXPECT_TRUE(has(thr, "VP-2.5 V @1,23"));
    const auto thrLv = texts(opsOf(rec(ecgRecord(128, 0, 0, 0x84, 2), "1.0 V "), EcgLogLayout::Threshold, 0));
    EXPECT_TRUE(has(thrLv, "LV-1.0 V @2,23"));
}

TEST(ReportStrip, PlacementOfStripsOnPages) {
    EXPECT_TRUE(report::planStrips(0).empty());
    EXPECT_EQ(report::planStrips(1), (std::vector<report::StripPlacement>{{1, 1, false, 29}}));
    const auto four = report::planStrips(204);
    ASSERT_EQ(four.size(), 4u);
    const double ys[] = {29, 226.25, 423.5, 620.75};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(four[i].firstRecord, 51 * static_cast<std::int64_t>(i) + 1);
        EXPECT_EQ(four[i].lastRecord, 51 * static_cast<std::int64_t>(i) + 51);
        EXPECT_FALSE(four[i].newPageBefore);
        EXPECT_DOUBLE_EQ(four[i].y, ys[i]);
    }
    const auto five = report::planStrips(205);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[4], (report::StripPlacement{205, 205, true, 29}));
    EXPECT_EQ(report::planStrips(2000).size(), 40u);
}

TEST(ReportStrip, StripsWrittenAsJpegsAndPlaced) {
    TempDir dir;
    report::PrivateTempFolder temp(dir.path);
    EXPECT_EQ(fs::status(temp.path()).permissions() & fs::perms::all, fs::perms::owner_all);
    const struct {
        std::int64_t records;
        int images;
        int newPages;
    } cases[] = {{1, 1, 0}, {204, 4, 0}, {205, 5, 1}, {0, 0, 0}};
    for (const auto& c : cases) {
        const fs::path log = dir.path / ("C501_" + std::to_string(c.records) + ".mex");
        writeEcgLog(log, c.records);
        RecordingCanvas canvas;
        SpanPainter painter;
        EXPECT_EQ(report::placeLogStrips(canvas, log, EcgLogLayout::Ecg, painter, temp.path()), c.images);
        const auto images = canvas.of("image");
        ASSERT_EQ(static_cast<int>(images.size()), c.images) << c.records;
        EXPECT_EQ(static_cast<int>(canvas.of("newPage").size()), c.newPages);
        if (c.images) {
            EXPECT_EQ(verticalGridLines(painter.lastOps), 26);  // every strip has its grid
        }
        for (std::size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i].n, (std::vector<double>{5, i < 4 ? 29 + 197.25 * i : 29, 562, 138}));
            EXPECT_EQ(images[i].page, i < 4 ? 1 : 2);
            EXPECT_TRUE(canvas.imageFilesExisted[i]);
            EXPECT_EQ(fs::path(images[i].text).parent_path(), temp.path());
        }
        if (c.newPages) {
            // The full page gets its number before it ends.
            EXPECT_EQ(canvas.textAt(595.28 / 2, 841.89 - 10), "1");
            EXPECT_EQ(canvas.calls[canvas.calls.size() - 3].op, "endPage");
        }
        EXPECT_TRUE(fs::is_empty(temp.path())) << "no picture stays";
    }
}

TEST(ReportStrip, LogReadThroughItsOwnHandleAsOpened) {
    TempDir dir;
    report::PrivateTempFolder temp(dir.path);
    const fs::path log = dir.path / "C501.mex";
    writeEcgLog(log, 60);

    // A live recording that appends to the log while the strips are drawn
    // neither cuts the report short nor gets into it.
    struct GrowingPainter : SpanPainter {
        fs::path log;
        bool paint(const std::vector<LogStripOp>& ops, int w, int h, dib::cImage& out) override {
            std::ofstream(log, std::ios::binary | std::ios::app) << std::string(45 * 100, '\x10');
            return SpanPainter::paint(ops, w, h, out);
        }
    } painter;
    painter.log = log;
    RecordingCanvas canvas;
    EXPECT_EQ(report::placeLogStrips(canvas, log, EcgLogLayout::Ecg, painter, temp.path()), 2);

    // The strip picture as the encoder wrote it is a JPEG.
    struct KeepFirst : RecordingCanvas {
        Bytes first;
        void image(const std::string& f, double x, double y, double w, double h) override {
            if (first.empty()) {
                std::ifstream in(f, std::ios::binary);
                first.assign(std::istreambuf_iterator<char>(in), {});
            }
            RecordingCanvas::image(f, x, y, w, h);
        }
    } keep;
    SpanPainter plain;
    report::placeLogStrips(keep, log, EcgLogLayout::Ecg, plain, temp.path());
    ASSERT_GT(keep.first.size(), 100u);
    EXPECT_EQ(keep.first[0], 0xFF);
    EXPECT_EQ(keep.first[1], 0xD8);

    // A log that cannot be read, or a painter that fails, ends the strips
    // with a failure and leaves no picture behind.
    RecordingCanvas none;
    EXPECT_THROW(report::placeLogStrips(none, dir.path / "missing.mex", EcgLogLayout::Ecg, plain, temp.path()),
                 std::runtime_error);
    struct FailingPainter : report::StripPainter {
        bool paint(const std::vector<LogStripOp>&, int, int, dib::cImage&) override { return false; }
    } failing;
    EXPECT_THROW(report::placeLogStrips(none, log, EcgLogLayout::Ecg, failing, temp.path()), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(ReportStrip, PrivateTempFolderGoesWithEverythingInIt) {
    TempDir dir;
    fs::path made;
    {
        report::PrivateTempFolder temp(dir.path);
        made = temp.path();
        writeBytes(made / "left.jpg", {1, 2, 3});
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_THROW(report::PrivateTempFolder(dir.path / "no" / "such"), std::runtime_error);
}
