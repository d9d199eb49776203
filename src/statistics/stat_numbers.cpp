/*
 * Joins counter bytes into 64-bit numbers, turns numbers and clock values into text, and parses
 * such text back. The decimal formatters round with roundHalfEvenTo before printing, so a printed
 * percentage follows the same rule as a computed one. Parsing takes just the number at the start
 * of a text, which lets field texts with blanks around them be read again. Nothing is remembered
 * between calls.
 */
#include "statistics/stat_numbers.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace statistics {

namespace {
constexpr std::size_t kMaxCounterBytes = 5;
constexpr int kMaxDecimals = 9;
}  // namespace

// Each byte is widened before its shift, because shifting a 32-bit int by 32 is undefined. The
// bytes 0, 0, 0, 1, 2 give 258.
std::int64_t stval(std::uint8_t st7, std::uint8_t st6, std::uint8_t st5, std::uint8_t st4, std::uint8_t st3) {
    return (static_cast<std::int64_t>(st7) << 32) | (static_cast<std::int64_t>(st6) << 24) |
           (static_cast<std::int64_t>(st5) << 16) | (static_cast<std::int64_t>(st4) << 8) |
           static_cast<std::int64_t>(st3);
}

std::int64_t joinBigEndian(std::span<const std::uint8_t> bytes) {
    std::int64_t v = 0;
    // Stopping after five bytes keeps the result within 40 bits and so not negative. An empty span
    // gives 0.
    for (std::size_t i = 0; i < bytes.size() && i < kMaxCounterBytes; ++i) v = (v << 8) | bytes[i];
    return v;
}

std::int64_t joinLittleEndian(std::span<const std::uint8_t> bytes) {
    std::int64_t v = 0;
    const std::size_t n = bytes.size() < kMaxCounterBytes ? bytes.size() : kMaxCounterBytes;
    // Runs from the last byte used down to the first, testing before decrementing because the
    // index is unsigned. The bytes 1, 2 give 513.
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

double roundHalfEvenTo(double value, int decimals) {
    if (!std::isfinite(value)) return 0.0;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Far beyond the digits a double keeps, the value is whole already.
    if (std::fabs(scaled) > 1e15) return value;
    // nearbyint follows the current rounding mode, so the mode is set for this one call and then
    // put back for the caller.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(scaled);
    std::fesetround(previous);
    return r / scale;
}

double percentage(double part, double total, int decimals) {
    if (total == 0.0) return 0.0;
    return roundHalfEvenTo(100.0 * part / total, decimals);
}

std::string decimalText(double value, int maxDecimals) {
    if (!std::isfinite(value)) return "0";
    if (maxDecimals < 0) maxDecimals = 0;
    if (maxDecimals > kMaxDecimals) maxDecimals = kMaxDecimals;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", maxDecimals, roundHalfEvenTo(value, maxDecimals));
    std::string s = buf;
    // Zeros are stripped only behind a decimal point; without this test "100" would shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A small negative value can round to zero and keep its sign: -0.001 at two places prints
    // "-0.00", is stripped to "-0" and ends as "0".
    if (s == "-0") s = "0";
    return s;
}

std::string numberFieldText(double value, int maxDecimals) {
    std::string s = decimalText(value, maxDecimals);
    return s.front() == '-' ? s : " " + s;
}

std::string countText(std::int64_t value) { return std::to_string(value); }

std::string countFieldText(std::int64_t value) { return value < 0 ? countText(value) : " " + countText(value); }

std::string fixedText(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::isfinite(value) ? roundHalfEvenTo(value, decimals) : 0.0);
    std::string s = buf;
    // Removes the sign from a zero such as "-0.00"; "-0.25" also starts with "-0" but parses to a
    // nonzero value and keeps it.
    if (s.rfind("-0", 0) == 0 && std::strtod(buf, nullptr) == 0.0) s.erase(0, 1);
    return s;
}

// Stops at the first character that does not fit, so "12.5 %" gives 12.5 and "1e3" gives 1. The
// point is the separator whatever the locale.
double leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    double sign = 1.0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') sign = -1.0;
        ++i;
    }
    double v = 0.0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10.0 + (text[i] - '0');
        any = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        double place = 0.1;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v += (text[i] - '0') * place;
            place /= 10.0;
            any = true;
            ++i;
        }
    }
    // A lone sign or point has no digit and counts as 0.
    return any ? sign * v : 0.0;
}

std::int64_t leadingCount(std::string_view text) {
    const double v = leadingNumber(text);
    constexpr double kLimit = 9.2e18;  // inside the 64-bit range
    // The limits are applied before the cast, since converting a double outside the integer's
    // range is undefined. The cast drops the fraction toward zero: "45.9" gives 45.
    if (v >= kLimit) return static_cast<std::int64_t>(kLimit);
    if (v <= -kLimit) return -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(v);
}

std::string trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

namespace {
std::string format(const char* pattern, int a, int b, int c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, pattern, a, b, c);
    return buf;
}
// The remainder of a negative year is negative, hence the second step: 2024 gives 24 and -1 gives
// 99.
int twoDigitYear(int year) { return ((year % 100) + 100) % 100; }
}  // namespace

std::string dateDDMMYY(const LogClock& when) {
    return format("%02d/%02d/%02d", when.day, when.month, twoDigitYear(when.year));
}

std::string time24(const LogClock& when) { return format("%02d:%02d:%02d", when.hour, when.minute, when.second); }

std::string time12(const LogClock& when) {
    // Hours 0 and 12 both show as 12, told apart by AM and PM; 15 shows as 03 PM.
    const int h12 = when.hour % 12 == 0 ? 12 : when.hour % 12;
    return format("%02d:%02d:%02d", h12, when.minute, when.second) + (when.hour < 12 ? " AM" : " PM");
}

std::string timeHms(const LogClock& when) { return format("%d:%d:%d", when.hour, when.minute, when.second); }

std::string dateTimeStamp12(const LogClock& when) { return dateDDMMYY(when) + "-" + time12(when); }

std::string dateTimeStamp24(const LogClock& when) { return dateDDMMYY(when) + "-" + time24(when); }

}  // namespace statistics
