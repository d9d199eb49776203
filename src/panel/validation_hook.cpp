// Minimal body until the validation rules' window side lands: no rule is
// checked; the pacemaker commands are on for an identified pacemaker of a
// model the catalogue knows, as the rules' clean path sets them.
#include "panel/validation_hook.h"

#include "model/model_catalogue.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

QString chkpara() {
    const AppState& st = appState();
    auto1* w = mainForm();
    if (!w) return {};
    const bool identified = !(st.PacerSerHi == 255 && st.PacerSerLo == 255);
    const bool knownModel = modelInfo(st.ModelCode) != nullptr;
    if (identified && knownModel) w->but_stat(true, true);
    else w->but_stat(false, true);
    return {};
}
