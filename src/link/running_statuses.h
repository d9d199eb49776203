#pragma once
// A running temporary program is a fact the program keeps from the stream,
// not an event it may miss: the active statuses seen in whatever reads the
// wand's input (the receive handler, an exchange before and after its
// request, the search for the interface) stand until an identification of
// the pacemaker under the wand settles whose program they are. Statuses of
// the program the temporary programming follows under the wand are its own
// and stand for nothing else. While statuses stand, no command's request
// reaches the pacemaker (exchange.h): the link's gate has the pacemaker under
// the wand identified first, and a command that sees them partway stops.
//
// The stream is also what tells who answered a request (answer_order.h):
// the pacemaker named before it, the statuses around its answer, and the
// identification after it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "link/answer_order.h"
#include "link/request_catalogue.h"

namespace telemetry {

struct ExchangeResult;

bool runningStatusesStand();
// Where statuses were read against the identifications that name the
// pacemaker under the wand: anywhere in the stream, or behind the answer of
// an identification, once it had named the pacemaker (they show nothing
// between an earlier answer and that naming: AnswererWatch).
enum class StatusesShown : std::uint8_t { InTheStream, AfterNaming };
// Active statuses in `raw` (bytes as the wand sent them) stand, unless the
// program followed under the wand accounts for them. The first that stand
// after a settlement are handed on (host().temporaryStatusSeen), to run once
// the link is free.
void noteRunningStatuses(std::span<const std::uint8_t> raw, StatusesShown shown = StatusesShown::InTheStream);
// An identification named the pacemaker under the wand, and whose program
// the statuses are is decided with it.
void settleRunningStatuses();
// The link went, or the interface is looked for afresh: what it showed says
// nothing of the wand's next place.
void forgetRunningStatuses();

// The pacemaker an identification (or an interrogation's read) named under
// the wand, with where a running program's statuses stood around its answer:
// where entries of a command sent to whichever pacemaker is there belong,
// and one more identification counted.
void noteIdentifiedUnderWand(const PacerAddress& who, StatusesAroundAnswer aroundNaming);
// `then` runs once, as the next identification names the pacemaker under
// the wand (before that pacemaker is told or its end offered). It logs
// there; what it tells goes to the top of the event loop.
void whenNextNamedUnderWand(std::function<void(const NamedUnderWand&)> then);

// The facts of the answer an exchange brought, for a command whose answerer
// `check` says how to tell (answer_order.h).
AnswerFacts answerFactsOf(const ExchangeResult& result, AnswerCheck check);

// Who gave an answer, handed to `then` once the stream has told it: at once,
// or as the identification after the answer names the pacemaker under the
// wand (`named`: that identification), with the facts it was told by.
// settle(), or a lost link, hands on what the stream told by then: an answer
// that waited for a naming is then unknown, or, for urgent programming, the
// pacemaker named before it. `then` runs once.
class AnswererWatch {
public:
    using Then =
        std::function<void(const Answerer& who, const AnswerFacts& facts, const std::optional<NamedUnderWand>& named)>;
    AnswererWatch(const AnswerFacts& facts, Then then);
    // Hands on now what the stream told, when nothing named the answerer yet.
    void settle();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace telemetry
