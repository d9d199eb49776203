// Minimal body until the threshold window replaces it.
#include "threshold/shell_hooks.h"

void show_Fthr(QWidget*) {}
