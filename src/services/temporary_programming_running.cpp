// Temporary programming while it runs: the frames, deadlines and answers that follow it, a program found running, the link lost and back.
#include "services/temporary_programming.h"

#include <utility>

#include "link/answer_order.h"
#include "link/interface_texts.h"
#include "link/reply_extraction.h"
#include "services/temporary_programming_parts.h"

namespace services {

using namespace temp_parts;

std::vector<TempAction> TemporaryProgramming::frame(const SoundFrame& frame) {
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
                runsOnSeen_ = false;
                identifyThenEnd(IdentifyFor::EndTaken, out);
            } else if (status.kind == StatusKind::Active) {
                // Acknowledged, and running all the same: the identification
                // tells whose program the statuses are.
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
    // Known to run from now: an End logged later is this program's.
    if (now_) input_.since = now_();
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
        case Pending::RefusedByRunning:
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

std::vector<TempAction> TemporaryProgramming::identified(const std::optional<telemetry::PacerAddress>& who,
                                                         bool statusesStood, bool runsThere,
                                                         const std::optional<telemetry::TakerVerdict>& taken) {
    Actions out;
    if (!identifying_) return out;
    identifying_ = false;
    const IdentifyFor purpose = identifyFor_;
    if (purpose == IdentifyFor::Started) {
        startIdentified(who, taken, out);
        return out;
    }
    if (purpose == IdentifyFor::EndTaken) {
        endIdentified(who, runsThere, taken, out);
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
