/*
 * Carries out the steps that the statistics flows hand back: it talks to the link, shows the
 * boxes, keeps the busy text and writes the log. Each command claims the link, builds its flow on
 * the stack, binds the flow's methods into a FlowCalls and enters runFlow. There one step is
 * carried out, its result goes to the matching call, and the step returned comes next, until one
 * ends the run. A command takes its result from the flow after FlowEnd::Succeeded and from no
 * other ending.
 */
#include "statistics/stat_commands.h"

#include <algorithm>
#include <optional>

#include "cmdlog/cmdlog.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "link/link.h"
#include "model/app_state.h"
#include "model/command_state.h"
#include "platform/busy_indicator.h"
#include "platform/user_dialogs.h"
#include "statistics/older_stat_log.h"
#include "statistics/stat_flows.h"
#include "statistics/stat_pages_read.h"

namespace statistics {

namespace {

// The length is passed along, so the text does not end at a null byte; each byte becomes one
// character.
QString latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// One attempt's start: the commands off, the busy text, marker telemetry off.
void beforeSending() {
    setCommandState(false, false);
    commands::busyText(kTextOrderInProgress, false);
    if (commands::markerOffForCommand()) commands::busyText(kTextOrderInProgress, false);
}

// Returns what showMessage returns. The callers compare it with 1 for the first button, so every
// other result counts as the declining answer.
int ask(int textId, const QString& suffix, const char* first, const char* second, const char* icon) {
    return showMessage(commands::text(textId) + suffix, QString::fromLatin1(first), QString::fromLatin1(second),
                       QString::fromLatin1(icon));
}

}  // namespace

ExchangeReply flowReplyOf(const telemetry::ExchangeResult& result) {
    ExchangeReply reply;
    // seen() runs the link-loss handling for a silent wand.
    const commands::ReplySeen seen = commands::seen(result);
    // On a lost link rx stays empty and extracted stays 0, so a flow has to test linkLost before
    // it judges the reply.
    if (seen.kind == commands::Reply::LinkLost) {
        reply.linkLost = true;
        reply.cutOff = seen.cutOff;
        return reply;
    }
    reply.partlyTaken = seen.partlyTaken;
    reply.rx = result.rx;
    reply.extracted = result.extracted;
    return reply;
}

FlowEnd runFlow(FlowStep step, const FlowCalls& calls) {
    // Taken before the first step, because beforeSending switches both commands off and the state
    // from before is needed for a run without a result.
    const CommandState before = appState().commandState;
    // Engaged just for a flow that sets watchdogOffForRun. It is taken ahead of the loop, so it
    // already covers a confirmation box shown before the first request.
    std::optional<telemetry::LinkModeHold> quiet;
    if (calls.watchdogOffForRun) quiet.emplace(telemetry::kQuietMode);
    bool sent = false;
    FlowEnd end = FlowEnd::Ended;
    bool running = true;
    // A box's answer leads to the flow's next step; a flow that does not
    // follow that answer ends there.
    const auto follow = [&](const std::function<FlowStep(bool)>& next, bool answer) {
        if (next)
            step = next(answer);
        else
            running = false;
    };
    while (running) {
        // While an urgent programming waits, the flow asks nothing more.
        const bool asks = step.action == FlowAction::AskConfirm || step.action == FlowAction::AskInterrogate;
        // Leaves the loop itself, not the switch, with end still Ended, so the cleanup below
        // restores the commands as after a declined question.
        if (asks && telemetry::urgentProgrammingWaits()) break;
        switch (step.action) {
            case FlowAction::SendRequest: {
                beforeSending();
                // Set ahead of the exchange, so a run whose exchange yielded to an urgent
                // programming still counts as sent and hands the link back.
                sent = true;
                const telemetry::ExchangeResult result = telemetry::exchange(step.request);
                // An urgent programming goes first: the flow stops here.
                if (commands::yielded(result)) {
                    // The break below leaves just the switch; clearing running is what stops the
                    // loop.
                    running = false;
                    break;
                }
                const ExchangeReply reply = flowReplyOf(result);
                if (!calls.onReply) return reply.linkLost ? FlowEnd::LinkLost : FlowEnd::Ended;
                step = calls.onReply(reply);
                break;
            }
            case FlowAction::AskConfirm:
                follow(calls.onConfirmAnswer, ask(step.boxTextId, QStringLiteral("!!"), "Yes", "NO", "crit") == 1);
                break;
            case FlowAction::ShowError:
                commands::logEvent(latin1(step.logText), kEntryMessage, true);
                // The error entry is already in the log at this point. Only the box and its Retry
                // are dropped, and the flow ends as Ended.
                if (telemetry::urgentProgrammingWaits()) {
                    running = false;
                    break;
                }
                follow(calls.onRetryAnswer, ask(step.boxTextId, QString(), "Retry", "Cancel", "info") == 1);
                break;
            case FlowAction::ShowUnknown:
                commands::logEvent(latin1(step.logText), kEntryMessage, true);
                // The busy window goes before the box opens. The end stays Ended, so the command
                // state from before returns once the user has answered.
                closeBusy();
                showMessage(latin1(step.boxText), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
                running = false;
                break;
            case FlowAction::AskInterrogate:
                follow(calls.onInterrogateAnswer, ask(step.boxTextId, QString(), "Yes", "No", "info") == 1);
                break;
            case FlowAction::Succeeded:
                commands::busyText(step.busyTextId, true);
                // Sets the command state for a success. With end at Succeeded the restore after
                // the loop is passed over and cannot undo it.
                commands::commandStateAfterSuccess();
                if (calls.logSuccess) calls.logSuccess(step);
                end = FlowEnd::Succeeded;
                running = false;
                break;
            case FlowAction::Finished:
                if (step.interrogate) {
                    // Inside the command's hold of the link.
                    commands::runInterrogation();
                    // Like a success, this keeps the restore after the loop from overwriting the
                    // command state that the interrogation left.
                    end = FlowEnd::Interrogated;
                }
                running = false;
                break;
            // Returns past the cleanup below: flowReplyOf has already run the link-loss handling
            // through seen(), so the old command state must not come back over it. A read carries
            // no log text here; a reset that was cut off does.
            case FlowAction::LinkLost:
                if (!step.logText.empty()) commands::logEvent(latin1(step.logText), kEntryMessage, true);
                closeBusy();
                return FlowEnd::LinkLost;
        }
    }
    if (end == FlowEnd::Ended) {
        // Nothing came of it: the busy text goes and the commands are as before.
        if (busyShown() && !busyClosing()) closeBusy();
        setCommandState(before.pacemakerCommands, before.interrogation);
    }
    // A command that never sent (a declined reset) leaves the watchdog to
    // the next receive event.
    if (quiet) {
        // For example, "NO" to the reset passes 0, while "Yes" followed by Cancel on an error
        // passes kWatchdogAfterCommandMs.
        quiet->setWatchdogAfter(sent ? kWatchdogAfterCommandMs : 0);
        quiet->release();
    }
    if (sent) commands::handBackLink();
    return end;
}

std::optional<OlderCounters> readOlderCounters(const OlderCounters& before) {
    // The claim lives until the function returns, so retries and boxes run under the same hold.
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return std::nullopt;  // another command runs
    const AppState& s = appState();
    OlderStatRead flow(s.ModelCode, commands::currentAddress(), before);
    FlowCalls calls;
    // The lambdas refer to the local flow. That holds because runFlow calls them before it
    // returns, while flow is still in scope.
    calls.onReply = [&flow](const ExchangeReply& r) { return flow.onReply(r); };
    calls.onRetryAnswer = [&flow](bool retry) { return flow.onRetryAnswer(retry); };
    calls.onInterrogateAnswer = [&flow](bool yes) { return flow.onInterrogateAnswer(yes); };
    calls.logSuccess = [&flow](const FlowStep& step) {
        // onReply has stored the new counters before it returns the success step, so the entry
        // gets the new values. The fields are filled before the entry is logged.
        fillCounterFields(commandLog().LogEntry, flow.counters());
        logCommandEvent(latin1(step.logText), step.logRecType, false);
    };
    if (runFlow(flow.start(), calls) != FlowEnd::Succeeded) return std::nullopt;
    return flow.counters();
}

std::optional<KindRead> readStatisticsKind(StatKind kind) {
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return std::nullopt;  // another command runs
    const AppState& s = appState();
    // The record's bytes after the kind's layout come from the parameter
    // image, as the log has always kept them; the image itself is not touched.
    StatPageBlock staging{};
    // Copies as many bytes as a staging block holds, starting at kLogParaFirst, so ParaImage must
    // reach at least that far. A different block size moves the end of this range too.
    std::copy_n(s.ParaImage.begin() + kLogParaFirst, staging.size(), staging.begin());
    StatPagesRead flow(kind, commands::currentAddress(), staging);
    FlowCalls calls;
    calls.onReply = [&flow](const ExchangeReply& r) { return flow.onReply(r); };
    calls.onRetryAnswer = [&flow](bool retry) { return flow.onRetryAnswer(retry); };
    calls.onInterrogateAnswer = [&flow](bool yes) { return flow.onInterrogateAnswer(yes); };
    calls.logSuccess = [&flow](const FlowStep& step) {
        // Logs the flow's block, which started as the staging copy, rather than the decoded data
        // returned to the caller.
        logCommandEventWithData(latin1(step.logText), step.logRecType, false, flow.block());
    };
    if (runFlow(flow.start(), calls) != FlowEnd::Succeeded) return std::nullopt;
    return KindRead{flow.data(), flow.shownData()};
}

bool resetStatistics() {
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return false;  // another command runs
    // Runs before the confirmation box, so marker telemetry is switched off even when the user
    // then answers "NO". beforeSending repeats the call for each attempt.
    commands::markerOffForCommand();
    StatReset flow(commands::currentAddress());
    FlowCalls calls;
    calls.watchdogOffForRun = true;
    calls.onConfirmAnswer = [&flow](bool yes) { return flow.onConfirmAnswer(yes); };
    calls.onReply = [&flow](const ExchangeReply& r) { return flow.onReply(r); };
    calls.onRetryAnswer = [&flow](bool retry) { return flow.onRetryAnswer(retry); };
    calls.onInterrogateAnswer = [&flow](bool yes) { return flow.onInterrogateAnswer(yes); };
    // Captures nothing, since the reset's entry carries only its text and type.
    calls.logSuccess = [](const FlowStep& step) { logCommandEvent(latin1(step.logText), step.logRecType, false); };
    return runFlow(flow.start(), calls) == FlowEnd::Succeeded;
}

}  // namespace statistics
