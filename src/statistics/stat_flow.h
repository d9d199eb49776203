#pragma once
// What the statistics commands hand to the window side: the texts they show
// and log, the outcome of one exchange as they need it, and one step of a
// command's flow (what to send, show, ask or log next). The flows themselves
// are pure state machines; the window side runs the exchange, the boxes and
// the log and feeds each result back.
#include <cstdint>
#include <string>

#include "link/link_frame.h"
#include "link/request_catalogue.h"

namespace statistics {

// Numbered texts of the statistics windows and commands.
inline constexpr int kTextStatistics = 106;       // "Statistics": both windows' caption
inline constexpr int kTextRead = 79;              // "Read"
inline constexpr int kTextReset = 110;            // "Reset"
inline constexpr int kTextPrint = 126;            // "Print"
inline constexpr int kTextCountsTab = 57;         // "Counts"
inline constexpr int kTextHistogramTab = 95;      // "Histogram"
inline constexpr int kTextOrderInProgress = 148;  // "Order in Progress >>>>"
inline constexpr int kTextReadOk = 165;           // "Statistics Read OK"
inline constexpr int kTextResetOk = 166;          // "Statistics Reset OK"
inline constexpr int kTextConfirmReset = 176;     // "Please confirm to reset internal counters"
inline constexpr int kTextLeadMonitorOff = 177;   // "Lead Monitoring is not enabled"
inline constexpr int kTextNotInterrogated = 193;  // "Pacemaker is not Interrogated, Interrogate?"
inline constexpr int kTextReadError = 209;        // "Reading Statistics Error"
inline constexpr int kTextResetError = 210;       // "Statistics Reset Error"

// The texts behind those numbers, as the text table holds them; the flows
// carry the numbers, the window side looks them up.
inline constexpr char kReadOkText[] = "Statistics Read OK";
inline constexpr char kResetOkText[] = "Statistics Reset OK";
inline constexpr char kReadErrorText[] = "Reading Statistics Error";
inline constexpr char kResetErrorText[] = "Statistics Reset Error";
// The reset's entry when the link was lost while it awaited its answer.
inline constexpr char kResetUnknownLogText[] = "Statistics Reset Result Unknown:";
inline constexpr char kConfirmResetText[] = "Please confirm to reset internal counters";
inline constexpr char kNotInterrogatedText[] = "Pacemaker is not Interrogated, Interrogate?";
inline constexpr char kLeadMonitorOffText[] = "Lead Monitoring is not enabled";

// Command-log entry types written here.
inline constexpr std::uint8_t kEntryMessage = 0;

// One exchange as a statistics flow sees it: the replies extraction put at
// the front of RxBuf (RxBuf is emptied before each request, so nothing in it
// is older than this exchange), or a lost link (a failed port, or a wand that
// stayed silent until the deadline; the link-loss handling takes over).
struct ExchangeReply {
    bool linkLost = false;
    bool cutOff = false;  // lost after the request went out: whether it was carried out is unknown
    // The wand took only part of the request within its time: it may have
    // reached the pacemaker (no reply came).
    bool partlyTaken = false;
    telemetry::RxBuffer rx{};
    int extracted = 0;
};

// What a flow asks the window side to do next.
enum class FlowAction : std::uint8_t {
    SendRequest,     // run `request` through the exchange; feed the result to onReply
    AskConfirm,      // box `boxTextId` + "!!" with "Yes"/"NO" (icon "crit"); answer to onConfirmAnswer
    ShowError,       // log `logText` (type 0, header not rewritten), then box `boxTextId` with
                     // "Retry"/"Cancel" (icon "info"); answer to onRetryAnswer
    AskInterrogate,  // box text 193 with "Yes"/"No" (icon "info"); nothing logged; answer to
                     // onInterrogateAnswer
    Succeeded,       // busy window shows `busyTextId` and closes after 1 s; command state on; log
                     // `logText` with `logRecType` (header rewritten); the flow has ended
    ShowUnknown,     // log `logText` (type 0, header not rewritten), then box `boxText` with "OK"
                     // (icon "crit"): whether the request was carried out is unknown; the flow has ended
    Finished,        // the flow has ended without a result (interrogate when `interrogate`)
    LinkLost         // log `logText` when there is one (type 0, header not rewritten); the
                     // link-loss handling runs; the flow has ended
};

struct FlowStep {
    FlowAction action = FlowAction::Finished;
    telemetry::Request request;   // SendRequest
    int boxTextId = 0;            // AskConfirm, ShowError, AskInterrogate
    int busyTextId = 0;           // Succeeded
    std::string boxText;          // ShowUnknown
    std::string logText;          // ShowError, ShowUnknown, Succeeded, LinkLost: the entry's message, ":" included
    std::uint8_t logRecType = 0;  // Succeeded
    bool interrogate = false;     // Finished: the user asked for an interrogation
};

}  // namespace statistics
