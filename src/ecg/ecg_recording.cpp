/*
 * Parses the serial number typed for an ECG recording and steps the recording switch through its
 * stages. Each RecordingSwitch method returns a step telling the caller what to do next, and the
 * caller reports the outcome to the following method: toggle(), answered(), headerWritten(),
 * ecgLogOpened(). expect_ remembers which report is due, so one out of turn only gets a finished
 * step, and serial_ carries the accepted number to the end.
 */
#include "ecg/ecg_recording.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr std::string_view kSerialPrefixLetters = "RPCT";
constexpr double kLargestSerial = 65535;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// Reads the number at the start of the text and ignores what follows: " 12.5x" gives 12.5, and
// "1e3" gives 1 because exponents are not read. Without a digit, as in "-" or ".", the result is
// 0.
double leadingValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    std::string number;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
    bool digits = false;
    for (; i < text.size() && isDigit(text[i]); ++i, digits = true) number += text[i];
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        for (; i < text.size() && isDigit(text[i]); ++i, digits = true) number += text[i];
    }
    if (!digits) return 0;
    return std::strtod(number.c_str(), nullptr);
}

// Cuts through the first R, then the first P, C and T in what is left, in either case: "rpc123"
// becomes "pc123", "c123", "123". Anything before a found letter goes too.
std::string_view afterSerialPrefix(std::string_view text) {
    for (const char letter : kSerialPrefixLetters) {
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (std::toupper(static_cast<unsigned char>(text[k])) == letter) {
                text.remove_prefix(k + 1);
                break;
            }
        }
    }
    return text;
}

SerialAnswer parseRecordingSerial(std::optional<std::string_view> answer) {
    SerialAnswer out;
    if (!answer || answer->empty()) return out;
    const double value = leadingValue(trimBlanks(afterSerialPrefix(*answer)));
    // Checked before the cast, since converting a double outside 16 bits is undefined: 65535
    // passes, while 65536, -1 and 12.5 are refused.
    if (value < 0 || value > kLargestSerial || value != std::floor(value)) {
        out.kind = SerialAnswer::Kind::Refused;
        return out;
    }
    out.kind = SerialAnswer::Kind::Accepted;
    out.serial = static_cast<std::uint16_t>(value);
    return out;
}

RecordingToggle recordingToggle(bool recordingOn, bool markerOn) {
    // Tested first, so a running recording can be switched off even with markers on.
    if (recordingOn) return RecordingToggle::SwitchOff;
    return markerOn ? RecordingToggle::Ignore : RecordingToggle::AskSerial;
}

// ---- RecordingSwitch

RecordingStep RecordingSwitch::toggle(bool recordingOn, bool markerOn) {
    RecordingStep s;
    switch (recordingToggle(recordingOn, markerOn)) {
        case RecordingToggle::SwitchOff:
            // Also drops a stage still pending, so its late report has no effect.
            expect_ = Expect::Nothing;
            s.stateText = kTextRecordingOff;
            s.done = true;
            return s;
        case RecordingToggle::Ignore:
            expect_ = Expect::Nothing;
            s.done = true;
            return s;
        case RecordingToggle::AskSerial:
            break;
    }
    expect_ = Expect::Answer;
    s.buttonPressed = true;
    s.askSerial = true;
    return s;
}

RecordingStep RecordingSwitch::answered(std::optional<std::string_view> answer) {
    RecordingStep s;
    if (expect_ != Expect::Answer) {
        s.done = true;
        return s;
    }
    const SerialAnswer serial = parseRecordingSerial(answer);
    switch (serial.kind) {
        case SerialAnswer::Kind::Cancel:
            expect_ = Expect::Nothing;
            s.done = true;
            return s;
        case SerialAnswer::Kind::Refused:
            expect_ = Expect::Nothing;
            s.notice = kSerialRefusedText;
            s.done = true;
            return s;
        case SerialAnswer::Kind::Accepted:
            break;
    }
    expect_ = Expect::Header;
    serial_ = serial.serial;
    s.buttonPressed = true;
    s.writeHeaderFor = serial_;
    return s;
}

RecordingStep RecordingSwitch::headerWritten(bool ok) {
    RecordingStep s;
    s.done = true;
    if (expect_ != Expect::Header) return s;
    if (!ok) {
        expect_ = Expect::Nothing;
        s.reportLogOpenFailure = true;
        return s;
    }
    expect_ = Expect::EcgLog;
    // Success is the one outcome here with more to come, so the flag set above is taken back.
    s.done = false;
    s.buttonPressed = true;
    s.openEcgLogFor = serial_;
    return s;
}

RecordingStep RecordingSwitch::ecgLogOpened(bool ok) {
    RecordingStep s;
    s.done = true;
    if (expect_ != Expect::EcgLog) return s;
    // Success and failure both end the sequence, so it is cleared before ok is looked at.
    expect_ = Expect::Nothing;
    if (!ok) {
        s.reportLogOpenFailure = true;
        return s;
    }
    // Reported only now, after both the header and the log have succeeded.
    s.recordingOn = true;
    s.buttonPressed = true;
    s.adoptSerial = serial_;
    s.prepareEcgLog = true;
    s.stateText = kTextRecordingOn;
    return s;
}
