/*
 * Drives the read and the write of the three implant blocks as state machines: each reply or
 * button answer becomes an ExchangeStep that says what to do next, what to ask and what to log. A
 * run keeps the index of its current block, which moves only on an acceptance, so sending again
 * after a Retry repeats the same block. The open question is remembered between reply() and
 * answer(), so an answer has meaning only after the reply that asked. The text builders word how
 * far an interrupted write got.
 */
#include "services/implant_data_flow.h"

#include <algorithm>
#include <string>

#include "link/answer_order.h"
#include "link/reply_extraction.h"
#include "platform/text_table.h"

namespace services {

namespace {

using commands::Reply;
using Next = ExchangeStep::Next;

constexpr std::uint8_t kEntryEvent = 0;
constexpr int kTextReading = 167;         // "Reading"
constexpr int kTextAskInterrogate = 193;  // "Pacemaker is not Interrogated, Interrogate?"
constexpr char kRetry[] = "Retry";
constexpr char kCancel[] = "Cancel";
constexpr char kYes[] = "Yes";
constexpr char kNo[] = "No";
constexpr char kIconInfo[] = "info";
// What a write of the blocks is called in its entries ("Writing Info OK").
constexpr char kWritingInfo[] = "Writing Info";

// The cast narrows to 16 bits, so an id must fit std::int16_t.
std::string text(int id) { return numberedText(static_cast<std::int16_t>(id)); }

ExchangeStep step(Next next) {
    ExchangeStep s;
    s.next = next;
    return s;
}

// Passing std::nullopt as `log` asks without leaving an entry, as the plain interrogate questions
// do.
ExchangeStep asking(Question q, std::optional<LogEntry> log) {
    ExchangeStep s = step(Next::Ask);
    s.question = std::move(q);
    s.log = std::move(log);
    return s;
}

// The blocks `from` to `to` (not included) in the order they are written:
// "patient block", "doctor and hospital blocks".
std::string blockNames(std::size_t from, std::size_t to) {
    // Indexed by block number, so the order must match ImplantBlockKind.
    static constexpr const char* kBlockNames[kImplantBlockCount] = {"patient", "doctor", "hospital"};
    std::string list;
    for (std::size_t k = from; k < to; ++k) {
        // The separator is put before each later name: 0 to 3 gives "patient, doctor and hospital
        // blocks". An empty range yields just " blocks", so callers need at least one block in it.
        if (k > from) list += k + 1 == to ? " and " : ", ";
        list += kBlockNames[k];
    }
    return list + (to - from == 1 ? " block" : " blocks");
}

// "the doctor and hospital blocks were not written"
std::string notWritten(std::size_t from) {
    return "the " + blockNames(from, kImplantBlockCount) + (kImplantBlockCount - from == 1 ? " was" : " were") +
           " not written";
}

// "; the doctor and hospital blocks were not written to pacemaker 23807"
std::string blocksNotWritten(std::size_t went, const telemetry::PacerAddress& pacer) {
    return "; " + notWritten(went) + " to pacemaker " + telemetry::serialText(pacer);
}

}  // namespace

std::string cutWriteText(const std::optional<telemetry::NamedUnderWand>& under, const telemetry::PacerAddress& pacer,
                         std::size_t written) {
    // The clamp keeps blockNames within its three names. The sentence is worded for one or two
    // written blocks, so that both the written and the unwritten list have a name.
    const std::size_t went = std::min(written, kImplantBlockCount);
    const std::optional<telemetry::PacerAddress> named =
        under ? std::optional(under->pacer) : std::optional<telemetry::PacerAddress>();
    // `under &&` guards the access: with nothing named under the wand, an empty address and false
    // are passed.
    return telemetry::movedUnderWandText(named, under && under->runsProgram, pacer) +
           ": the implant data write stops after the " + blockNames(0, went) + blocksNotWritten(went, pacer);
}

std::string stoppedWriteText(const telemetry::PacerAddress& pacer, std::size_t written) {
    const std::size_t went = std::min(written, kImplantBlockCount);
    return "The implant data write stops after the " + blockNames(0, went) + blocksNotWritten(went, pacer);
}

std::string urgentCutWriteText(const telemetry::PacerAddress& pacer, std::size_t written) {
    const std::size_t went = std::min(written, kImplantBlockCount);
    // Zero written blocks need their own wording, because blockNames(0, 0) has no name to give.
    // After two blocks only the hospital block is left, and the text ends with "write it again".
    const std::string stopped = went == 0 ? "the implant data write stopped before its first block"
                                          : "the implant data write stopped after the " + blockNames(0, went);
    return stopped + blocksNotWritten(went, pacer) + ", write " + (kImplantBlockCount - went == 1 ? "it" : "them") +
           " again";
}

std::string lostWriteText(const telemetry::PacerAddress& pacer, std::size_t written, bool nextMayHaveGone,
                          const std::string& why) {
    // Capped at two, because the write was lost on a block that still had to go; this keeps `went
    // + 1` within the three names.
    const std::size_t went = std::min(written, kImplantBlockCount - 1);
    const std::size_t maybe = nextMayHaveGone ? 1 : 0;
    std::string text = why + ": the implant data write stops ";
    // With nothing written, "at the patient block" says that this block may have gone, "before the
    // patient block" that it did not.
    text += went > 0 ? "after the " + blockNames(0, went) : (maybe ? "at the " : "before the ") + blockNames(0, 1);
    text += ";\n";
    if (maybe) text += "the " + blockNames(went, went + 1) + " may or may not have been written";
    // The uncertain block is left out of the unwritten list. One written and the next uncertain
    // gives "the doctor block may or may not have been written, and the hospital block was not
    // written"; with two written and the third uncertain, this clause drops out.
    if (went + maybe < kImplantBlockCount) text += (maybe ? ", and " : "") + notWritten(went + maybe);
    return text + " to pacemaker " + telemetry::serialText(pacer);
}

std::string implantReadOkText() { return text(kTextReading) + " " + "Info OK"; }
std::string implantReadErrorText() { return text(kTextReading) + " " + text(kTextError); }

// Built from the current index on each call, so the same call serves the next block and a repeat.
telemetry::Request ImplantReadRun::request() const { return implantReadRequest(pacer_, block()); }

ExchangeStep ImplantReadRun::reply(commands::ReplySeen seen, const std::optional<ImplantInfoBlock>& data) {
    // Closes the previous question; only the branches below that ask set it again.
    asked_ = Asked::Nothing;
    switch (seen.kind) {
        case Reply::Accepted:
            if (data) {
                blocks_[index_] = *data;
                ExchangeStep s;
                s.busyText = implantReadOkText();
                // Compared before incrementing, so the index stays on the last block when the run
                // finishes and never points past the array.
                if (index_ + 1 < kImplantBlockCount) {
                    ++index_;
                    s.next = Next::Send;
                } else {
                    finished_ = true;
                    s.next = Next::Finished;
                    // Logged once for the whole read; the blocks before it change only the busy
                    // text.
                    s.log = LogEntry{implantReadOkText(), kEntryEvent, true};
                }
                return s;
            }
            [[fallthrough]];  // an acceptance without its block is a damaged reply
        case Reply::BadCrc:
            asked_ = Asked::Retry;
            return asking(Question{text(kTextReadingInfoError), kRetry, kCancel, kIconInfo},
                          LogEntry{text(kTextReadingInfoError), kEntryEvent, true});
        case Reply::Refused: {
            ExchangeStep s;
            // Repeating the request cannot help while the pacemaker counts as not interrogated, so
            // this reason offers interrogation instead of Retry and logs nothing.
            if (seen.reason == telemetry::kReasonNotInterrogated) {
                asked_ = Asked::Interrogate;
                s = asking(Question{text(kTextAskInterrogate), kYes, kNo, kIconInfo}, std::nullopt);
            } else {
                asked_ = Asked::Retry;
                s = asking(Question{implantReadErrorText(), kRetry, kCancel, kIconInfo},
                           LogEntry{implantReadErrorText(), kEntryEvent, true});
            }
            s.clearMarkerWasOn = true;
            return s;
        }
        case Reply::NoReply:
            return step(Next::Stopped);
        case Reply::LinkLost:
            break;
    }
    // Reached only for a lost link, since the other cases return. No question is open then.
    return step(Next::LinkLost);
}

ExchangeStep ImplantReadRun::answer(int button) {
    // Taken and cleared first, so a second answer to the same question cannot send or interrogate
    // again.
    const Asked asked = asked_;
    asked_ = Asked::Nothing;
    if (asked == Asked::Retry && button == kAnswerFirst) return step(Next::Send);
    // Also the way out when no question is open: the run stops and `interrogate` stays false.
    ExchangeStep s = step(Next::Stopped);
    s.interrogate = asked == Asked::Interrogate && button == kAnswerFirst;
    // A damaged reply cancelled leaves the pacemaker to be interrogated again.
    if (asked == Asked::Retry) s.commands = CommandsAfter::InterrogateOnly;
    return s;
}

// Number and data come from the same index, so a Retry sends identical bytes to the same block.
telemetry::Request ImplantWriteRun::request() const { return implantWriteRequest(pacer_, block(), blocks_[index_]); }

ExchangeStep ImplantWriteRun::reply(commands::ReplySeen seen) {
    asked_ = Asked::Nothing;
    ExchangeStep s = judge(seen);
    // Tells cutShort that a failure entry already exists. The closing success entry is excluded,
    // as it is no failure.
    if (s.log && s.next != Next::Finished) failureLogged_ = true;
    return s;
}

// For a write ended from outside its reply and answer steps. It adds the error entry only if no
// failure was logged before, so one broken write does not leave two.
ExchangeStep ImplantWriteRun::cutShort() const {
    ExchangeStep s = step(Next::Stopped);
    if (!failureLogged_) s.log = LogEntry{text(kTextWritingInfoError) + ":", kEntryEvent, true};
    s.commands = CommandsAfter::Restore;
    return s;
}

ExchangeStep ImplantWriteRun::judge(commands::ReplySeen seen) {
    switch (seen.kind) {
        case Reply::Accepted: {
            // Counts accepted blocks for the messages, apart from the index of the block to send:
            // the last acceptance raises this count to 3 while the index stays at 2.
            ++written_;
            ExchangeStep s;
            s.busyText = text(kTextWritingInfoOk);
            if (index_ + 1 < kImplantBlockCount) {
                ++index_;
                s.next = Next::Send;
            } else {
                s.next = Next::Finished;
                s.log = LogEntry{text(kTextWritingInfoOk) + ":", kEntryEvent, false};
                // The commands are restored only at the end of the run; between blocks the step
                // leaves them alone.
                s.commands = CommandsAfter::Restore;
            }
            return s;
        }
        case Reply::BadCrc:
            asked_ = Asked::Retry;
            // When both flags are set, the partly taken case decides the wording, since the block
            // can then no longer be called unwritten.
            if (seen.notTaken || seen.partlyTaken) {
                // The wand took nothing, or only part, of this block: the
                // blocks written before it are named, and whether this one
                // may have been. Retry sends the same block again.
                LogEntry log{text(kTextWritingInfoError) + ":", kEntryEvent, true};
                std::string why = log.text + " the wand did not take the request";
                if (seen.partlyTaken) {
                    // The log text is replaced before `why` is built from it, so box and log open
                    // with the same words.
                    log.text = commands::resultUnknownText(kWritingInfo);
                    why = log.text + " the wand took only part of the request";
                }
                return asking(
                    Question{lostWriteText(pacer_, written_, seen.partlyTaken, why), kRetry, kCancel, kIconInfo}, log);
            }
            // Damage in the answer itself: the box shows just the general error, while the log
            // names the failed write.
            return asking(Question{text(kTextError), kRetry, kCancel, kIconInfo},
                          LogEntry{text(kTextWritingInfoError) + ":", kEntryEvent, true});
        case Reply::Refused: {
            ExchangeStep s;
            // Tested before the plain not-interrogated case below, which would otherwise also
            // catch a write stopped part-way and ask without naming the blocks already written.
            if (seen.reason == telemetry::kReasonNotInterrogated && written_ > 0) {
                // Stopped part-way: which blocks went is said with the
                // question, and the log says the info was not written.
                asked_ = Asked::Interrogate;
                s = asking(Question{stoppedWriteText(pacer_, written_) + ":\n" + text(kTextAskInterrogate) + ":", kYes,
                                    kNo, kIconInfo},
                           LogEntry{text(kTextWritingInfoError) + ":", kEntryEvent, true});
            } else if (seen.reason == telemetry::kReasonNotInterrogated) {
                asked_ = Asked::Interrogate;
                s = asking(Question{text(kTextAskInterrogate) + ":", kYes, kNo, kIconInfo}, std::nullopt);
            } else {
                asked_ = Asked::Retry;
                s = asking(Question{text(kTextWritingInfoError), kRetry, kCancel, kIconInfo},
                           LogEntry{text(kTextWritingInfoError), kEntryEvent, true});
            }
            // Applies to the three kinds of refusal alike, so it is set after the branches.
            s.clearMarkerWasOn = true;
            return s;
        }
        case Reply::NoReply: {
            ExchangeStep s = step(Next::Stopped);
            // Stops without a question or a log entry of its own, but still hands the commands
            // back.
            s.commands = CommandsAfter::Restore;
            return s;
        }
        case Reply::LinkLost:
            break;
    }
    ExchangeStep s = step(Next::LinkLost);
    lostLink_ = true;
    // Keeps whether the link went while an answer was awaited, because only then is the fate of
    // the current block open. An earlier loss adds no entry here, which leaves the error entry to
    // cutShort.
    lostAfterRequest_ = seen.cutOff;
    // Lost under the wait for the answer: the block may or may not be written.
    if (seen.cutOff) s.log = LogEntry{commands::resultUnknownText(kWritingInfo), kEntryEvent, true};
    return s;
}

ExchangeStep ImplantWriteRun::answer(int button) {
    const Asked asked = asked_;
    asked_ = Asked::Nothing;
    // Neither the index nor the written count changes, so the caller's next request repeats the
    // unanswered or refused block.
    if (asked == Asked::Retry && button == kAnswerFirst) return step(Next::Send);
    ExchangeStep s = step(Next::Stopped);
    s.interrogate = asked == Asked::Interrogate && button == kAnswerFirst;
    // Set for a cancelled Retry and for both answers to the interrogate question, unlike the read,
    // which sets InterrogateOnly after a cancelled Retry.
    s.commands = CommandsAfter::Restore;
    return s;
}

}  // namespace services
