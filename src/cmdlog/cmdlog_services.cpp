/*
 * Connects the command log's set of replaceable functions to the main window, the parameter
 * decoder, the ECG strip and the interface link. The set is built on the first call of
 * cmdLogServices and handed out by reference, so a function replaced there takes effect for later
 * callers too. The window and the watchdog are looked up at each call, not when the set is built,
 * so the set can be created before they exist.
 */
#include "cmdlog/cmdlog_services.h"

#include <QDateTime>
#include <QLabel>

#include "ecg/ecg_strip.h"
#include "ecg/shell_hooks.h"
#include "editing/shell_hooks.h"
#include "link/exchange.h"
#include "link/link_watchdog.h"
#include "link/thermal_printer.h"
#include "model/model_state.h"
#include "panel/shell_hooks.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "platform/text_table.h"
#include "platform/window_registry.h"
#include "statistics/shell_hooks.h"

namespace {

constexpr std::int16_t kTextInvalidMode = 135;

// decode_para over the image, with what the decoder asks of the window.
void decodeForWindow() {
    AppState& s = appState();
    const StateDecode result = decodeIntoState(s, static_cast<std::uint32_t>(s.PacerSerial));
    if (result.battLabel) {
        if (QWidget* main = mainWindow()) {
            if (auto* bats = main->findChild<QLabel*>(QStringLiteral("bats"))) {
                bats->setText(QString::fromStdString(result.battLabel->caption));
                // The label's own palette is copied and only its text colour changed, so its other
                // colours stay.
                QPalette palette = bats->palette();
                const auto& c = result.battLabel->colour;
                palette.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b));
                bats->setPalette(palette);
            }
        }
    }
    // Comes after the label update, so the battery caption is already current when the message
    // appears.
    if (result.invalidMode) {
        spmsgbox(QString::fromStdString(get_res_str(kTextInvalidMode)), QStringLiteral("OK"), QString(),
                 QStringLiteral("crit"));
    }
}

void loadDefaultsOfModel() {
    AppState& s = appState();
    // A model code without catalogue data leaves the state as it was.
    if (const ModelInfo* info = modelInfo(s.ModelCode)) loadPowerOnDefaultsState(s, info->defaults);
}

// cmd_stop, and cmd_stop_confirm once the interface accepted it.
void stopInterface() {
    using namespace telemetry;
    const ExchangeResult stop = exchange(fixedRequest(Command::Stop));
    // The confirmation goes out only after an accepted stop, and its own result is not examined.
    if (stop.outcome == ExchangeResult::Outcome::Accepted) exchange(fixedRequest(Command::StopConfirm));
}

}  // namespace

CmdLogServices defaultCmdLogServices() {
    // showUnknownModel, the dialog functions and printLines also stay empty here. Callers must
    // test a member before using it, since calling an empty std::function throws.
    CmdLogServices sv;
    sv.initEcg = [] { init_ecg(); };
    sv.updateScreen = [] { update_screen(); };
    sv.decodePara = decodeForWindow;
    sv.loadPowerOnDefaults = loadDefaultsOfModel;
    sv.butStat = [](bool all, bool iface) {
        if (auto1* main = mainForm()) main->but_stat(all, iface);
    };
    sv.showStatistics = [](bool newer) { show_statistics(mainWindow(), newer); };
    sv.chkActiveCtrl = [] {
        QWidget* main = mainWindow();
        // Passes a null pointer when there is no main window or it has no such child.
        chk_active_ctrl(main ? main->findChild<QWidget*>(QStringLiteral("list1")) : nullptr, false);
    };
    sv.stopInterface = stopInterface;
    sv.stopWatchdog = [] {
        if (LinkWatchdog* dog = appState().Timer6) dog->stop();
    };
    sv.armWatchdog = [](int ms) {
        if (LinkWatchdog* dog = appState().Timer6) dog->arm(ms);
    };
    sv.sendPrinterLine = sendPrinterLine;
    sv.sendPrinterEnd = sendPrinterEnd;
    return sv;
}

CmdLogServices& cmdLogServices() {
    static CmdLogServices services = defaultCmdLogServices();
    return services;
}

LogClock currentLogClock() {
    // The clock is read once, so date and time belong to the same instant even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}
