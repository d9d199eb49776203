// The lead impedance measurement: the busy text, marker telemetry off for the
// exchange and on again at the end, the refusal in modes without output, the
// request for the model and mode, the answer found in the replies, the result
// logged and shown with Retry, and the command state and link handed back.
#include "services/impedance_command.h"

#include <span>

#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "link/exchange.h"
#include "model/app_state.h"
#include "panel/panel_display.h"
#include "platform/busy_indicator.h"
#include "platform/user_dialogs.h"
#include "services/impedance_measurement.h"
#include "services/services.h"

namespace {

using commands::AttemptEnd;
using namespace impedance;

LeadImpedanceResults& results() {
    static LeadImpedanceResults r;
    return r;
}

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// How the exchange ended, as the measurement tells it apart. A silent wand is
// this command's time-out ("Impedance Error, Timeout"), not a lost link: the
// watchdog, re-armed after the exchange, still notices a wand that stays away.
std::optional<ImpedanceAnswer> answerOf(const telemetry::ExchangeResult& r, std::int16_t modelCode) {
    using O = telemetry::ExchangeResult::Outcome;
    switch (r.outcome) {
        case O::PortFailed:
            return std::nullopt;  // the link-loss handling has run
        case O::Timeout:
            return ImpedanceAnswer{AnswerKind::Timeout, 0, {}};
        case O::NotBuilt:
        case O::NotTaken:   // nothing reached the pacemaker
        case O::PartTaken:  // a measurement: a failure, whatever of it reached the pacemaker
            return ImpedanceAnswer{AnswerKind::BadCrc, 0, {}};
        default:
            return findImpedanceAnswer(std::span<const std::uint8_t>(r.rx), r.extracted, modelCode);
    }
}

void keepResults(const ChannelResults& channels) {
    LeadImpedanceResults& kept = results();
    if (channels.a) kept.a = fromStd(*channels.a);
    if (channels.v) kept.v = fromStd(*channels.v);
    if (channels.lv) kept.lv = fromStd(*channels.lv);
}

// One pass: from the busy text to the answer of the result box.
// `interrogated` is set when the pass ended in an interrogation.
AttemptEnd measurementPass(bool& markerWasOn, bool& interrogated) {
    AppState& s = appState();
    setCommandState(false, false);
    commands::busyText(kTextReading, false);
    if (commands::markerOffForCommand()) markerWasOn = true;
    commands::busyText(kTextReading, false);

    ImpedanceOutcome outcome;
    if (modeWithoutOutput(panelDisplay().caption(QStringLiteral("lmo")).toStdString())) {
        outcome = noOutputModeOutcome();
    } else {
        const ImpedanceContext context = impedanceContext(s.ModelCode, s.WorkingParams, s.ParaImage);
        const telemetry::Request request = impedanceRequest(commands::currentAddress(), s.ModelCode,
                                                            s.WorkingParams.lmo, s.WorkingParams.lbiv == kTrue);
        const telemetry::ExchangeResult r = telemetry::exchange(request);
        if (commands::yielded(r)) return AttemptEnd::Yielded;
        const std::optional<ImpedanceAnswer> answer = answerOf(r, s.ModelCode);
        if (!answer) return AttemptEnd::LinkLost;
        outcome = measurementOutcome(*answer, context);
    }

    // A refusal leaves marker telemetry off.
    if (!outcome.markersBackOn) markerWasOn = false;
    if (outcome.log) commands::logEvent(fromStd(outcome.log->text), outcome.log->recordType, outcome.log->keepHeader);
    keepResults(outcome.results);
    // An urgent programming waits: the result is kept and logged, nothing asked.
    if (telemetry::urgentProgrammingWaits()) return AttemptEnd::Done;
    const int choice = showMessage(fromStd(outcome.boxText), fromStd(outcome.button1), fromStd(outcome.button2),
                                   fromStd(outcome.icon));
    if (choice != 1) return AttemptEnd::Done;
    switch (outcome.onFirst) {
        case FirstButton::Retry:
            return AttemptEnd::Retry;
        case FirstButton::Interrogate:
            interrogated = true;
            // Inside the measurement's hold of the link.
            commands::runInterrogation();
            return AttemptEnd::Done;
        case FirstButton::Ends:
            break;
    }
    return AttemptEnd::Done;
}

}  // namespace

const LeadImpedanceResults& leadImpedanceResults() { return results(); }
void resetLeadImpedanceResults() { results() = LeadImpedanceResults{}; }

void measureImpedance() {
    // One command at a time: the measurement holds the link for its whole
    // run, its boxes included; started while another command runs, it sends nothing.
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return;
    bool markerWasOn = false;  // survives a Retry
    bool interrogated = false;
    if (!commands::runAttempts([&] { return measurementPass(markerWasOn, interrogated); })) return;

    // After an interrogation the command state is the interrogation's own: a
    // cancelled or failed interrogation must not leave the commands offered.
    if (!interrogated) commands::commandStateAfterSuccess();
    closeBusySoon();
    if (markerWasOn) commands::markerOnAgain();
    commands::handBackLink();
}

void impedanceTimedOut() { commands::showMainWindow(); }
