#include "services/temporary_programming.h"

#include <algorithm>
#include <utility>

#include "link/answer_order.h"
#include "link/interface_texts.h"
#include "link/reply_extraction.h"
#include "model/model_catalogue.h"
#include "platform/text_table.h"

namespace services {

namespace {

using Kind = TempAction::Kind;
using StatusKind = TemporaryStatus::Kind;

constexpr std::uint8_t kEntryEvent = 0;
// Whether the pacemaker took a start or an end is not known.
constexpr char kResultUnknown[] = "Temporary Programming Result Unknown";
constexpr int kTextAskInterrogate = 193;  // "Pacemaker is not Interrogated, Interrogate?"
constexpr char kCaptionExit[] = "Exit";
constexpr char kCaptionCancel[] = "Cancel";

std::string text(int id) { return numberedText(static_cast<std::int16_t>(id)); }

TempAction act(Kind kind) {
    TempAction a;
    a.kind = kind;
    return a;
}

TempAction withMs(Kind kind, int ms) {
    TempAction a = act(kind);
    a.ms = ms;
    return a;
}

TempAction sending(telemetry::Request request) {
    TempAction a = act(Kind::Send);
    a.request = std::move(request);
    return a;
}

TempAction busy(int textId) {
    TempAction a = act(Kind::Busy);
    a.text = text(textId);
    return a;
}

Question retryQuestion() { return {text(kTextTempError), "Retry", "Cancel", "crit"}; }

std::string serialOf(const telemetry::PacerAddress& pacer) { return std::to_string(256 * pacer.serHi + pacer.serLo); }

// The record's end, acknowledged with nothing but the stream's statuses and
// bracketed by two identifications (link/answer_order.h): true when
// `record` took it, as far as the stream can tell. `endedSeen`: the record's
// ended status followed the acknowledgement; `activeAfterEnded`: a running
// program's status came after it, before the identification's answer.
bool endTakenBy(const telemetry::PacerAddress& record, const std::optional<telemetry::PacerAddress>& namedAfter,
                bool runsThere, bool endedSeen, bool activeAfterEnded) {
    telemetry::AnswerFacts facts;
    facts.namedBefore = record;
    facts.check = telemetry::AnswerCheck::NamedBeforeAndAfter;
    facts.namedAfter = namedAfter;
    // The program runs in the pacemaker named, as its statuses read apart
    // from that identification's answer showed.
    facts.namedAfterStatuses =
        runsThere ? telemetry::StatusesAroundAnswer::After : telemetry::StatusesAroundAnswer::None;
    facts.ownEndedAfterAnswer = endedSeen;
    facts.shownAfterAnswer = endedSeen && activeAfterEnded;
    return telemetry::whoAnswered(facts).pacer == record;
}

// The model of an identified pacemaker; 0 when none answered or its code is not in the catalogue.
std::int16_t modelOf(const std::optional<telemetry::PacerAddress>& who) {
    if (!who || !isKnownTelemetryCode(who->type)) return 0;
    return modelFromCode(who->type, static_cast<std::uint16_t>(256 * who->serHi + who->serLo),
                         CodeSource::Interrogation);
}

}  // namespace

bool identifiesAFamily(const std::optional<telemetry::PacerAddress>& who) { return modelOf(who) > 0; }

namespace {

constexpr char kMayStillRun[] = " may still run its temporary program:";
constexpr char kPlaceTheWand[] = "place the wand over it and press Cancel to end it";

// The program may still run in `pacer`, and how to end it, on a line of its
// own when `ownLine` (the texts before it are long).
std::string mayStillRunText(const telemetry::PacerAddress& pacer, bool ownLine) {
    return serialOf(pacer) + kMayStillRun + (ownLine ? "\n" : " ") + kPlaceTheWand;
}

}  // namespace

std::string awayText(const telemetry::PacerAddress& pacer) { return "Pacemaker " + mayStillRunText(pacer, false); }

std::string unconfirmedText(const telemetry::PacerAddress& pacer) {
    return "Pacemaker " + serialOf(pacer) +
           " may still run its temporary program: its end was not confirmed:\nplace the wand over it and press Retry "
           "to end it, or Close to close all the same";
}

std::string unconfirmedLogText() { return text(kTextTempEnd) + " not confirmed"; }

std::string runningFoundText(const telemetry::PacerAddress& pacer) {
    return "Pacemaker " + serialOf(pacer) + " under the wand runs a temporary program: end it now?";
}

std::string runningUnidentifiedText() {
    return "A temporary program runs in the pacemaker under the wand, which did not answer its identification: "
           "place the wand over the pacemaker and press Retry to identify it again";
}

std::string endAcknowledgedUnansweredText(const telemetry::PacerAddress& record) {
    return "The end of pacemaker " + serialOf(record) +
           "'s temporary program was acknowledged,\nbut the pacemaker under the wand did not answer its "
           "identification:\nplace the wand over pacemaker " +
           serialOf(record) + " and press Retry to identify it again";
}

std::string endUnknownText(const telemetry::PacerAddress& under, const telemetry::PacerAddress& record) {
    return kResultUnknown + std::string(": pacemaker ") + serialOf(under) + " is under the wand, not pacemaker " +
           serialOf(record) + ",\nand the end may have reached either of them: pacemaker " +
           mayStillRunText(record, true);
}

std::string startUnknownText(const telemetry::PacerAddress& under, const telemetry::PacerAddress& record) {
    return kResultUnknown + std::string(": pacemaker ") + serialOf(under) + " is under the wand, not pacemaker " +
           serialOf(record) + ",\nwhich may have taken the start: pacemaker " + mayStillRunText(record, true);
}

std::string recordFoundInsteadText(const telemetry::PacerAddress& found, const telemetry::PacerAddress& asked) {
    return "Pacemaker " + serialOf(found) + " is under the wand, not pacemaker " + serialOf(asked) + ":\npacemaker " +
           serialOf(asked) + "'s temporary program is not ended, and pacemaker " + serialOf(found) +
           "'s, on record, is ended now";
}

std::optional<TempRecord> TemporaryProgramming::record() const {
    if (state_ == TempState::Idle) return std::nullopt;
    return TempRecord{input_.modelCode, input_.pacer, input_.rate.caption, state_};
}

std::optional<TempRecord> TemporaryProgramming::recordToKeep() const {
    if (elsewhere_.empty()) return record();
    const TempStartInput& oldest = elsewhere_.front();
    return TempRecord{oldest.modelCode, oldest.pacer, oldest.rate.caption, TempState::Away};
}

std::vector<TempRecord> TemporaryProgramming::recordsToKeep() const {
    std::vector<TempRecord> records;
    const auto add = [&records](const TempStartInput& in, TempState state) {
        // One pacemaker is named once, as it stands last.
        std::erase_if(records, [&in](const TempRecord& r) { return r.pacer == in.pacer; });
        records.push_back(TempRecord{in.modelCode, in.pacer, in.rate.caption, state});
    };
    for (const TempStartInput& in : givenUp_) add(in, TempState::Away);
    for (const TempStartInput& in : elsewhere_) add(in, TempState::Away);
    if (state_ != TempState::Idle) add(input_, state_);
    return records;
}

bool TemporaryProgramming::awayIn(const telemetry::PacerAddress& pacer) const {
    if (state_ != TempState::Away) return false;
    return input_.pacer == pacer || std::any_of(elsewhere_.begin(), elsewhere_.end(),
                                                [&](const TempStartInput& in) { return in.pacer == pacer; });
}

TempView TemporaryProgramming::view(bool pacemakerIdentified) const {
    TempView v;
    v.state = state_;
    const bool free = pending_ == Pending::Nothing && !found_;
    switch (state_) {
        case TempState::Idle:
            v.rateEnabled = free;
            v.programEnabled = free && pacemakerIdentified;
            v.endEnabled = free;
            break;
        case TempState::Active:
        case TempState::Away:
            v.rateEnabled = v.programEnabled = false;
            v.endEnabled = free && !identifying_;
            v.endCaption = kCaptionCancel;
            break;
        case TempState::Starting:
        case TempState::Ending:
            v.rateEnabled = v.programEnabled = v.endEnabled = false;
            break;
    }
    if (state_ != TempState::Active && state_ != TempState::Away) v.endCaption = kCaptionExit;
    return v;
}

std::vector<TempAction> TemporaryProgramming::start(const TempStartInput& input) {
    Actions out;
    if (state_ != TempState::Idle || pending_ != Pending::Nothing) return out;
    input_ = input;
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

std::vector<TempAction> TemporaryProgramming::frame(const SoundFrame& frame, std::span<const SoundFrame> behind) {
    Actions out;
    const TemporaryStatus status = temporaryStatus(frame);
    // A start's refusal answers a start, and only the start awaited: it
    // never ends a running program (another pacemaker may refuse the start
    // late, while its own program is followed).
    if (status.kind == StatusKind::Ended && status.reason == telemetry::kReasonNotInterrogated &&
        state_ != TempState::Starting && !startAnswerOpen_)
        return out;
    // Statuses say nothing of which pacemaker sends them: while the one
    // under the wand is being identified, or is not known to be the
    // program's, they decide nothing.
    if (found_) {
        // Told first what the start came to: the program found is followed after.
        if (pending_ != Pending::Nothing) return out;
        if (startAnswerOpen_) {
            // The start's own answer may still come: a refusal says it
            // reached nobody's program; nothing else decides meanwhile.
            if (status.kind == StatusKind::Ended && status.reason == telemetry::kReasonNotInterrogated)
                startRefusedFor(found_->pacer, found_->modelCode, out);
            return out;
        }
        // The pacemaker just identified: its program runs, or has ended.
        if (status.kind == StatusKind::Active) followFound(out);
        if (status.kind == StatusKind::Ended) dropFound(out);
        return out;
    }
    if (identifying_ || state_ == TempState::Away) return out;
    if (pending_ != Pending::Nothing) {
        // A question is open: keep what its answer must know.
        const bool running = state_ == TempState::Starting || state_ == TempState::Active;
        const bool decisive = (running && status.kind == StatusKind::Ended) ||
                              (state_ == TempState::Ending && status.kind == StatusKind::EndAcknowledged);
        if (decisive) {
            seenWhileAsking_ = status;
        } else if (running && status.kind == StatusKind::Active && !seenWhileAsking_) {
            seenWhileAsking_ = status;
        }
        return out;
    }
    switch (state_) {
        case TempState::Starting:
            if (status.kind == StatusKind::Active) {
                // Whose program runs is told by the identification: the
                // wand may have slid over another pacemaker's program.
                startRefused_ = refusal_.has_value();
                refusal_.reset();
                identifyThenEnd(IdentifyFor::Started, out);
            } else if (status.kind == StatusKind::Ended && !refusal_) {
                if (status.reason == telemetry::kReasonNotInterrogated) {
                    // Refused: a running program's statuses that come with
                    // the refusal are another pacemaker's, never a reason to
                    // interrogate it.
                    refusal_ = status;
                    out.push_back(withMs(Kind::ArmDeadline, kTempRefusalStatusMs));
                } else {
                    ended(status, out);
                }
            }
            break;
        case TempState::Active:
            if (status.kind == StatusKind::Active) {
                out.push_back(act(Kind::Flash));
                out.push_back(withMs(Kind::ArmDeadline, kTempStatusGapMs));
            }
            if (status.kind == StatusKind::Ended) ended(status, out);
            break;
        case TempState::Ending:
            if (!endAcknowledged_) {
                if (status.kind == StatusKind::EndAcknowledged) endAcknowledged(out);
            } else if (status.kind == StatusKind::Ended) {
                // The ended status closes the run (it is this program's,
                // never the next one's) once an identification has named the
                // pacemaker that took the end.
                endedSeen_ = true;
                runsOnSeen_ = false;
                // A running program's status right behind it in the same
                // read came before the identification's answer.
                activeAfterEnded_ = std::any_of(behind.begin(), behind.end(), [](const SoundFrame& f) {
                    return temporaryStatus(f).kind == StatusKind::Active;
                });
                identifyThenEnd(IdentifyFor::EndTaken, out);
            } else if (status.kind == StatusKind::Active) {
                // Acknowledged, and running all the same: the identification
                // tells whose program the statuses are.
                endedSeen_ = false;
                runsOnSeen_ = true;
                identifyThenEnd(IdentifyFor::EndTaken, out);
            }
            break;
        case TempState::Idle:
        case TempState::Away:
            break;
    }
    return out;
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

void TemporaryProgramming::ended(const TemporaryStatus& status, Actions& out) {
    out.push_back(act(Kind::StopDeadline));
    state_ = TempState::Idle;
    // A start of this program may be retried or need an interrogation; a
    // program found running that ended has nothing to ask.
    const bool askOnEnd = startedHere_ && !closeAfter_;
    if (status.reason == telemetry::kReasonNotInterrogated) {
        if (askOnEnd) {
            ask(Pending::NotInterrogated, Question{text(kTextAskInterrogate), "Yes", "No", "crit"}, out);
        } else {
            tidyUp(out);
        }
        return;
    }
    if (status.normalEnd) {
        out.push_back(busy(kTextTempEnd));
        tidyUp(out);
        return;
    }
    logError(out);
    if (askOnEnd) {
        ask(Pending::StartFailed, retryQuestion(), out);
    } else {
        tidyUp(out);
    }
}

// Every end begins with the identification of the pacemaker under the wand:
// the end's frames go only to the program's own pacemaker.
void TemporaryProgramming::beginEnd(Actions& out) { identifyThenEnd(IdentifyFor::EndHere, out); }

void TemporaryProgramming::sendEnd(Actions& out) {
    state_ = TempState::Ending;
    linkDown_ = false;
    awaitingPause_ = true;
    endAcknowledged_ = false;
    out.push_back(act(Kind::StopDeadline));
    out.push_back(act(Kind::SendLoneEnd));
    out.push_back(withMs(Kind::Pause, kTempEndPauseMs));
}

std::vector<TempAction> TemporaryProgramming::pauseOver() {
    Actions out;
    if (state_ != TempState::Ending || !awaitingPause_) return out;
    awaitingPause_ = false;
    out.push_back(sending(temporaryEndRequest(input_.modelCode)));
    out.push_back(withMs(Kind::ArmDeadline, kTempEndAckMs));
    return out;
}

// An acknowledged end is not yet an end: the pacemaker's ended status, or
// no status at all until the deadline, shows the program ended; an active
// status shows it running on. The link is held until then, so a program
// started right after this one never takes that status for its own.
void TemporaryProgramming::endAcknowledged(Actions& out) {
    endAcknowledged_ = true;
    endedSeen_ = false;
    runsOnSeen_ = false;
    out.push_back(withMs(Kind::ArmDeadline, kTempEndedStatusMs));
}

// The start's statuses came, and the identification after them names the
// pacemaker under the wand. The record's own runs the program: ON is logged
// now. A refused start reached nobody's program: the record goes, and a
// program running under the wand is followed and its end offered alone.
// Another pacemaker whose program runs, with no refusal yet: whether the
// start reached the record's pacemaker before the wand slid is known only
// if the start's own answer, a refusal, still comes (startUnknown).
void TemporaryProgramming::startIdentified(const std::optional<telemetry::PacerAddress>& who, Actions& out) {
    const bool refused = std::exchange(startRefused_, false);
    const bool endIt = std::exchange(endOnceStarted_, false);
    if (who && *who == input_.pacer) {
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
// of the start runs anywhere, so nothing stays on record; that program is
// followed once a status shows it still running, and its end offered.
void TemporaryProgramming::startRefusedFor(const telemetry::PacerAddress& who, std::int16_t model, Actions& out) {
    startAnswerOpen_ = false;
    state_ = TempState::Idle;
    awaitFoundRunning(who, model, IdentifyFor::Adoption, out);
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

// The end was acknowledged, and the identification after it names the
// pacemaker under the wand. The record's own: its end is logged and the
// record cleared, or, its statuses running on, the end was not taken.
// Another pacemaker whose statuses run on: its own program, followed and its
// end offered, the record standing away meanwhile. Another pacemaker
// otherwise: who took the end is read from the stream (link/answer_order.h):
// the record's, when that one's program shows running after the record's
// ended; else unknown, said so, and the record stays. No answer: identified
// again on Retry (urgent programming asks nothing).
void TemporaryProgramming::endIdentified(const std::optional<telemetry::PacerAddress>& who, bool runsThere,
                                         Actions& out) {
    const bool runsOn = runsOnSeen_;
    if (who && *who == input_.pacer) {
        if (runsOn || runsThere) {
            endNotTaken(out);
        } else {
            endConfirmed(out);
        }
        return;
    }
    if (!who && !urgentAsked()) {
        const std::string text = runsOn ? runningUnidentifiedText() : endAcknowledgedUnansweredText(input_.pacer);
        ask(Pending::FoundUnidentified, Question{text, "Retry", "Cancel", "crit"}, out);
        return;
    }
    const std::int16_t model = modelOf(who);
    if (model <= 0) {
        recordNotUnderWand(who.has_value(), out);
        return;
    }
    if (runsOn) {
        if (urgentAsked()) {
            goAway(out);
            return;
        }
        state_ = TempState::Away;
        awaitFoundRunning(*who, model, IdentifyFor::EndTaken, out);
        return;
    }
    // Its program shown running once the record's had ended: the wand slid
    // after the end, which was the record's. The program found under the
    // wand is told once its statuses stand.
    if (endTakenBy(input_.pacer, who, runsThere, endedSeen_, activeAfterEnded_)) {
        endConfirmed(out);
        return;
    }
    endUnknown(*who, out);
}

// Whether the record's pacemaker or `under` took the end is unknown: the
// record's log says so, the record stays away from the wand, and the
// clinician is told. A command goes to the pacemaker named as it is.
void TemporaryProgramming::endUnknown(const telemetry::PacerAddress& under, Actions& out) {
    logResultUnknown(out);
    const bool urgent = urgentAsked();
    if (closeAfter_ == TempCloser::Command) decideForCommand(true);
    goAway(out);
    if (urgent) return;
    if (closeAfter_ == TempCloser::Program) {
        askCloseUnconfirmed(out);
        return;
    }
    ask(Pending::NotUnderWand, Question{endUnknownText(under, input_.pacer), "OK", "", "crit"}, out);
}

// The record's pacemaker, identified under the wand running nothing, whose
// end its log or another workstation's journal shows done since its start:
// that end is not sent again and no second End is logged; the record goes.
bool TemporaryProgramming::endedElsewhere(bool runningShown, Actions& out) {
    if (runningShown || !endShownDone_ || !endShownDone_(input_)) return false;
    tidyUp(out);
    return true;
}

// The program has ended after its acknowledged end: logged once, now.
void TemporaryProgramming::endConfirmed(Actions& out) {
    const bool newer = isNewerFamily(input_.modelCode);
    TempAction log = act(Kind::Log);
    log.program = input_;
    log.log = LogEntry{text(kTextTempEnd), newer ? kEntryTemporaryNewer : kEntryEvent, false};
    log.newerLog = newer;
    out.push_back(log);
    out.push_back(busy(kTextTempEnd));
    tidyUp(out);
}

// The end was not heard, or acknowledged while the program runs on: it is an
// error. Urgent programming goes on and the program stays on record; the
// program's close asks whether to close without a confirmed end; otherwise
// Retry or Cancel (the program goes on being followed).
void TemporaryProgramming::endNotTaken(Actions& out) {
    endAcknowledged_ = false;
    out.push_back(act(Kind::StopDeadline));
    logError(out);
    if (urgentAsked()) {
        goAway(out);
    } else if (closeAfter_ == TempCloser::Program) {
        askCloseUnconfirmed(out);
    } else {
        ask(Pending::EndSilent, retryQuestion(), out);
    }
}

void TemporaryProgramming::tidyUp(Actions& out) {
    // No program runs any more: a command that waited may go on.
    decideForCommand(true);
    urgent_ = false;
    state_ = TempState::Idle;
    pending_ = Pending::Nothing;
    awaitingPause_ = false;
    identifying_ = false;
    linkDown_ = false;
    endAcknowledged_ = false;
    seenWhileAsking_.reset();
    out.push_back(act(Kind::StopDeadline));
    out.push_back(act(Kind::ReleaseToolbar));
    out.push_back(act(Kind::CommandsBack));
    out.push_back(act(Kind::Raise));
    out.push_back(act(Kind::ReleaseLink));
    if (!elsewhere_.empty()) {
        standAwayAgain(out);
        return;
    }
    closeIfAsked(out);
}

// The program in hand is over; the record that stood away when it was found
// stands away again, its window open. The program's close asks whether to
// close without that record's end confirmed.
void TemporaryProgramming::standAwayAgain(Actions& out) {
    input_ = std::move(elsewhere_.back());
    elsewhere_.pop_back();
    state_ = TempState::Away;
    startedHere_ = true;
    onLogged_ = true;
    if (closeAfter_ == TempCloser::Program) {
        askCloseUnconfirmed(out);
        return;
    }
    const bool urgent = closeAfter_ == TempCloser::Urgent;
    closeAfter_.reset();
    // The record's pacemaker is named again (urgent programming asks nothing).
    if (!urgent) ask(Pending::NotUnderWand, Question{awayText(input_.pacer), "OK", "", "crit"}, out);
}

// The pacemaker identified under the wand is the one in hand, or one on
// record away from the wand, which becomes the one in hand.
bool TemporaryProgramming::takeUp(const telemetry::PacerAddress& who) {
    if (who == input_.pacer) return true;
    const auto kept =
        std::find_if(elsewhere_.begin(), elsewhere_.end(), [&](const TempStartInput& in) { return in.pacer == who; });
    if (kept == elsewhere_.end()) return false;
    std::swap(input_, *kept);
    return true;
}

// The pacemaker under the wand is identified after its statuses were seen:
// its program is followed once a status read now shows it still running
// (the statuses seen may be over by now, the program ended meanwhile).
void TemporaryProgramming::awaitFoundRunning(const telemetry::PacerAddress& who, std::int16_t model, IdentifyFor after,
                                             Actions& out, int withinMs) {
    TempStartInput found;
    found.modelCode = model;
    found.pacer = who;
    found_ = std::move(found);
    foundAfter_ = after;
    out.push_back(withMs(Kind::ArmDeadline, withinMs));
}

// Nothing shows the program found running any more: nothing is adopted, the
// link goes back; a window opened for it goes. When the record's pacemaker
// was looked for, the record stands away and the clinician is told.
void TemporaryProgramming::dropFound(Actions& out) {
    found_.reset();
    foundGone_ = true;
    out.push_back(act(Kind::StopDeadline));
    if (foundAfter_ != IdentifyFor::Adoption) {
        recordNotUnderWand(true, out);
        return;
    }
    // A command that asked meanwhile goes to the pacemaker identified, which runs nothing.
    decideForCommand(true);
    if (state_ == TempState::Away) {
        goAway(out);
        return;
    }
    out.push_back(act(Kind::ReleaseLink));
    out.push_back(act(Kind::CloseWindow));
}

// A program found running, its pacemaker identified: followed as running
// (a record away stands beside it), its end offered.
void TemporaryProgramming::followFound(Actions& out) {
    if (state_ == TempState::Away) elsewhere_.push_back(input_);
    input_ = std::move(*found_);
    found_.reset();
    state_ = TempState::Active;
    startedHere_ = false;
    onLogged_ = true;
    linkDown_ = false;
    if (foundAfter_ == IdentifyFor::Adoption) takeLateStart(out);
    out.push_back(act(Kind::CommandsOff));
    out.push_back(act(Kind::PressToolbar));
    out.push_back(withMs(Kind::ArmDeadline, kTempStatusGapMs));
    ask(Pending::OfferEnd, Question{runningFoundText(input_.pacer), "Yes", "No", "crit"}, out);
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

void TemporaryProgramming::closeIfAsked(Actions& out) {
    if (!closeAfter_) return;
    out.push_back(act(*closeAfter_ == TempCloser::Program ? Kind::ContinueProgramClose : Kind::CloseWindow));
    closeAfter_.reset();
}

// The pacemaker under the wand is identified first: only the program's own
// pacemaker gets the end sequence.
void TemporaryProgramming::identifyThenEnd(IdentifyFor purpose, Actions& out) {
    identifying_ = true;
    identifyFor_ = purpose;
    awaitingPause_ = false;
    endAcknowledged_ = false;
    out.push_back(act(Kind::StopDeadline));
    out.push_back(act(Kind::HoldLink));
    out.push_back(act(Kind::Identify));
}

// A program away from the wand is ended by finding its pacemaker: the
// interface first when the link is down, else the pacemaker under the wand.
void TemporaryProgramming::endAway(Actions& out) {
    if (linkDown_) {
        out.push_back(act(Kind::SearchInterface));
    } else {
        identifyThenEnd(IdentifyFor::FindRecord, out);
    }
}

// The program may still run, but not in a pacemaker known to be under the
// wand: the link goes back to the stream and the other commands, the record stays.
void TemporaryProgramming::goAway(Actions& out) {
    // Only urgent programming goes on past a program that may still run; a
    // command whose end became urgent programming's does not.
    decideForCommand(urgentAsks_);
    urgent_ = false;
    state_ = TempState::Away;
    awaitingPause_ = false;
    endAcknowledged_ = false;
    identifying_ = false;
    seenWhileAsking_.reset();
    if (closeAfter_ != TempCloser::Program) closeAfter_.reset();
    out.push_back(act(Kind::StopDeadline));
    if (!linkDown_) out.push_back(act(Kind::ReleaseLink));
    out.push_back(act(Kind::CommandsBack));
}

// The end was not acknowledged and the user gave up on it for now: the
// program is shown running and followed on; a command that wanted the link
// does not get it.
void TemporaryProgramming::backToActive(Actions& out) {
    decideForCommand(false);
    state_ = TempState::Active;
    awaitingPause_ = false;
    endAcknowledged_ = false;
    if (closeAfter_ != TempCloser::Program) closeAfter_.reset();
    out.push_back(withMs(Kind::ArmDeadline, kTempStatusGapMs));
}

void TemporaryProgramming::decideForCommand(bool goOn) {
    if (!commandWaits_) return;
    commandWaits_ = false;
    commandVerdict_ = goOn;
}

std::vector<TempAction> TemporaryProgramming::urgentPressed() {
    Actions out;
    if (state_ == TempState::Idle) return out;
    urgent_ = true;
    if (closeAfter_ == TempCloser::Command) closeAfter_ = TempCloser::Urgent;
    return out;
}

void TemporaryProgramming::ask(Pending what, Question q, Actions& out) {
    pending_ = what;
    seenWhileAsking_.reset();
    TempAction a = act(Kind::Ask);
    a.question = std::move(q);
    out.push_back(a);
}

// The program closes while its end is not confirmed: the pacemaker is named, Retry or Close.
void TemporaryProgramming::askCloseUnconfirmed(Actions& out) {
    ask(Pending::CloseUnconfirmed, Question{unconfirmedText(input_.pacer), "Retry", "Close", "crit"}, out);
}

void TemporaryProgramming::logError(Actions& out) const {
    TempAction log = act(Kind::Log);
    log.program = input_;
    log.log = LogEntry{text(kTextTempError), kEntryEvent, true};
    log.newerLog = isNewerFamily(input_.modelCode);
    out.push_back(log);
}

std::vector<TempAction> TemporaryProgramming::deadlinePassed() {
    Actions out;
    if (found_) {
        if (pending_ != Pending::Nothing) return out;
        if (startAnswerOpen_) {
            startUnknown(out);
        } else {
            dropFound(out);
        }
        return out;
    }
    // Nothing is awaited from a pacemaker away from the wand.
    if (pending_ != Pending::Nothing || state_ == TempState::Away || identifying_) return out;
    switch (state_) {
        case TempState::Starting:
            if (refusal_) {
                // The refusal came alone. Another pacemaker under the wand
                // refuses a start that is not its own the same way: the
                // pacemaker there is identified first.
                identifyThenEnd(IdentifyFor::Refused, out);
                break;
            }
            // Closing: the program may have started unseen, so it is ended all the same.
            if (closeAfter_) {
                beginEnd(out);
                break;
            }
            logError(out);
            ask(Pending::StartSilent, retryQuestion(), out);
            break;
        case TempState::Active:
            logError(out);
            ask(Pending::ActiveSilent, retryQuestion(), out);
            break;
        case TempState::Ending:
            if (awaitingPause_) break;
            if (endAcknowledged_) {
                // No status after the acknowledgement: the program has ended,
                // in the pacemaker the identification names.
                endedSeen_ = false;
                runsOnSeen_ = false;
                identifyThenEnd(IdentifyFor::EndTaken, out);
                break;
            }
            endNotTaken(out);
            break;
        case TempState::Idle:
        case TempState::Away:
            break;
    }
    return out;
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

std::vector<TempAction> TemporaryProgramming::answer(int button) {
    Actions out;
    const Pending asked = pending_;
    pending_ = Pending::Nothing;
    const std::optional<TemporaryStatus> seen = seenWhileAsking_;
    seenWhileAsking_.reset();
    const bool first = button == kAnswerFirst;
    switch (asked) {
        case Pending::Nothing:
            break;
        case Pending::ModeRefused:
            tidyUp(out);
            break;
        case Pending::NotInterrogated:
        case Pending::RefusedByAnother:
            tidyUp(out);
            if (first) out.push_back(act(Kind::Interrogate));
            break;
        case Pending::StartFailed:
            if (first) {
                attempt(out);
            } else {
                tidyUp(out);
            }
            break;
        case Pending::StartSilent:
            if (seen && seen->kind == StatusKind::Ended) {
                ended(*seen, out);
            } else if (seen && seen->kind == StatusKind::Active) {
                identifyThenEnd(IdentifyFor::Started, out);
                endOnceStarted_ = !first;
            } else if (closeAfter_) {
                beginEnd(out);
            } else if (first) {
                attempt(out);
            } else {
                // Given up, though the pacemaker may still begin it late.
                lateStart_ = input_;
                tidyUp(out);
            }
            break;
        case Pending::StartNotTaken:
            if (first) {
                attempt(out);
            } else {
                tidyUp(out);
            }
            break;
        case Pending::ActiveSilent:
            if (seen && seen->kind == StatusKind::Ended) {
                ended(*seen, out);
            } else if (closeAfter_ || !first) {
                // The statuses stopped: the wand may be over another pacemaker,
                // which runs a program of its own when statuses came again.
                const bool again = seen && seen->kind == StatusKind::Active;
                identifyThenEnd(again ? IdentifyFor::EndHere : IdentifyFor::FindRecord, out);
            } else {
                out.push_back(withMs(Kind::ArmDeadline, kTempStatusGapMs));
            }
            break;
        case Pending::EndSilent:
            if (seen && seen->kind == StatusKind::EndAcknowledged) {
                endAcknowledged(out);
            } else if (urgentAsked()) {
                // Urgent programming waits: it goes on, the program stays on record.
                goAway(out);
            } else if (first) {
                identifyThenEnd(IdentifyFor::FindRecord, out);
            } else {
                // Not ended: the program goes on being shown and followed.
                backToActive(out);
            }
            break;
        case Pending::NotUnderWand:
            break;
        case Pending::StartUnknown:
            // The program found under the wand is followed once a status shows it running.
            if (found_) out.push_back(withMs(Kind::ArmDeadline, kTempStatusGapMs));
            break;
        case Pending::RecordFound:
            sendEnd(out);
            break;
        case Pending::OfferEnd:
            if (seen && seen->kind == StatusKind::Ended) {
                ended(*seen, out);
            } else if (state_ == TempState::Active && first) {
                beginEnd(out);
            } else if (state_ == TempState::Active) {
                // Left running: a command that waited does not go on; the
                // program's close asks whether to close all the same.
                decideForCommand(false);
                out.push_back(withMs(Kind::ArmDeadline, kTempStatusGapMs));
                if (closeAfter_ == TempCloser::Program) askCloseUnconfirmed(out);
            }
            break;
        case Pending::FoundUnidentified:
            if (first) {
                // Identified again, for what the first one was made.
                identifying_ = true;
                out.push_back(act(Kind::HoldLink));
                out.push_back(act(Kind::Identify));
                break;
            }
            // Nothing can end a program whose pacemaker is not known: a
            // command that waited does not reach it. A start's program, or
            // one whose end was acknowledged, may run in its pacemaker: the
            // record stays (the program's close asks whether to close).
            decideForCommand(false);
            if (identifyFor_ == IdentifyFor::Started || identifyFor_ == IdentifyFor::EndTaken) {
                goAway(out);
                if (closeAfter_ == TempCloser::Program) askCloseUnconfirmed(out);
            } else {
                tidyUp(out);
            }
            break;
        case Pending::CloseUnconfirmed:
            if (first) {
                endAway(out);
            } else {
                TempAction log = act(Kind::Log);
                log.program = input_;
                log.log = LogEntry{unconfirmedLogText(), kEntryEvent, true};
                log.newerLog = isNewerFamily(input_.modelCode);
                out.push_back(log);
                givenUp_.push_back(input_);
                tidyUp(out);
            }
            break;
    }
    return out;
}

std::vector<TempAction> TemporaryProgramming::adoptRecord(const TempStartInput& input, bool linkDown) {
    return adoptRecord(std::vector<TempStartInput>{input}, linkDown);
}

std::vector<TempAction> TemporaryProgramming::adoptRecord(const std::vector<TempStartInput>& inputs, bool linkDown) {
    Actions out;
    if (state_ != TempState::Idle || pending_ != Pending::Nothing || inputs.empty()) return out;
    lateStart_.reset();
    // The newest is the one in hand; the others stand away beside it, as they stood.
    elsewhere_.assign(inputs.begin(), inputs.end() - 1);
    input_ = inputs.back();
    startedHere_ = true;
    onLogged_ = true;
    urgent_ = false;
    closeAfter_.reset();
    seenWhileAsking_.reset();
    state_ = TempState::Away;
    linkDown_ = linkDown;
    out.push_back(act(Kind::PressToolbar));
    std::string told;
    for (const TempStartInput& in : inputs) told += (told.empty() ? "" : "\n") + awayText(in.pacer);
    ask(Pending::NotUnderWand, Question{told, "OK", "", "crit"}, out);
    return out;
}

std::vector<TempAction> TemporaryProgramming::adoptRunning(bool forCommand) {
    Actions out;
    if (forCommand) {
        commandWaits_ = true;
        urgentAsks_ = false;
        commandVerdict_.reset();
    }
    const bool away = state_ == TempState::Away && !linkDown_;
    if ((state_ != TempState::Idle && !away) || pending_ != Pending::Nothing || identifying_ || found_) {
        // Nothing can be looked into now: a command that asked does not go on.
        decideForCommand(false);
        return out;
    }
    if (!away) onLogged_ = true;
    urgent_ = false;
    closeAfter_.reset();
    seenWhileAsking_.reset();
    identifyFor_ = IdentifyFor::Adoption;
    identifying_ = true;
    out.push_back(act(Kind::HoldLink));
    out.push_back(act(Kind::Identify));
    return out;
}

void TemporaryProgramming::readWhileIdentifying(const SoundFrame& frame) {
    if (!identifying_ || identifyFor_ != IdentifyFor::Started) return;
    const TemporaryStatus status = temporaryStatus(frame);
    if (status.kind == StatusKind::Ended && status.reason == telemetry::kReasonNotInterrogated) startRefused_ = true;
}

std::vector<TempAction> TemporaryProgramming::identified(const std::optional<telemetry::PacerAddress>& who,
                                                         bool statusesStood, bool runsThere) {
    Actions out;
    if (!identifying_) return out;
    identifying_ = false;
    const IdentifyFor purpose = identifyFor_;
    if (purpose == IdentifyFor::Started) {
        startIdentified(who, out);
        return out;
    }
    if (purpose == IdentifyFor::EndTaken) {
        endIdentified(who, runsThere, out);
        return out;
    }
    if (purpose == IdentifyFor::Refused) {
        refusalIdentified(who, runsThere, out);
        return out;
    }
    if (purpose == IdentifyFor::Adoption && state_ == TempState::Away) {
        // Statuses while the record is away: a pacemaker on record
        // identified under the wand again has its program ended, as after
        // any identification of it. Another pacemaker's program is followed
        // and its end offered; the record stands away again once it has ended.
        if (who && takeUp(*who)) {
            if (endedElsewhere(statusesStood || runsThere, out)) return out;
            out.push_back(act(Kind::CommandsOff));
            sendEnd(out);
            return out;
        }
        const std::int16_t model = modelOf(who);
        if (model <= 0) {
            goAway(out);
            return out;
        }
        awaitFoundRunning(*who, model, purpose, out);
        return out;
    }
    if (purpose == IdentifyFor::Adoption) {
        const std::int16_t model = modelOf(who);
        if (model <= 0) {
            // No end can be sent without the pacemaker's family.
            ask(Pending::FoundUnidentified, Question{runningUnidentifiedText(), "Retry", "Cancel", "crit"}, out);
            return out;
        }
        awaitFoundRunning(*who, model, purpose, out);
        return out;
    }
    if (purpose == IdentifyFor::FindRecord && urgentAsked()) {
        // Urgent programming was pressed meanwhile: its request goes out
        // next; the program stays on record until an end is acknowledged.
        goAway(out);
        return out;
    }
    const telemetry::PacerAddress asked = input_.pacer;
    if (who && takeUp(*who)) {
        // The program's own pacemaker: the end's frames follow at once (also
        // for urgent programming, whose own end this is). The end asked for
        // one program never ends another's unsaid: a pacemaker found in its
        // place whose program is on record has that one ended, as any
        // record's pacemaker found again, once the clinician is told.
        if (purpose == IdentifyFor::EndHere && *who != asked && !urgentAsked()) {
            ask(Pending::RecordFound, Question{recordFoundInsteadText(*who, asked), "OK", "", "crit"}, out);
            return out;
        }
        if (endedElsewhere(statusesStood || runsThere, out)) return out;
        sendEnd(out);
        return out;
    }
    if (urgentAsked()) {
        goAway(out);
        return out;
    }
    // Another pacemaker under the wand: the statuses followed as the
    // record's, or seen in the stream, may be its own program's. It is
    // followed once a status shows it running, and its end offered; the
    // record stands away meanwhile.
    const std::int16_t model = modelOf(who);
    if (who && model > 0 && (purpose == IdentifyFor::EndHere || statusesStood)) {
        state_ = TempState::Away;
        awaitingPause_ = false;
        endAcknowledged_ = false;
        awaitFoundRunning(*who, model, purpose, out);
        return out;
    }
    recordNotUnderWand(who.has_value(), out);
    return out;
}

// Another pacemaker is under the wand, or none answered: nothing ended,
// nothing logged; the program stays on record until its own pacemaker is
// found, and the clinician is told. A command that asked goes to the
// pacemaker named as it is.
void TemporaryProgramming::recordNotUnderWand(bool answered, Actions& out) {
    if (answered && closeAfter_ == TempCloser::Command) {
        decideForCommand(true);
        goAway(out);
        return;
    }
    goAway(out);
    if (closeAfter_ == TempCloser::Program) {
        askCloseUnconfirmed(out);
    } else {
        ask(Pending::NotUnderWand, Question{awayText(input_.pacer), "OK", "", "crit"}, out);
    }
}

std::vector<TempAction> TemporaryProgramming::giveWay() {
    Actions out;
    if (state_ == TempState::Idle || state_ == TempState::Away) return out;
    pending_ = Pending::Nothing;
    // An end acknowledged and not yet shown by the statuses is not known to be over.
    goAway(out);
    return out;
}

std::vector<TempAction> TemporaryProgramming::searchFailed() {
    Actions out;
    if (state_ == TempState::Away && closeAfter_ == TempCloser::Program && pending_ == Pending::Nothing)
        askCloseUnconfirmed(out);
    return out;
}

std::vector<TempAction> TemporaryProgramming::userEnd() {
    Actions out;
    if (pending_ != Pending::Nothing || found_) return out;
    if (state_ == TempState::Idle) {
        out.push_back(act(Kind::CommandsBack));
        out.push_back(act(Kind::ReleaseToolbar));
        out.push_back(act(Kind::CloseWindow));
    } else if (state_ == TempState::Active && !identifying_) {
        beginEnd(out);
    } else if (state_ == TempState::Away && !identifying_) {
        endAway(out);
    }
    return out;
}

std::vector<TempAction> TemporaryProgramming::closeRequested(TempCloser closer) {
    Actions out;
    const bool command = closer == TempCloser::Command || closer == TempCloser::Urgent;
    if (command) {
        commandWaits_ = true;
        urgentAsks_ = closer == TempCloser::Urgent;
        commandVerdict_.reset();
        if (urgentAsks_) urgent_ = true;
    }
    if (found_) {
        // A command waits to know whether the pacemaker just identified
        // still runs its program; anything else gives the adoption up.
        if (closer == TempCloser::Command) return out;
        found_.reset();
        foundGone_ = true;
        out.push_back(act(Kind::StopDeadline));
        out.push_back(act(Kind::ReleaseLink));
        if (std::exchange(startAnswerOpen_, false)) {
            // The start's answer is no longer awaited: it may have reached
            // the record's pacemaker, which stays on record away from the wand.
            logResultUnknown(out);
            state_ = TempState::Away;
        }
    }
    if (state_ == TempState::Away) {
        // Urgent programming asks nothing first; a command reaches the
        // pacemaker under the wand only once it is known: the record's own
        // gets its end first. The window stays open while the record stands.
        if (closer == TempCloser::Urgent) {
            decideForCommand(true);
            urgent_ = false;
            return out;
        }
        if (pending_ != Pending::Nothing || identifying_ || (closer == TempCloser::Command && linkDown_)) {
            // Asking the user, or no link to identify anything with.
            decideForCommand(false);
            return out;
        }
        // The window (or the program) closes once the end is acknowledged.
        closeAfter_ = closer;
        if (closer == TempCloser::Program && linkDown_) {
            askCloseUnconfirmed(out);
            return out;
        }
        endAway(out);
        return out;
    }
    // The program's close outranks the window's.
    closeAfter_ = closeAfter_ == TempCloser::Program ? TempCloser::Program : closer;
    switch (state_) {
        case TempState::Idle:
            if (pending_ != Pending::Nothing) {
                tidyUp(out);
                break;
            }
            decideForCommand(true);
            urgent_ = false;
            closeAfter_.reset();
            if (closer == TempCloser::Window) out.push_back(act(Kind::CommandsBack));
            out.push_back(act(Kind::ReleaseToolbar));
            out.push_back(act(closer == TempCloser::Program ? Kind::ContinueProgramClose : Kind::CloseWindow));
            break;
        case TempState::Active:
            if (pending_ == Pending::Nothing && !identifying_) beginEnd(out);
            break;
        case TempState::Starting:
        case TempState::Ending:
        case TempState::Away:
            break;  // decided by the next status, deadline or answer
    }
    return out;
}

std::vector<TempAction> TemporaryProgramming::linkLost() {
    Actions out;
    // The start may have reached the pacemaker, the program may run, or its
    // end was not acknowledged, or acknowledged and not yet shown by the
    // statuses: it is not over. The window goes on showing it running; the
    // interface's return ends it (linkBack). The program's own close cannot
    // wait for that.
    const bool mayRun = state_ != TempState::Idle;
    pending_ = Pending::Nothing;
    found_.reset();
    startAnswerOpen_ = false;
    seenWhileAsking_.reset();
    refusal_.reset();
    if (mayRun) {
        // The start went out and nothing came back: whether the pacemaker
        // runs the program is not known.
        if (state_ == TempState::Starting) logResultUnknown(out);
        linkDown_ = true;
        goAway(out);
        // The program's close asks whether to close without a confirmed end.
        if (closeAfter_ == TempCloser::Program) askCloseUnconfirmed(out);
        return out;
    }
    // The program is over, but nothing reaches the pacemaker without the link.
    decideForCommand(false);
    urgent_ = false;
    awaitingPause_ = false;
    endAcknowledged_ = false;
    identifying_ = false;
    out.push_back(act(Kind::StopDeadline));
    state_ = TempState::Idle;
    linkDown_ = false;
    out.push_back(act(Kind::ReleaseToolbar));
    closeIfAsked(out);
    return out;
}

void TemporaryProgramming::linkUp() {
    if (state_ == TempState::Away && linkDown_ && !identifying_ && pending_ == Pending::Nothing) linkDown_ = false;
}

std::vector<TempAction> TemporaryProgramming::linkBack() {
    Actions out;
    if (!linkDown_ || state_ != TempState::Away || identifying_ || pending_ != Pending::Nothing) return out;
    linkDown_ = false;
    identifyThenEnd(IdentifyFor::FindRecord, out);
    return out;
}

}  // namespace services
