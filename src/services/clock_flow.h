#pragma once
// Reading and setting the pacemaker's clock: the two requests (cmd_read_clock
// 98 reads block 209, cmd_set_clock 97 writes block 210), the models and PC
// dates they are refused for before anything is sent, and what each reply
// or answer of the user leads to (log entries of type 0 in the newer
// family's log, questions, busy text).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_outcome.h"
#include "link/request_catalogue.h"
#include "services/clock_block.h"
#include "services/service_exchange_step.h"

namespace services {

// Numbered texts of the clock window and its commands.
inline constexpr int kTextClockSet = 76;          // "Set"
inline constexpr int kTextPacerDateTime = 77;     // "Pacemaker Date and Time"
inline constexpr int kTextSystemDateTime = 78;    // "System Date and Time"
inline constexpr int kTextClockRead = 79;         // "Read"
inline constexpr int kTextSetDateTime = 114;      // "Set Date/time"
inline constexpr int kTextOk = 127;               // "OK"
inline constexpr int kTextReading = 167;          // "Reading"
inline constexpr int kTextAskInterrogate = 193;   // "Pacemaker is not Interrogated, Interrogate?"
inline constexpr int kTextNotInterrogated = 194;  // "Pacemaker is not Interrogated"
inline constexpr int kTextClockReadError = 211;   // "Date & Time Read Error"
inline constexpr int kTextClockSetError = 212;    // "Setting Date and Time Error"

// Refusals before anything is sent.
inline constexpr std::string_view kClockModelRefusal = "The selected pacemaker model has no clock";
inline constexpr std::string_view kClockYearRefusal = "The PC's date is out of range for the pacemaker clock";

// The models that keep a clock: the newer family.
bool keepsClock(std::int16_t modelCode);

// A request ready to send, or the question that refuses it.
struct ClockRequest {
    telemetry::Request request;
    std::optional<Question> refusal;
    bool valid() const { return !refusal && request.valid(); }
};

// cmd_read_clock for the pacemaker in use; refused for a model without a clock.
ClockRequest clockReadRequest(std::int16_t modelCode, const telemetry::PacerAddress& pacer);
// cmd_set_clock with the PC's clock `now`, taken when the request is built;
// refused for a model without a clock and for a PC year without a year byte.
ClockRequest clockSetRequest(std::int16_t modelCode, const telemetry::PacerAddress& pacer, const PcDateTime& now);

// One Read of the pacemaker's clock, from its first reply to its end. A
// damaged reply is asked about first and logged only when the user retries;
// a refusal is logged, then asked about; a sound reply that answers nothing
// ends quietly.
class ClockReadRun {
public:
    // `clock`: the clock an acceptance carries (clockBlockFromReply); an
    // acceptance without one counts as a damaged reply.
    ExchangeStep reply(commands::ReplySeen seen, std::optional<ClockBlock> clock);
    ExchangeStep answer(int button);
    // The clock read, once the run has finished.
    const std::optional<ClockBlock>& clock() const { return clock_; }

private:
    enum class Asked : std::uint8_t { Nothing, AfterDamagedReply, AfterRefusal };
    Asked asked_ = Asked::Nothing;
    std::optional<ClockBlock> clock_;
};

// One Set of the pacemaker's clock. Every failure is logged, then asked
// about; a refusal because the pacemaker is not interrogated offers the
// interrogation. A link lost while the Set awaited its answer is logged as
// "Set Date/time Result Unknown:".
class ClockSetRun {
public:
    ExchangeStep reply(commands::ReplySeen seen);
    ExchangeStep answer(int button);

private:
    enum class Asked : std::uint8_t { Nothing, Retry, Interrogate };
    Asked asked_ = Asked::Nothing;
};

// The log text of a clock read: "Date & Time  Reading OK( 5/ 12/ 26-- 8: 25: 40)".
std::string clockReadLogText(const ClockBlock& clock);

}  // namespace services
