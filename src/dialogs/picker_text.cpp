/*
 * Converts between caption text and numbers, and holds two small pacing calculations. Reading
 * gathers an optional sign, digits and one decimal point, then converts what it gathered, so text
 * without a number yields 0 instead of an error. Writing formats the value first and adjusts
 * blanks and zeros afterwards. The functions share no state.
 */
#include "dialogs/picker_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

double leadingValue(std::string_view text, std::size_t maxChars) {
    text = text.substr(0, maxChars);
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::string number;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) number += text[pos++];
    bool seenPoint = false;
    bool seenDigit = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
        number += c;
    }
    if (!seenDigit) return 0.0;
    return std::strtod(number.c_str(), nullptr);
}

std::string numberText(double value) {
    char buffer[32];
    // Fifteen significant digits drop the binary noise of the stored doubles.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string digits = buffer;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.erase(0, 1);
    // The sign is already off here, so -0.5 becomes "-.5"; a plain "0" keeps its digit.
    if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
    return (negative ? "-" : " ") + digits;
}

std::string blankNumber(int value) { return numberText(value); }

int roundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

int storedHysteresisMs(double percent, double intervalMs) {
    constexpr double kStep = 7.8;
    const int x = roundEven(percent * intervalMs / 100);
    const int steps = static_cast<int>(x / kStep);
    const double rest = x - steps * kStep;
    // For 10 percent of 1000 ms, x is 100, steps 12 and rest 6.4, so fine is 3 and the result is
    // 94 + 6 = 100.
    const int fine = rest > 5 ? 3 : rest > 3 ? 2 : rest > 1 ? 1 : 0;
    const int code = steps + 64 * fine;
    return roundEven(kStep * (code & 63)) + 2 * fine;
}

std::string plainNumber(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

double trimmedLeadingValue(std::string_view caption, std::size_t maxChars) {
    const auto first = caption.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0.0;
    // The limit counts from the first visible character: "  12.5" limited to 3 reads 12 here, but
    // 1 through leadingValue alone.
    caption.remove_prefix(first);
    return leadingValue(caption, maxChars);
}

bool unsafeAmplitudeDuration(double amplitude, double width) {
    constexpr double kUnsafeProduct = 76;  // volts x ms x 10
    return amplitude * width * 10 >= kUnsafeProduct;
}
