#pragma once
// Reports and the patient sheet as the other folders use them.
#include <QString>
#include <filesystem>
#include <optional>

class QWidget;

// Opens the patient and report sheet, modeless, owned by `owner`.
void showPatientSheet(QWidget* owner);

// The patient's name from record 1 of the current pacemaker's patient sheet
// (15 characters, unscrambled); nothing when the sheet holds no record.
std::optional<QString> patientNameFromSheet();

// Where the PDF report finds its font metrics: the Fonts folder beside the
// program unless set otherwise (tests run from another folder).
std::filesystem::path reportFontsFolder();
void setReportFontsFolder(const std::filesystem::path& folder);
