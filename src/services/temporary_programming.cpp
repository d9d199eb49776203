// Temporary programming: its texts, and what the window shows of it.
#include "services/temporary_programming.h"

#include "link/interface_texts.h"
#include "services/temporary_programming_parts.h"

namespace services {

using namespace temp_parts;

// The optional goes to modelOf as it is, so callers may ask without checking first that an
// identity is there; a model code of 0 or less counts as no known family.
bool identifiesAFamily(const std::optional<telemetry::PacerAddress>& who) { return modelOf(who) > 0; }

namespace {

// The leading space and closing colon are part of the join: a serial number goes directly before
// this text, and a space or line break directly after it.
constexpr char kMayStillRun[] = " may still run its temporary program:";
constexpr char kPlaceTheWand[] = "place the wand over it and press Cancel to end it";

// The program may still run in `pacer`, and how to end it, on a line of its
// own when `ownLine` (the texts before it are long).
std::string mayStillRunText(const telemetry::PacerAddress& pacer, bool ownLine) {
    // The word "pacemaker" is left to the caller, which needs it capitalised at the start of a
    // text and in lower case within one. The parentheses keep the choice of separator apart from
    // the joins, since + binds tighter than ?:.
    return serialOf(pacer) + kMayStillRun + (ownLine ? "\n" : " ") + kPlaceTheWand;
}

}  // namespace

std::string awayText(const telemetry::PacerAddress& pacer) { return "Pacemaker " + mayStillRunText(pacer, false); }

// The text names the buttons Retry and Close, so it has to change together with the captions of
// the question that shows it.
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

// Both parameters have the same type, so swapping them compiles and would send the clinician to
// the wrong pacemaker: first the one under the wand, then the one on record.
std::string endUnknownText(const telemetry::PacerAddress& under, const telemetry::PacerAddress& record) {
    return kResultUnknown + std::string(": pacemaker ") + serialOf(under) + " is under the wand, not pacemaker " +
           serialOf(record) + ",\nand the end may have reached either of them: pacemaker " +
           mayStillRunText(record, true);
}

std::string startUnknownText(const telemetry::PacerAddress& under, const telemetry::PacerAddress& record) {
    return kResultUnknown + std::string(": pacemaker ") + serialOf(under) + " is under the wand, not pacemaker " +
           serialOf(record) + ",\nwhich may have taken the start: pacemaker " + mayStillRunText(record, true);
}

// The pacemaker under the wand comes first here too, though both programs are on record: `found`
// is ended now, `asked` goes on unended.
std::string recordFoundInsteadText(const telemetry::PacerAddress& found, const telemetry::PacerAddress& asked) {
    return "Pacemaker " + serialOf(found) + " is under the wand, not pacemaker " + serialOf(asked) + ":\npacemaker " +
           serialOf(asked) + "'s temporary program is not ended, and pacemaker " + serialOf(found) +
           "'s, on record, is ended now";
}

std::string refusedByRunningText(const telemetry::PacerAddress& under, const telemetry::PacerAddress& meant) {
    return "Pacemaker " + serialOf(under) + " is under the wand, not pacemaker " + serialOf(meant) +
           ", and refused the start as not its own: temporary programming stops:\nplace the wand over pacemaker " +
           serialOf(meant) + " and start it again";
}

std::optional<telemetry::PacerAddress> TemporaryProgramming::statusesOf(
    const std::optional<telemetry::PacerAddress>& named) const {
    // Another's program found under the wand is looked into: statuses are
    // not known to be this one's.
    if (found_) return std::nullopt;
    // This program runs (its end not acknowledged, nor the identification
    // after its acknowledgement under way), and its pacemaker is the one
    // last named under the wand.
    const bool endTaken = endAcknowledged_ || (identifying_ && identifyFor_ == IdentifyFor::EndTaken);
    // Starting does not count as running. Ending counts only until the acknowledgement: with
    // endAcknowledged_ set, runs is false and only a program standing away can still match.
    const bool runs = state_ == TempState::Active || (state_ == TempState::Ending && !endTaken);
    // With no pacemaker named, the running program's own is assumed; a different name falls
    // through to the records away.
    if (runs && (!named || *named == input_.pacer)) return input_.pacer;
    if (named && awayIn(*named)) return named;
    return std::nullopt;
}

TempView TemporaryProgramming::view(bool pacemakerIdentified) const {
    TempView v;
    v.state = state_;
    // An open question or a found program still being looked into blocks the buttons in whatever
    // state the machine is.
    const bool free = pending_ == Pending::Nothing && !found_;
    // There is no default case: a state added without its own case would keep TempView's initial
    // values, with all three buttons enabled.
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
    // The condition must name the same states as the case that sets the Cancel caption, or that
    // caption is overwritten here.
    if (state_ != TempState::Active && state_ != TempState::Away) v.endCaption = kCaptionExit;
    return v;
}

}  // namespace services
