// Minimal body until the statistics windows replace it.
#include "statistics/statistics.h"

void showStatistics(QWidget*, bool) {}
