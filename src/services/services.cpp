// Minimal bodies until the services' own windows replace them.
#include "services/services.h"

void measureImpedance() {}
void impedanceTimedOut() {}
void showTemporaryProgramming(QWidget*) {}
void showLongevity(QWidget*) {}
void recomputeLongevity() {}
void showImplantData(QWidget*) {}
void showPacemakerClock(QWidget*) {}
