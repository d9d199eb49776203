/*
 * Runs one threshold test as a state machine: an event (a press, a reply, a box answered, a lost
 * link, an end) returns the actions the window must carry out, in order. phase_ says how far the
 * test is and wait_ which reply or box it stands on; an event that does not fit them returns
 * nothing. A step goes from press through stepStart and sendStep to reply, an end through beginEnd
 * and sendEnd to closeTest. mayHold_ decides whether an end must reach the pacemaker at all; for
 * the Dual group held_ and writing_ track the bytes it may hold.
 */
#include "threshold/threshold_test.h"

#include <algorithm>

#include "link/answer_order.h"
#include "link/reply_extraction.h"
#include "model/param_codec.h"
#include "threshold/threshold_replies.h"
#include "threshold/threshold_texts.h"

namespace threshold {

namespace {

using Kind = Action::Kind;

// Command codes whose answers the test looks for.
constexpr std::uint8_t kCodeWrite = 4;
constexpr std::uint8_t kCodeStopOrEnd = 6;
constexpr std::uint8_t kCodeStep = 27;

Action make(Kind k) {
    Action a;
    a.kind = k;
    return a;
}
Action ask(Text t, Buttons b, Icon i) {
    Action a = make(Kind::Ask);
    a.text = std::move(t);
    a.buttons = b;
    a.icon = i;
    return a;
}
Action send(telemetry::Request r) {
    Action a = make(Kind::Send);
    a.request = std::move(r);
    return a;
}
Action logEntry(Text t, std::uint8_t type, bool skipHeader) {
    Action a = make(Kind::Log);
    a.text = std::move(t);
    a.recordType = type;
    a.skipHeader = skipHeader;
    return a;
}
Action busy(Text t, bool timed) {
    Action a = make(Kind::ShowBusy);
    a.text = std::move(t);
    a.timedClose = timed;
    return a;
}
Action commands(bool bEna, bool bInt) {
    Action a = make(Kind::SetCommands);
    a.bEna = bEna;
    a.bInt = bInt;
    return a;
}
Action windowButtons(WindowButtons b) {
    Action a = make(Kind::SetButtons);
    a.windowButtons = b;
    return a;
}
Action armWatchdog(int ms) {
    Action a = make(Kind::ArmWatchdog);
    a.watchdogMs = ms;
    return a;
}

std::vector<std::uint8_t> dualWriteBytes(const ParamImage& image) {
    return {image.begin() + kImageFirstParamByte, image.begin() + kImageFirstParamByte + kDualWriteCount};
}

}  // namespace

std::string stoppedText(const std::optional<telemetry::PacerAddress>& under, bool underRuns,
                        const telemetry::PacerAddress& tested, bool mayHold) {
    std::string text = telemetry::movedUnderWandText(under, underRuns, tested) + ": the threshold test stops";
    if (mayHold) {
        const std::string serial = telemetry::serialText(tested);
        text += ", and pacemaker " + serial +
                " may still hold the values of its last step:\nplace the wand over pacemaker " + serial +
                ", interrogate it and program the values it is to keep";
    }
    return text;
}

ThresholdTest::ThresholdTest(std::int16_t modelCode) : model_(modelCode), group_(groupOf(modelCode)) {}

// A write still unanswered counts too, as the pacemaker may already have taken it. Duplicates are
// dropped: held A and B with a write of A under way gives A, B.
std::vector<std::vector<std::uint8_t>> ThresholdTest::stepValuesMayHold() const {
    std::vector<std::vector<std::uint8_t>> values;
    for (const std::vector<std::uint8_t>& v : held_)
        if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
    if (writing_ && std::find(values.begin(), values.end(), *writing_) == values.end()) values.push_back(*writing_);
    return values;
}

// A taken write replaces what was held, a doubtful one is added, a refused one leaves the list
// alone: from A, a doubtful B gives A and B, and an accepted C then leaves just C. Outside the
// Dual group writing_ is never set and this does nothing.
void ThresholdTest::writeAnswered(bool taken, bool mayBeTaken) {
    if (!writing_) return;
    if (taken) {
        held_ = {*writing_};
    } else if (mayBeTaken) {
        held_.push_back(*writing_);
    }
    writing_.reset();
}

std::optional<ParamImage> ThresholdTest::restoredImage(const StepContext& ctx) const {
    // A step reached the pacemaker, so its start was taken; the context
    // stands in only for a test that never sent one.
    Initial start = initial_ ? *initial_ : Initial{ctx.pacer, ctx.programmed, ctx.image, ctx.encode, std::nullopt};
    // initial_ holds its own copy of the undecoded data with the pointer cleared, so the pointer
    // is aimed at the copy in `start`, which lives until the encoding is done.
    if (initial_) start.encode.undecoded = start.undecoded ? &*start.undecoded : nullptr;
    const EncodeResult encoded = encodeParams(start.encode, cancelEdits(start.programmed), start.image);
    if (!encoded.ok) return std::nullopt;
    return encoded.image;
}

// Any reply or box still awaited makes this false, as does a test whose first step has not been
// accepted.
bool ThresholdTest::counting() const {
    return share_.autoMode && running_ && phase_ == Phase::Stepping && wait_ == Wait::Nothing;
}

bool ThresholdTest::waitingForReply() const {
    return wait_ == Wait::StopReply || wait_ == Wait::StepReply || wait_ == Wait::EndReply;
}

bool ThresholdTest::waitingForAnswer() const {
    return wait_ == Wait::ErrorBox || wait_ == Wait::NotInterrogatedBox || wait_ == Wait::EndErrorBox ||
           wait_ == Wait::CommLostBox;
}

// ---- Steps

Actions ThresholdTest::press(const StepContext& ctx) {
    Actions out;
    // A second press while a reply or a box is awaited is dropped, so at most one command is
    // outstanding.
    if (phase_ == Phase::Ending || phase_ == Phase::Ended || wait_ != Wait::Nothing) return out;
    if (ctx.markerOn) out.push_back(make(Kind::SwitchMarkersOff));
    out.push_back(make(Kind::StopWatchdog));
    if (hasAutoThresholdMeasure(model_) && ctx.programmed.btAM == kTrue) {
        out.push_back(ask(Text{kTextAutoMeasureOn, {}}, Buttons::Ok, Icon::Info));
        return out;
    }
    if (ctx.tested == Tested::None) {
        out.push_back(ask(Text{kTextSelectOption, {}}, Buttons::Ok, Icon::Info));
        return out;
    }
    stepStart(ctx, out);
    return out;
}

// The first step sends the working set as it stands; later ones lower the field under test, where
// there is one, by one index. With index 2 the presses send 2, 1 and 0, and the fourth ends the
// test.
void ThresholdTest::stepStart(const StepContext& ctx, Actions& out) {
    out.push_back(windowButtons({kTextNext, false, false, false}));
    tested_ = ctx.tested;
    chamber_ = ctx.chamber;
    share_.startMark = true;
    if (group_ == Group::None) {
        // A code without a model group is not served: nothing is sent.
        leaveStep(out);
        return;
    }
    if (!running_) {
        // Taken once and kept through every Retry, so the end goes back to the values from before
        // the first step, not to those of a later attempt.
        if (!initial_) {
            initial_.emplace(Initial{ctx.pacer, ctx.programmed, ctx.image, ctx.encode, std::nullopt});
            // The context holds a pointer that need not outlive this call, so the data itself is
            // copied and the stored pointer cleared.
            if (ctx.encode.undecoded) initial_->undecoded = *ctx.encode.undecoded;
            initial_->encode.undecoded = nullptr;
            // The pacemaker holds its values from before the test until a step is taken.
            if (group_ == Group::Dual)
                if (const std::optional<ParamImage> before = restoredImage(ctx)) held_ = {dualWriteBytes(*before)};
        }
        sendStep(ctx.working, ctx, out);
        return;
    }
    ParamSet lowered = ctx.working;
    if (const std::optional<ParamField> field = loweredField(group_, tested_, chamber_, ctx.working.lmo)) {
        // This refers into `lowered`, a copy; the window's working set changes only through the
        // SetWorking action.
        std::int16_t& value = fieldRef(lowered, *field);
        // Index 0 is the lowest value; lowering it would give -1, so the test ends here and this
        // press sends no step.
        if (value <= 0) {
            endOfLimit(ctx, out);
            return;
        }
        --value;
        Action a = make(Kind::SetWorking);
        a.working = lowered;
        out.push_back(a);
    }
    if (group_ == Group::Dual) {
        sendStep(lowered, ctx, out);
        return;
    }
    // The step frame follows once the stop frame is accepted; it is built
    // from the working set as it then stands.
    phase_ = Phase::Stepping;
    // reply() looks for the echo of this code, so it must match the frame sent below.
    sentCode_ = kCodeStopOrEnd;
    wait_ = Wait::StopReply;
    out.push_back(send(stopFrame()));
}

// Builds the whole frame before anything is announced: if the encoding or the frame fails, no
// image, text or frame goes out and the error box opens instead. A caller that goes on afterwards
// must look at wait_, which is then ErrorBox and not StepReply.
void ThresholdTest::sendStep(const ParamSet& working, const StepContext& ctx, Actions& out) {
    phase_ = running_ ? Phase::Stepping : Phase::FirstStep;
    const EncodeResult encoded = encodeParams(ctx.encode, working, ctx.image);
    if (!encoded.ok) {
        failure(Failure::NotBuilt, out);
        return;
    }
    FrameInputs in;
    in.modelCode = model_;
    in.running = running_;
    in.tested = tested_;
    in.chamber = chamber_;
    in.working = working;
    in.image = encoded.image;
    in.pacer = ctx.pacer;
    in.serialLabel = ctx.serialLabel;
    telemetry::Request frame = crcheck(in);
    if (!frame.valid()) {
        failure(Failure::NotBuilt, out);
        return;
    }
    Action image = make(Kind::SetImage);
    image.image = encoded.image;
    out.push_back(image);
    if (const std::optional<std::string> text = To_Show_Val(model_, tested_, chamber_, working.lmo, ctx.captions)) {
        share_.valueText = *text;
        Action a = make(Kind::SetValueText);
        a.valueText = *text;
        out.push_back(a);
    }
    sentCode_ = group_ == Group::Dual ? kCodeWrite : kCodeStep;
    // Set before the answer comes, so that stepValuesMayHold names this write while it is under
    // way.
    if (group_ == Group::Dual) writing_ = dualWriteBytes(encoded.image);
    wait_ = Wait::StepReply;
    out.push_back(send(std::move(frame)));
}

void ThresholdTest::accepted(Actions& out) {
    // Set before leaveStep, which reads running_ to choose between Stepping and Idle.
    running_ = true;
    // From here beginEnd has an end frame or write to send, instead of just cancelling the edits.
    mayHold_ = true;
    phase_ = Phase::Stepping;
    out.push_back(logEntry(Text{kTextStepOk, ":"}, kRecTypeThresholdStep, false));
    out.push_back(busy(Text{kTextStepOk, {}}, true));
    out.push_back(commands(false, false));
    leaveStep(out);
}

// The number grows with each box, so that answer() can tell a late click on an older box from one
// on the box now open.
void ThresholdTest::askAndWait(Wait wait, Text text, Buttons buttons, Icon icon, Actions& out) {
    wait_ = wait;
    Action a = ask(std::move(text), buttons, icon);
    a.boxId = ++boxId_;
    out.push_back(a);
}

void ThresholdTest::failure(Failure kind, Actions& out) {
    out.push_back(logEntry(Text{kTextThresholdError, {}}, kRecTypeGeneral, true));
    out.push_back(commands(true, true));
    out.push_back(make(Kind::EnableMainWindow));
    // After a refusal the Automatic box may be chosen again; after a damaged
    // or missing answer it stays as it is until the Retry.
    out.push_back(windowButtons({std::nullopt, true, true, kind == Failure::Refused}));
    askAndWait(Wait::ErrorBox, Text{kTextThresholdError, {}}, Buttons::RetryCancel, Icon::Crit, out);
}

void ThresholdTest::leaveStep(Actions& out) {
    wait_ = Wait::Nothing;
    // A failed first step falls back to Idle, where the next press starts afresh; while running_
    // is set the test stays in Stepping.
    if (phase_ == Phase::FirstStep) phase_ = running_ ? Phase::Stepping : Phase::Idle;
    if (phase_ == Phase::Stepping && !running_) phase_ = Phase::Idle;
    out.push_back(windowButtons({std::nullopt, !share_.autoMode, true, std::nullopt}));
}

void ThresholdTest::endOfLimit(const StepContext& ctx, Actions& out) {
    Text message{kTextEndOfLimit, {}};
    // Put together before beginEnd, which clears autoMode.
    if (share_.autoMode) message.suffix = "," + share_.result + kSensThresholdFound;
    out.push_back(make(Kind::EnableEcgOff));
    // Queued, not handed out yet: closeTest or beginEnd adds this message and the watchdog once
    // the end is through.
    afterEnd_.push_back(ask(message, Buttons::Ok, Icon::Info));
    afterEnd_.push_back(armWatchdog(kWatchdogAfterTestMs));
    wait_ = Wait::Nothing;
    beginEnd(EndReason::EndOfLimit, ctx, out);
}

Actions ThresholdTest::reply(const ReplyInput& in, const StepContext& ctx) {
    Actions out;
    const Wait was = wait_;
    if (was != Wait::StopReply && was != Wait::StepReply && was != Wait::EndReply) return out;
    // Cleared first, because the calls below set the next wait themselves and runPendingEnd works
    // only with none open.
    wait_ = Wait::Nothing;

    if (was == Wait::EndReply) {
        if (in.link == ReplyInput::Link::PortFailed) {
            // The end cannot be sent, or its answer was cut off: the user is
            // told the values may not be restored.
            if (in.sent) out.push_back(logEntry(Text{kNoText, kEndResultUnknown}, kRecTypeGeneral, true));
            out.push_back(ask(Text{kTextInitialValuesError, {}}, Buttons::Ok, Icon::Crit));
            // Passing false leaves mayHold_ set, so the end still counts as owed.
            closeTest(out, false);
            return out;
        }
        const Answer a = classifyReplies(in.replies, sentCode_);
        if (a == Answer::Accepted) {
            mayHold_ = false;
            // A test the program's close ended is on its log as one the next
            // start ends after a kill is: the clinician did not end it.
            if (endReason_ == EndReason::ProgramClosing)
                out.push_back(logEntry(Text{kTextEndOk, ":"}, kRecTypeGeneral, true));
            if (group_ == Group::Dual) {
                out.push_back(busy(Text{kTextEndOk, {}}, true));
                out.push_back(make(Kind::Interrogate));
            }
            closeTest(out, true);
            return out;
        }
        endFailure(a == Answer::Refused || a == Answer::NotInterrogated ? Failure::Refused
                   : a == Answer::Damaged                               ? Failure::Damaged
                                                                        : Failure::NoAnswer,
                   out);
        return out;
    }

    const bool stepFrame = was == Wait::StepReply;
    if (in.link == ReplyInput::Link::PortFailed) {
        // The link-loss handling ends the test; a step frame that may have
        // reached the pacemaker counts as holding test values.
        if (stepFrame) mayHold_ = true;
        writeAnswered(false, stepFrame);
        if (runPendingEnd(ctx, out)) return out;
        leaveStep(out);
        return out;
    }
    out.push_back(commands(false, false));
    out.push_back(make(Kind::DisableChoices));
    const Answer a = classifyReplies(in.replies, sentCode_);
    if (stepFrame)
        writeAnswered(a == Answer::Accepted, a != Answer::Refused && a != Answer::NotInterrogated);
    if (a == Answer::Accepted) {
        if (stepFrame) {
            accepted(out);
        } else {
            // The stop frame was accepted: now the step frame.
            sendStep(ctx.working, ctx, out);
            if (wait_ != Wait::StepReply) return out;
        }
        // After an accepted step this starts an end asked for meanwhile. After a stop frame the
        // step's reply is awaited, so the end is held until that arrives.
        runPendingEnd(ctx, out);
        return out;
    }
    // No accepted answer: a step frame without a clear refusal may have been taken.
    if (stepFrame && a != Answer::Refused && a != Answer::NotInterrogated) mayHold_ = true;
    // With an end waiting, no box is opened for the step: the error is logged and the end begins
    // at once.
    if (pendingEnd_) {
        out.push_back(logEntry(Text{kTextThresholdError, {}}, kRecTypeGeneral, true));
        runPendingEnd(ctx, out);
        return out;
    }
    switch (a) {
        case Answer::NotInterrogated:
            out.push_back(commands(true, true));
            askAndWait(Wait::NotInterrogatedBox, Text{kTextNotInterrogated, {}}, Buttons::YesNo, Icon::Info, out);
            break;
        case Answer::Refused:
            failure(Failure::Refused, out);
            break;
        case Answer::Damaged:
            failure(Failure::Damaged, out);
            break;
        default:
            failure(Failure::NoAnswer, out);
            break;
    }
    return out;
}

// Returns true only when it started the end. The reason is cleared first so that the same request
// cannot run twice.
bool ThresholdTest::runPendingEnd(const StepContext& ctx, Actions& out) {
    if (!pendingEnd_ || wait_ != Wait::Nothing) return false;
    const EndReason reason = *pendingEnd_;
    pendingEnd_.reset();
    beginEnd(reason, ctx, out);
    return true;
}

Actions ThresholdTest::answer(int button, std::uint32_t boxId, const StepContext& ctx) {
    Actions out;
    // Answers to a box that is gone, or that an end has overtaken, are dropped.
    if (!waitingForAnswer() || boxId != boxId_) return out;
    const Wait was = wait_;
    const bool first = button == kFirstButton;
    switch (was) {
        case Wait::ErrorBox:
            wait_ = Wait::Nothing;
            if (first) {
                out.push_back(windowButtons({std::nullopt, true, true, true}));
                // Retry sends a first step again, and first steps do not lower: if index 5 had
                // become 4 before the failure, Retry sends 4 and not 3. initial_ stays, so the
                // values to restore are the same.
                running_ = false;
                phase_ = Phase::FirstStep;
                stepStart(ctx, out);
            } else {
                leaveStep(out);
            }
            break;
        case Wait::NotInterrogatedBox:
            wait_ = Wait::Nothing;
            if (first) {
                // The interrogation waits in afterEnd_ so that it follows the end rather than
                // cutting into it.
                afterEnd_.push_back(make(Kind::Interrogate));
                beginEnd(EndReason::Interrogation, ctx, out);
            } else {
                leaveStep(out);
            }
            break;
        case Wait::EndErrorBox:
            wait_ = Wait::Nothing;
            if (first) {
                if (endFailureKind_ != Failure::Refused)
                    out.push_back(windowButtons({std::nullopt, true, true, std::nullopt}));
                sendEnd(ctx, out);
            } else {
                out.push_back(ask(Text{kTextInitialValuesError, {}}, Buttons::Ok, Icon::Crit));
                closeTest(out, false);
            }
            break;
        case Wait::CommLostBox:
            wait_ = Wait::Nothing;
            out.push_back(armWatchdog(kWatchdogAfterTestMs));
            if (first) {
                // As after the error box, the step is sent again unlowered. press() would return
                // at once if wait_ were not cleared above.
                running_ = false;
                if (phase_ == Phase::Stepping) phase_ = Phase::FirstStep;
                const Actions pressed = press(ctx);
                out.insert(out.end(), pressed.begin(), pressed.end());
            } else {
                beginEnd(EndReason::CommunicationLostCancel, ctx, out);
            }
            break;
        default:
            break;
    }
    return out;
}

Actions ThresholdTest::autoChecked(bool checked) {
    share_.autoMode = checked;
    // A result from an earlier automatic run must not show up in the end-of-limit message.
    share_.result = kNoResult;
    return {};
}

bool ThresholdTest::autoStepDue() const {
    return share_.autoMode && share_.countdown == 0 && phase_ == Phase::Stepping && wait_ == Wait::Nothing;
}

Actions ThresholdTest::ecgFrameDrawn(const StepContext& ctx) {
    if (!autoStepDue()) return {};
    // Refilled before the press, so that the following frames do not ask for another step until it
    // has run down again.
    share_.countdown = kEventsPerAutoStep;
    return press(ctx);
}

Actions ThresholdTest::thresholdFound(const std::string& result, const StepContext& ctx) {
    Actions out;
    if (phase_ != Phase::Stepping || wait_ != Wait::Nothing) return out;
    share_.result = result;
    afterEnd_.push_back(ask(Text{kTextThresholdFound, "(" + result + ")"}, Buttons::Ok, Icon::Info));
    beginEnd(EndReason::ThresholdFound, ctx, out);
    return out;
}

Actions ThresholdTest::retryStep(const StepContext& ctx) {
    if (phase_ == Phase::Ending || phase_ == Phase::Ended || wait_ != Wait::Nothing) return {};
    running_ = false;
    if (phase_ == Phase::Stepping) phase_ = Phase::FirstStep;
    return press(ctx);
}

Actions ThresholdTest::communicationLost() {
    Actions out;
    // While a reply is awaited the loss is not reported here; reply() deals with a failed port
    // itself.
    if (phase_ == Phase::Ending || phase_ == Phase::Ended || wait_ != Wait::Nothing) return out;
    out.push_back(logEntry(Text{kTextCommunicationLost, ":"}, kRecTypeGeneral, true));
    askAndWait(Wait::CommLostBox, Text{kTextCommunicationLost, {}}, Buttons::RetryCancel, Icon::Crit, out);
    return out;
}

// ---- The end of the test

Actions ThresholdTest::end(EndReason reason, const StepContext& ctx) {
    Actions out;
    if (phase_ == Phase::Ending || phase_ == Phase::Ended) return out;
    // An end must not cross a frame in flight: it waits for the reply, and the first reason given
    // is the one kept.
    if (wait_ == Wait::StopReply || wait_ == Wait::StepReply) {
        if (!pendingEnd_) pendingEnd_ = reason;
        return out;
    }
    wait_ = Wait::Nothing;  // a box still open is answered by the end
    beginEnd(reason, ctx, out);
    return out;
}

Actions ThresholdTest::stop() { return stopLogged(true); }

// Closes the test without sending its end. mayHold_ is left alone, so it still tells whether the
// pacemaker may hold test values; queued messages are dropped, as they speak of an end that did
// not take place.
Actions ThresholdTest::stopLogged(bool logError) {
    Actions out;
    if (phase_ == Phase::Ended) return out;
    // The test did not end: its log never reads as a finished test.
    if (logError) out.push_back(logEntry(Text{kTextThresholdError, {}}, kRecTypeGeneral, true));
    running_ = false;
    share_.autoMode = false;
    wait_ = Wait::Nothing;
    pendingEnd_.reset();
    afterEnd_.clear();
    phase_ = Phase::Ended;
    out.push_back(commands(false, true));
    out.push_back(make(Kind::EnableMainWindow));
    out.push_back(make(Kind::CloseBusySoon));
    out.push_back(make(Kind::ResetIntervalLabels));
    out.push_back(make(Kind::TestEnded));
    return out;
}

// Settles a step reply that came with the stop. `takenByTested` has three states: with an accepted
// reply, true books the step as taken and no value means either pacemaker may have taken it; false
// leaves the held values untouched.
Actions ThresholdTest::stopWithAnswer(const ReplyInput& in, std::optional<bool> takenByTested) {
    Actions out;
    bool unknown = false;
    if (phase_ != Phase::Ended && wait_ == Wait::StepReply && in.sent) {
        const Answer a = classifyReplies(in.replies, sentCode_);
        if (a == Answer::Accepted && takenByTested == true) {
            mayHold_ = true;
            writeAnswered(true, true);
            out.push_back(logEntry(Text{kTextStepOk, ":"}, kRecTypeThresholdStep, false));
        } else if (a == Answer::Accepted && !takenByTested.has_value()) {
            // The tested pacemaker or the other one took the step.
            mayHold_ = true;
            unknown = true;
            writeAnswered(false, true);
            out.push_back(logEntry(Text{kNoText, kStepResultUnknown}, kRecTypeGeneral, true));
        } else if (a != Answer::Refused && a != Answer::NotInterrogated && takenByTested != false) {
            mayHold_ = true;
            writeAnswered(false, true);
        }
    }
    // The stop's entry is the unknown result, where there is one.
    const Actions stopped = stopLogged(!unknown);
    out.insert(out.end(), stopped.begin(), stopped.end());
    return out;
}

// Settles an end whose answer cannot be counted on: the result is logged as unknown and mayHold_
// stays set.
Actions ThresholdTest::endNotKnownTaken(const std::string& told) {
    Actions out;
    if (wait_ != Wait::EndReply) return out;
    wait_ = Wait::Nothing;
    out.push_back(logEntry(Text{kNoText, kEndResultUnknown}, kRecTypeGeneral, true));
    out.push_back(ask(Text{kNoText, told}, Buttons::Ok, Icon::Crit));
    closeTest(out, false);
    return out;
}

// Takes the step back as if never sent: writing_ is dropped without touching held_, and mayHold_
// keeps its value. leaveStep then returns to Idle or Stepping.
Actions ThresholdTest::stepNotRecorded(const std::string& why) {
    Actions out;
    if (wait_ != Wait::StepReply) return out;
    writeAnswered(false, false);
    out.push_back(commands(true, true));
    out.push_back(make(Kind::EnableMainWindow));
    leaveStep(out);
    out.push_back(ask(Text{kNoText, why}, Buttons::Ok, Icon::Crit));
    return out;
}

// The one way into Phase::Ending. If no step may be held, the test is over at once and the queued
// messages go out; otherwise they wait until the end is settled.
void ThresholdTest::beginEnd(EndReason reason, const StepContext& ctx, Actions& out) {
    endReason_ = reason;
    phase_ = Phase::Ending;
    share_.autoMode = false;
    out.push_back(commands(true, true));
    if (!mayHold_) {
        // No step reached the pacemaker: only the edits are undone.
        running_ = false;
        out.push_back(make(Kind::CancelEdits));
        phase_ = Phase::Ended;
        out.push_back(make(Kind::TestEnded));
        out.insert(out.end(), afterEnd_.begin(), afterEnd_.end());
        afterEnd_.clear();
        return;
    }
    sendEnd(ctx, out);
}

// Also run again by a Retry after a failed end. The Dual group writes its programmed values back;
// the others send one fixed frame.
void ThresholdTest::sendEnd(const StepContext& ctx, Actions& out) {
    out.push_back(busy(Text{kTextOrderInProgress, {}}, false));
    out.push_back(windowButtons({kTextStart, std::nullopt, std::nullopt, std::nullopt}));
    out.push_back(make(Kind::EnableMainWindow));
    running_ = false;
    // Both ways back restore the programmed set, never edits made meanwhile.
    out.push_back(make(Kind::CancelEdits));
    if (group_ == Group::Dual) {
        const std::optional<ParamImage> restored = restoredImage(ctx);
        if (!restored) {
            endFailure(Failure::NotBuilt, out);
            return;
        }
        Action image = make(Kind::SetImage);
        image.image = *restored;
        out.push_back(image);
        sentCode_ = kCodeWrite;
        wait_ = Wait::EndReply;
        // Addressed to the pacemaker of the first step, since the context may by now name another.
        out.push_back(send(thrWriteFrame(initial_ ? initial_->pacer : ctx.pacer, *restored)));
        return;
    }
    sentCode_ = kCodeStopOrEnd;
    wait_ = Wait::EndReply;
    out.push_back(send(endFrame()));
}

void ThresholdTest::endFailure(Failure kind, Actions& out) {
    // answer() reads this on a Retry: after a refusal it skips its extra button update.
    endFailureKind_ = kind;
    // The Dual group's refused write is only asked about; every other failure
    // is logged (with a colon for the Dual group) before the box.
    if (!(group_ == Group::Dual && kind == Failure::Refused)) {
        out.push_back(commands(true, true));
        out.push_back(make(Kind::EnableMainWindow));
        out.push_back(logEntry(Text{kTextThresholdError, group_ == Group::Dual ? ":" : ""}, kRecTypeGeneral, true));
    }
    askAndWait(Wait::EndErrorBox, Text{kTextThresholdError, {}}, Buttons::RetryCancel, Icon::Crit, out);
}

void ThresholdTest::closeTest(Actions& out, bool restoreDone) {
    // Without a confirmed end mayHold_ keeps its value, so it still shows that an end is owed.
    if (restoreDone) mayHold_ = false;
    running_ = false;
    share_.autoMode = false;
    wait_ = Wait::Nothing;
    phase_ = Phase::Ended;
    out.push_back(make(Kind::CloseBusySoon));
    out.push_back(commands(true, true));
    out.push_back(make(Kind::ResetIntervalLabels));
    out.push_back(make(Kind::TestEnded));
    bool interrogating = false;
    // One interrogation is enough: if the Dual group's accepted end put one in `out`, the one
    // queued by the not-interrogated box is left out. The rest of the queue keeps its order.
    for (const Action& a : out) interrogating = interrogating || a.kind == Kind::Interrogate;
    for (const Action& a : afterEnd_)
        if (a.kind != Kind::Interrogate || !interrogating) out.push_back(a);
    afterEnd_.clear();
}

}  // namespace threshold
