// Minimal bodies until the services' own windows replace them.
#include "services/services.h"

void measureImpedance() {}
void impedanceTimedOut() {}
void showLongevity(QWidget*) {}
void recomputeLongevity() {}
