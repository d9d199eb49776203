#include "link/ecg_gain.h"

#include "link/exchange.h"
#include "link/interface_texts.h"
#include "link/link_host.h"
#include "link/link_state.h"
#include "platform/busy_indicator.h"
#include "platform/text_table.h"

namespace {

using telemetry::Command;
using Outcome = telemetry::ExchangeResult::Outcome;

constexpr std::int16_t kTextOrderInProgress = 148;

// One step; false when the port failed under it.
bool gainStep(Command id) {
    telemetry::Host& host = telemetry::host();
    if (host.markFocusedControl) host.markFocusedControl();
    showBusy(QString::fromLatin1(numberedText(kTextOrderInProgress)), true);
    const telemetry::ExchangeResult r = telemetry::exchange(telemetry::fixedRequest(id));
    if (r.outcome == Outcome::PortFailed) return false;  // the link-loss handling has run
    WandLink& link = wandLink();
    // Without an answer the gain shown stays what it was.
    if (r.outcome == Outcome::Accepted && r.hasData(1)) {
        link.ecgGain = r.data(0);
        if (host.showEcgGain) host.showEcgGain(link.ecgGain);
    }
    if (host.ecgGainChanged) host.ecgGainChanged(telemetry::ecgSensForGain(link.ecgGain));
    return true;
}

// A step the user asked for: none while anyone holds the link (a running
// temporary program is not ended for it).
void claimedGainStep(Command id) {
    const telemetry::LinkClaim claim(telemetry::LinkClaim::Kind::IfFree);
    if (claim.granted()) gainStep(id);
}

}  // namespace

void lowerEcgGain() { claimedGainStep(Command::GainDown); }
void raiseEcgGain() { claimedGainStep(Command::GainUp); }
bool lowerEcgGainInRun() { return gainStep(Command::GainDown); }
