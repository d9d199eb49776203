#pragma once
// The PDF report of one pacemaker (Save As PDF), written by the program's
// own PDF writer: page 1 with the title and model cells and the report
// window's patient and report sheet at their design positions, then
// "STATISTICS COUNTS" with the older families' counts table and rate chart,
// or the newer families' statistics pages; then the pages of the stored
// marker/ECG strips and threshold-test strips, when those logs hold records.
//
// The whole document is one call on plain inputs. A failure while setting
// the document up (the file cannot be created, font metrics are missing) or
// while finishing it is reported through the message sink and the report
// does not count as saved; the unfinished document goes, and a file of the
// chosen name stays as it was (the writer replaces it only with the whole
// document). Once set up, a
// part that fails is left out and the rest is written; the parts left out
// are reported after the file is saved.
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "docwriters/pdf_document.h"
#include "platform/file_writes.h"
#include "reports/report_sheet.h"
#include "reports/report_stat_counts.h"
#include "reports/report_strip_pages.h"

namespace report {

// Messages of the report, shown by the caller.
using ReportMessageSink = std::function<void(const pdf::Message&)>;
inline constexpr const char* kPdfReportTitle = "Save As PDF";
inline constexpr const char* kPdfNotWrittenText = "The PDF report could not be written:";
inline constexpr const char* kPdfPartsMissingText = "The PDF report was saved without these parts:";

struct PdfReportInputs {
    ReportSheet sheet;                      // the report window as it stands (its modelCode chooses the layout)
    int modeIndex = 0;                      // the working parameters' mode, 0 VVI ... 25 OFF
    StatSnapshot stats;                     // loadStatCounts() of this pacemaker's command log
    std::optional<std::string> statsError;  // the command log could not be read
    std::filesystem::path ecgLog;           // the pacemaker's .mex; empty or missing: no strip pages
    std::filesystem::path thresholdLog;     // the pacemaker's .thx
    std::filesystem::path output;           // the PDF file to write, used as given
    NewFileAccess outputAccess = NewFileAccess::Default;  // OwnerOnly: a file of patient data (in the log root)
    std::filesystem::path fontsFolder;                    // the .afm files (Fonts beside the program)
    std::filesystem::path tempParent;                     // where the private picture folder goes; empty: the system's
    std::tm now{};                                        // the date and time the report is made
};

struct PdfReportResult {
    bool saved = false;                // the file is complete
    std::string error;                 // why not, when !saved
    std::vector<std::string> skipped;  // parts left out of a saved report
    int pages = 0;
};

// The title cell's text: "Patient Information Summary  DD/MM/YYYY - hh:mm:ss".
std::string reportTitle(const std::tm& now);

// Writes the report with `painter` drawing the strip pictures.
PdfReportResult writePdfReport(const PdfReportInputs& in, StripPainter& painter, const ReportMessageSink& messages);

}  // namespace report
