/*
 * Holds the main window's commands back around an exchange with the pacemaker and returns them
 * afterwards. applyStep carries out a step's log entry, busy text and question, then changes the
 * command state through the caller's CommandHold. The hold keeps one found state from the first
 * off() or interrogateOnly() until giveBack() or drop() ends it.
 */
#include "services/service_command.h"

#include <QString>

#include "cmdlog/cmdlog.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "platform/busy_indicator.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"
#include "services/services_host.h"

namespace services {

namespace {
constexpr std::uint8_t kNoSerialByte = 255;
}  // namespace

Host& host() {
    static Host h;
    return h;
}

bool pacemakerIdentified() {
    const AppState& s = appState();
    // Both bytes must be 255 to mean no serial (255 * 256 + 255 = 65535); 255 with 0 still counts
    // as identified.
    return !(s.PacerSerHi == kNoSerialByte && s.PacerSerLo == kNoSerialByte);
}

bool linkUp() {
    const SerialPort* port = wandLink().port;
    return port && port->isOpen();
}

void CommandHold::keepFound() {
    if (!found_) found_ = appState().commandState;
}

void CommandHold::off() {
    keepFound();
    setCommandState(false, false);
}

void CommandHold::interrogateOnly() {
    keepFound();
    setCommandState(false, true);
}

void CommandHold::giveBack() {
    if (!found_) return;
    const CommandState found = *found_;
    found_.reset();
    // With both sets found on but the port closed since, this passes (false, true): Interrogate
    // returns, the pacemaker commands stay off.
    setCommandState(found.pacemakerCommands && pacemakerIdentified() && linkUp(), found.interrogation);
}

void logEntry(const LogEntry& entry) {
    logCommandEvent(QString::fromStdString(entry.text), entry.recType, entry.skipHeader);
}

int ask(const Question& q) {
    return showMessage(QString::fromStdString(q.text), QString::fromStdString(q.firstButton),
                       QString::fromStdString(q.secondButton), QString::fromStdString(q.icon));
}

ExchangeStep applyStep(ExchangeStep step, CommandHold& hold, const std::function<ExchangeStep(int)>& answer) {
    for (;;) {
        if (step.log) logEntry(*step.log);
        if (step.busyText) showBusy(QString::fromStdString(*step.busyText), true);
        if (step.next != ExchangeStep::Next::Ask) break;
        step = answer(ask(step.question.value_or(Question{})));
    }
    // Only the last step's command state is applied; one set on a step that asks is passed over.
    switch (step.commands) {
        case CommandsAfter::Restore:
            hold.giveBack();
            break;
        case CommandsAfter::InterrogateOnly:
            hold.interrogateOnly();
            break;
        case CommandsAfter::Unchanged:
            break;
    }
    if (step.next == ExchangeStep::Next::LinkLost) hold.drop();
    return step;
}

}  // namespace services
