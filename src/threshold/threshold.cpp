// Minimal bodies until the threshold window replaces them: no test exists
// yet, so none can be running.
#include "threshold/threshold.h"

void showThresholdWindow(QWidget*) {}
bool thresholdWindowShown() { return false; }
void refreshThresholdStrip() {}
bool thresholdTestRunning() { return false; }
bool thresholdStepRunning() { return false; }
std::string thresholdValueText() { return {}; }
bool thresholdStripStep() { return true; }
void thresholdAfterEcgFrame() {}
void retryThresholdStep() {}
