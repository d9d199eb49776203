// Temporary programming, its end: the end sequence, whose end it was, and what comes after it.
#include "services/temporary_programming.h"

#include <algorithm>
#include <utility>

#include "link/answer_order.h"
#include "link/interface_texts.h"
#include "services/temporary_programming_parts.h"

namespace services {

using namespace temp_parts;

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
    runsOnSeen_ = false;
    out.push_back(withMs(Kind::ArmDeadline, kTempEndedStatusMs));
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
                                         const std::optional<telemetry::TakerVerdict>& taken, Actions& out) {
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
    // The stream says the record's pacemaker took the end, and the wand slid
    // after it: its End, whatever runs under the wand now. The program found
    // there is told once its statuses stand.
    if (taken && taken->takenBy(input_.pacer)) {
        endConfirmed(out);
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

}  // namespace services
