// The activity read of the pacemaker's sensor: marker telemetry off first,
// the value logged and shown with Retry (read again) and Cancel; a damaged or
// refused answer offers Retry too. The watchdog runs again at 10 s.
#include "cmdlog/cmdlog.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "link/interface_texts.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"

namespace {

using telemetry::ExchangeResult;
using Outcome = ExchangeResult::Outcome;

constexpr std::int16_t kTextActivityLog = 109;
constexpr std::int16_t kTextActivityBox = 139;
constexpr std::int16_t kTextActivityError = 188;
// Longest wait for the busy window to close after marker telemetry was
// switched off for the activity read.
constexpr int kMarkerOffWaitMs = 15000;

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

bool retry(const QString& message) {
    return showMessage(message, QStringLiteral("Retry"), QStringLiteral("Cancel"), QStringLiteral("info")) == 1;
}

// The Retry/Cancel box of a failed read.
bool retryAfterFailure(const QString& message) { return showRetryAfterFailure(message, QStringLiteral("info")) == 1; }

}  // namespace

void readActivity() {
    using namespace commands;
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return;  // another command runs
    returnToPacemakerInHand();
    const QString error = text(kTextActivityError);
    for (;;) {
        if (const auto& on = host().markerTelemetryOn; on && on()) {
            callHost(host().switchMarkerTelemetry);
            waitUntil(
                WaitPoint::CommandBusyWindow, [] { return !busyShown(); }, kMarkerOffWaitMs);
        }
        const telemetry::Request request = telemetry::activityRequest(currentAddress(), appState().ModelCode);
        const ExchangeResult r = telemetry::exchange(request);
        if (yielded(r)) break;                         // an urgent programming goes first
        if (r.outcome == Outcome::PortFailed) return;  // the link-loss handling has run
        if (r.outcome == Outcome::BadCrc || r.outcome == Outcome::Timeout || r.outcome == Outcome::NotTaken ||
            r.outcome == Outcome::PartTaken) {
            // A damaged answer, none while the wand went quiet, or a request it did not take whole.
            if (!retryAfterFailure(error)) break;
            logCommandEvent(error, kRecTypeGeneral, true);
            continue;
        }
        if (r.outcome == Outcome::Refused) {
            if (!retryAfterFailure(error)) break;
            continue;
        }
        if (r.outcome != Outcome::Accepted || !r.hasData(1)) break;
        const std::uint8_t value = r.data(0);
        logCommandEvent(latin1(telemetry::activityLogText(value, numberedText(kTextActivityLog))), kRecTypeGeneral,
                        false);
        if (telemetry::urgentProgrammingWaits()) break;
        if (!retry(latin1(telemetry::activityBoxText(value, numberedText(kTextActivityBox))))) break;
    }
    telemetry::armWatchdogAfter(kWatchdogAfterCommandMs);
}
