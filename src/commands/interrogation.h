#pragma once
// The interrogation `tbLvint_Click` (declared with the main window's other
// calls in link/shell_hooks.h): identify the pacemaker, read its parameter
// image, select the model, decode, save, refresh and log.
#include <QString>

class QLabel;
struct BatteryLabel;

namespace commands {
// Shows a battery caption in its colour on a label (`bats`).
void showBatteryLabel(QLabel* bats, const QString& caption, int red, int green, int blue);
}  // namespace commands
