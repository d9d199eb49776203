#pragma once
// Who took a request, read from the stream as it came. The wand may slide
// over another pacemaker at any moment, and a pacemaker's own frames seldom
// say whose they are; one function reads the stream the link recorded (the
// requests with their moments, each answer, each status with the pacemaker
// whose program sends it where that is known, each identification, in order
// and by the read that brought it) the same way for every command:
//  - an addressed request's acceptance is its pacemaker's, and an
//    identification's (or the interrogation read's) names its own;
//  - otherwise the answer is meant for the pacemaker last identified before
//    the request (else the one its address or its caller names), and:
//    statuses that stood before the answer make it the running program's
//    pacemaker's, the one the identification after it names (unless that
//    one shows no program running); the stream's first slot after the
//    answer shows who was under the wand then: a running program's status
//    there leaves it to the identification after it (the meant pacemaker
//    named there took it, another leaves it unknown), one running nothing
//    followed by statuses means the wand moved after the answer;
//  - a pacemaker's own program's statuses are its own: they show no other;
//  - with nothing to order a move, the identification after it tells: the
//    meant pacemaker named there took it, another one named leaves it
//    unknown. An unaddressed frame that changes the pacemaker (a threshold
//    test's end, a threshold step's stop, the marker switch off, urgent
//    programming, a temporary program's start and end) is unknown without
//    that identification: the wand may have reached an idle pacemaker unseen
//    just before it. Urgent programming, sent to whichever pacemaker is
//    there, waits for one through failures while nothing else tells (with
//    nobody identified before it, a lost link ends the wait: no
//    identification after the wand's return can name who took it).
// Where the stream cannot tell, who took it is unknown, and said so with only
// the pacemakers the stream shows as possible: it is never guessed. Pure
// logic: the link records the stream (stream_record.h), commands ask.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/request_catalogue.h"

namespace telemetry {

// Where a running program's statuses stood in the read that brought an
// identification's answer.
enum class StatusesAroundAnswer : std::uint8_t {
    None,    // none in that read
    Before,  // before the answer: a running program was under the wand when it came
    Behind,  // only behind it, in one piece with it: the slide may have come before or after it
    // Only in the stream's first slot after the answer, read apart from it
    // (an identification reads on for that slot): the program runs in the
    // pacemaker that answered.
    After
};

// True when the statuses around an identification's answer show a program
// running in the pacemaker it named: before its answer, or in the slot read
// after it. Statuses in one piece with its answer order nothing: the wand
// may have slid right behind the answer.
bool runsUnderWand(StatusesAroundAnswer aroundNaming);

// A pacemaker an identification (or an interrogation's read) named under the
// wand, where a running program's statuses stood around its answer, and
// whether they show its own program running.
struct NamedUnderWand {
    PacerAddress pacer;
    bool runsProgram = false;
    StatusesAroundAnswer statuses = StatusesAroundAnswer::None;
};
NamedUnderWand namedUnderWand(const PacerAddress& pacer, StatusesAroundAnswer aroundNaming);

// One thing of the stream: a request that left for the wand, or what a read
// of the wand's input brought, in the order it came.
struct StreamItem {
    enum class Kind : std::uint8_t {
        Request,     // `request` left for the wand (`command`; `pacer`: the pacemaker it addresses; `whole`)
        Answer,      // the answer to `request`: `accepted`, or refused for `reason`; an identification's
                     // or the interrogation read's acceptance names `pacer`
        Unanswered,  // `request` ended without its answer
        Running,     // a running program's status; `pacer`: the pacemaker whose program it is, where known
        Ended,       // a program's ended status
        Idle,        // a stream slot of no running program (the ECG and its markers)
        LinkLost,    // the link went, or the interface is looked for afresh: the wand may be anywhere
    };
    Kind kind = Kind::Idle;
    std::uint64_t read = 0;     // the read of the input that brought it (items of one read share it)
    std::uint64_t request = 0;  // Request, Answer, Unanswered: the request's number
    Command command = Command::Count;
    bool whole = true;  // Request: all of it left (false: the device took only part of it)
    std::optional<PacerAddress> pacer;
    bool accepted = false;
    std::uint8_t reason = 0;
    std::int64_t atMs = 0;  // when it left or came
    bool operator==(const StreamItem&) const = default;
};

// What the stream says of who took a request.
struct TakerVerdict {
    enum class Told : std::uint8_t {
        NotYet,   // the stream has not told yet (the identification after it is to come)
        Taken,    // `taker` took it
        Unknown,  // the stream cannot tell: `why`, and the pacemakers it shows as possible
    };
    enum class Why : std::uint8_t {
        None,
        StatusesWithAnswer,  // a running program's statuses came before the answer or right behind it
        AnotherNamedAfter,   // another pacemaker was named after it, nothing between to order the move
        NobodyNamedAfter,    // no pacemaker answered the identification after it
        NamingNotWhole,      // the identification after it did not go out whole: it reached no pacemaker
        NoAnswer,            // no answer came
        // Urgent programming with nobody identified before it: the link went
        // before any identification named the pacemaker under the wand, and
        // none after the wand's return can name who took it.
        LinkLostFirst,
    };
    Told told = Told::NotYet;
    // The pacemaker it was meant for: the one it addresses, else the one
    // identified before it, else the one its caller names. None: nobody.
    std::optional<PacerAddress> meant;
    std::optional<PacerAddress> taker;
    Why why = Why::None;
    // The pacemaker the identification after it named: where it is another
    // than `meant`, one that may have taken it (Unknown).
    std::optional<PacerAddress> namedAfter;
    // A running program's pacemaker that no identification named may have
    // taken it (Unknown).
    bool unnamedRunner = false;

