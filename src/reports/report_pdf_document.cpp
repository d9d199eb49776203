/*
 * Builds one PDF from a laid-out sheet, a statistics snapshot and two strip logs, in a fixed
 * order: set-up, page 1, statistics, strip pages, finish. An exception in set-up or finishing goes
 * to the fail lambda, which destroys the writer and returns an unsaved result; the parts in
 * between run through ReportSteps, which catches their exceptions and collects the reasons for the
 * closing message. The sections share one canvas whose font and unit carry over from one to the
 * next, so a section sets its own before drawing.
 */
#include "reports/report_pdf_document.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "model/model_catalogue.h"
#include "reports/report_pdf_canvas.h"
#include "reports/report_pdf_steps.h"
#include "reports/report_stat_pages.h"

namespace report {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDocumentTitle = "PDF Document";
constexpr int kLayoutContinuous = 3;
constexpr int kFormatA4 = 0;
constexpr int kPortrait = 1;
constexpr int kTitleFont = 12;
constexpr int kSheetFont = 8;
constexpr int kHeadingFont = 10;
constexpr const char* kLineBreak = "\r\n";

// Positions of page 1 in points, the sheet's offsets and the statistics
// heading's distance below the sheet in millimetres.
constexpr double kTitleCellX = 5, kTitleCellY = 5, kTitleCellMargin = 10, kCellHeight = 20;
constexpr double kModelCellX = 10, kModelCellY = 30, kModelCellWidth = 250;
constexpr double kSheetLeftOffset = 3;
constexpr double kSheetTopOffsetOlder = 25;
constexpr double kSheetTopOffsetNewer = 10;
constexpr double kHeadingX = 10;
constexpr double kHeadingBelowOlder = 20;
constexpr double kHeadingBelowNewerSingle = 8;
constexpr double kHeadingBelowNewerDual = 10;
constexpr double kStripHeadingX = 5, kStripHeadingY = 15;

// The fonts the report writes with; each must have its metric file.
constexpr std::array<const char*, 2> kReportFonts{"Helvetica", "Helvetica-Bold"};

// tm counts months from 0 and years from 1900, hence the two additions: day 5, month 0, year 124
// gives 05/01/2024.
std::string dateText(const std::tm& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buf;
}

std::string timeText(const std::tm& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// Loads the metric files and checks that every font of the report has one.
void loadReportFonts(vqePDF& pdf, const fs::path& folder) {
    // Both throws here land in the set-up's catch, so a font problem means no report at all rather
    // than a skipped part.
    if (!pdf.PDFLoadAfm(folder.string())) throw pdf::PdfError("no font metric files (.afm) in " + folder.string());
    for (const char* font : kReportFonts) {
        const auto& files = pdf.fontFiles();
        if (std::find(files.begin(), files.end(), font) == files.end())
            throw pdf::PdfError("no font metric file for " + std::string(font) + " in " + folder.string());
        pdf.PDFGetStringWidth("0", font, kSheetFont);  // reads it, so a damaged file fails here
    }
}

// The size of a file, 0 when it is missing or cannot be read.
std::uintmax_t sizeOf(const fs::path& path) {
    if (path.empty()) return 0;
    std::error_code ec;
    // The error_code overload does not throw but returns the largest value on failure. Mapping
    // that to 0 matters, as it would otherwise pass for a huge log.
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Leaves out the model and serial number, which the cell at the top of page 1 already shows, along
// with the serial caption and the company title. The kind is tested first because the serial
// number is a text box and the other three are labels.
bool isPrintedControl(const SheetControl& c) {
    if (c.kind == ControlKind::TextBox) return c.name != kSerialBox;
    return c.name != kCompanyTitle && c.name != label2(kSerialCaption) && c.name != label2(kModelLabel);
}

// The break comes before each line, so the result can be appended straight to a sentence.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += kLineBreak + l;
    return out;
}

}  // namespace

std::string reportTitle(const std::tm& now) {
    return "Patient Information Summary  " + dateText(now) + " - " + timeText(now);
}

PdfReportResult writePdfReport(const PdfReportInputs& in, StripPainter& painter, const ReportMessageSink& messages) {
    PdfReportResult result;
    const int model = in.sheet.modelCode;
    const auto m = static_cast<std::int16_t>(model);
    const bool newer = isNewerFamily(m);

    pdf::Host host;
    host.message = messages;
    // Pins the writer's clock to the report's time, so a time it asks for agrees with the title
    // cell.
    host.now = [now = in.now] { return now; };
    // Held by pointer so that it can be destroyed before the function returns. The canvas is built
    // on this object and must not draw after the reset.
    auto pdf = std::make_unique<vqePDF>(std::string(), host);
    PdfCanvas canvas(*pdf);

    const auto fail = [&](const std::string& reason) {
        pdf.reset();  // drops what was written; a file of that name stays as it was
        result.saved = false;
        result.error = reason;
        if (messages) messages({kPdfReportTitle, std::string(kPdfNotWrittenText) + kLineBreak + reason, true});
        return result;
    };

    // Set-up: the writer, its fonts and file, page 1's title and model cells.
    try {
        pdf->PDFTitle(kDocumentTitle);
        // Runs before the output file is named and the document begun, so missing metrics are
        // found first.
        loadReportFonts(*pdf, in.fontsFolder);
        pdf->PDFFileName(in.output.string(), in.outputAccess);
        pdf->PDFSetLayoutMode(kLayoutContinuous);
        pdf->PDFSetUnit(kUnitPoints);
        pdf->PDFFormatPage(kFormatA4);
        pdf->PDFOrientation(kPortrait);
        pdf->PDFView(false);
        pdf->PDFBeginDoc();
        canvas.setFont(kFontHelvetica, kTitleFont, kStyleBold);
        canvas.setTextColor(kColourBlack);
        canvas.setAlignment(kAlignCentred);
        canvas.setBorder(kBorderFrame);
        // Starting at 5 and taking 10 off the page width leaves 5 points free on both sides.
        canvas.cell(reportTitle(in.now), kTitleCellX, kTitleCellY, canvas.pageWidth() - kTitleCellMargin, kCellHeight);
        canvas.setAlignment(kAlignLeft);
        canvas.setBorder(kBorderNone);
        canvas.cell(in.sheet.textOf(label2(kModelLabel)) + ",  #" + in.sheet.textOf(kSerialBox), kModelCellX,
                    kModelCellY, kModelCellWidth, kCellHeight);
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    ReportSteps steps;
    // Noted first, so it heads the list of missing parts. Since one reason is kept per name, a
    // later failure also called "statistics" would not be added.
    if (in.statsError) steps.note("statistics", *in.statsError);

    // The sheet's visible labels and text boxes at their design positions.
    steps.run("report sheet", [&] {
        canvas.setUnit(kUnitMillimetres);
        canvas.setFont(kFontHelvetica, kSheetFont, kStyleRegular);
    });
    const double topOffset = newer ? kSheetTopOffsetNewer : kSheetTopOffsetOlder;
    double lowest = 0;
    for (const SheetControl& c : in.sheet.controls) {
        if (!c.visible) continue;
        const double x = twipsToMillimetres(c.left) + kSheetLeftOffset;
        const double y = twipsToMillimetres(c.top) + topOffset;
        // Taken before the print filter, so a visible control that is not printed still pushes the
        // statistics down. With the lowest control at 8160 twips (143.9 mm), an older model gives
        // 168.9 and its heading lands at 188.9.
        lowest = std::max(lowest, y);
        // One step per control: a text that fails loses only itself, and the shared name lists the
        // sheet once.
        if (isPrintedControl(c)) steps.run("report sheet", [&] { canvas.textOut(c.text, x, y); });
    }

    // Statistics.
    double y = lowest + kHeadingBelowOlder;
    if (newer) y = lowest + (isNewerSingleChamber(m) ? kHeadingBelowNewerSingle : kHeadingBelowNewerDual);
    steps.run("statistics heading", [&] {
        canvas.setUnit(kUnitMillimetres);
        canvas.setFont(kFontHelvetica, kHeadingFont, kStyleUnderlinedBold);
        canvas.textOut("STATISTICS COUNTS", kHeadingX, y);
    });
    if (newer) {
        writeNewerStatistics(canvas, {model, in.modeIndex, dateText(in.now), timeText(in.now)}, in.stats, y, steps);
    } else {
        writeOlderStatistics(canvas, model, in.stats, kHeadingX, y, steps);
    }

    // Strip pages of the two logs, each from a new page with its heading.
    std::optional<PrivateTempFolder> temp;
    // Heading, strips and footer are separate steps, so the page is still ended when the strips
    // fail. The first two share a name and thus one entry in the skipped list.
    const auto stripPages = [&](const fs::path& log, EcgLogLayout layout, const char* heading) {
        // A missing, unreadable or nearly empty log adds no page, not even a heading.
        if (sizeOf(log) < 2) return;
        steps.run(heading, [&] {
            canvas.newPage();
            canvas.setFont(kFontHelvetica, kHeadingFont, kStyleUnderlinedBold);
            canvas.setUnit(kUnitPoints);
            canvas.textOut(heading, kStripHeadingX, kStripHeadingY);
        });
        steps.run(heading, [&] {
            // Created on first need and shared by both logs. Inside the step, a folder that cannot
            // be made costs the strips but not the report, and the second log tries again.
            if (!temp) temp.emplace(in.tempParent.empty() ? fs::temp_directory_path() : in.tempParent);
            placeLogStrips(canvas, log, layout, painter, temp->path());
        });
        steps.run("page footer", [&] { endReportPage(canvas); });
    };
    stripPages(in.ecgLog, EcgLogLayout::Ecg, "Marker/ECG Record");
    stripPages(in.thresholdLog, EcgLogLayout::Threshold, "Threshold Marker/ECG Record");
    temp.reset();

    try {
        // Read while the document is still open; pdf is reset soon after.
        result.pages = canvas.pageNumber();
        pdf->PDFEndDoc();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    pdf.reset();
    // A report with skipped parts still counts as saved; the caller learns of them from the list
    // and the message.
    result.saved = true;
    result.skipped = steps.failures();
    if (!result.skipped.empty() && messages)
        messages({kPdfReportTitle, kPdfPartsMissingText + joinLines(result.skipped), false});
    return result;
}

}  // namespace report
