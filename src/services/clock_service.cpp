// The "Date and Time" window as the main window opens it: Read and Set of the
// pacemaker's clock, each one exchange at a time with the window's buttons
// and the main window's commands off while it runs.
#include <QDateTime>

#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/busy_indicator.h"
#include "platform/window_registry.h"
#include "services/clock_flow.h"
#include "services/clock_window.h"
#include "services/service_command.h"
#include "services/services.h"
#include "services/window_commands.h"

namespace {

using services::ExchangeStep;
using Next = ExchangeStep::Next;

// A running temporary program holds the link: it is ended (and its window
// closed) before the clock's exchange, as before every other command.
void endTemporaryProgramFirst() {
    if (temporaryProgrammingRunning()) endTemporaryProgramming();
}

services::PcDateTime systemNow() {
    const QDateTime t = QDateTime::currentDateTime();
    return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
}

// Runs the clock's commands for one window.
class ClockCommands : public services::WindowCommands<PacemakerClockWindow> {
public:
    using WindowCommands::WindowCommands;

    void attach(PacemakerClockWindow* window) {
        follow(window);
        onPress(&PacemakerClockWindow::readClicked, "the clock read", &ClockCommands::read);
        onPress(&PacemakerClockWindow::setClicked, "the clock set", &ClockCommands::set);
    }

private:
    void end(bool interrogateAfter) {
        hold_.giveBack();
        finish();
        // Still inside the command's hold of the link.
        if (interrogateAfter) commands::runInterrogation();
        release();
        endIfWindowGone();
    }

    void read() {
        if (!begin()) return;
        services::ClockReadRun run;
        bool interrogateAfter = false;
        for (;;) {
            const services::ClockRequest r =
                services::clockReadRequest(appState().ModelCode, commands::currentAddress());
            if (r.refusal) {
                services::ask(*r.refusal);
                break;
            }
            endTemporaryProgramFirst();
            commands::markerOffForCommand();
            hold_.off();
            const telemetry::ExchangeResult result = telemetry::exchange(r.request);
            if (commands::yielded(result)) break;  // an urgent programming goes first
            const commands::ReplySeen seen = commands::seen(result);
            std::optional<services::ClockBlock> clock;
            if (seen.kind == commands::Reply::Accepted)
                clock = services::clockBlockFromReply(result.rx, result.pos, result.length);
            ExchangeStep step = run.reply(seen, clock);
            if (step.next == Next::Finished && window_)
                window_->showPacerClock(QString::fromStdString(services::pacerClockText(*run.clock())));
            step = services::applyStep(step, hold_, [&run](int button) { return run.answer(button); });
            interrogateAfter = step.interrogate;
            if (step.next != Next::Send) break;
        }
        end(interrogateAfter);
    }

    void set() {
        if (!begin()) return;
        services::ClockSetRun run;
        bool interrogateAfter = false;
        for (;;) {
            endTemporaryProgramFirst();
            commands::busyText(commands::kTextOrderInProgress, false);
            // Marker telemetry goes off; the next interrogation, programming
            // or impedance measurement switches it on again.
            commands::markerOffForCommand(MarkerUser::SetClock);
            // The PC's clock at the moment the frame is built.
            const services::ClockRequest r = services::clockSetRequest(appState().ModelCode, commands::currentAddress(),
                                                                       window_ ? window_->pcNow() : systemNow());
            if (r.refusal) {
                services::ask(*r.refusal);
                break;
            }
            commands::busyText(commands::kTextOrderInProgress, false);
            hold_.off();
            const telemetry::ExchangeResult result = telemetry::exchange(r.request);
            if (commands::yielded(result)) break;  // an urgent programming goes first
            ExchangeStep step = run.reply(commands::seen(result));
            step = services::applyStep(step, hold_, [&run](int button) { return run.answer(button); });
            interrogateAfter = step.interrogate;
            if (step.next != Next::Send) break;
        }
        if (busyShown()) closeBusySoon();
        end(interrogateAfter);
    }
};

}  // namespace

void showPacemakerClock(QWidget* owner) {
    // One window at a time: a second opening brings it to the front.
    if (bringLoadedWindowToFront(QStringLiteral("frmDTTM"))) return;
    auto* commands = new ClockCommands(owner);
    auto* window = new PacemakerClockWindow(owner);
    commands->attach(window);
    window->show();
    window->raise();
}
