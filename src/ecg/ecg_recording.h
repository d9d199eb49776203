#pragma once
// ECG recording: writing the ECG log of a serial number the user confirms,
// without marker telemetry. The switch as a step machine (toggle, the
// serial-number box and its answer, the command-log header written for that
// serial, its ECG log opened), and the reading of the typed serial number. Pure logic; the main
// window applies the steps.
#include <cstdint>
#include <optional>
#include <string_view>

// Numbered texts: "ECG Recording", then a blank and "ON" or "OFF".
inline constexpr int kTextEcgRecording = 112;
inline constexpr int kTextRecordingOn = 131;
inline constexpr int kTextRecordingOff = 132;

// Toolbar button of ECG recording.
inline constexpr int kRecordingToolbarButton = 15;

// The serial-number box.
inline constexpr std::string_view kSerialPrompt = "Please check Serial No. and then press OK";
inline constexpr std::string_view kSerialTitle = "ECG Recording";
// Shown when the typed number cannot be a serial number (outside 0 to 65535,
// or not whole); recording stays off.
inline constexpr std::string_view kSerialRefusedText = "Serial No. must be a whole number from 0 to 65535";
// Shown (followed by the file's path) when a log file cannot be opened; what
// was to be written to it is not written.
inline constexpr std::string_view kLogOpenFailedText = "The log file could not be opened: ";

// The value of a shown or typed text: the longest leading part that forms a
// decimal number (blanks before it skipped, sign and fraction allowed); 0
// when the text does not start with a number.
double leadingValue(std::string_view text);

// The text after the serial-number prefix: for each of the letters R, P, C
// and T in this order, when the text holds the letter (either case), the text
// becomes what follows its first occurrence.
std::string_view afterSerialPrefix(std::string_view text);

// The answer of the serial-number box.
struct SerialAnswer {
    enum class Kind : std::uint8_t {
        Cancel,   // empty answer or Cancel: nothing happens
        Refused,  // not a serial number: kSerialRefusedText, nothing else happens
        Accepted
    };
    Kind kind = Kind::Cancel;
    std::uint16_t serial = 0;  // a text without a number gives serial 0
};
SerialAnswer parseRecordingSerial(std::optional<std::string_view> answer);

// What the window does at one step of the recording switch, in this order.
struct RecordingStep {
    bool recordingOn = false;                // EcgRecOn after the step
    bool buttonPressed = false;              // toolbar button 15 pressed and the menu item ecgrec checked
    bool askSerial = false;                  // the serial-number box, default the caption of sno; then answered()
    std::optional<std::string_view> notice;  // message box, "OK"
    bool reportLogOpenFailure = false;       // kLogOpenFailedText and the command log's path, "OK"
    // Write the command-log header {PacerTypeByte, high, low byte of this
    // serial} into this serial's command log; then headerWritten().
    std::optional<std::uint16_t> writeHeaderFor;
    // Open this serial's ECG log for writing, creating it when missing; then
    // ecgLogOpened(). A recording whose log cannot be opened never starts.
    std::optional<std::uint16_t> openEcgLogFor;
    // The confirmed serial becomes the pacemaker's (PacerSerial, PacerSerHi, PacerSerLo).
    std::optional<std::uint16_t> adoptSerial;
    bool prepareEcgLog = false;  // set the ECG log's record counter from that serial's .mex
    // "ECG Recording", a blank and "ON" or "OFF" (text 131 or 132) in the busy
    // window with its one-second timer, and the same text as a command-log
    // entry of type 0 with the header left as it is.
    std::optional<int> stateText;
    bool done = false;
};

class RecordingSwitch {
public:
    // A press of the recording button or menu item (or marker telemetry
    // finding recording on).
    RecordingStep toggle(bool recordingOn, bool markerOn);
    // The serial-number box was answered (none: Cancel).
    RecordingStep answered(std::optional<std::string_view> answer);
    // The header of the last step was written, or the log could not be opened.
    RecordingStep headerWritten(bool ok);
    // The ECG log of the last step was opened, or it could not be.
    RecordingStep ecgLogOpened(bool ok);

private:
    enum class Expect : std::uint8_t { Nothing, Answer, Header, EcgLog };
    Expect expect_ = Expect::Nothing;
    std::uint16_t serial_ = 0;
};

// What a press of the switch does: switching on is ignored while marker
// telemetry runs.
enum class RecordingToggle : std::uint8_t { SwitchOff, Ignore, AskSerial };
RecordingToggle recordingToggle(bool recordingOn, bool markerOn);
