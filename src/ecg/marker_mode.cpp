/*
 * Builds the requests that switch the pacemaker's markers on and off, and runs the dialogue around
 * them as a state machine. MarkerSwitch does no input or output itself: each call returns a step
 * telling the caller what to send, ask, log or close, and the caller reports back through
 * replied(), answered() or interrogated(). A member records which of these is due, and a call out
 * of turn gets the closing step. The switch state is copied into each step, so it must be set
 * before the step is built.
 */
#include "ecg/marker_mode.h"

#include <array>

#include "link/reply_extraction.h"
#include "model/model_catalogue.h"

namespace {

// The scripts after the addressing header; the pacemaker takes them as they are.
constexpr std::array<std::uint8_t, 7> kShortMarkerScript = {40, 16, 60, 2, 1, 6, 9};
// Counted from zero, this is the 3 in the table below; models of the scale family get a 4 there.
constexpr std::size_t kLongScriptVariantAt = 10;  // the byte that differs between families
constexpr std::array<std::uint8_t, 16> kLongMarkerScript = {1, 1, 1, 0xF4, 60, 7, 0, 10, 40, 8, 3, 9, 1, 137, 6, 17};
constexpr std::uint8_t kLongScriptVariantRateResponsive = 4;

constexpr std::string_view kInfoIcon = "info";

}  // namespace

telemetry::Request markerOnRequest(int modelCode, const telemetry::PacerAddress& pacer) {
    // Tested first, so a single-chamber rate model gets the short script whatever other family
    // tests it passes.
    if (isSingleRate(static_cast<std::int16_t>(modelCode)))
        return telemetry::addressedScriptRequest(telemetry::Command::MarkerOn, pacer, kShortMarkerScript);
    // Works on a copy, since the table is shared by all calls and constant.
    auto script = kLongMarkerScript;
    if (isScaleFamily(static_cast<std::int16_t>(modelCode)))
        script[kLongScriptVariantAt] = kLongScriptVariantRateResponsive;
    return telemetry::addressedScriptRequest(telemetry::Command::MarkerOn, pacer, script);
}

telemetry::Request markerOffRequest() { return telemetry::fixedRequest(telemetry::Command::MarkerOff); }

std::uint8_t markerEntryType(int modelCode) {
    return isNewerFamily(static_cast<std::int16_t>(modelCode)) ? kLogEntryMarker : kLogEntryEvent;
}

// ---- MarkerSwitch

MarkerStep MarkerSwitch::base() const {
    // A snapshot: a later change of markerOn_ does not reach a step already built.
    MarkerStep s;
    s.markerOn = markerOn_;
    s.buttonPressed = markerOn_;
    return s;
}

MarkerStep MarkerSwitch::start(const MarkerSituation& situation) {
    modelCode_ = situation.modelCode;
    markerOn_ = situation.markerOn;
    question_ = Question::None;
    sent_ = MarkerFrame::None;
    // Comes before the identification check, so a pacemaker programmed off gives only the notice:
    // nothing is sent or asked, and recording is left alone.
    if (situation.programmedMode == kModeIndexOff) {
        expect_ = Expect::Nothing;
        MarkerStep s = base();
        s.notice = kModeOffNotice;
        s.done = true;
        return s;
    }
    if (!situation.pacerIdentified) {
        // Recording goes off all the same; the state of the markers stays.
        question_ = Question::NotIdentified;
        expect_ = Expect::Answer;
        MarkerStep s = base();
        s.switchRecordingOff = situation.recordingOn;
        s.ask = MarkerQuestion{kTextNotInterrogated, "Yes", "No", kInfoIcon};
        return s;
    }
    // Flipped before the reply is known, because exchangeStep() picks the frame from it and the
    // button shows the wanted state meanwhile. Each reply that is awaited then sets it anew.
    markerOn_ = !markerOn_;
    MarkerStep s = exchangeStep();
    s.switchRecordingOff = situation.recordingOn;
    s.prepareEcgLog = markerOn_;
    return s;
}

// Sends the frame that matches markerOn_, so callers set the wanted state first.
MarkerStep MarkerSwitch::exchangeStep() {
    sent_ = markerOn_ ? MarkerFrame::On : MarkerFrame::Off;
    expect_ = Expect::Reply;
    MarkerStep s = base();
    s.send = sent_;
    return s;
}

