#pragma once
// The report on a page printer: every visible caption and text of the sheet
// at its place, the window's client area stretched over the printable page,
// each in its control's font name and size (in points, so texts keep their
// size whatever the page).
#include "reports/report_sheet.h"

class QPagedPaintDevice;

// Prints one page; false (nothing printed) when the printer cannot start.
bool printReportPage(const report::ReportSheet& sheet, QPagedPaintDevice& printer);
