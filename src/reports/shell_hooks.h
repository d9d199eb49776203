#pragma once
// Opens the patient and report sheet `Fprin`, modeless, owned by `owner`.
class QWidget;
void show_Fprin(QWidget* owner);

#include <QString>
#include <optional>

// The patient's name from record 1 of the current pacemaker's patient sheet
// (15 characters, unscrambled); nothing when the sheet holds no record.
std::optional<QString> patientNameFromSheet();
