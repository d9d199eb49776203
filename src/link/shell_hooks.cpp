// Minimal bodies until the link's own implementations replace them.
#include "link/shell_hooks.h"

void tbLvint_Click() {}
void tbLvprg_Click() {}
void ugp_Click(int) {}
void rst_Click(int) {}
