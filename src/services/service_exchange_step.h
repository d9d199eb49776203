#pragma once
// What a device-service command (clock, implant data) does after one exchange
// or one answer of the user: the command-log entry to append, the question to
// ask, the busy text, and whether the next request goes out, the command is
// over, or the link was lost. The windows apply a step; the logic that chooses
// it is pure.
#include <cstdint>
#include <optional>
#include <string>

namespace services {

// One command-log entry: its text, the record type, and whether the file's
// header is left as it is (SkipLogHeader).
struct LogEntry {
    std::string text;
    std::uint8_t recType = 0;
    bool skipHeader = false;
    bool operator==(const LogEntry&) const = default;
};

// A question in the system's message box: text, the two button captions
// (an empty second caption hides that button) and the icon name.
struct Question {
    std::string text;
    std::string firstButton;
    std::string secondButton;
    std::string icon;
    bool operator==(const Question&) const = default;
};

// The main window's command state once the command is over.
enum class CommandsAfter : std::uint8_t {
    Unchanged,        // as during the exchange
    InterrogateOnly,  // pacemaker commands off, Interrogate and the panel on
    Restore           // the state found before the exchange, never more than the link and identity allow
};

struct ExchangeStep {
    enum class Next : std::uint8_t {
        Send,      // send the command's request (the same block again after Retry)
        Ask,       // ask `question`, then hand the answer to the command
        Finished,  // the command succeeded
        Stopped,   // the command ended without success (cancelled, refused, nothing answered)
        LinkLost   // the link-loss handling has run; nothing more to do
    };
    Next next = Next::Stopped;
    std::optional<LogEntry> log;          // appended first
    std::optional<std::string> busyText;  // shown in the busy window, which closes itself 1 s later
    std::optional<Question> question;     // with Next::Ask
    bool clearMarkerWasOn = false;        // the pacemaker refused: marker telemetry is not restarted
    bool interrogate = false;             // run the interrogation (the user answered Yes)
    CommandsAfter commands = CommandsAfter::Unchanged;
};

// Answers of the message box.
inline constexpr int kAnswerFirst = 1;
inline constexpr int kAnswerSecond = 2;
inline constexpr int kAnswerClosed = 0;

}  // namespace services
