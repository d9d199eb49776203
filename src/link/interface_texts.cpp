/*
 * Turns the interface's reply bytes into the texts and values its commands show, log or pass on.
 * The text builders take their captions from the caller and send numbers through numberText, whose
 * leading blank also serves as the gap after a colon or equals sign.
 */
#include "link/interface_texts.h"

#include <cmath>
#include <cstdio>

namespace telemetry {

namespace {
constexpr int kBatteryTenthsNumerator = 3120;  // 312 V, in tenths
constexpr int kBatteryFullScale = 255;
constexpr int kSensByGain[] = {20, 50, 80};
constexpr const char* kNineBlanks = "         ";
}  // namespace

std::string numberText(double value) {
    // Infinity and NaN come out as zero. For the rest, 15 significant digits keep binary residue
    // out of the text, so 3.2 reads " 3.2".
    if (!std::isfinite(value)) return " 0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", std::fabs(value));
    std::string text = buf;
    return (value < 0 ? "-" : " ") + text;
}

std::optional<int> ecgSensForGain(int gain) {
    if (gain < 0 || gain >= static_cast<int>(std::size(kSensByGain))) return std::nullopt;
    return kSensByGain[gain];
}

std::optional<int> batteryTenths(std::uint8_t b) {
    const int d = kBatteryFullScale - b;
    // Only a byte of 255 gets here, and it would otherwise divide by zero.
    if (d <= 0) return std::nullopt;
    int q = kBatteryTenthsNumerator / d;
    const int twiceRest = 2 * (kBatteryTenthsNumerator % d);
    // Whole-number arithmetic makes ties exact. Byte 223 gives d = 32 and 97.5, so the odd 97 goes
    // up to 98; byte 159 gives d = 96 and 32.5, so the even 32 stays, shown as 3.2 V.
    if (twiceRest > d || (twiceRest == d && q % 2 == 1)) ++q;
    return q;
}

std::string batteryText(std::uint8_t b, const std::string& caption) {
    const std::optional<int> tenths = batteryTenths(b);
    if (!tenths) return caption + ": " + kInvalidBatteryReading;
    return caption + ":" + numberText(*tenths / 10.0) + " V";
}

std::string versionText(const InterfaceVersion& v, const std::string& modelCaption, const std::string& versionCaption,
                        const std::string& serialCaption) {
    // High byte 4 and low byte 210 give 1024 + 210 = 1234.
    const int serial = 256 * v.serialHi + v.serialLo;
    return modelCaption + "=" + numberText(v.model) + "\r" + versionCaption + "=" + numberText(v.version) + "," +
           serialCaption + numberText(serial);
}

std::string activityLogText(std::uint8_t value, const std::string& caption) {
    return caption + " = " + numberText(value);
}

std::string activityBoxText(std::uint8_t value, const std::string& caption) {
    return kNineBlanks + activityLogText(value, caption) + kNineBlanks;
}

std::string requestNotTakenText() {
    return "the wand did not take the request, so nothing of it reached the pacemaker.\n"
           "Check the wand, then press Retry";
}

std::string requestPartlyTakenText() {
    return "the wand took only part of the request, so it may have reached the pacemaker";
}

}  // namespace telemetry
