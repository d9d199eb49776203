#pragma once
// One lead impedance measurement as pure steps: the refusal in pacing modes
// without output, the request asking for the channels of the model and mode,
// the search of the received replies for its answer, and what each way the
// exchange can end shows, logs and leaves behind.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/request_catalogue.h"
#include "services/impedance_conversion.h"

namespace impedance {

// Numbered texts of the measurement.
inline constexpr int kTextNoOutputMode = 155;      // "Can not measure impedance in this mode"
inline constexpr int kTextReading = 167;           // "Reading" (busy window)
inline constexpr int kTextImpedanceError = 191;    // "Impedance Error"
inline constexpr int kTextImpedanceTimeout = 192;  // "Impedance Error, Timeout"
inline constexpr int kTextAskInterrogate = 193;    // "Pacemaker is not Interrogated, Interrogate?"

// Command-log entry types of a measurement: an accepted measurement of the
// newer family has its own type; every other entry is an event.
inline constexpr std::uint8_t kEntryEvent = 0;
inline constexpr std::uint8_t kEntryImpedanceNewer = 4;

// The mode button's captions of the modes without output: nothing can be measured.
bool modeWithoutOutput(std::string_view modeCaption);

// The impedance request (`cmd_impedance`) for the model, the working mode
// index and bi-ventricular pacing (working `lbiv` -1). Its last byte is the
// number of readings the acceptance carries.
telemetry::Request impedanceRequest(const telemetry::PacerAddress& pacer, std::int16_t modelCode,
                                    std::int16_t modeIndex, bool biv);

// How the exchange of one measurement ended, as the measurement tells it apart.
enum class AnswerKind : std::uint8_t {
    Accepted,  // an acceptance with a length the model's rules read
    Refused,   // a refusal of the impedance command; `reason` says why
    BadCrc,    // the first reply frame (or nothing at all) failed its CRC
    NoReply,   // sound frames, none a readable answer (an acceptance of another length included)
    Timeout    // the wand sent nothing usable before the deadline
};

struct ImpedanceAnswer {
    AnswerKind kind = AnswerKind::NoReply;
    std::uint8_t reason = 0;     // of a refusal
    ImpedanceReadings readings;  // of an acceptance
};

// Searches the replies extraction put at the front of `rxBuf` (its first
// `extracted` bytes; nothing behind them is read) frame by frame. The first
// frame's CRC decides between a damaged answer and the search; later frames
// count only when their CRC is right and they start at or before position
// 96. At each frame, in this order: a refusal of command 100; for the newer
// family an acceptance of any length; for the others an acceptance with one
// or two readings. An acceptance of the newer family with a length outside
// 2 to 4 is no readable answer (NoReply).
ImpedanceAnswer findImpedanceAnswer(std::span<const std::uint8_t> rxBuf, int extracted, std::int16_t modelCode);

// What answer 1 of the result box does.
enum class FirstButton : std::uint8_t {
    Ends,        // "OK": the measurement ends
    Retry,       // "Retry": a new pass from the start (busy window, markers, mode check)
    Interrogate  // "Yes": interrogate now, then the measurement ends
};

// A command-log entry of the measurement.
struct LogEntry {
    std::string text;
    std::uint8_t recordType = kEntryEvent;
    bool keepHeader = false;  // SkipLogHeader: the log file's header stays as it is
    bool operator==(const LogEntry&) const = default;
};

// What one pass of the measurement ends with.
struct ImpedanceOutcome {
    std::string boxText;
    std::string button1, button2;  // button2 empty: one button
    std::string icon;              // "info" or "crit"
    FirstButton onFirst = FirstButton::Ends;
    std::optional<LogEntry> log;  // none: nothing logged
    bool markersBackOn = true;    // false: marker telemetry stays off at the end (after a refusal)
    ChannelResults results;       // result texts kept for the report
};

// The box of a mode without output: text 155 with "OK"; nothing sent or logged.
ImpedanceOutcome noOutputModeOutcome();

// The outcome of an exchange's answer: the acceptance converted (logged as
// entry type 4 for the newer family, 0 for the others, and offered with
// Retry), a refusal as not interrogated (asks to interrogate, nothing
// logged), any other refusal, a damaged or missing answer ("Impedance
// Error", logged, Retry) and a timeout ("Impedance Error, Timeout", logged,
// Retry).
ImpedanceOutcome measurementOutcome(const ImpedanceAnswer& answer, const ImpedanceContext& context);

}  // namespace impedance
