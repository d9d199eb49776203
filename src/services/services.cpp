// Minimal bodies until the services' own windows replace them.
#include "services/services.h"

void showTemporaryProgramming(QWidget*) {}
void showImplantData(QWidget*) {}
void showPacemakerClock(QWidget*) {}
