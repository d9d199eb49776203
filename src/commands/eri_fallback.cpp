// The elective-replacement fallback: a pacemaker that asks for the wand to be
// repositioned while its serial was entered at start-up is shown with that
// serial, "ERI" in red, the model its serial range names and that model's
// power-on defaults, the panel blanked and disabled.
#include "commands/command_outcome.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "model/app_state.h"
#include "model/model_state.h"
#include "platform/busy_indicator.h"

namespace {
constexpr int kEriRed = 255;
}

void showPacemakerAtEri() {
    using namespace commands;
    AppState& s = appState();
    if (!eriSerialEntered(s.CodeNumber)) return;
    s.PacerSerial = s.CodeNumber;
    // The entered serial is the pacemaker's identity from here on: the refresh
    // shows it and its log file is named after it.
    s.PacerSerHi = static_cast<std::uint8_t>((s.CodeNumber >> 8) & 0xFF);
    s.PacerSerLo = static_cast<std::uint8_t>(s.CodeNumber & 0xFF);
    if (host().showSerial) host().showSerial(QString::number(s.CodeNumber));
    if (host().showBattery) host().showBattery(QStringLiteral("ERI"), kEriRed, 0, 0);
    for (const EriStep& step : eriFallbackSteps(s.CodeNumber)) {
        s.ModelCode = step.modelCode;
        loadPowerOnDefaultsState(s, step.routine);
        s.ModelCode = step.modelCode;
    }
    callHost(host().refreshPanel);
    callHost(host().blankPanel);
    closeBusy();
    // The refresh may have enabled the commands for a clean default set; a
    // pacemaker that does not answer telemetry cannot take them.
    setCommandState(false, true);
    callHost(host().disablePanel);
}
