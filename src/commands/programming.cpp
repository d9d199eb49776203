// Programming `tbLvprg_Click`: the working set encoded and written to the
// pacemaker; on acceptance it becomes the programmed set and is logged.
#include <QAbstractButton>

#include "editing/shell_hooks.h"
#include "commands/command_outcome.h"
#include "link/exchange.h"
#include "commands/pacer_command.h"
#include "link/shell_hooks.h"
#include "model/model_state.h"
#include "panel/shell_hooks.h"
#include "platform/flat_button.h"
#include "services/shell_hooks.h"
#include "model/app_state.h"
#include "shell/main_window.h"
#include "shell/message_box.h"

namespace {

using namespace commands;

constexpr int kTemporaryToolButton = 8;

// Accepted: the working set becomes the programmed set, refreshed and logged.
void programmed() {
    AppState& s = appState();
    saveParaState(s);
    update_screen();
    busyText(kTextProgrammingOk, false);
    QString logText = text(kTextProgrammingOk);
    if (s.WorkingParams.MRI != 0) logText += QLatin1String(kMriSafeRemark);
    logText += QLatin1Char(':');
    logEvent(logText, kEntryProgramming, false);
    if (auto1* w = mainForm(); w && w->toolButtonPressed(kTemporaryToolButton)) show_tfrm(w);
}

AttemptEnd attempt(bool& markerWasOn) {
    AppState& s = appState();
    busyText(kTextOrderInProgress, false);
    if (markerOffForCommand()) markerWasOn = true;
    busyText(kTextOrderInProgress, false);

    auto1* w = mainForm();
    const QAbstractButton* enatachy = w ? w->check(QStringLiteral("enatachy")) : nullptr;
    const EncodeResult encoded =
        encodeFromState(s, static_cast<std::uint32_t>(s.PacerSerial), enatachy && enatachy->isChecked());
    if (!encoded.ok) {
        // The working set holds a value the model cannot take: nothing is sent.
        spmsgbox(text(kTextInvalidValue), QStringLiteral("OK"), QString(), QStringLiteral("info"));
        return AttemptEnd::Done;
    }
    const telemetry::Request request = telemetry::programmingRequest(currentAddress(), s.ModelCode, s.ParaImage);
    const telemetry::ExchangeResult r = telemetry::exchange(request);
    const ReplySeen reply = seen(r);
    const CommandStep step = writeStep(reply);
    switch (step) {
    case CommandStep::Succeeded:
        programmed();
        return AttemptEnd::Done;
    case CommandStep::AskInterrogate:
        markerWasOn = false;
        return askToInterrogate(QStringLiteral("No"));
    default:
        // A refusal leaves marker telemetry off.
        if (reply.kind == Reply::Refused) markerWasOn = false;
        return otherWriteEnd(step, CommandKind::Programming);
    }
}

}  // namespace

void tbLvprg_Click() {
    AppState& s = appState();
    s.LogFileChosen = false;
    if (auto1* w = mainForm()) {
        chk_active_ctrl(w->tbLvprg, false);
        w->tbLvprg->setState(FlatButton::kPressed, false);
        w->tbLvprg->setState(FlatButton::kHeld, false);
    }
    commandState(false, false);
    closeCommandWindows(true, true);

    bool markerWasOn = false;
    if (!runAttempts([&] { return attempt(markerWasOn); })) return;

    commandStateAfterSuccess();
    busyCloseSoon();
    if (markerWasOn) markerOnAgain();
    handBackLink();
}
