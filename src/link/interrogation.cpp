#include "link/interrogation.h"

#include <QLabel>
#include <QTimer>

#include "editing/shell_hooks.h"
#include "link/command_outcome.h"
#include "link/eri_fallback.h"
#include "link/exchange.h"
#include "link/pacer_command.h"
#include "link/shell_hooks.h"
#include "model/model_catalogue.h"
#include "model/model_state.h"
#include "model/shell_hooks.h"
#include "panel/shell_hooks.h"
#include "platform/flat_button.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "shell/message_box.h"

namespace commands {

void showBatteryLabel(QLabel* bats, const QString& caption, int red, int green, int blue) {
    if (!bats) return;
    bats->setText(caption);
    bats->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3);").arg(red).arg(green).arg(blue));
}

namespace {

constexpr int kShowHiddenMainAfterMs = 10000;
const QString kNoValue = QStringLiteral("......");

// State of one run of the interrogation.
struct Run {
    std::uint8_t readCount = 0;  // count of the read, carried from attempt to attempt
    bool markerWasOn = false;
    bool identifiedBefore = false;  // the attempt follows an accepted identification
};

void setLabel(auto1* w, const char* name, const QString& caption) {
    if (!w) return;
    if (QLabel* l = w->label(QString::fromLatin1(name))) l->setText(caption);
}

// Identification accepted with a telemetry code: learn it and stop the
// interface's own telemetry, the main window hidden until the read succeeds.
// False when the code is none the catalogue knows (nothing is read).
bool takeIdentity(const PacerIdentity& id) {
    AppState& s = appState();
    s.PacerTypeByte = id.code;
    s.PacerSerHi = id.serHi;
    s.PacerSerLo = id.serLo;
    s.PacerSerial = id.serial();
    if (!isKnownTelemetryCode(id.code)) {
        s.ModelCode = 0;
        update_screen();
        commandState(false, true);
        return false;
    }
    s.PacerType = id.code;
    busyText(kTextOrderInProgress, false);
    if (auto1* w = mainForm()) {
        w->Timer2->setInterval(kShowHiddenMainAfterMs);
        w->Timer2->start();
        w->hide();
    }
    return true;
}

// The "Unknown Model" state: nothing is decoded, saved or logged.
void showUnknownModel() {
    AppState& s = appState();
    s.LogMsg = text(kTextUnknownModel);
    spmsgbox(text(kTextUnknownModel), QStringLiteral("OK"), QString(), QStringLiteral("info"));
    auto1* w = mainForm();
    setLabel(w, "sno", kNoValue);
    setLabel(w, "bats", kNoValue);
    if (w)
        if (FlatButton* lmo = w->flat(QStringLiteral("lmo"))) lmo->setCaption(kNoValue);
    commandState(false, true);
    s.ModelCode = 1;
    Blank_dots();
    if (w) w->setWindowTitle(text(kTextUnknownModel));
}

// Read accepted: the image, the identity, the model; decode, save, refresh, log.
// False when the reply holds no identity (a damaged reply).
bool takeImage(const telemetry::ExchangeResult& r) {
    AppState& s = appState();
    s.ModelCode = 0;
    const auto id = takeReadReply(s.RxBuf, r.pos, r.length, s.ParaImage);
    if (!id) return false;
    s.PacerTypeByte = s.PacerType = id->code;
    s.PacerSerHi = id->serHi;
    s.PacerSerLo = id->serLo;
    s.PacerSerial = id->serial();
    s.ModelCode = model_from_code(id->code, id->serial(), CodeSource::Interrogation);
    if (s.ModelCode == kUnknownModel) {
        showUnknownModel();
        return true;
    }
    showMainWindow();
    const StateDecode decoded = decodeIntoState(s, id->serial());
    auto1* w = mainForm();
    if (decoded.battLabel && w) {
        const BatteryLabel& b = *decoded.battLabel;
        showBatteryLabel(w->label(QStringLiteral("bats")), QString::fromStdString(b.caption), b.colour.r,
                         b.colour.g, b.colour.b);
    }
    if (decoded.invalidMode)
        spmsgbox(text(kTextInvalidMode), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
    saveParaState(s);
    // The entry carries the remark the refresh leaves (such as "Magnet Switch
    // On"), never a text an earlier command left unlogged.
    s.LogMsg.clear();
    update_screen();
    s.LogMsg = text(kTextInterrogationOk, true) + s.LogMsg;
    busyText(kTextInterrogationOk, false);
    commandStateAfterSuccess();
    logEvent(s.LogMsg, kEntryInterrogation, false);
    return true;
}

// A failure exit: shown, logged, Retry or Cancel.
AttemptEnd failure(InterrogationStep step, Run& run) {
    AppState& s = appState();
    if (step != InterrogationStep::TelemetryError) showMainWindow();
    const FailureText f = *interrogationFailure(step);
    if (step == InterrogationStep::RepositionWand && eriSerialEntered(s.CodeNumber)) {
        logEvent(text(f.textId), kEntryEvent, true);
        // Interrogate stays available; the fallback then leaves the blanked
        // panel disabled, as nothing on it can be programmed.
        commandState(false, true);
        PacerAtERI();
        return AttemptEnd::Done;
    }
    if (failureRetry(f)) {
        run.identifiedBefore = false;  // the user starts over
        return AttemptEnd::Retry;
    }
    commandState(false, true);
    return AttemptEnd::Done;
}

// One attempt: the read, and the identification road when the pacemaker
// asks for it, until the image is taken or the attempt fails.
AttemptEnd attempt(Run& run) {
    AppState& s = appState();
    busyText(kTextOrderInProgress, false);
    commandState(false, false);
    if (markerOffForCommand()) run.markerWasOn = true;
    busyText(kTextOrderInProgress, false);

    const telemetry::ReadBlock block = telemetry::interrogationBlock(s.PacerTypeByte, run.readCount);
    run.readCount = block.count;
    telemetry::Request request = telemetry::readImageRequest(s.PacerTypeByte, block.count);
    InterrogationSent sent = InterrogationSent::Read;
    for (;;) {
        const telemetry::ExchangeResult r = telemetry::exchange(request);
        InterrogationStep step = interrogationStep(sent, seen(r), run.identifiedBefore);
        switch (step) {
        case InterrogationStep::SendIdentify:
            request = telemetry::identifyRequest();
            sent = InterrogationSent::Identify;
            continue;
        case InterrogationStep::TakeIdentity:
            if (const auto id = replyIdentity(s.RxBuf, r.pos, r.length)) {
                if (!takeIdentity(*id)) return AttemptEnd::Done;
                request = telemetry::fixedRequest(telemetry::Command::Stop);
                sent = InterrogationSent::Stop;
                continue;
            }
            step = InterrogationStep::InterrogationError;
            break;
        case InterrogationStep::SendStopConfirm:
            request = telemetry::fixedRequest(telemetry::Command::StopConfirm);
            sent = InterrogationSent::StopConfirm;
            continue;
        case InterrogationStep::NewAttempt:
            run.identifiedBefore = true;
            return AttemptEnd::Retry;
        case InterrogationStep::TakeImage:
            if (takeImage(r)) return AttemptEnd::Done;
            step = InterrogationStep::InterrogationError;
            break;
        case InterrogationStep::LinkLost:
            return AttemptEnd::LinkLost;
        default:
            break;
        }
        if (step == InterrogationStep::RepositionWand || step == InterrogationStep::InterrogationError) {
            // A refusal leaves marker telemetry off.
            if (r.outcome == telemetry::ExchangeResult::Outcome::Refused) run.markerWasOn = false;
        }
        return failure(step, run);
    }
}

}  // namespace
}  // namespace commands

void tbLvint_Click() {
    using namespace commands;
    AppState& s = appState();
    s.LogFileChosen = false;
    auto1* w = mainForm();
    if (w && !w->isMaximized()) w->setWindowState(w->windowState() | Qt::WindowMaximized);
    closeCommandWindows(true, true);
    tbLvcancel_Click();
    if (w) {
        chk_active_ctrl(w->tbLvint, false);
        w->tbLvint->setState(FlatButton::kPressed, false);
        w->tbLvint->setState(FlatButton::kHeld, false);
    }

    Run run;
    if (!runAttempts([&] { return attempt(run); })) return;

    busyCloseSoon();
    if (run.markerWasOn) markerOnAgain();
    handBackLink();
}
