#pragma once
// Shared pieces of the PDF report's tests: a canvas that records the calls a
// page or chart makes, command logs and ECG logs written as fixtures, a
// strip painter without Qt, a report sheet, and a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ecg/ecg_log_record.h"
#include "cmdlog/cmdlog_record.h"
#include "reports/report_pdf_canvas.h"
#include "reports/report_pdf_document.h"
#include "reports/report_sheet.h"
#include "reports/report_strip_pages.h"

namespace reporttest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- A canvas that keeps every call
struct Call {
    std::string op;  // unit, font, textColor, drawColor, drawMode, lineWidth, align, border,
                     // text, cell, line, rect, image, endPage, newPage
    std::vector<double> n;
    std::string text;
    int page = 1;
};

class RecordingCanvas : public report::ReportCanvas {
public:
    void setUnit(int u) override { add("unit", {double(u)}); }
    void setFont(int f, int s, int st) override { add("font", {double(f), double(s), double(st)}); }
    void setTextColor(int c) override { add("textColor", {double(c)}); }
    void setDrawColor(int c) override { add("drawColor", {double(c)}); }
    void setDrawMode(int m) override { add("drawMode", {double(m)}); }
    void setLineWidth(double w) override { add("lineWidth", {w}); }
    void setAlignment(int a) override { add("align", {double(a)}); }
    void setBorder(int b) override { add("border", {double(b)}); }
    void textOut(const std::string& t, double x, double y) override { add("text", {x, y}, t); }
    void cell(const std::string& t, double x, double y, double w, double h) override { add("cell", {x, y, w, h}, t); }
    void drawLine(double x1, double y1, double x2, double y2) override { add("line", {x1, y1, x2, y2}); }
    void drawRectangle(double x, double y, double w, double h) override { add("rect", {x, y, w, h}); }
    void image(const std::string& f, double x, double y, double w, double h) override {
        add("image", {x, y, w, h}, f);
        imageFilesExisted.push_back(fs::exists(f));
    }
    int pageNumber() const override { return page_; }
    double pageWidth() const override { return 595.28; }
    double pageHeight() const override { return 841.89; }
    void endPage() override { add("endPage", {}); }
    void newPage() override {
        ++page_;
        add("newPage", {});
    }

    std::vector<Call> calls;
    std::vector<bool> imageFilesExisted;

    std::vector<Call> of(const std::string& op) const {
        std::vector<Call> out;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [&](const Call& c) { return c.op == op; });
        return out;
    }
    // The first text call with exactly this text; op "" when there is none.
    Call text(const std::string& t) const {
        for (const Call& c : calls)
            if (c.op == "text" && c.text == t) return c;
        return {};
    }
    bool hasText(const std::string& t) const { return !text(t).op.empty(); }
    // The text written at (x, y) (on `page` unless 0), or "<none>".
    std::string textAt(double x, double y, int page = 0) const {
        for (const Call& c : calls)
            if (c.op == "text" && near(c.n[0], x) && near(c.n[1], y) && (page == 0 || c.page == page)) return c.text;
        return "<none>";
    }
    static bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }

private:
    void add(const char* op, std::vector<double> n, std::string t = {}) {
        calls.push_back({op, std::move(n), std::move(t), page_});
    }
    int page_ = 1;
};

// ---- Files
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::temp_directory_path() /
               ("pacer_report_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        if (!std::getenv("PACER_KEEP_REPORT")) fs::remove_all(path);
    }
    fs::path path;
};

