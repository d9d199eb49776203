/*
 * Keeps, in the shared WandLink state, whether statuses of a running temporary program stand, and
 * passes each naming of the pacemaker to those waiting for it. Statuses read from the wand raise
 * the flag until it is settled or the link is forgotten. An AnswererWatch uses the same waiting
 * list to decide who answered a request.
 */
#include "link/running_statuses.h"

#include <utility>
#include <vector>

#include "link/exchange.h"
#include "link/link_host.h"
#include "link/link_state.h"
#include "link/temporary_frames.h"

namespace telemetry {

namespace {

// What waits for the next naming gets it (none: the link went).
void handOnNaming(const std::optional<NamedUnderWand>& named) {
    // The list is emptied before the calls, so a callback that registers again waits for the next
    // naming and does not disturb this loop.
    const auto waiting = std::exchange(wandLink().waitingForNameUnderWand, {});
    for (const auto& then : waiting)
        if (then) then(named);
}

}  // namespace

bool runningStatusesStand() { return wandLink().runningStatusesStand; }

void noteRunningStatuses(std::span<const std::uint8_t> raw, StatusesShown shown) {
    if (raw.empty() || !containsTemporaryStatus(raw) || standingRunFollowsUnderWand()) return;
    WandLink& link = wandLink();
    // Counted even while statuses already stand, since AnswererWatch compares this counter.
    if (shown == StatusesShown::InTheStream) ++link.runningStatusesSeen;
    link.runningStatusesStand = true;
    if (link.runningStatusesHandedOn) return;
    // Set before the hand-over, so further statuses trigger none until settled.
    link.runningStatusesHandedOn = true;
    if (const auto& seen = host().temporaryStatusSeen) runWhenLinkFree(seen);
}

void settleRunningStatuses() {
    WandLink& link = wandLink();
    link.runningStatusesStand = false;
    link.runningStatusesHandedOn = false;
}

void forgetRunningStatuses() {
    settleRunningStatuses();
    handOnNaming(std::nullopt);
}

// The link state is updated before any callback runs, so each finds the new identity in place.
void noteIdentifiedUnderWand(const PacerAddress& who, StatusesAroundAnswer aroundNaming) {
    WandLink& link = wandLink();
    link.identifiedUnderWand = who;
    link.namingOwedSinceReturn = false;
    ++link.identificationsUnderWand;
    noteNamedForKeptPresses(who);
    if (const auto& named = host().pacemakerNamed) named(who);
    handOnNaming(namedUnderWand(who, aroundNaming));
}

void whenNextNamedUnderWand(std::function<void(const NamedUnderWand&)> then) {
    wandLink().waitingForNameUnderWand.push_back([then = std::move(then)](const std::optional<NamedUnderWand>& named) {
        // A lost link arrives as nullopt and drops the callback without running it.
        if (named && then) then(*named);
    });
}

AnswerFacts answerFactsOf(const ExchangeResult& result, AnswerCheck check) {
    AnswerFacts facts;
    facts.namedBefore = result.namedBefore;
    facts.statuses = result.statuses;
    facts.check = check;
    return facts;
}

struct AnswererWatch::State {
    AnswerFacts facts;
    unsigned statusesAtAnswer = 0;
    Then then;

    void finish(const std::optional<NamedUnderWand>& named) {
        if (!then) return;
        if (named) {
            facts.namedAfter = named->pacer;
            facts.namedAfterStatuses = named->statuses;
            facts.shownAfterAnswer = facts.shownAfterAnswer || wandLink().runningStatusesSeen != statusesAtAnswer;
        }
        // Emptying `then` first makes a second finish, from settle() or a late naming, do nothing.
        const Then handOn = std::exchange(then, {});
        handOn(whoAnswered(facts), facts, named);
    }
};

AnswererWatch::AnswererWatch(const AnswerFacts& facts, Then then) : state_(std::make_shared<State>()) {
    state_->facts = facts;
    state_->statusesAtAnswer = wandLink().runningStatusesSeen;
    state_->then = std::move(then);
    // When the facts suffice, `then` runs before the constructor returns.
    if (!answererNeedsNamingAfter(facts)) {
        state_->finish(std::nullopt);
        return;
    }
    // Captures the shared state, not the watch, so the watch may be destroyed while waiting.
    wandLink().waitingForNameUnderWand.push_back(
        [state = state_](const std::optional<NamedUnderWand>& named) { state->finish(named); });
}

void AnswererWatch::settle() { state_->finish(std::nullopt); }

}  // namespace telemetry
