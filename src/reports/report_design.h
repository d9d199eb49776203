#pragma once
// The report window `Fprin` as it stands after its load sequence, before the
// report sheet is laid out: every label and text box at its design position
// with its design caption, the captions from the text table, the
// left-ventricular boxes hidden, the follow-up date set, the value labels
// reset to "-----" and the rows that only some models use hidden.
#include <string>
#include <string_view>

#include "reports/report_sheet.h"

namespace report {

// Window texts.
inline constexpr std::string_view kWindowCaption = "Printing Data";
inline constexpr std::string_view kCompanyTitleText = " Amsel Quvantor Ltd.";
inline constexpr std::string_view kUnfilledValue = "-----";       // a visible value the layout did not fill
inline constexpr std::string_view kImplantDateHint = "DD/MM/YY";  // the implant date box before anything is typed

// Numbered texts of the window's captions.
inline constexpr int kTextSens = 8;
inline constexpr int kTextPace = 60;
inline constexpr int kTextPatientName = 64;
inline constexpr int kTextDrName = 65;
inline constexpr int kTextHospital = 66;
inline constexpr int kTextImplant = 67;
inline constexpr int kTextFollowUp = 68;
inline constexpr int kTextLeadSrno = 69;
inline constexpr int kTextPacemakerSrno = 70;
inline constexpr int kTextDate = 71;
inline constexpr int kTextSave = 72;
inline constexpr int kTextSaveAsJpg = 73;
inline constexpr int kTextImpedance = 104;
inline constexpr int kTextThreshold = 108;
inline constexpr int kTextPrint = 126;
inline constexpr int kTextCancel = 128;

// The left-ventricular controls of the patient sheet, shown only for the
// newer bi-ventricular model.
inline constexpr std::string_view kLvPatientControls[] = {"Label6",    "Label9",     "lvimp",
                                                          "LVthrimpl", "LVthr3mnth", "LVldsrno"};

// The sheet after the load sequence; `followUpDate` is today's date as
// "dd/mm/yy" (two-digit day, month and year).
ReportSheet designReportSheet(std::string_view followUpDate);

}  // namespace report
