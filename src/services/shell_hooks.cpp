// Minimal bodies until the services' own windows replace them.
#include "services/shell_hooks.h"

void tbimpd_Click(int) {}
void Timer2_Timer() {}
void show_tfrm(QWidget*) {}
void show_Flong(QWidget*) {}
void show_frmPinfo(QWidget*) {}
void show_frmDTTM(QWidget*) {}
