// Marker telemetry switched on and off: one press runs the marker switch
// (marker_mode.h) step by step against the window, the user and the wand.
#include <optional>
#include <utility>

#include "cmdlog/cmdlog.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "ecg/ecg.h"
#include "ecg/marker_mode.h"
#include "link/link.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "platform/busy_indicator.h"
#include "platform/user_dialogs.h"

namespace {

constexpr std::uint8_t kNoSerialByte = 255;

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// How the marker exchange ended, as the switch reads it. Only an answer that
// echoes the request sent counts (the exchange looks for nothing else), so a
// reply left from the other marker request is no match.
MarkerReply replyOf(const telemetry::ExchangeResult& r) {
    using O = telemetry::ExchangeResult::Outcome;
    switch (r.outcome) {
        case O::Accepted:
            return MarkerReply::Accepted;
        case O::Refused:
            return MarkerReply::Refused;
        case O::Data:
        case O::NoReply:
        case O::Busy:  // another exchange runs: nothing was sent
        case O::Yielded:
        case O::Withheld:
            return MarkerReply::NoMatch;
        case O::Timeout:
            return MarkerReply::Timeout;
        case O::PortFailed:
            return MarkerReply::PortFailed;
        case O::BadCrc:
        case O::NotBuilt:
        case O::NotTaken:   // nothing reached the pacemaker
        case O::PartTaken:  // the marker switch is sent again as any failed one
        case O::Sent:
            break;
    }
    return MarkerReply::BadCrc;
}

void showMarkerButton(bool pressed) {
    if (const auto& show = ecg::host().showToolButton) show(kMarkerToolbarButton, pressed);
}

// The closing steps: the interval labels back to "0", the busy window's
// one-second close started, and the link handed back unless the link-loss
// handling owns it.
void closeSwitch(MarkerLinkEnd linkEnd) {
    if (EcgStrip* strip = ecgState().strip) strip->zeroIntervals();
    closeBusySoon();
    if (linkEnd == MarkerLinkEnd::HandBack) commands::handBackLink();
}

// One exchange of the marker-on or marker-off request.
telemetry::ExchangeResult sendMarkerRequest(MarkerFrame frame) {
    const telemetry::Request request = frame == MarkerFrame::On
                                           ? markerOnRequest(appState().ModelCode, commands::currentAddress())
                                           : markerOffRequest();
    return telemetry::exchange(request);
}

// The marker switch off another pacemaker took: said, with the switch's
// error entry in the log of the pacemaker it was meant for.
commands::TakenByAnother markerOffTakenByAnother() {
    return {{kTextMarkerModeError, false},
            "marker switch off",
            [](const telemetry::PacerAddress& meant) {
                return "pacemaker " + telemetry::serialText(meant) + "'s marker telemetry was not switched off";
            },
            "place the wand over it and interrogate it"};
}

bool switching = false;  // a run of the switch is under way

// The pacemaker marker telemetry was switched on in (none: not known, taken
// to be the pacemaker in hand).
std::optional<telemetry::PacerAddress> markersIn;

}  // namespace

bool markerTelemetryOn() { return ecgState().MarkerOn; }

bool markerTelemetryOnUnderWand() {
    if (!ecgState().MarkerOn) return false;
    const telemetry::PacerAddress inHand = commands::currentAddress();
    const telemetry::PacerAddress in = markersIn.value_or(inHand);
    const std::optional<telemetry::PacerAddress>& under = wandLink().identifiedUnderWand;
    return in == inHand && (!under || *under == in);
}

void forgetMarkerTelemetry() {
    EcgState& e = ecgState();
    if (!e.MarkerOn) return;
    e.MarkerOn = false;
    showMarkerButton(false);
}

void markersFollowPacemakerRead(const telemetry::PacerAddress& pacer) {
    if (markersIn && *markersIn != pacer) forgetMarkerTelemetry();
}

void switchMarkerTelemetry() {
    // The switch holds the link for its whole run, its boxes included: a
    // press while another command runs starts nothing.
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return;
    returnToPacemakerInHand();
    // Switched on in a pacemaker another has replaced under the wand: the
    // switch off carries no address, so it would reach that other one.
    if (ecgState().MarkerOn && !markerTelemetryOnUnderWand()) {
        forgetMarkerTelemetry();
        return;
    }
    switchMarkerTelemetryInCommand();
}

