// Minimal bodies until the link's own implementations replace them.
#include "link/shell_hooks.h"

void tbLvint_Click() {}
void tbLvprg_Click() {}
void ugp_Click(int) {}
void rst_Click(int) {}
void openlog_Click(int) {}
void prtlog_Click(int) {}
void eclog_Click(int) {}
void thrlog_Click(int) {}
void open_startup_log() {}
