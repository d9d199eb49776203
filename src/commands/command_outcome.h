#pragma once
// What the pacemaker commands (interrogation, programming, urgent
// programming, reset) do with the answer of each exchange: the next request,
// the success, or the failure with its message and command-log entry. Also
// the pieces of the replies they take apart, and the serial ranges of the
// elective-replacement fallback. Pure logic; the windows apply the results.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_frame.h"
#include "link/request_catalogue.h"
#include "model/model_catalogue.h"
#include "model/param_image.h"

namespace commands {

// What one exchange brought back, as the commands tell it apart.
enum class Reply : std::uint8_t {
    Accepted,  // status 4 with the request's echo
    Refused,   // status 5 with the request's echo; `reason` says why
    BadCrc,    // the first frame (or nothing at all) failed its CRC, or the request could not be sent
    NoReply,   // sound frames, none answering the request
    LinkLost   // the wand went silent or the port failed: the link-loss handling ends the command
};

struct ReplySeen {
    Reply kind = Reply::BadCrc;
    std::uint8_t reason = 0;
    // With LinkLost: the link went after the request had gone out (the port
    // failed or closed under the wait, or the wand stayed silent), so the
    // pacemaker may or may not have carried it out.
    bool cutOff = false;
    // With BadCrc: the wand took nothing of the request (nothing of it
    // reached the pacemaker), or only part of it (it may have reached the
    // pacemaker), within the request's time.
    bool notTaken = false;
    bool partlyTaken = false;
};

// ---- Interrogation

// The requests one interrogation sends, in the order a fresh pacemaker needs them.
enum class InterrogationSent : std::uint8_t { Read, Identify, Stop, StopConfirm };

enum class InterrogationStep : std::uint8_t {
    SendIdentify,        // the read was refused as not interrogated
    TakeIdentity,        // identification accepted: learn the code and serial
    SendStopConfirm,     // stop accepted
    NewAttempt,          // stop confirmation accepted: read again with the code learned
    TakeImage,           // read accepted
    RepositionWand,      // refusal with reason 100
    InterrogationError,  // refusal of the read or identification, damaged reply
    TelemetryError,      // a sound reply that answers nothing this command waits for
    LinkLost
};

// `identifiedBefore`: this attempt follows an identification the pacemaker
// accepted. A read it then still refuses as not interrogated is an error, so
// the identification road is never taken round and round.
InterrogationStep interrogationStep(InterrogationSent sent, ReplySeen reply, bool identifiedBefore = false);

// Telemetry code and serial number a read or identification acceptance
// carries right after its echo.
struct PacerIdentity {
    std::uint8_t code = 0;
    std::uint8_t serHi = 0;
    std::uint8_t serLo = 0;
    std::uint16_t serial() const { return static_cast<std::uint16_t>(256 * serHi + serLo); }
};

// The identity in the reply at `pos` (status byte) of `length` n; none when
// the reply is too short to hold it or reaches past the buffer.
std::optional<PacerIdentity> replyIdentity(const telemetry::RxBuffer& rx, int pos, std::uint8_t length);

// Number of parameter bytes a read acceptance copies into the image.
constexpr std::size_t kImageReadBytes = 25;

// Takes a read acceptance apart: the identity goes to image elements 7, 8
// and 9, and exactly the parameter bytes the reply carries (at most 25) to
// elements 19 onward; the elements behind them keep their values. None when
// the reply holds no identity.
std::optional<PacerIdentity> takeReadReply(const telemetry::RxBuffer& rx, int pos, std::uint8_t length,
                                           ParamImage& image);

// ---- Failures and successes of every command

enum class CommandKind : std::uint8_t { Interrogation, Programming, Urgent, Reset };

// How a failure is shown and logged: message text number, whether the log
// text ends with ":", the buttons offered (Retry and Cancel for all of them).
struct FailureText {
    int textId;
    bool logColon;
};

inline constexpr int kTextOrderInProgress = 148;
inline constexpr int kTextInterrogationOk = 160;
inline constexpr int kTextInterrogationError = 201;
inline constexpr int kTextRepositionWand = 216;
inline constexpr int kTextTelemetryError = 199;
inline constexpr int kTextUnknownModel = 189;
inline constexpr int kTextInvalidMode = 135;
inline constexpr int kTextInvalidValue = 215;
inline constexpr int kTextProgrammingOk = 161;
inline constexpr int kTextProgrammingError = 200;
inline constexpr int kTextNotInterrogated = 193;
inline constexpr int kTextUrgentProgramming = 103;
inline constexpr int kTextUrgentOk = 159;
inline constexpr int kTextUrgentError = 202;
inline constexpr int kTextConfirmReset = 152;
inline constexpr int kTextResetOk = 153;
inline constexpr int kTextResetError = 190;

// The failure every command but the interrogation reports (the
// interrogation has three, see interrogationFailure).
FailureText commandFailure(CommandKind kind);

// A command a move of the wand stopped, named by the request that met a
// running program's statuses: what is told to have stopped ("the pacemaker
// reset"), and its error entry.
struct StoppedCommand {
    std::string_view what;
    FailureText failure;
};
StoppedCommand stoppedCommand(telemetry::Command at);
// The interrogation's failure for a step that is one; none for other steps.
std::optional<FailureText> interrogationFailure(InterrogationStep step);

// Command-log entry types.
inline constexpr std::uint8_t kEntryEvent = 0;
inline constexpr std::uint8_t kEntryInterrogation = 1;
inline constexpr std::uint8_t kEntryProgramming = 2;
inline constexpr std::uint8_t kEntryUrgentNewer = 3;

// The MRI remark the programming entry carries when the set is MRI safe.
inline constexpr char kMriSafeRemark[] = "(MRI Safe)";

// ---- Programming, urgent programming, reset

enum class CommandStep : std::uint8_t {
    Succeeded,       // the request was accepted
    AskInterrogate,  // refused as not interrogated: offer to interrogate
    Failed,          // refused, damaged or (reset) unanswered: log and offer Retry
    ResultUnknown,   // no reply answered the write (none, or only "in progress"): whether
                     // the pacemaker took it is unknown until it is interrogated
    LinkLost
};

// The command-log text of a write whose answer never came (none arrived, or
// the link was lost while it was awaited), so that whether the pacemaker
// carried it out is unknown: "<what> Result Unknown:".
std::string resultUnknownText(std::string_view what);
// The notice of a request the wand took only part of: "<what> Result
// Unknown: the wand took only part of the request, so it may have reached
// the pacemaker, which <mayHold>. Interrogate the pacemaker before anything
// else."
std::string partlyTakenText(std::string_view what, std::string_view mayHold);

// Programming and urgent programming: a refusal with reason 79 asks to
// interrogate; a reply that answers nothing leaves the result unknown.
CommandStep writeStep(ReplySeen reply);
// Reset check and reset: every refusal fails, and so does a reply that
// answers nothing (the link is handed back and the failure reported).
CommandStep resetStep(ReplySeen reply);

// ---- Elective-replacement fallback

struct EriStep {
    std::int16_t modelCode;
    DefaultRoutine routine;
};

// The model codes and default routines the fallback applies, in order, for
// a serial entered at start-up; empty for a serial no range holds.
std::vector<EriStep> eriFallbackSteps(std::int32_t serial);

// True when the start-up number names a pacemaker (65535 means none).
bool eriSerialEntered(std::int32_t codeNumber);

}  // namespace commands
