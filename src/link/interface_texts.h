#pragma once
// What the interface's own commands show and log: the ECG gain it reports,
// its battery voltage and its version, and the activity value, with numbers
// written the way every message and log text writes them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace telemetry {

// A number in a message or log text: decimal, a period as separator, no
// trailing zeros, one blank in front where a minus sign would stand
// (" 3.2", " 57", "-4").
std::string numberText(double value);

// Beat-detection threshold of the live strip for an ECG gain; nothing for a
// gain the interface does not have.
std::optional<int> ecgSensForGain(int gain);

// Interface battery voltage in tenths of a volt: 312 / (255 - b), rounded to
// one decimal with halves to the even digit. A byte of 255 is no reading.
std::optional<int> batteryTenths(std::uint8_t b);

// "Interface Battery: 3.2 V" from the battery byte; the reading's text is
// "Interface Battery: invalid reading" for a byte of 255.
std::string batteryText(std::uint8_t b, const std::string& caption);
inline constexpr const char* kInvalidBatteryReading = "invalid reading";

// "Interface Model= 2" CR "Version= 5,Serial No. 1234" from the reply's four
// data bytes (model, version, serial high, serial low).
struct InterfaceVersion {
    std::uint8_t model, version, serialHi, serialLo;
};
std::string versionText(const InterfaceVersion& v, const std::string& modelCaption, const std::string& versionCaption,
                        const std::string& serialCaption);

// Said after a command's failure text when the wand took nothing of its
// request within the request's time: none of it reached the pacemaker.
std::string requestNotTakenText();
// Said after a command's "Result Unknown" when the wand took only part of its
// request within the request's time: it may have reached the pacemaker.
std::string requestPartlyTakenText();

// Log text "Activity = <value>" and the message text with nine blanks on each side.
std::string activityLogText(std::uint8_t value, const std::string& caption);
std::string activityBoxText(std::uint8_t value, const std::string& caption);

}  // namespace telemetry
