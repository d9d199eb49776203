#include "commands/eri_fallback.h"

#include <QLabel>

#include "commands/command_outcome.h"
#include "commands/interrogation.h"
#include "model/model_state.h"
#include "panel/shell_hooks.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"

namespace {
constexpr int kEriRed = 255;
}

void PacerAtERI() {
    AppState& s = appState();
    if (!commands::eriSerialEntered(s.CodeNumber)) return;
    s.PacerSerial = s.CodeNumber;
    // The entered serial is the pacemaker's identity from here on: the refresh
    // shows it and its log file is named after it.
    s.PacerSerHi = static_cast<std::uint8_t>((s.CodeNumber >> 8) & 0xFF);
    s.PacerSerLo = static_cast<std::uint8_t>(s.CodeNumber & 0xFF);
    auto1* w = mainForm();
    if (w) {
        if (QLabel* sno = w->label(QStringLiteral("sno"))) sno->setText(QString::number(s.CodeNumber));
        commands::showBatteryLabel(w->label(QStringLiteral("bats")), QStringLiteral("ERI"), kEriRed, 0, 0);
    }
    for (const commands::EriStep& step : commands::eriFallbackSteps(s.CodeNumber)) {
        s.ModelCode = step.modelCode;
        loadPowerOnDefaultsState(s, step.routine);
        s.ModelCode = step.modelCode;
    }
    update_screen();
    if (w) w->Blank();
    Fbbord::unload();
    // The refresh may have enabled the commands for a clean default set; a
    // pacemaker that does not answer telemetry cannot take them.
    if (w) w->but_stat(false, true);
    if (w) w->fpar->setEnabled(false);
}
