// Minimal bodies until the ECG subsystem's own implementations replace them.
#include "ecg/shell_hooks.h"

void tbmark_Click(int) {}
void ecgrec_Click(int) {}
bool markerTelemetryOn() { return false; }
