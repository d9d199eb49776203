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
// The stream is also what tells who took a request (answer_order.h): the
// link records it as it reads it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "link/answer_order.h"
#include "link/stream_record.h"
#include "link/request_catalogue.h"

namespace telemetry {

bool runningStatusesStand();
// Active statuses in `raw` (bytes as the wand sent them) stand, unless the
// program followed under the wand accounts for them. The first that stand
// after a settlement are handed on (host().temporaryStatusSeen), to run once
// the link is free.
void noteRunningStatuses(std::span<const std::uint8_t> raw);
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

// The stream as the link reads it (stream_record.h), kept for who took a
// request (answer_order.h): every reader of the wand's input records what it
// read, the exchange each request as it leaves and its end.
// One read of the wand's input: its running programs' statuses are the
// program's whose statuses the standing run knows (its own program's, or one
// on record of the pacemaker last named under the wand).
void recordRead(std::span<const std::uint8_t> bytes);
// A request left for the wand (all of it, or part of it): its number.
std::uint64_t recordRequest(const Request& request, bool whole);
// Request `request` ended without its answer.
void recordUnanswered(std::uint64_t request);
// The link went, or the interface is looked for afresh.
void recordLinkLost();
std::span<const StreamItem> recordedStream();
// The stream holds an acceptance of request `request`, wherever it stood in
// the read (also further on than an exchange's reply buffer reaches).
bool acceptedInStream(std::uint64_t request);
// Who took request `request`, as the stream tells now (whoTook).
TakerVerdict takerOf(std::uint64_t request, const std::optional<PacerAddress>& meant = std::nullopt,
                     bool settled = false);

// Who took a request, handed to `then` once the stream has told it: at once,
// or as an identification names the pacemaker under the wand after it (or
// the link goes). settle() hands on what the stream tells by then, as the
// request's own identification after it is over. `then` runs once.
class TakerWatch {
public:
    using Then = std::function<void(const TakerVerdict&)>;
    TakerWatch(std::uint64_t request, const std::optional<PacerAddress>& meant, Then then);
    void settle();
    // `then` has run.
    bool told() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace telemetry
