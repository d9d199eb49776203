// The "Implant Data" window as the main window opens it: Read and Write of
// the patient, doctor and hospital blocks, one exchange at a time with the
// window's buttons and the main window's commands off while it runs.
#include "cmdlog/cmdlog.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "link/link.h"
#include "link/reply_extraction.h"
#include "panel/panel_display.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "services/implant_data_flow.h"
#include "services/implant_data_window.h"
#include "services/service_command.h"
#include "services/services.h"
#include "services/window_commands.h"

namespace {

using services::ExchangeStep;
using Next = ExchangeStep::Next;

QString pacerSerialCaption() { return panelDisplay().caption(QStringLiteral("sno")); }

// Runs the implant-data commands for one window.
class ImplantDataCommands : public services::WindowCommands<ImplantDataWindow> {
public:
    using WindowCommands::WindowCommands;

    void attach(ImplantDataWindow* window) {
        follow(window);
        onPress(&ImplantDataWindow::readClicked, "the implant data read", &ImplantDataCommands::read);
        // A Write writes what the window showed at the press, whatever a
        // Read kept before it or an edit after it left in the fields; a
        // Write pressed again after an edit writes the fields edited.
        connect(window, &ImplantDataWindow::writeClicked, this, [this] {
            if (!window_) return;
            const services::ImplantFields fields = window_->fields();
            press(
                "the implant data write", [this, fields] { write(fields); },
                [window = window_, fields] { return window && window->fields() == fields; });
        });
        connect(window, &ImplantDataWindow::inputRefused, this, &ImplantDataCommands::inputRefused);
    }

private:
    void end(bool interrogateAfter) {
        if (busyShown()) closeBusySoon();
        finish();
        if (interrogateAfter) {
            // The interrogation sets the command state; closing the window leaves it.
            hold_.drop();
            // Still inside the command's hold of the link.
            commands::runInterrogation();
        }
        release();
        endIfWindowGone();
    }

    // Runs the block exchanges of a Read or Write until the run stops.
    template <typename Run, typename Reply>
    bool runBlocks(Run& run, Reply reply) {
        for (;;) {
            commands::busyText(commands::kTextOrderInProgress, false);
            hold_.off();
            const telemetry::ExchangeResult result = telemetry::exchange(run.request());
            if (commands::yielded(result)) return false;  // an urgent programming goes first
            ExchangeStep step = reply(result);
            step = services::applyStep(step, hold_, [&run](int button) { return run.answer(button); });
            if (step.next != Next::Send) return step.interrogate;
        }
    }

    void read() {
        if (!begin()) return;
        // A running temporary program is ended and the threshold test closed first.
        endTemporaryProgramming();
        if (QWidget* thr = loadedWindow(QStringLiteral("Fthr"))) unloadWindow(thr);
        services::ImplantReadRun run(commands::currentAddress());
        const bool interrogateAfter = runBlocks(run, [this, &run](const telemetry::ExchangeResult& result) {
            const commands::ReplySeen seen = commands::seen(result);
            std::optional<services::ImplantInfoBlock> data;
            if (seen.kind == commands::Reply::Accepted)
                data = services::implantBlockFromReply(result.rx, result.pos, result.length);
            ExchangeStep step = run.reply(seen, data);
            // The fields change only once all three blocks were read.
            if (run.finished()) {
                held_ = run.blocks();
                if (window_) {
                    window_->showFields(services::decodeImplantBlocks(run.blocks()));
                    window_->setPacerSerial(pacerSerialCaption());
                }
            }
            return step;
        });
        // The commands stay off after a Read until a Write ends or the window closes.
        end(interrogateAfter);
    }