    bool known() const { return told == Told::Taken; }
    bool unknown() const { return told == Told::Unknown; }
    bool takenBy(const std::optional<PacerAddress>& pacer) const { return known() && pacer && taker == pacer; }
    // Taken, by another pacemaker than the one it was meant for.
    bool takenByAnother() const { return known() && meant && taker != meant; }
    // The pacemakers the stream shows may have taken it (Unknown): the one
    // meant, and another named after it.
    std::vector<PacerAddress> possible() const;
};

// Who took request `request` of `stream`. `meant`: the pacemaker it is for
// where nobody was identified before it and it carries no address (urgent
// programming: the pacemaker in hand). `settled`: nothing more is to come
// for it (the command's own identification after it is over, or the command
// judges now what the stream told so far): an answer that waited for the
// identification after it is judged without one.
TakerVerdict whoTook(std::span<const StreamItem> stream, std::uint64_t request,
                     const std::optional<PacerAddress>& meant = std::nullopt, bool settled = false);

// How a move of the wand is told, before what it did to a command: another
// pacemaker named under the wand (`under`) in place of `meant`, `meant` itself
// running a temporary program, `meant` back under the wand after another's
// program was seen there, or nobody answering its identification.
std::string movedUnderWandText(const std::optional<PacerAddress>& under, bool underRuns, const PacerAddress& meant);
// What helps once a command for `meant` stopped (`stopped` tells that)
// because another pacemaker, `under`, which runs nothing, was named under
// the wand: the wand placed over `meant` and the command started again, or
// `under` interrogated (the box's first button, kInterrogateButton).
std::string stoppedForAnotherText(std::string_view stopped, const PacerAddress& under, const PacerAddress& meant);
inline constexpr char kInterrogateButton[] = "Interrogate";
// The "<what> Result Unknown" notice of a request the stream cannot give to
// `meant`, naming why (the verdict's): a running program's statuses around
// its answer (`meant` or the pacemaker named after it, or another, may have
// taken it), another pacemaker named after it with nothing to order the
// move, nobody answering the identification after it, or that identification
// not going out whole. `atRisk` says what `meant` may still hold, with its
// own ":" (none: nothing more), and `next` what to do; by default: place the
// wand over `meant` and interrogate it.
std::string answerUnknownText(std::string_view what, const PacerAddress& meant, const TakerVerdict& verdict,
                              std::string_view atRisk = {}, std::string_view next = {});
// The notice of a request another pacemaker than `meant` took, `taker`:
// "Pacemaker <taker> took the <what>: <notDone>:\n<next>".
std::string takenByAnotherText(std::string_view what, const PacerAddress& taker, std::string_view notDone,
                               std::string_view next);
// A pacemaker's serial as its texts name it.
std::string serialText(const PacerAddress& pacer);

}  // namespace telemetry
