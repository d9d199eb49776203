#pragma once
// The report sheet laid out for the current pacemaker: the window's design
// state and load sequence, the patient sheet read from its file, the texts
// captured from the main window, and the layout of the older families or of
// the newer family, which writes captions and values into the grid's labels
// and shows the rows that apply to the model and the pacing mode.
#include <optional>
#include <string_view>

#include "reports/report_capture.h"
#include "reports/report_sheet.h"

namespace report {

// The layouts of the two family groups: captions, values and visibility of
// the grid's labels from the captured texts; the panel's hysteresis frame
// and (older families) its dynamic-AV-delay, bi-ventricular and rate-drop
// buttons are read as they show now. Both also write the last impedance
// results into the impedance boxes.
void layOutOlderFamilies(ReportSheet& sheet, const ReportTexts& texts, const ReportSource& source);
void layOutNewerFamily(ReportSheet& sheet, const ReportTexts& texts, const ReportSource& source);

// The whole sheet of one opening of the report window: design state and load
// sequence (`followUpDate` is today as "dd/mm/yy"), the patient sheet when
// its file had one, the identity texts, the capture and the layout of the
// model's family, and the left-ventricular boxes for the newer
// bi-ventricular model.
ReportSheet buildReportSheet(const ReportSource& source, const std::optional<PatientSheet>& patient,
                             std::string_view followUpDate);

}  // namespace report