    void write(const services::ImplantFields& fields) {
        if (!window_ || !begin()) return;
        // The window shows what is written.
        if (window_->fields() != fields) window_->showFields(fields);
        const services::ImplantEncoding e = services::encodeImplantFields(fields);
        if (e.refusal) {
            // A number that does not fit its byte: nothing is sent.
            services::ask({e.refusal->message, "OK", "", "info"});
            end(false);
            if (window_) window_->focusBox(QString::fromStdString(e.refusal->box));
            return;
        }
        if (!fields.impldt.empty()) window_->showImplantDate(QString::fromStdString(e.impldtShown));
        // A running temporary program holds the link: it is ended first.
        if (temporaryProgrammingRunning()) endTemporaryProgramming();
        const telemetry::PacerAddress pacer = commands::currentAddress();
        services::ImplantWriteRun run(pacer, e.blocks);
        bool interrogateAfter = runBlocks(
            run, [&run](const telemetry::ExchangeResult& result) { return run.reply(commands::seen(result)); });
        const bool cutByAMove = !run.finished() && run.written() > 0 && telemetry::commandStopped();
        if (!run.finished() && telemetry::urgentProgrammingWaits()) {
            // An urgent programming took the link part-way, and nothing was
            // asked: the log says the info was not written, the window no
            // longer shows the blocks that did not go as written, and which
            // blocks went is said once the urgent programming is over.
            services::applyStep(run.cutShort(), hold_, [](int) { return ExchangeStep{}; });
            tellCutByUrgentProgramming(QString::fromStdString(services::urgentCutWriteText(pacer, run.written())));
            interrogateAfter = false;
            if (window_) window_->showFields(services::fieldsAfterCutWrite(window_->fields(), run.written(), held_));
        } else if (cutByAMove) {
            // The wand moved once some blocks were written: nothing more goes
            // out. The log says the info was not written, the window shows
            // only the blocks that went, and the clinician is told which they
            // are once an identification has named the pacemaker under the
            // wand (the one the statuses lead to, or the one just made).
            telemetry::tellsItsOwnStop();
            {
                const EntriesOfWhatWasDone written;
                services::applyStep(run.cutShort(), hold_, [](int) { return ExchangeStep{}; });
            }
            interrogateAfter = false;
            if (window_) window_->showFields(services::fieldsAfterCutWrite(window_->fields(), run.written(), held_));
            const auto tell = [pacer, went = run.written()](const std::optional<telemetry::NamedUnderWand>& under) {
                runAtTop([text = services::cutWriteText(under, pacer, went)] {
                    showMessage(QString::fromStdString(text), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
                });
            };
            // A block refused as not its own: the identification after it
            // has named the pacemaker under the wand already.
            if (const std::optional<telemetry::NamedUnderWand> named = telemetry::namedAtStop()) {
                tell(named);
            } else {
                telemetry::whenNextNamedUnderWand([tell](const telemetry::NamedUnderWand& under) { tell(under); });
            }
        } else if (run.lostLink() && !run.finished() && (run.written() > 0 || run.lostAfterRequest())) {
            // The wand was lost part-way: the log says the result is unknown,
            // and the clinician is told which blocks went, which one may
            // have, and which did not, before the lost link is asked about.
            runAtTop([text = services::lostWriteText(pacer, run.written(), run.lostAfterRequest())] {
                showMessage(QString::fromStdString(text), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
            });
        }
        keepWritten(e.blocks, run.written());
        hold_.giveBack();
        end(interrogateAfter);
    }

    // What the pacemaker holds once `written` blocks of a write were accepted.
    void keepWritten(const services::ImplantBlocks& blocks, std::size_t written) {
        if (written == services::kImplantBlockCount) {
            held_ = blocks;
        } else if (held_) {
            for (std::size_t k = 0; k < written; ++k) (*held_)[k] = blocks[k];
        }
    }

    // A number box refused what was typed: "Please enter numbers only" in the
    // system's box with its icon, a range message in a box without one.
    void inputRefused(const QString& message, bool numbersOnly) {
        showMessage(message, QStringLiteral("OK"), QString(), numbersOnly ? QStringLiteral("info") : QString());
    }

    // The blocks the pacemaker holds as far as this window knows them (its
    // last Read, and what was written since); none before a Read.
    std::optional<services::ImplantBlocks> held_;
};

}  // namespace

void showImplantData(QWidget* owner) {
    // One window at a time: a second opening brings it to the front.
    if (bringLoadedWindowToFront(QStringLiteral("frmPinfo"))) return;
    auto* commands = new ImplantDataCommands(owner);
    auto* window = new ImplantDataWindow(owner);
    window->setPacerSerial(pacerSerialCaption());
    commands->attach(window);
    window->show();
    window->raise();
}
