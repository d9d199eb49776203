/*
 * Sets the program up from a serial number alone: the number and an ERI battery label are shown,
 * each fallback step loads its power-on defaults, and the screen is refreshed last.
 */
#include "link/eri_fallback.h"

#include <QLabel>

#include "link/command_outcome.h"
#include "link/interrogation.h"
#include "model/model_state.h"
#include "panel/shell_hooks.h"
#include "shell/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"

namespace {
constexpr int kEriRed = 255;
}

void PacerAtERI() {
    AppState& s = appState();
    if (!commands::eriSerialEntered(s.CodeNumber)) return;
    s.PacerSerial = s.CodeNumber;
    auto1* w = mainForm();
    // Without a main window the labels are skipped, yet the defaults below still load.
    if (w) {
        if (QLabel* sno = w->label(QStringLiteral("sno"))) sno->setText(QString::number(s.CodeNumber));
        commands::showBatteryLabel(w->label(QStringLiteral("bats")), QStringLiteral("ERI"), kEriRed, 0, 0);
    }
    for (const commands::EriStep& step : commands::eriFallbackSteps(s.CodeNumber)) {
        s.ModelCode = step.modelCode;
        loadPowerOnDefaultsState(s, step.routine);
        // Set again so the step's code stands whatever the load left there; after several steps
        // the last one's remains.
        s.ModelCode = step.modelCode;
    }
    update_screen();
    if (w) w->Blank();
    Fbbord::unload();
    if (w) w->fpar->setEnabled(false);
}