void switchMarkerTelemetryInCommand() {
    // The switch lets events run while it waits for the wand or the user; a
    // second run meanwhile would start a second exchange inside the first.
    if (switching) return;
    switching = true;

    const AppState& s = appState();
    EcgState& e = ecgState();
    MarkerSituation situation;
    situation.modelCode = s.ModelCode;
    situation.programmedMode = s.ProgrammedParams.lmo;
    situation.recordingOn = e.EcgRecOn;
    situation.pacerIdentified = !(s.PacerSerHi == kNoSerialByte && s.PacerSerLo == kNoSerialByte);
    situation.markerOn = e.MarkerOn;

    MarkerSwitch sw;
    MarkerStep step = sw.start(situation);
    // The exchange whose acceptance came as a move of the wand stopped the
    // switch, or that of the marker switch off, which carries no address:
    // its entry goes where the stream's order says it was taken.
    std::optional<telemetry::ExchangeResult> takenWith;
    // The switch off was accepted: an identification tells who took it.
    bool identifyAfter = false;
    for (;;) {
        if (step.switchRecordingOff && e.EcgRecOn) switchEcgRecording();
        if (step.notice) showMessage(latin1(*step.notice), QStringLiteral("OK"), QString(), QStringLiteral("info"));
        e.MarkerOn = step.markerOn;
        showMarkerButton(step.buttonPressed);
        if (step.prepareEcgLog)
            if (EcgStrip* strip = e.strip) strip->startEcgLogCounter();
        // A marker entry belongs to the pacemaker on the wand, never to a log
        // chosen in the log browser.
        if (step.log) commandLog().LogFileChosen = false;
        if (step.log) {
            const auto logIt = [entry = *step.log] {
                commands::logEvent(commands::text(entry.textId, true), entry.recType, entry.skipHeader);
            };
            if (takenWith) {
                const bool off = step.log->textId == kTextMarkerOffOk;
                telemetry::TakerWatch taken = commands::logWhereTaken(
                    takenWith->request, commands::currentAddress(),
                    off ? QStringLiteral("Marker Off") : QStringLiteral("Marker On"), logIt,
                    off ? std::optional(markerOffTakenByAnother()) : std::nullopt);
                // The switch off carries no address: the identification
                // after it tells who took it.
                if (std::exchange(identifyAfter, false)) commands::identifyAfterFrame(taken);
            } else {
                logIt();
            }
        }
        if (step.busyText) showBusy(commands::text(*step.busyText), false);

        MarkerStep next;
        if (step.ask) {
            const int answer = showMessage(commands::text(step.ask->textId), latin1(step.ask->first),
                                           latin1(step.ask->second), latin1(step.ask->icon));
            next = sw.answered(answer);
        } else if (step.interrogate) {
            // Inside this switch's hold of the link.
            commands::runInterrogation();
            next = sw.interrogated();
        } else if (step.send != MarkerFrame::None) {
            const telemetry::ExchangeResult r = sendMarkerRequest(step.send);
            const bool accepted = r.heard == telemetry::ExchangeResult::Outcome::Accepted;
            if (commands::yielded(r) && !accepted) {
                // An urgent programming goes first, or a move of the wand
                // stopped the switch: nothing was taken, and the markers are
                // off (an urgent programming leaves them off).
                e.MarkerOn = false;
                showMarkerButton(false);
                closeSwitch(MarkerLinkEnd::HandBack);
                break;
            }
            // Marker telemetry runs in the pacemaker that took the switch on.
            if (accepted && step.send == MarkerFrame::On) markersIn = commands::currentAddress();
            if (commands::yielded(r)) {
                // Accepted, and a running program's statuses came with it:
                // the switch is done, and tells where it was taken itself.
                telemetry::tellsItsOwnStop();
                takenWith = r;
            } else if (accepted && step.send == MarkerFrame::Off) {
                takenWith = r;
                identifyAfter = true;
            }
            next = sw.replied(commands::yielded(r) ? MarkerReply::Accepted : replyOf(r), r.reason);
        } else if (!step.done) {
            // Every step but the last waits for something; never spin on one that does not.
            closeSwitch(MarkerLinkEnd::HandBack);
            break;
        }
        if (step.close) closeSwitch(step.linkEnd);
        if (step.done) break;
        step = next;
    }
    switching = false;
}
