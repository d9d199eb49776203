// Minimal body until the report sheet replaces it.
#include "reports/shell_hooks.h"

void show_Fprin(QWidget*) {}
std::optional<QString> patientNameFromSheet() { return std::nullopt; }
