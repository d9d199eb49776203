#pragma once
// The statistics commands as the windows start them: the older families'
// read, the newer families' read of one kind, and the reset of both. Each
// runs its flow (stat_flows.h, stat_pages_read.h) to the end: the busy text,
// marker telemetry switched off (and left off), every exchange through the
// link's one exchange, the Retry/Cancel and interrogate questions, the
// command-log entries, and the command state and the link handed back on
// every way out. Each holds the link from start to end, its boxes included:
// started while another command runs, it sends nothing and returns no result.
// The window's own buttons are the caller's.
#include <cstdint>
#include <functional>
#include <optional>

#include "statistics/older_statistics.h"
#include "statistics/stat_flow.h"
#include "statistics/stat_pages.h"

namespace telemetry {
struct ExchangeResult;
}

namespace statistics {

// The exchange's result as a flow takes it. A wand that stayed silent until
// the deadline, or a failed port, is a lost link: its handling has run when
// this returns.
ExchangeReply flowReplyOf(const telemetry::ExchangeResult& result);

// How a flow ended.
enum class FlowEnd : std::uint8_t {
    Succeeded,     // the success entry is logged
    Ended,         // no result: Cancel, a declined question, a quiet end
    Interrogated,  // the user chose to interrogate, and the interrogation ran
    LinkLost       // the link-loss handling has run
};

// The calls into one flow; an empty one ends the flow.
struct FlowCalls {
    std::function<FlowStep(const ExchangeReply&)> onReply;
    std::function<FlowStep(bool)> onConfirmAnswer;
    std::function<FlowStep(bool)> onRetryAnswer;
    std::function<FlowStep(bool)> onInterrogateAnswer;
    // Writes the success entry (its text is step.logText).
    std::function<void(const FlowStep&)> logSuccess;
    // The watchdog stays off for the whole flow, its questions included.
    bool watchdogOffForRun = false;
};

// Carries out the steps of a flow from `first` on, and hands the command
// state and the link back on every way out but a lost link.
FlowEnd runFlow(FlowStep first, const FlowCalls& calls);

// The older families' read; the counters (those of the model's shape read,
// the others as `before`) after a successful read, logged as a type-9 entry.
std::optional<OlderCounters> readOlderCounters(const OlderCounters& before);

// The newer families' read of one kind; the reading (lead values as stored)
// after every page was accepted, logged as one entry of the kind's type.
struct KindRead {
    StatPageData data;   // as stored
    StatPageData shown;  // lead values in ohms
};
std::optional<KindRead> readStatisticsKind(StatKind kind);

// The reset of both families: marker telemetry off, the watchdog stopped,
// the confirmation; "NO" sends nothing, logs nothing and leaves the
// watchdog to the next receive event. True when the pacemaker accepted it.
bool resetStatistics();

}  // namespace statistics
