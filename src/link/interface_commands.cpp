/*
 * Runs the click commands that step the ECG gain, read the interface's battery and version, and
 * read the activity value. Requests go through telemetry::exchange, and the reply's data is then
 * picked out of the shared appState().RxBuf, so answerData has to pass before dataByte may index
 * it. A gain step ends in the label and the strip's beat threshold, while the other readings are
 * logged and shown in a box. Only the activity read repeats on Retry and arms the watchdog when it
 * ends.
 */
#include "link/interface_commands.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "ecg/shell_hooks.h"
#include "editing/shell_hooks.h"
#include "link/exchange.h"
#include "link/interface_texts.h"
#include "link/link_neighbours.h"
#include "link/link_text.h"
#include "link/link_watchdog.h"
#include "platform/bounded_wait.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/message_box.h"
#include "platform/window_registry.h"

namespace {

using telemetry::Command;
using telemetry::ExchangeResult;
using Outcome = ExchangeResult::Outcome;

constexpr std::int16_t kTextActivityLog = 109;
constexpr std::int16_t kTextActivityBox = 139;
constexpr std::int16_t kTextOrderInProgress = 148;
constexpr std::int16_t kTextInterfaceBattery = 149;
constexpr std::int16_t kTextInterfaceModel = 150;
constexpr std::int16_t kTextVersion = 179;
constexpr std::int16_t kTextSerialNo = 1;
constexpr std::int16_t kTextActivityError = 188;
constexpr int kMarkerToolButton = 5;

QString text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// The data bytes of an accepted answer that carries at least `count` of them.
bool answerData(const ExchangeResult& r, int count) {
    // The length counts one byte ahead of the data, hence count + 1. The second test keeps the
    // last data byte, at pos + 2 + count, inside RxBuf: with four data bytes pos may be 94 at
    // most, which ends at index 100.
    return r.outcome == Outcome::Accepted && r.length >= count + 1 &&
           r.pos + 3 + count <= static_cast<int>(telemetry::kRxBufSize);
}
std::uint8_t dataByte(const ExchangeResult& r, int k) { return appState().RxBuf[r.pos + 3 + k]; }

QLabel* gainLabel() {
    QWidget* main = mainWindow();
    return main ? main->findChild<QLabel*>(QStringLiteral("Lgnval")) : nullptr;
}

void gainStep(Command id) {
    chk_active_ctrl(QApplication::focusWidget(), false);
    Fbbord::showText(linkText(kTextOrderInProgress), true);
    const ExchangeResult r = telemetry::exchange(telemetry::fixedRequest(id));
    if (r.outcome == Outcome::PortFailed) return;  // the link-loss handling has run
    QLabel* label = gainLabel();
    std::optional<int> gain;
    if (answerData(r, 1)) {
        gain = dataByte(r, 0);
        if (label) label->setText(QString::number(*gain));
    } else if (label) {
        // Without a usable reply the gain already on the label still counts, so its threshold is
        // passed on again. A caption that is no whole number leaves gain empty.
        bool ok = false;
        const int shown = label->text().toInt(&ok);
        if (ok) gain = shown;
    }
    // A gain of 1 passes on 50; an empty gain, or one outside 0 to 2, passes on no threshold.
    linkCallouts().gainChanged(gain ? telemetry::ecgSensForGain(*gain) : std::nullopt);
}

// Logs and shows one reading of the interface.
void reportInterfaceReading(const QString& message) {
    linkCallouts().logEvent(message, kRecTypeGeneral, true);
    spmsgbox(message, QStringLiteral("OK"), QString(), QStringLiteral("info"));
}

}  // namespace

void gndn_Click() { gainStep(Command::GainDown); }
void gnup_Click() { gainStep(Command::GainUp); }

void ib_Click(int) {
    const ExchangeResult r = telemetry::exchange(telemetry::fixedRequest(Command::InterfaceBattery));
    if (!answerData(r, 1)) return;
    reportInterfaceReading(text(telemetry::batteryText(dataByte(r, 0), get_res_str(kTextInterfaceBattery))));
}

void iv_Click(int) {
    const ExchangeResult r = telemetry::exchange(telemetry::fixedRequest(Command::InterfaceVersion));
    // All four bytes must be there before the version is built; a refused, failed or shorter
    // answer ends the command without a box.
    if (!answerData(r, 4)) return;
    const telemetry::InterfaceVersion v{dataByte(r, 0), dataByte(r, 1), dataByte(r, 2), dataByte(r, 3)};
    reportInterfaceReading(text(telemetry::versionText(v, get_res_str(kTextInterfaceModel), get_res_str(kTextVersion),
                                                       get_res_str(kTextSerialNo))));
}

void act_Click(int) {
    // Each pass repeats the whole read, testing the marker state and building the request afresh.
    // Every break leads to the watchdog arming below the loop; the return after a failed port
    // skips it.
    for (;;) {
        if (appState().MarkerOn) {
            tbmark_Click(kMarkerToolButton);
            // The outcome of this bounded wait is not looked at, so the request goes out even if
            // the busy window is still up.
            waitUntil([] { return !Fbbord::isShown(); }, kMarkerOffWaitMs);
        }
        const telemetry::Request request = telemetry::activityRequest(currentPacerAddress(), appState().ModelCode);
        const ExchangeResult r = telemetry::exchange(request);
        const auto retry = [](const QString& message) {
            return spmsgbox(message, QStringLiteral("Retry"), QStringLiteral("Cancel"), QStringLiteral("info")) == 1;
        };
        if (r.outcome == Outcome::PortFailed) return;  // the link-loss handling has run
        if (r.outcome == Outcome::BadCrc || r.outcome == Outcome::Timeout) {
            // A damaged answer, or none while the wand went quiet.
            if (!retry(linkText(kTextActivityError))) break;
            linkCallouts().logEvent(linkText(kTextActivityError), kRecTypeGeneral, true);
            continue;
        }
        if (r.outcome == Outcome::Refused) {
            if (!retry(linkText(kTextActivityError))) break;
            continue;
        }
        if (!answerData(r, 1)) break;
        const std::uint8_t value = dataByte(r, 0);
        linkCallouts().logEvent(text(telemetry::activityLogText(value, get_res_str(kTextActivityLog))), kRecTypeGeneral,
                                false);
        // After a good reading, Retry reads the activity again and Cancel ends the command.
        if (!retry(text(telemetry::activityBoxText(value, get_res_str(kTextActivityBox))))) break;
    }
    if (appState().Timer6) appState().Timer6->arm(kWatchdogAfterCommandMs);
}
