/*
 * Builds the clock's read and write requests and decides, without sending or showing anything
 * itself, what follows each reply. The caller passes a reply to reply() and gets a step holding
 * the next move, a log entry and perhaps a question. When the step asks, the caller hands the
 * pressed button to answer(), which either sends again or stops. Each run remembers in asked_
 * which question is open, so one run object must serve the whole exchange, its retries included.
 */
#include "services/clock_flow.h"

#include "link/reply_extraction.h"
#include "model/model_catalogue.h"
#include "platform/text_table.h"

namespace services {

namespace {

using commands::Reply;
using Next = ExchangeStep::Next;

constexpr std::uint8_t kEntryEvent = 0;
constexpr char kRetry[] = "Retry";
constexpr char kCancel[] = "Cancel";
constexpr char kYes[] = "Yes";
constexpr char kNo[] = "No";
constexpr char kIconInfo[] = "info";

std::string text(int id) { return numberedText(static_cast<std::int16_t>(id)); }

// Retry is the first button, the one answer() compares with kAnswerFirst; swapping the labels
// would turn a Cancel into a new send.
Question retryQuestion(int textId) { return {text(textId), kRetry, kCancel, kIconInfo}; }

// The second label is empty because there is nothing to choose: the request was never built.
Question refusalQuestion(std::string_view why) { return {std::string(why), "OK", "", kIconInfo}; }

// An end with the link still there asks for the command state to be restored, which linkLost()
// leaves out.
ExchangeStep ended(Next next) {
    ExchangeStep s;
    s.next = next;
    s.commands = CommandsAfter::Restore;
    return s;
}

// The link-loss handling has set the command state already.
ExchangeStep linkLost() {
    ExchangeStep s;
    s.next = Next::LinkLost;
    return s;
}

// Leaves the command state at its default, since the run goes on until the question is answered.
ExchangeStep asking(Question q) {
    ExchangeStep s;
    s.next = Next::Ask;
    s.question = std::move(q);
    return s;
}

}  // namespace

bool keepsClock(std::int16_t modelCode) { return isNewerFamily(modelCode); }

// Checks the model before building anything, so a refused request stays in its default state and
// valid() is false.
ClockRequest clockReadRequest(std::int16_t modelCode, const telemetry::PacerAddress& pacer) {
    ClockRequest r;
    if (!keepsClock(modelCode)) {
        r.refusal = refusalQuestion(kClockModelRefusal);
        return r;
    }
    r.request = telemetry::addressedReadRequest(telemetry::Command::ReadClock, pacer, telemetry::kBlockClockRead,
                                                static_cast<std::uint8_t>(kClockBlockSize));
    return r;
}

// The time is fixed here, not when the run starts. The caller's loop builds a new request on every
// pass, so a Retry after a long wait at the question sends the current time, not the old one.
ClockRequest clockSetRequest(std::int16_t modelCode, const telemetry::PacerAddress& pacer, const PcDateTime& now) {
    ClockRequest r;
    if (!keepsClock(modelCode)) {
        r.refusal = refusalQuestion(kClockModelRefusal);
        return r;
    }
    // The block is empty only when the PC year has no year byte, which is why the refusal names
    // the date.
    const std::optional<ClockBlock> clock = clockBlockFromPc(now);
    if (!clock) {
        r.refusal = refusalQuestion(kClockYearRefusal);
        return r;
    }
    const auto bytes = clockBytes(*clock);
    r.request =
        telemetry::addressedWriteRequest(telemetry::Command::SetClock, pacer, telemetry::kBlockClockWrite, bytes);
    return r;
}

std::string clockReadLogText(const ClockBlock& clock) {
    return "Date & Time " + std::string(" ") + text(kTextReading) + " " + "OK" + "(" + pacerClockText(clock) + ")";
}

// Clears the open question first, so only the branches that ask leave one for answer(). The clock
// is stored before the Finished step is returned, because the window code reads it through clock()
// as soon as it sees that step.
ExchangeStep ClockReadRun::reply(commands::ReplySeen seen, std::optional<ClockBlock> clock) {
    asked_ = Asked::Nothing;
    switch (seen.kind) {
        case Reply::Accepted:
            if (clock) {
                clock_ = clock;
                ExchangeStep s = ended(Next::Finished);
                s.log = LogEntry{clockReadLogText(*clock), kEntryEvent, false};
                return s;
            }
            [[fallthrough]];  // an acceptance without its clock is a damaged reply
        case Reply::BadCrc:
            // No log entry is attached here; answer() adds it when the user retries, and a Cancel
            // leaves no trace in the log.
            asked_ = Asked::AfterDamagedReply;
            return asking(retryQuestion(kTextClockReadError));
        case Reply::Refused: {
            // Kept apart from AfterDamagedReply because this error is logged at once, and answer()
            // must not log it a second time.
            asked_ = Asked::AfterRefusal;
            ExchangeStep s = asking(retryQuestion(kTextClockReadError));
            s.log = LogEntry{text(kTextClockReadError), kEntryEvent, true};
            return s;
        }
        case Reply::NoReply:
            return ended(Next::Stopped);
        case Reply::LinkLost:
            break;
    }
    return linkLost();
}

// Takes the open question and clears it, so a second call without a new reply counts as a stop,
// whatever the button.
ExchangeStep ClockReadRun::answer(int button) {
    const Asked asked = asked_;
    asked_ = Asked::Nothing;
    if (asked == Asked::Nothing || button != kAnswerFirst) return ended(Next::Stopped);
    ExchangeStep s;
    s.next = Next::Send;
    // A damaged reply is logged only once the user chose to try again.
    if (asked == Asked::AfterDamagedReply) s.log = LogEntry{text(kTextClockReadError), kEntryEvent, true};
    return s;
}

// Works like the read's reply(), but a failed write can leave the clock in doubt, so the texts
// depend on how much of the request was taken.
ExchangeStep ClockSetRun::reply(commands::ReplySeen seen) {
    asked_ = Asked::Nothing;
    switch (seen.kind) {
        case Reply::Accepted: {
            const std::string done = text(kTextSetDateTime) + text(kTextOk);
            ExchangeStep s = ended(Next::Finished);
            s.log = LogEntry{done, kEntryEvent, false};
            s.busyText = done;
            return s;
        }
        case Reply::BadCrc: {
            asked_ = Asked::Retry;
            ExchangeStep s = asking(retryQuestion(kTextClockSetError));
            s.log = LogEntry{text(kTextClockSetError) + ":", kEntryEvent, false};
            // Replaces both the question's text and the log entry set just above, so a single
            // entry is written. The buttons and asked_ stay as they are, and Retry still sends the
            // Set again.
            if (seen.partlyTaken) {
                // Part of it left: the clock may or may not be set; Retry sets it again.
                s.question->text =
                    commands::partlyTakenText(text(kTextSetDateTime), "may or may not hold the new time");
                s.log = LogEntry{commands::resultUnknownText(text(kTextSetDateTime)), kEntryEvent, true};
            }
            return s;
        }
        case Reply::Refused: {
            ExchangeStep s;
            s.next = Next::Ask;
            s.clearMarkerWasOn = true;
            // The reason picks the question. Yes and Retry are both the first button, so only
            // asked_ tells answer() whether to interrogate or to send again.
            if (seen.reason == telemetry::kReasonNotInterrogated) {
                asked_ = Asked::Interrogate;
                s.log = LogEntry{text(kTextNotInterrogated), kEntryEvent, false};
                s.question = Question{text(kTextAskInterrogate), kYes, kNo, kIconInfo};
            } else {
                asked_ = Asked::Retry;
                s.log = LogEntry{text(kTextClockSetError), kEntryEvent, false};
                s.question = retryQuestion(kTextClockSetError);
            }
            return s;
        }
        case Reply::NoReply:
            return ended(Next::Stopped);
        case Reply::LinkLost:
            break;
    }
    // Only a lost link gets here; every other case has returned.
    ExchangeStep s = linkLost();
    // Lost under the wait for the answer: the clock may or may not be set.
    if (seen.cutOff) s.log = LogEntry{commands::resultUnknownText(text(kTextSetDateTime)), kEntryEvent, true};
    return s;
}

ExchangeStep ClockSetRun::answer(int button) {
    const Asked asked = asked_;
    asked_ = Asked::Nothing;
    if (asked == Asked::Retry && button == kAnswerFirst) {
        ExchangeStep s;
        s.next = Next::Send;
        return s;
    }
    // A Yes to the interrogation also stops the run: the flag makes the caller interrogate after
    // its loop, and the Set is not repeated by itself. The user has to press Set again.
    ExchangeStep s = ended(Next::Stopped);
    s.interrogate = asked == Asked::Interrogate && button == kAnswerFirst;
    return s;
}

}  // namespace services
