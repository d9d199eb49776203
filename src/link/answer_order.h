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

// Where a running program's statuses stood in the read that brought an answer.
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
    // Urgent programming, sent to whichever pacemaker is under the wand: as
    // NamedBeforeAndAfter, but with nobody named before the request (at
    // start-up) the identification that follows (its own interrogation's)
    // names who answered, and with nobody named after it (its interrogation
    // went unanswered) nothing stands against the pacemaker named before.
    NamedAfter
};

// The facts of one answer.
struct AnswerFacts {
    std::optional<PacerAddress> namedBefore;  // identified under the wand before the request
    StatusesAroundAnswer statuses = StatusesAroundAnswer::None;
    AnswerCheck check = AnswerCheck::NamedBefore;
    // The identification after the answer: whom it named (none: not yet, or
    // nobody answered it), and where a running program's statuses stood
    // around its own answer (runsUnderWand: that pacemaker runs a temporary
    // program).
    std::optional<PacerAddress> namedAfter;
    StatusesAroundAnswer namedAfterStatuses = StatusesAroundAnswer::None;
    // Another pacemaker was shown under the wand between the answer and that
    // identification's answer (a running program's statuses once this one's
    // ended); statuses in one piece with that identification's answer, or
    // after it, show nothing between.
    bool shownAfterAnswer = false;
    // A pacemaker's own statuses show no other one. The statuses around the
    // answer are those of the program the pacemaker named before runs itself
    // (its start seen, its end not acknowledged): they order nothing against
    // it.
    bool ownProgramStatuses = false;
    // The pacemaker named before sent its program's ended status after the
    // answer (a temporary program's end acknowledged): a program that runs
    // under the wand once it came, named after or shown before that naming,
    // is another pacemaker's, under the wand since.
    bool ownEndedAfterAnswer = false;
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
// The "<what> Result Unknown" notice of an answer the stream cannot give to
// `meant`, naming why (the facts that made it unknown): a running program's
// statuses around it (`meant` or the pacemaker named after it, or another,
// may have taken it), another pacemaker named after it with nothing to order
// the move, or nobody answering the identification after it. `atRisk` says
// what `meant` may still hold, with its own ":" (none: nothing more), and
// `next` what to do; by default: place the wand over `meant` and interrogate it.
std::string answerUnknownText(std::string_view what, const PacerAddress& meant, const AnswerFacts& facts,
                              std::string_view atRisk = {}, std::string_view next = {});
// A pacemaker's serial as its texts name it.
std::string serialText(const PacerAddress& pacer);

}  // namespace telemetry
