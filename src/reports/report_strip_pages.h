#pragma once
// The ECG strip pages of the PDF report: a log read record by record through
// a read-only handle of its own, drawn into strip pictures, each strip encoded
// as a JPEG by the program's encoder into a private temporary folder, placed
// on the page and removed again.
#include <filesystem>
#include <string>
#include <vector>

#include "docwriters/dib_image.h"
#include "reports/report_pdf_canvas.h"
#include "reports/report_pdf_steps.h"
#include "reports/report_strip_drawing.h"

namespace report {

// Puts a strip's drawing on a white picture of the given size, in order (a
// later span or text covers an earlier one; texts with their top-left corner
// at the given point, on a white background), and copies it into `out`.
// False when the picture cannot be made.
class StripPainter {
public:
    virtual ~StripPainter() = default;
    virtual bool paint(const std::vector<LogStripOp>& ops, int width, int height, dib::cImage& out) = 0;
};

// A folder of its own for the report's temporary pictures, readable by its
// owner only, made inside `parent` and removed with everything in it when
// the object goes; locked while it lives, so that the folder of a report
// killed part-way is told from one in use and removed by the next report
// into the same parent. Throws std::runtime_error when it cannot be made.
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(const std::filesystem::path& parent);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int lock_ = -1;
};

// Removes from `parent` the picture folders of this user that reports
// killed part-way left (no process holds their lock). Start-up calls it for
// the system's temporary folder.
void removeReportTempLeftovers(const std::filesystem::path& parent);

// Draws the log at `logPath` into strips and places them from the current
// page on (its heading written, the unit points), four a page; pages that
// fill up are numbered and ended, the last one is left to the caller. A log
// that cannot be read or whose strip cannot be written ends its strips there
// (thrown as std::runtime_error); the temporary picture never stays.
// Returns the number of strips placed.
int placeLogStrips(ReportCanvas& canvas, const std::filesystem::path& logPath, EcgLogLayout layout,
                   StripPainter& painter, const std::filesystem::path& tempFolder);

}  // namespace report
