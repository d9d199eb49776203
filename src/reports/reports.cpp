// Minimal bodies until the report sheet replaces them.
#include "reports/reports.h"

void showPatientSheet(QWidget*) {}
std::optional<QString> patientNameFromSheet() { return std::nullopt; }
