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
#include <cstdint>
#include <functional>
#include <span>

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
// the wand: where entries of a command sent to whichever pacemaker is there
// belong, and one more identification counted.
void noteIdentifiedUnderWand(const PacerAddress& who);
// An answer that came with a running program's statuses says only that some
// pacemaker answered: `then` runs once, with the pacemaker the next
// identification names under the wand, right as it names it (before that
// pacemaker is told or its end offered). It logs there; what it tells goes
// to the top of the event loop.
void whenNextNamedUnderWand(std::function<void(const PacerAddress&)> then);

}  // namespace telemetry
