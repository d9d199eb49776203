// Minimal body until the statistics windows replace it.
#include "statistics/shell_hooks.h"

void show_statistics(QWidget*, bool) {}
