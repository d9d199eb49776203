// Minimal body until the panel's own refresh replaces it.
#include "panel/shell_hooks.h"

void update_screen() {}
bool sessionSaved() { return false; }
void Blank_dots() {}
