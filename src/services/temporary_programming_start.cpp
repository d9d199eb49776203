// Temporary programming, its start: the start frame, its answer, whose program runs after it.
#include "services/temporary_programming.h"

#include <utility>

#include "link/answer_order.h"
#include "link/interface_texts.h"
#include "link/reply_extraction.h"
#include "services/temporary_programming_parts.h"

namespace services {

using namespace temp_parts;

std::vector<TempAction> TemporaryProgramming::start(const TempStartInput& input) {
    Actions out;
    if (state_ != TempState::Idle || pending_ != Pending::Nothing) return out;
    input_ = input;
    // The moment names the program: an End logged later is its own.
    if (!input_.since && now_) input_.since = now_();
    startedHere_ = true;
    onLogged_ = false;
    urgent_ = false;
    closeAfter_.reset();
    seenWhileAsking_.reset();
    lateStart_.reset();
    out.push_back(act(Kind::StopMarkers));
    attempt(out);
    return out;
}

void TemporaryProgramming::attempt(Actions& out) {
    refusal_.reset();
    startRefused_ = false;
    startAnswerOpen_ = false;
    endOnceStarted_ = false;
    out.push_back(act(Kind::HoldLink));
    const TemporaryModeRule rule = temporaryModeRule(input_.modelCode, input_.modeIndex, input_.modeCaption);
    if (!rule.allowed) {
        state_ = TempState::Idle;
        ask(Pending::ModeRefused, Question{text(kTextTempModeRefused), "OK", "", "info"}, out);
        return;
    }
    out.push_back(act(Kind::CommandsOff));
    out.push_back(act(Kind::PressToolbar));
    out.push_back(busy(kTextTempOn));
    const bool atrium = temporaryAtrium(input_.modelCode, rule, input_.atriumChosen);
    out.push_back(sending(temporaryStartRequest(input_.pacer, input_.rate.TempRate, atrium)));
    out.push_back(withMs(Kind::ArmDeadline, kTempFirstStatusMs));
    state_ = TempState::Starting;
}

// ON, with the program's rate, into its pacemaker's log, once per program.
void TemporaryProgramming::logOn(Actions& out) {
    if (onLogged_) return;
    onLogged_ = true;
    const bool newer = isNewerFamily(input_.modelCode);
    TempAction log = act(Kind::Log);
    log.program = input_;
    log.log = LogEntry{text(kTextTempOn) + "(" + input_.rate.caption + ")", newer ? kEntryTemporaryNewer : kEntryEvent,
                       false};
    log.newerLog = newer;
    out.push_back(log);
}

void TemporaryProgramming::becomeActive(Actions& out) {
    state_ = TempState::Active;
    logOn(out);
    out.push_back(act(Kind::Flash));
    out.push_back(act(Kind::Raise));
    out.push_back(withMs(Kind::ArmDeadline, kTempStatusGapMs));
    if (closeAfter_) beginEnd(out);
}

// The start's statuses came, and the identification after them names the
// pacemaker under the wand. The record's own runs the program: ON is logged
// now. A refused start reached nobody's program: the record goes, and a
// program running under the wand is followed and its end offered alone.
// Another pacemaker whose program runs, with no refusal yet: whether the
// start reached the record's pacemaker before the wand slid is known only
// if the start's own answer, a refusal, still comes (startUnknown).
void TemporaryProgramming::startIdentified(const std::optional<telemetry::PacerAddress>& who,
                                           const std::optional<telemetry::TakerVerdict>& taken, Actions& out) {
    const bool refused = std::exchange(startRefused_, false);
    const bool endIt = std::exchange(endOnceStarted_, false);
    // Refused, nobody took the start: the program running under the wand is
    // the one named (its own pacemaker's, found running, or another's).
    // Otherwise the record's pacemaker runs it where the stream says it
    // took the start.
    const bool ownRuns = refused ? who && *who == input_.pacer : taken && taken->takenBy(input_.pacer);
    if (ownRuns) {
        // Refused and running all the same: a program found running, not this start's.
        if (refused) onLogged_ = true;
        becomeActive(out);
        if (endIt && state_ == TempState::Active && !identifying_) beginEnd(out);
        return;
    }
    const std::int16_t model = modelOf(who);
    if (model <= 0) {
        // No end can be sent without the pacemaker's family.
        ask(Pending::FoundUnidentified, Question{runningUnidentifiedText(), "Retry", "Cancel", "crit"}, out);
        return;
    }
    if (refused) {
        startRefusedFor(*who, model, out);
        return;
    }
    awaitFoundRunning(*who, model, IdentifyFor::Started, out, kTempFirstStatusMs);
    startAnswerOpen_ = true;
}

// The start was refused, and `who` runs a program under the wand: nothing
// of the start runs anywhere, so nothing stays on record. The refusal is the
// start's error, as any pacemaker's refusal of a start not its own: the
// program's log takes it and the clinician is told that the start did not
// come about, and why. Only then is the program found followed (once a status
// shows it still running) and its end offered.
void TemporaryProgramming::startRefusedFor(const telemetry::PacerAddress& who, std::int16_t model, Actions& out) {
    startAnswerOpen_ = false;
    state_ = TempState::Idle;
    logError(out);
    awaitFoundRunning(who, model, IdentifyFor::Adoption, out);
    ask(Pending::RefusedByRunning, Question{refusedByRunningText(who, input_.pacer), "OK", "", "crit"}, out);
}

// The start was refused alone, and the identification after the refusal
// names the pacemaker under the wand. The program's own pacemaker (or none
// answered): it was not interrogated, and is asked about as ever. Another
// one whose program runs: as a refusal that came with its statuses. Another
// one otherwise refused a start that was not its own: nothing started
// anywhere, the program's log takes the error, and the clinician is told,
// with that pacemaker's interrogation offered.
void TemporaryProgramming::refusalIdentified(const std::optional<telemetry::PacerAddress>& who, bool runsThere,
                                             Actions& out) {
    const TemporaryStatus refused = refusal_.value_or(TemporaryStatus{});
    refusal_.reset();
    if (!who || *who == input_.pacer) {
        ended(refused, out);
        return;
    }
    const std::int16_t model = modelOf(who);
    if (runsThere && model > 0) {
        startRefusedFor(*who, model, out);
        return;
    }
    out.push_back(act(Kind::StopDeadline));
    state_ = TempState::Idle;
    logError(out);
    const std::string stopped =
        telemetry::movedUnderWandText(*who, false, input_.pacer) + ": temporary programming stops";
    ask(Pending::RefusedByAnother,
        Question{telemetry::stoppedForAnotherText(stopped, *who, input_.pacer), telemetry::kInterrogateButton, "Cancel",
                 "crit"},
        out);
}

// No refusal came within the start's time: the record's pacemaker may have
// taken the start before the wand slid. Logged and told; the program stays
// on record away from the wand, and the one found under the wand is
// followed and its end offered.
void TemporaryProgramming::startUnknown(Actions& out) {
    startAnswerOpen_ = false;
    logResultUnknown(out);
    state_ = TempState::Away;
    ask(Pending::StartUnknown, Question{startUnknownText(found_->pacer, input_.pacer), "OK", "", "crit"}, out);
}

void TemporaryProgramming::logResultUnknown(const TempStartInput& program, Actions& out) const {
    TempAction log = act(Kind::Log);
    log.program = program;
    log.log = LogEntry{kResultUnknown + std::string(":"), kEntryEvent, true};
    log.newerLog = isNewerFamily(program.modelCode);
    out.push_back(log);
}

// A program found running after a start was given up for want of any
// status: in the start's pacemaker it is that start's, begun late, and ON is
// logged now. In another pacemaker, nothing in the stream says whether the
// start's pacemaker took it before the wand moved: that is logged in its log
// as unknown, and its program stands on record away from the wand, told
// once the program followed now is over.
void TemporaryProgramming::takeLateStart(Actions& out) {
    if (!lateStart_) return;
    TempStartInput started = std::move(*lateStart_);
    lateStart_.reset();
    if (started.pacer == input_.pacer) {
        input_ = std::move(started);
        startedHere_ = true;
        onLogged_ = false;
        logOn(out);
        return;
    }
    logResultUnknown(started, out);
    elsewhere_.push_back(std::move(started));
}

std::vector<TempAction> TemporaryProgramming::requestNotTaken() {
    // Anything but a start awaited alone is judged as at its deadline.
    const bool startAlone =
        state_ == TempState::Starting && pending_ == Pending::Nothing && !identifying_ && !found_ && !refusal_;
    if (!startAlone) return deadlinePassed();
    Actions out;
    logError(out);
    // Nothing started: a close asked for goes on, with nothing to end.
    if (closeAfter_) {
        tidyUp(out);
        return out;
    }
    ask(Pending::StartNotTaken,
        Question{text(kTextTempError) + ": " + telemetry::requestNotTakenText(), "Retry", "Cancel", "crit"}, out);
    return out;
}

std::vector<TempAction> TemporaryProgramming::requestPartlyTaken() {
    const bool startAlone =
        state_ == TempState::Starting && pending_ == Pending::Nothing && !identifying_ && !found_ && !refusal_;
    // Closing, it is ended all the same, as one the pacemaker took unseen.
    if (!startAlone || closeAfter_) return deadlinePassed();
    Actions out;
    logResultUnknown(out);
    ask(Pending::StartSilent,
        Question{kResultUnknown + std::string(": ") + telemetry::requestPartlyTakenText(), "Retry", "Cancel", "crit"},
        out);
    return out;
}

void TemporaryProgramming::readWhileIdentifying(const SoundFrame& frame) {
    if (!identifying_ || identifyFor_ != IdentifyFor::Started) return;
    const TemporaryStatus status = temporaryStatus(frame);
    if (status.kind == StatusKind::Ended && status.reason == telemetry::kReasonNotInterrogated) startRefused_ = true;
}

}  // namespace services
