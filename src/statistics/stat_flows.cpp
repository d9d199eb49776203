/*
 * Decides what a statistics read or reset does next, without touching the link, the boxes or the
 * log. Each call takes one result and returns one step; the caller begins with start() and feeds
 * each outcome to the method that fits the step's action. An error step can lead back to a new
 * request, so a flow may pass through onReply several times before a closing step.
 */
#include "statistics/stat_flows.h"

#include <string>

#include "cmdlog/cmdlog_record.h"
#include "commands/command_outcome.h"

namespace statistics {

namespace {
// Gives the log form of a result text, with a colon added: 165 becomes "Statistics Read OK:". A
// number outside these four gives an empty text, so a new result text needs its own case here.
std::string logTextOf(int textId) {
    switch (textId) {
        case kTextReadOk:
            return std::string(kReadOkText) + ":";
        case kTextResetOk:
            return std::string(kResetOkText) + ":";
        case kTextReadError:
            return std::string(kReadErrorText) + ":";
        case kTextResetError:
            return std::string(kResetErrorText) + ":";
        default:
            return {};
    }
}
}  // namespace

FlowStep sendStep(telemetry::Request request) {
    FlowStep s;
    s.action = FlowAction::SendRequest;
    s.request = std::move(request);
    return s;
}

// One number serves both the box and the log entry, so the two cannot drift apart.
FlowStep errorStep(int textId) {
    FlowStep s;
    s.action = FlowAction::ShowError;
    s.boxTextId = textId;
    s.logText = logTextOf(textId);
    s.logRecType = kEntryMessage;
    return s;
}

FlowStep askInterrogateStep() {
    FlowStep s;
    s.action = FlowAction::AskInterrogate;
    s.boxTextId = kTextNotInterrogated;
    return s;
}

FlowStep finishedStep(bool interrogate) {
    FlowStep s;
    s.action = FlowAction::Finished;
    s.interrogate = interrogate;
    return s;
}

// The log text stays empty, which makes the caller write no entry; the reset fills it in when the
// request had gone out.
FlowStep linkLostStep() {
    FlowStep s;
    s.action = FlowAction::LinkLost;
    return s;
}

// recType decides the kind of entry: the read passes the statistics type, the reset the plain
// message type.
FlowStep succeededStep(int textId, std::uint8_t recType) {
    FlowStep s;
    s.action = FlowAction::Succeeded;
    s.busyTextId = textId;
    s.logText = logTextOf(textId);
    s.logRecType = recType;
    return s;
}

// ---- Older-family read

OlderStatRead::OlderStatRead(int modelCode, const telemetry::PacerAddress& pacer, const OlderCounters& before)
    : modelCode_(modelCode), pacer_(pacer), counters_(before) {}

// Also the way back in after Retry, so the request is built anew from the same model code and
// address.
FlowStep OlderStatRead::start() {
    const auto shape = olderShape(modelCode_);
    if (!shape) return finishedStep();
    return sendStep(olderStatReadRequest(pacer_, *shape));
}

FlowStep OlderStatRead::onReply(const ExchangeReply& reply) {
    if (reply.linkLost) return linkLostStep();
    // The present counters go in as `before`, so those the model's shape does not carry come back
    // unchanged.
    const OlderReadJudgement j = judgeOlderStatReply(modelCode_, reply.rx, reply.extracted, counters_);
    lastCause_ = j.cause;
    switch (j.verdict) {
        case OlderReadJudgement::Verdict::Decoded:
            // The one place where the counters change; after an error, a refusal or Cancel they
            // are still those given to the constructor.
            counters_ = j.counters;
            succeeded_ = true;
            return succeededStep(kTextReadOk, LogRecType::Statistics);
        case OlderReadJudgement::Verdict::NotInterrogated:
            return askInterrogateStep();
        case OlderReadJudgement::Verdict::Error:
            break;
    }
    return errorStep(kTextReadError);
}

FlowStep OlderStatRead::onRetryAnswer(bool retry) { return retry ? start() : finishedStep(); }

FlowStep OlderStatRead::onInterrogateAnswer(bool yes) { return finishedStep(yes); }

// ---- Reset

StatReset::StatReset(const telemetry::PacerAddress& pacer) : pacer_(pacer) {}

FlowStep StatReset::start() {
    FlowStep s;
    s.action = FlowAction::AskConfirm;
    s.boxTextId = kTextConfirmReset;
    return s;
}

// Kept apart from start() so that Retry can send without passing the confirmation again.
FlowStep StatReset::send() const { return sendStep(statResetRequest(pacer_)); }

FlowStep StatReset::onConfirmAnswer(bool yes) { return yes ? send() : finishedStep(); }

FlowStep StatReset::onReply(const ExchangeReply& reply) {
    if (reply.linkLost) {
        // The counters may or may not have been cleared.
        FlowStep s = linkLostStep();
        // Without cutOff the text stays empty and nothing is logged, as the request had not gone
        // out.
        if (reply.cutOff) s.logText = kResetUnknownLogText;
        return s;
    }
    // Must come before the reply is judged: no reply came, and the judgement would not tell that
    // the pacemaker may have acted. This way no Retry is offered either.
    if (reply.partlyTaken) {
        // Part of it left: the counters may or may not have been cleared.
        FlowStep s;
        s.action = FlowAction::ShowUnknown;
        s.logText = kResetUnknownLogText;
        s.boxText = commands::partlyTakenText("Statistics Reset", "may or may not have cleared its counters");
        return s;
    }
    switch (judgeStatResetReply(reply.rx, reply.extracted)) {
        case ResetVerdict::Accepted:
            succeeded_ = true;
            return succeededStep(kTextResetOk, kEntryMessage);
        case ResetVerdict::NotInterrogated:
            return askInterrogateStep();
        case ResetVerdict::Error:
            return errorStep(kTextResetError);
        case ResetVerdict::Unanswered:
            // Ends with no box and no entry; the caller just restores the command state.
            break;
    }
    return finishedStep();
}

FlowStep StatReset::onRetryAnswer(bool retry) { return retry ? send() : finishedStep(); }

FlowStep StatReset::onInterrogateAnswer(bool yes) { return finishedStep(yes); }

}  // namespace statistics