// Leaves markerOn_ as it is; callers that end in another state must change it before this call.
MarkerStep MarkerSwitch::closingStep() {
    expect_ = Expect::Nothing;
    question_ = Question::None;
    MarkerStep s = base();
    s.close = true;
    s.done = true;
    return s;
}

// Counts the markers as off whichever frame failed, then waits for Retry or Cancel.
MarkerStep MarkerSwitch::failureStep() {
    markerOn_ = false;
    question_ = Question::Error;
    expect_ = Expect::Answer;
    MarkerStep s = base();
    s.log = MarkerLogEntry{kTextMarkerModeError, kLogEntryEvent, true};
    s.ask = MarkerQuestion{kTextMarkerModeError, "Retry", "Cancel", kInfoIcon};
    return s;
}

MarkerStep MarkerSwitch::replied(MarkerReply reply, std::uint8_t reason) {
    if (expect_ != Expect::Reply) return closingStep();
    // Kept locally because the member is cleared before the reply is judged, and the meaning of a
    // reply depends on the frame it answers.
    const MarkerFrame sent = sent_;
    sent_ = MarkerFrame::None;
    switch (reply) {
        case MarkerReply::Accepted: {
            // Takes the state from the frame that was accepted: On gives true, Off gives false.
            markerOn_ = sent == MarkerFrame::On;
            MarkerStep s = closingStep();
            const int text = markerOn_ ? kTextMarkerOnOk : kTextMarkerOffOk;
            s.log = MarkerLogEntry{text, markerEntryType(modelCode_), false};
            s.busyText = text;
            return s;
        }
        case MarkerReply::Refused:
            if (sent == MarkerFrame::Off) {
                // The pacemaker refuses to switch off what is off already: done.
                markerOn_ = false;
                MarkerStep s = closingStep();
                s.log = MarkerLogEntry{kTextMarkerOffOk, markerEntryType(modelCode_), false};
                s.busyText = kTextMarkerOffOk;
                return s;
            }
            // Reached only for a refused On frame, as a refused Off has returned above. This one
            // reason offers an interrogation; any other is treated as an error.
            if (reason == telemetry::kReasonNotInterrogated) {
                markerOn_ = false;
                question_ = Question::NotInterrogated;
                expect_ = Expect::Answer;
                MarkerStep s = base();
                s.ask = MarkerQuestion{kTextNotInterrogated, "Yes", "No", kInfoIcon};
                return s;
            }
            return failureStep();
        case MarkerReply::BadCrc:
        case MarkerReply::Timeout:
            return failureStep();
        case MarkerReply::NoMatch:
            // Ends quietly, with no log entry and no question, unlike a timeout or a bad checksum.
            markerOn_ = false;
            return closingStep();
        case MarkerReply::PortFailed: {
            markerOn_ = false;
            // No retry is offered here; the step closes and tells the caller that the link was
            // lost.
            MarkerStep s = closingStep();
            s.linkEnd = MarkerLinkEnd::LeftToLinkLoss;
            return s;
        }
    }
    return closingStep();
}

MarkerStep MarkerSwitch::answered(int button) {
    if (expect_ != Expect::Answer) return closingStep();
    // Button 1 is the first label, "Yes" or "Retry"; any other number counts as the second.
    const bool first = button == 1;
    switch (question_) {
        case Question::NotIdentified:
        case Question::NotInterrogated:
            if (!first) return closingStep();
            // Must be read before question_ is cleared on the next line; interrogated() uses it to
            // choose between a new exchange and closing.
            afterInterrogation_ = question_ == Question::NotInterrogated;
            question_ = Question::None;
            expect_ = Expect::Interrogation;
            {
                MarkerStep s = base();
                s.interrogate = true;
                return s;
            }
        case Question::Error:
            question_ = Question::None;
            // Every failure has left the markers off: a retry switches them off.
            return first ? exchangeStep() : closingStep();
        case Question::None:
            break;
    }
    return closingStep();
}

MarkerStep MarkerSwitch::interrogated() {
    if (expect_ != Expect::Interrogation) return closingStep();
    // After a refusal the exchange goes on, while an interrogation asked for by start() ends here
    // with no frame sent, so the user has to press the switch again.
    return afterInterrogation_ ? exchangeStep() : closingStep();
}
