// Minimal bodies until the editing subsystem's own implementations replace them.
#include "editing/shell_hooks.h"

void chk_active_ctrl(QWidget*, bool) {}
void unloadActiveFrm() {}
void AFCNT_Click() {}
