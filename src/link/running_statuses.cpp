#include "link/running_statuses.h"

#include <QElapsedTimer>

#include <algorithm>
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
    const auto waiting = std::exchange(wandLink().waitingForNameUnderWand, {});
    for (const auto& then : waiting)
        if (then) then(named);
}

}  // namespace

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

void forgetRunningStatuses() {
    settleRunningStatuses();
    recordLinkLost();
    handOnNaming(std::nullopt);
}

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
        if (named && then) then(*named);
    });
}

namespace {

std::int64_t nowMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

}  // namespace

void recordRead(std::span<const std::uint8_t> bytes) { wandLink().stream.noteRead(bytes, runningProgramOf, nowMs()); }

std::uint64_t recordRequest(const Request& request, bool whole) {
    std::optional<PacerAddress> addressed;
    constexpr std::size_t kAddressAt = 7;  // type, n, 39 3 3 5 3, then type, serial high, serial low
    if (request.addressed() && request.frame.size() > kAddressAt + 2)
        addressed = PacerAddress{request.frame[kAddressAt], request.frame[kAddressAt + 1],
                                 request.frame[kAddressAt + 2]};
    return wandLink().stream.noteRequest(request.command, addressed, whole, nowMs());
}

void recordUnanswered(std::uint64_t request) { wandLink().stream.noteUnanswered(request, nowMs()); }

void recordLinkLost() { wandLink().stream.noteLinkLost(nowMs()); }

std::span<const StreamItem> recordedStream() { return wandLink().stream.items(); }

bool acceptedInStream(std::uint64_t request) {
    const std::span<const StreamItem> stream = recordedStream();
    return request != 0 && std::any_of(stream.begin(), stream.end(), [request](const StreamItem& item) {
               return item.kind == StreamItem::Kind::Answer && item.request == request && item.accepted;
           });
}

TakerVerdict takerOf(std::uint64_t request, const std::optional<PacerAddress>& meant, bool settled) {
    return whoTook(recordedStream(), request, meant, settled);
}

struct TakerWatch::State {
    std::uint64_t request = 0;
    std::optional<PacerAddress> meant;
    Then then;

    void handOn(const TakerVerdict& verdict) {
        if (const Then handOn = std::exchange(then, {})) handOn(verdict);
    }
    // Told now, or looked at again as the next identification names the
    // pacemaker under the wand (or the link goes).
    static void lookAgain(const std::shared_ptr<State>& state) {
        if (!state->then) return;
        const TakerVerdict verdict = takerOf(state->request, state->meant);
        if (verdict.told != TakerVerdict::Told::NotYet) {
            state->handOn(verdict);
            return;
        }
        wandLink().waitingForNameUnderWand.push_back(
            [state](const std::optional<NamedUnderWand>&) { lookAgain(state); });
    }
};

TakerWatch::TakerWatch(std::uint64_t request, const std::optional<PacerAddress>& meant, Then then)
    : state_(std::make_shared<State>()) {
    state_->request = request;
    state_->meant = meant;
    state_->then = std::move(then);
    State::lookAgain(state_);
}

bool TakerWatch::told() const { return !state_->then; }

void TakerWatch::settle() {
    if (!state_->then) return;
    // Urgent programming the stream cannot give yet waits on for a naming.
    const TakerVerdict verdict = takerOf(state_->request, state_->meant, true);
    if (verdict.told != TakerVerdict::Told::NotYet) state_->handOn(verdict);
}

}  // namespace telemetry
