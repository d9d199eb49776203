#include "commands/pacer_command.h"

#include <QTimer>

#include "ecg/shell_hooks.h"
#include "cmdlog/cmdlog_listing.h"
#include "link/exchange.h"
#include "link/link_watchdog.h"
#include "link/shell_hooks.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "platform/text_table.h"
#include "platform/window_registry.h"

namespace commands {

namespace {
constexpr int kMarkerSwitchIndex = 5;
}

ReplySeen seen(const telemetry::ExchangeResult& result) {
    using O = telemetry::ExchangeResult::Outcome;
    switch (result.outcome) {
    case O::Accepted: return {Reply::Accepted, result.reason};
    case O::Refused: return {Reply::Refused, result.reason};
    case O::Data:
    case O::NoReply: return {Reply::NoReply, 0};
    case O::BadCrc:
    case O::NotBuilt:
    case O::Sent: return {Reply::BadCrc, 0};
    case O::PortFailed: return {Reply::LinkLost, 0};
    case O::Timeout: break;
    }
    const QString reason = QStringLiteral("No reply from the interface");
    if (LinkWatchdog* dog = appState().Timer6) dog->linkLost(reason);
    else Timer6_Timer();
    return {Reply::LinkLost, 0};
}

telemetry::PacerAddress currentAddress() {
    const AppState& s = appState();
    return telemetry::PacerAddress{s.PacerType, s.PacerSerHi, s.PacerSerLo};
}

void commandState(bool commands, bool interrogate) {
    if (auto1* w = mainForm()) w->but_stat(commands, interrogate);
}

void commandStateAfterSuccess() { commandState(appState().RuleMsg.empty(), true); }

void busyText(int textId, bool closeSoon) { Fbbord::showText(text(textId), closeSoon); }

void busyCloseSoon() {
    if (Fbbord* busy = Fbbord::loaded()) busy->Timer1->start();
}

void waitWhileBusyShown() {
    waitUntil([] { return !Fbbord::isShown(); }, kBusyWaitMs);
}

void waitWhileBusyClosing() {
    waitUntil([] { return Fbbord::loaded() == nullptr || !Fbbord::loaded()->Timer1->isActive(); }, kBusyWaitMs);
}

bool markerOffForCommand() {
    if (!markerTelemetryOn()) return false;
    tbmark_Click(kMarkerSwitchIndex);
    waitWhileBusyShown();
    return true;
}

void markerOnAgain() {
    waitWhileBusyShown();
    tbmark_Click(kMarkerSwitchIndex);
}

void handBackLink() {
    AppState& s = appState();
    if (SerialPort* port = s.MSComm1) {
        if (port->isOpen()) port->clearInput();
        port->setReceiveThreshold(telemetry::kReceiveThresholdIdle);
    }
    if (LinkWatchdog* dog = s.Timer6) dog->arm(kWatchdogAfterCommandMs);
}

void logEvent(const QString& text, std::uint8_t recType, bool skipHeader) {
    logCommandEvent(text, recType, skipHeader);
}

QString text(int textId, bool colon) {
    QString t = QString::fromStdString(get_res_str(static_cast<std::int16_t>(textId)));
    if (colon) t += QLatin1Char(':');
    return t;
}

bool failureRetry(const FailureText& failure) {
    logEvent(text(failure.textId, failure.logColon), kEntryEvent, true);
    return spmsgbox(text(failure.textId), QStringLiteral("Retry"), QStringLiteral("Cancel"),
                    QStringLiteral("info")) == 1;
}

bool runAttempts(const std::function<AttemptEnd()>& attempt) {
    AttemptEnd end = AttemptEnd::Retry;
    while (end == AttemptEnd::Retry) end = attempt();
    return end != AttemptEnd::LinkLost;
}

AttemptEnd failedAttempt(CommandKind kind) {
    return failureRetry(commandFailure(kind)) ? AttemptEnd::Retry : AttemptEnd::Done;
}

AttemptEnd otherWriteEnd(CommandStep step, CommandKind kind) {
    switch (step) {
    case CommandStep::Failed: return failedAttempt(kind);
    case CommandStep::LinkLost: return AttemptEnd::LinkLost;
    default: return AttemptEnd::Done;
    }
}

AttemptEnd askToInterrogate(const QString& noButton) {
    if (spmsgbox(text(kTextNotInterrogated), QStringLiteral("Yes"), noButton, QStringLiteral("info")) == 1)
        tbLvint_Click();
    return AttemptEnd::Done;
}

void showMainWindow() {
    if (QWidget* w = mainWindow(); w && !w->isVisible()) w->show();
}

void closeCommandWindows(bool temporary, bool threshold) {
    if (temporary)
        if (QWidget* w = loadedForm(QStringLiteral("tfrm"))) unloadForm(w);
    if (threshold)
        if (QWidget* w = loadedForm(QStringLiteral("Fthr"))) unloadForm(w);
}

}  // namespace commands
