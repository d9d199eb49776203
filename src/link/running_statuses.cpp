#include "link/running_statuses.h"

#include <utility>

#include "link/exchange.h"
#include "link/link_host.h"
#include "link/link_state.h"
#include "link/temporary_frames.h"

namespace telemetry {

bool runningStatusesStand() { return wandLink().runningStatusesStand; }

void noteRunningStatuses(std::span<const std::uint8_t> raw) {
    if (raw.empty() || !containsTemporaryStatus(raw) || standingRunFollowsUnderWand()) return;
    WandLink& link = wandLink();
    link.runningStatusesStand = true;
    if (link.runningStatusesHandedOn) return;
    link.runningStatusesHandedOn = true;
    if (const auto& seen = host().temporaryStatusSeen) runWhenLinkFree(seen);
}

void settleRunningStatuses() {
    WandLink& link = wandLink();
    link.runningStatusesStand = false;
    link.runningStatusesHandedOn = false;
}

void forgetRunningStatuses() { settleRunningStatuses(); }

void noteIdentifiedUnderWand(const PacerAddress& who) {
    WandLink& link = wandLink();
    link.identifiedUnderWand = who;
    ++link.identificationsUnderWand;
    const auto waiting = std::exchange(link.waitingForNameUnderWand, {});
    for (const auto& then : waiting)
        if (then) then(who);
}

void whenNextNamedUnderWand(std::function<void(const PacerAddress&)> then) {
    wandLink().waitingForNameUnderWand.push_back(std::move(then));
}

}  // namespace telemetry
