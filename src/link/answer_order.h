#pragma once
// Who answered a request, read from the stream in order. The wand may slide
// over another pacemaker at any moment, and a pacemaker's own frames seldom
// say whose they are: an answer belongs to the pacemaker last identified
// before its request, unless something between that identification and the
// answer shows another pacemaker under the wand (a running program's
// statuses, a refusal of an addressed frame as not its own); then it is that
// one's, which the next identification names while its program still runs.
// Where the stream cannot order the answer and a move of the wand (statuses
// behind the answer in the read that brought it, or another pacemaker named
// after it with nothing between to say when the wand moved), who answered is
// unknown, and is said so: it is never guessed. Pure logic: the exchange,
// the temporary program's steps and the commands collect the facts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/request_catalogue.h"

namespace telemetry {

// A pacemaker an identification (or an interrogation's read) named under the
// wand, and whether a running program's status followed its answer.
struct NamedUnderWand {
    PacerAddress pacer;
    bool runsProgram = false;
};

// Where a running program's statuses stood in the read that brought an answer.
enum class StatusesAroundAnswer : std::uint8_t {
    None,    // none in that read
    Before,  // before the answer: a running program was under the wand when it came
    Behind   // only behind it, in one piece with it: the slide may have come before or after it
};

// What says who answered, besides the answer's own read.
enum class AnswerCheck : std::uint8_t {
    // The pacemaker last identified before the request, when nothing in the
    // stream shows another (a command whose pacemaker an address or an
    // earlier identification fixed).
    NamedBefore,
    // An identification follows the answer and must name the same pacemaker
    // (a temporary program's start and end, which carry no other sign): one
    // that names another, with nothing between to show the wand moved after
    // the answer, leaves the answer unknown.
    NamedBeforeAndAfter,
    // The identification that follows names who answered (urgent programming,
    // sent to whichever pacemaker is under the wand: its own interrogation
    // names it), unless a running program's statuses came between the answer
    // and that identification: the wand moved after the answer, which is then
    // the pacemaker's last identified before the request.
    NamedAfter
};

// The facts of one answer.
struct AnswerFacts {
    std::optional<PacerAddress> namedBefore;  // identified under the wand before the request
    StatusesAroundAnswer statuses = StatusesAroundAnswer::None;
    AnswerCheck check = AnswerCheck::NamedBefore;
    // The identification after the answer: whom it named (none: not yet, or
    // nobody answered it), and whether a running program's status followed
    // its answer (that pacemaker runs a temporary program).
    std::optional<PacerAddress> namedAfter;
    bool namedAfterRuns = false;
    // Another pacemaker was shown under the wand between the answer and that
    // identification (a running program's statuses once this one's ended).
    bool shownAfterAnswer = false;
};

struct Answerer {
    // None: unknown. Otherwise the pacemaker that gave the answer.
    std::optional<PacerAddress> pacer;
    bool known() const { return pacer.has_value(); }
};

// Who gave the answer. Where it depends on the identification after it and
// none named a pacemaker yet, the answer is unknown.
Answerer whoAnswered(const AnswerFacts& facts);

// The answer's pacemaker can be told only once an identification has named
// the pacemaker under the wand after it.
bool answererNeedsNamingAfter(const AnswerFacts& facts);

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
// The "<what> Result Unknown" notice of an answer that came in one piece
// with a running program's statuses: `meant` or `other` (another pacemaker,
// when none other was named) may have taken it.
std::string answerUnknownText(std::string_view what, const PacerAddress& meant,
                              const std::optional<PacerAddress>& other);
// A pacemaker's serial as its texts name it.
std::string serialText(const PacerAddress& pacer);

}  // namespace telemetry