inline void writeBytes(const fs::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A command log: the header record (3 bytes, padded to the record length)
// and the entries.
inline Bytes commandLog(std::size_t recLen, const std::vector<Bytes>& entries) {
    Bytes out = {14, 1, 244};
    out.resize(recLen, 0);
    for (const Bytes& e : entries) {
        Bytes rec = e;
        rec.resize(recLen, 0);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

template <std::size_t N>
Bytes bytesOf(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

// An ECG log record: every sample `sample`, the given events and texts.
inline EcgLogRec ecgRecord(std::uint8_t sample = 128, std::uint8_t aEvent = 0, std::uint8_t aPos = 0,
                           std::uint8_t vEvent = 0, std::uint8_t vPos = 0, std::string_view txtA = "    ",
                           std::string_view txtV = "    ") {
    EcgLogRec r;
    r.Samples.fill(sample);
    r.AEvent = aEvent;
    r.APos = aPos;
    r.VEvent = vEvent;
    r.VPos = vPos;
    setTextField(r.TxtA, txtA);
    setTextField(r.TxtV, txtV);
    return r;
}

// A .mex of `n` records (a paced ventricle every tenth), or a .thx of `n`.
inline void writeEcgLog(const fs::path& p, std::int64_t n) {
    Bytes out;
    for (std::int64_t k = 0; k < n; ++k) {
        const auto rec =
            toBytes(ecgRecord(static_cast<std::uint8_t>(100 + k % 50), 0, 0, k % 10 == 0 ? 4 : 0, 3, "    ", " 800"));
        out.insert(out.end(), rec.begin(), rec.end());
    }
    writeBytes(p, out);
}
inline void writeThresholdLog(const fs::path& p, std::int64_t n) {
    Bytes out;
    for (std::int64_t k = 0; k < n; ++k) {
        ThrLogRec rec;
        rec.Ecg = ecgRecord(120, k % 8 == 0 ? 3 : 0, 2, 0, 0, " 900", "    ");
        setTextField(rec.ThrVal, "2.5 V ");
        const auto bytes = toBytes(rec);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    writeBytes(p, out);
}

// ---- A strip painter without Qt: spans in their colours, texts as a dark
// box per character, so the picture is real without a font.
class SpanPainter : public report::StripPainter {
public:
    bool paint(const std::vector<LogStripOp>& ops, int width, int height, dib::cImage& out) override {
        ++strips;
        lastOps = ops;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0xFFFFFFFF);
        const auto put = [&](int x, int y, LogStripColour c) {
            if (x < 0 || y < 0 || x >= width || y >= height) return;
            pixels[static_cast<std::size_t>(y * width + x)] = 0xFF000000u | (c.r << 16) | (c.g << 8) | c.b;
        };
        for (const LogStripOp& op : ops) {
            if (op.kind == LogStripOp::Kind::Span) {
                for (int y = op.y0; y <= op.y1; ++y) put(op.x, y, op.colour);
            } else {
                for (std::size_t i = 0; i < op.text.size(); ++i)
                    for (int y = op.y0 + 2; y < op.y0 + 8; ++y) put(op.x + 5 * static_cast<int>(i) + 1, y, op.colour);
            }
        }
        dib::PictureView view;
        view.Width = width;
        view.Height = height;
        view.Layout = dib::PixelLayout::Bgrx32;
        view.BytesPerLine = width * 4;
        view.Bits = reinterpret_cast<const std::uint8_t*>(pixels.data());
        std::int16_t bitCount = 0;
        return out.CopyStdPicture(view, bitCount);
    }
    int strips = 0;
    std::vector<LogStripOp> lastOps;  // of the last strip painted
};

// ---- A small report sheet: the four skipped controls, a hidden box, a few
// visible labels and boxes (the lowest at `lowestTop` twips).
inline report::ReportSheet sampleSheet(int modelCode, int lowestTop = 3402) {
    using report::ControlKind;
    report::ReportSheet s;
    s.modelCode = modelCode;
    s.model = "Trevane 2";
    s.serial = "P512";
    const auto add = [&](std::string name, ControlKind kind, std::string text, int left, int top, bool visible = true) {
        report::SheetControl c;
        c.name = std::move(name);
        c.kind = kind;
        c.text = std::move(text);
        c.left = left;
        c.top = top;
        c.visible = visible;
        s.controls.push_back(c);
    };
    add("Label1", ControlKind::Label, " Amsel Quvantor Ltd.", 3210, 120);
    add("Label2(0)", ControlKind::Label, "Patient Name", 720, 480);
    add("pname", ControlKind::TextBox, "Jane Roe", 2040, 480);
    add("Label2(22)", ControlKind::Label, "Pacemaker Srno", 720, 2700);
    add("pacerno", ControlKind::TextBox, "P512", 2040, 2760);
    add("Label2(28)", ControlKind::Label, "Trevane 2", 3720, 2760);
    add("lvimp", ControlKind::TextBox, "LV hidden text", 4440, 1560, false);
    add("Label3(0)", ControlKind::Label, "Mode", 720, 3120);
    add("Label2(25)", ControlKind::Label, "VVI", 1560, 3120);
    add("Label3(2)", ControlKind::Label, "Rate", 720, lowestTop);
    add("Label2(4)", ControlKind::Label, "70 BPM", 1560, lowestTop);
    add("Label3(30)", ControlKind::Label, "Hidden low caption", 720, lowestTop + 2000, false);
    return s;
}

// A PDF report of the sample sheet (model 28, mode 8) written into `dir` as
// C501.pdf with the standard font metrics, without logs.
inline report::PdfReportInputs sampleReportInputs(const fs::path& dir) {
    report::PdfReportInputs in;
    in.sheet = sampleSheet(28);
    in.modeIndex = 8;
    in.output = dir / "C501.pdf";
    in.fontsFolder = PACER_FONTS_DIR;
    in.tempParent = dir;
    return in;
}

}  // namespace reporttest
