#pragma once
// Marker telemetry: the requests that switch it on and off, the switch as a
// step machine (what each answer of the exchange, each answer of the user and
// the end of an interrogation lead to: state, toolbar button, command-log
// entry, busy text, question, next request). Pure logic; marker_telemetry.cpp
// applies the steps. How the other commands switch it off and on again is
// commands/marker_contract.h.
#include <cstdint>
#include <optional>
#include <string_view>

#include "link/request_catalogue.h"

// The rule by which the other commands switch the markers off and on again.
#include "commands/marker_contract.h"

// ---- Numbered texts of marker telemetry

inline constexpr int kTextMarkerOffOk = 156;      // "Marker Off OK"
inline constexpr int kTextMarkerOnOk = 157;       // "Marker On OK"
inline constexpr int kTextNotInterrogated = 193;  // "Pacemaker is not Interrogated, Interrogate?"
inline constexpr int kTextMarkerModeError = 195;  // "Marker Mode Error"

// Shown instead of switching when the programmed mode is "OFF".
inline constexpr std::string_view kModeOffNotice = " This Operation can not be performed in current mode";
// ParamSet.lmo of the mode "OFF".
inline constexpr int kModeIndexOff = 25;

// Command-log record types of the entries written here.
inline constexpr std::uint8_t kLogEntryEvent = 0;   // message, event or error
inline constexpr std::uint8_t kLogEntryMarker = 5;  // marker entry of the newer family's records

// Toolbar button of marker telemetry.
inline constexpr int kMarkerToolbarButton = 5;

// ---- Requests

// The marker-on request (cmd_marker_on, 17) for a model: the short script of
// the single-chamber rate-responsive family, the long one of all others.
telemetry::Request markerOnRequest(int modelCode, const telemetry::PacerAddress& pacer);
// The marker-off request (cmd_marker_off, 24): 18 03 0C 00 00 for every model.
telemetry::Request markerOffRequest();

// ---- The switch

enum class MarkerFrame : std::uint8_t { None, On, Off };

// How one marker exchange ended.
enum class MarkerReply : std::uint8_t {
    Accepted,   // status 4 echoing the request sent
    Refused,    // status 5 echoing the request sent; the reason comes with it
    BadCrc,     // the first reply frame, or nothing at all, failed its CRC
    NoMatch,    // sound frames, none answering the request sent (an answer to the other
                // marker request, left from an earlier exchange, included)
    Timeout,    // no answer within the bounded wait
    PortFailed  // the port failed or was closed: the link-loss handling has run
};

// A question in the system's message box; the answer (1 first button, 2
// second, 0 closed otherwise) goes to MarkerSwitch::answered.
struct MarkerQuestion {
    int textId;
    std::string_view first;
    std::string_view second;
    std::string_view icon;
};

// One command-log entry: the numbered text followed by ":", its record type,
// and whether the log's header is left as it is (SkipLogHeader).
struct MarkerLogEntry {
    int textId;
    std::uint8_t recType;
    bool skipHeader;
};

// How the link is left when the switch ends.
enum class MarkerLinkEnd : std::uint8_t {
    HandBack,        // input emptied, receive threshold 46, watchdog re-armed at 10 s
    LeftToLinkLoss,  // the port failed: the link-loss handling owns the port and the watchdog
};

// What the window does at one step, in this order: switch recording off,
// show the notice, set MarkerOn and the button, prepare the ECG log, write
// the log entry, show the busy text, ask the question, run the interrogation,
// send the request, close.
struct MarkerStep {
    bool switchRecordingOff = false;         // run ECG recording's switch-off first
    std::optional<std::string_view> notice;  // message box, "OK", icon "info"
    bool markerOn = false;                   // MarkerOn after the step
    bool buttonPressed = false;              // toolbar button 5 after the step
    bool prepareEcgLog = false;              // set the ECG log's record counter from the pacemaker's .mex
    std::optional<MarkerLogEntry> log;
    std::optional<int> busyText;  // shown in the busy window, made visible
    std::optional<MarkerQuestion> ask;
    bool interrogate = false;              // run the interrogation; then MarkerSwitch::interrogated
    MarkerFrame send = MarkerFrame::None;  // run this exchange; then MarkerSwitch::replied
    // Closing steps: interval labels "0", the busy window's one-second timer
    // started, then the link as `linkEnd` says.
    bool close = false;
    MarkerLinkEnd linkEnd = MarkerLinkEnd::HandBack;
    bool done = false;  // the switch has ended
};

// What the switch needs to know when it is started.
struct MarkerSituation {
    int modelCode = 0;
    int programmedMode = 0;        // ProgrammedParams.lmo
    bool recordingOn = false;      // EcgRecOn
    bool pacerIdentified = false;  // serial other than 65535
    bool markerOn = false;         // MarkerOn
};

// One run of the marker switch (one press of the Marker button). Every way
// out ends with the closing steps; every failure leaves marker telemetry off
// with its button raised.
class MarkerSwitch {
public:
    MarkerStep start(const MarkerSituation& situation);
    // The exchange of the request of the last step ended this way.
    MarkerStep replied(MarkerReply reply, std::uint8_t reason);
    // The user answered the question of the last step.
    MarkerStep answered(int button);
    // The interrogation the last step asked for has run.
    MarkerStep interrogated();

    bool markerOn() const { return markerOn_; }
    bool done() const { return expect_ == Expect::Nothing; }

private:
    enum class Expect : std::uint8_t { Nothing, Reply, Answer, Interrogation };
    enum class Question : std::uint8_t { None, NotIdentified, NotInterrogated, Error };

    MarkerStep exchangeStep();
    MarkerStep closingStep();
    MarkerStep failureStep();
    MarkerStep base() const;

    Expect expect_ = Expect::Nothing;
    Question question_ = Question::None;
    MarkerFrame sent_ = MarkerFrame::None;
    bool markerOn_ = false;
    bool afterInterrogation_ = false;  // NotIdentified: close; NotInterrogated: send again
    int modelCode_ = 0;
};

// The record type of the "Marker On OK" and "Marker Off OK" entries.
std::uint8_t markerEntryType(int modelCode);
