/*
 * Scans the answer once, character by character, and turns each unusable one into the same "none"
 * value.
 */
#include "shell/startup_code.h"

std::int32_t parseCodeNumber(std::optional<std::string_view> answer) {
    if (!answer) return kNoEriSerial;
    std::string_view s = *answer;
    std::size_t i = 0;
    auto blank = [&](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < s.size() && blank(s[i])) ++i;
    bool negative = false;
    // The sign is consumed here and judged at the end: "+5" gives 5, "-5" gives none.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t value = 0;
    bool digits = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (blank(c)) continue;  // "12 34" reads as 1234
        // Other text ends the number without spoiling it: "12a4" gives 12.
        if (c < '0' || c > '9') break;
        digits = true;
        value = value * 10 + (c - '0');
        if (value > kNoEriSerial) return kNoEriSerial;  // stop before it can overflow
    }
    if (!digits || negative || value < 1 || value >= kNoEriSerial) return kNoEriSerial;
    return static_cast<std::int32_t>(value);
}
