/*
 * Decides what a pacemaker command does after each exchange, without sending, showing or logging
 * anything itself. The interrogation feeds every reply to the step function, which names the next
 * request, a reply to take apart or a failure; the failure is then looked up as a message number.
 * Replies are unpacked behind one shared bounds check, so a short or cut-off reply gives no
 * identity and leaves the parameter image untouched. Writes and resets have simpler step functions
 * of their own. The fallback's model steps come from a fixed table of serial ranges. No state is
 * kept between calls, so the caller carries what was sent last and whether an identification came
 * before.
 */
#include "commands/command_outcome.h"

#include <algorithm>
#include <array>
#include <limits>

#include "link/interface_texts.h"
#include "link/reply_extraction.h"
#include "link/request_catalogue.h"

namespace commands {

namespace {

// Position of the first data byte of a reply: status, n, echo, data.
constexpr int kDataOffset = 3;
// Bytes of a reply's payload before its parameter bytes: echo, code, serial.
constexpr int kIdentityPayload = 4;
constexpr std::size_t kIdentityImageAt = 7;

// The payload of the reply at `pos` lies inside the buffer and carries at
// least the echo and the identity.
bool holdsIdentity(const telemetry::RxBuffer& rx, int pos, std::uint8_t length) {
    // A negative position has to go first: the cast below would turn it into a huge unsigned
    // number.
    if (pos < 0 || length < kIdentityPayload) return false;
    // The 2 stands for the status and length bytes, which `length` does not count. At pos 0, a
    // length of 29 needs a buffer of at least 31 bytes.
    return static_cast<std::size_t>(pos) + 2 + length <= rx.size();
}

}  // namespace

// Works in two stages: a reply that was not accepted is settled by its kind, and only an accepted
// one is judged by the request it answers. The caller must therefore keep `sent` in step with the
// request it last handed to the exchange.
InterrogationStep interrogationStep(InterrogationSent sent, ReplySeen reply, bool identifiedBefore) {
    using S = InterrogationStep;
    switch (reply.kind) {
        case Reply::LinkLost:
            return S::LinkLost;
        case Reply::BadCrc:
            return S::InterrogationError;
        case Reply::NoReply:
            return S::TelemetryError;
        case Reply::Refused:
            // Only the read and the identification have refusals of their own;
            // a refused stop or confirmation is no reply the road knows.
            if (sent == InterrogationSent::Read && reply.reason == telemetry::kReasonNotInterrogated)
                return identifiedBefore ? S::InterrogationError : S::SendIdentify;
            // A read refused as not interrogated has already returned above, so that reason
            // arrives here only for an identification, where it counts as an interrogation error.
            if (sent == InterrogationSent::Read || sent == InterrogationSent::Identify)
                return reply.reason == telemetry::kReasonReposition ? S::RepositionWand : S::InterrogationError;
            return S::TelemetryError;
        case Reply::Accepted:
            break;
    }
    switch (sent) {
        case InterrogationSent::Read:
            return S::TakeImage;
        case InterrogationSent::Identify:
            return S::TakeIdentity;
        case InterrogationSent::Stop:
            return S::SendStopConfirm;
        case InterrogationSent::StopConfirm:
            return S::NewAttempt;
    }
    // Reached only if `sent` holds none of the enumerators; the function still has to return a
    // step.
    return S::TelemetryError;
}

std::optional<PacerIdentity> replyIdentity(const telemetry::RxBuffer& rx, int pos, std::uint8_t length) {
    if (!holdsIdentity(rx, pos, length)) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(pos + kDataOffset);
    return PacerIdentity{rx[at], rx[at + 1], rx[at + 2]};
}

// Checks before it writes, so a reply without an identity changes nothing in `image`. Elements
// behind the copied bytes are not cleared here; the interrogation zeroes them beforehand, so that
// a short reply leaves no bytes of an earlier pacemaker.
std::optional<PacerIdentity> takeReadReply(const telemetry::RxBuffer& rx, int pos, std::uint8_t length,
                                           ParamImage& image) {
    const auto identity = replyIdentity(rx, pos, length);
    if (!identity) return std::nullopt;
    image[kIdentityImageAt] = identity->code;
    image[kIdentityImageAt + 1] = identity->serHi;
    image[kIdentityImageAt + 2] = identity->serLo;
    // The identity check guarantees a length of at least 4, so the subtraction cannot go negative.
    // Length 14 copies 10 bytes, length 4 copies none, and length 40 is capped at 25.
    const std::size_t carried = std::min<std::size_t>(length - kIdentityPayload, kImageReadBytes);
    // The extra 3 skips the code and the two serial bytes: at pos 0 the parameters start at index
    // 6.
    const auto from = rx.begin() + pos + kDataOffset + 3;
    std::copy_n(from, carried, image.begin() + telemetry::kImageParamStart);
    return identity;
}

FailureText commandFailure(CommandKind kind) {
    switch (kind) {
        case CommandKind::Interrogation:
            return {kTextInterrogationError, false};
        case CommandKind::Programming:
            return {kTextProgrammingError, true};
        case CommandKind::Urgent:
            return {kTextUrgentError, true};
        case CommandKind::Reset:
            return {kTextResetError, false};
    }
    return {kTextInterrogationError, false};
}

// The names returned are views of string literals, so they stay valid however long the caller
// keeps them. They are worded to stand inside a sentence, as in "the pacemaker reset stops".
StoppedCommand stoppedCommand(telemetry::Command at) {
    using C = telemetry::Command;
    // Error texts of the commands without a constant of their own here.
    constexpr int kTextActivityError = 188, kTextImpedanceError = 191, kTextMarkerModeError = 195,
                  kTextReadingInfoError = 203, kTextThresholdError = 206, kTextTemporaryError = 208,
                  kTextStatisticsReadError = 209, kTextStatisticsResetError = 210, kTextClockReadError = 211,
                  kTextClockSetError = 212, kTextWritingInfoError = 214;
    switch (at) {
        case C::WriteParameters:
            return {"the programming", commandFailure(CommandKind::Programming)};
        case C::Urgent:
            return {"urgent programming", commandFailure(CommandKind::Urgent)};
        case C::Reset:
        case C::ResetCheck:
            return {"the pacemaker reset", commandFailure(CommandKind::Reset)};
        case C::ReadImplantInfo:
            return {"the implant data read", {kTextReadingInfoError, false}};
        case C::WriteBlock:
            return {"the implant data write", {kTextWritingInfoError, true}};
        case C::ReadStatistics:
            return {"the statistics read", {kTextStatisticsReadError, false}};
        case C::ResetStatistics:
            return {"the statistics reset", {kTextStatisticsResetError, false}};
        case C::SetClock:
            return {"the setting of the date and time", {kTextClockSetError, false}};
        case C::ReadClock:
            return {"the reading of the date and time", {kTextClockReadError, false}};
        case C::Impedance:
            return {"the impedance measurement", {kTextImpedanceError, false}};
        case C::Activity:
            return {"the activity read", {kTextActivityError, false}};
        case C::MarkerOn:
        case C::MarkerOff:
            return {"the marker switch", {kTextMarkerModeError, false}};
        case C::ThresholdStep:
        case C::ThresholdEnd:
            return {"the threshold test", {kTextThresholdError, false}};
        case C::TempStart:
        case C::TempEnd:
        case C::TempEndDual:
            return {"temporary programming", {kTextTemporaryError, false}};
        // Catches the interrogation's own requests, such as the image read, but also every command
        // without a case above; a newly added command is reported as an interrogation until it
        // gets its own case.
        default:
            return {"the interrogation", commandFailure(CommandKind::Interrogation)};
    }
}

// The interrogation's failure exit dereferences this result untested, so it may be entered only
// with one of the three steps listed here. A new failing step needs its case here first.
std::optional<FailureText> interrogationFailure(InterrogationStep step) {
    switch (step) {
        case InterrogationStep::InterrogationError:
            return FailureText{kTextInterrogationError, false};
        case InterrogationStep::RepositionWand:
            return FailureText{kTextRepositionWand, false};
        case InterrogationStep::TelemetryError:
            return FailureText{kTextTelemetryError, false};
        default:
            return std::nullopt;
    }
}

std::string resultUnknownText(std::string_view what) { return std::string(what) + " Result Unknown:"; }

// `mayHold` is placed straight after "which", so it has to be a verb phrase. The views are turned
// into strings because `+` does not join a string and a view directly.
std::string partlyTakenText(std::string_view what, std::string_view mayHold) {
    return std::string(what) + " Result Unknown: " + telemetry::requestPartlyTakenText() + ", which " +
           std::string(mayHold) + ". Interrogate the pacemaker before anything else.";
}

// Only the kind and the refusal reason count here. `cutOff`, `notTaken` and `partlyTaken` do not
// change the step, so a caller that tells those cases apart must look at them itself.
CommandStep writeStep(ReplySeen reply) {
    switch (reply.kind) {
        case Reply::Accepted:
            return CommandStep::Succeeded;
        case Reply::Refused:
            return reply.reason == telemetry::kReasonNotInterrogated ? CommandStep::AskInterrogate
                                                                     : CommandStep::Failed;
        case Reply::BadCrc:
            return CommandStep::Failed;
        case Reply::NoReply:
            return CommandStep::ResultUnknown;
        case Reply::LinkLost:
            return CommandStep::LinkLost;
    }
    return CommandStep::Failed;
}

// Unlike a write, a reset never ends as result unknown or with the offer to interrogate, and the
// refusal reason is not looked at.
CommandStep resetStep(ReplySeen reply) {
    switch (reply.kind) {
        case Reply::Accepted:
            return CommandStep::Succeeded;
        case Reply::LinkLost:
            return CommandStep::LinkLost;
        case Reply::Refused:
        case Reply::BadCrc:
        case Reply::NoReply:
            return CommandStep::Failed;
    }
    return CommandStep::Failed;
}

namespace {

// Serial ranges of the fallback, half-open [from, to), tested in this order;
// every range that holds applies, so a later one overrides an earlier one.
struct EriRange {
    std::int32_t from;
    std::int32_t to;
    EriStep step;
};
// With the lowest 32-bit value as `from`, the lower test holds for every serial, negative ones
// included.
constexpr std::int32_t kNoLowerBound = std::numeric_limits<std::int32_t>::min();
// The row ending at 300 lies wholly inside the one ending at 8000 and must stay behind it: serial
// 250 matches both and has to finish with model code 6, not 2. The other rows do not overlap, so
// their order does not matter.
constexpr std::array<EriRange, 8> kEriRanges = {{
    {41000, 42000, {10, DefaultRoutine::POR_quelo}},
    {40000, 41000, {5, DefaultRoutine::POR_halvor}},
    {8001, 9999, {9, DefaultRoutine::POR_trvAM}},
    {10001, 20000, {11, DefaultRoutine::POR_trvM}},
    {kNoLowerBound, 8000, {2, DefaultRoutine::POR_trv_4472}},
    {20001, 30000, {3, DefaultRoutine::POR_trv_4172}},
    {30001, 40000, {4, DefaultRoutine::POR_miroka}},
    {kNoLowerBound, 300, {6, DefaultRoutine::POR_dadeza}},
}};

// This value lies above the highest range, which ends before 42000, so it would yield no fallback
// steps either.
constexpr std::int32_t kNoSerialEntered = 65535;

}  // namespace

// Collects every match instead of stopping at the first, because the caller applies the steps one
// after another and the last one stands. Serial 41500 gives the single step with model code 10;
// serial 250 gives 2, then 6.
std::vector<EriStep> eriFallbackSteps(std::int32_t serial) {
    std::vector<EriStep> steps;
    for (const EriRange& r : kEriRanges)
        if (serial >= r.from && serial < r.to) steps.push_back(r.step);
    return steps;
}

// Only the one marker value means that nothing was entered. Zero counts as an entered serial and
// goes on to match both ranges without a lower bound.
bool eriSerialEntered(std::int32_t codeNumber) { return codeNumber != kNoSerialEntered; }

}  // namespace commands
