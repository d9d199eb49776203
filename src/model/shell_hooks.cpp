// Minimal bodies until the model's own implementations replace them.
#include "model/shell_hooks.h"

#include "model/model_catalogue.h"
#include "shell/app_state.h"

void POR_trvR() { appState().ModelCode = kStartupModelCode; }
void Model_select(int) {}
void tbLvcancel_Click() {}
