#pragma once
// Steps of the PDF report that may fail on their own: once the document is
// set up, a step that fails (a chart, a table, a strip page) is left out and
// the report goes on, so the document is always finished. The failures are
// kept so that the caller can tell the user which parts are missing.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_pdf_canvas.h"

namespace report {

class ReportSteps {
public:
    // Runs one step; a failure is noted (once per step name) and the report goes on.
    template <class Step>
    void run(std::string_view name, Step&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            note(name, e.what());
        }
    }
    void note(std::string_view name, std::string_view reason) {
        for (const std::string& f : failures_)
            if (f.rfind(std::string(name) + ":", 0) == 0) return;
        failures_.push_back(std::string(name) + ": " + std::string(reason));
    }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    std::vector<std::string> failures_;
};

// Ends a page of the report: its number in bold 8-point Helvetica, centred
// 10 points above the bottom edge, then the end of the page. The unit is
// points afterwards.
void endReportPage(ReportCanvas& canvas);

}  // namespace report
