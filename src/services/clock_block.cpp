/*
 * Converts between a PC date, the six clock bytes and the shown texts, and keeps no state. For a
 * Set, clockBlockFromPc turns the PC date into a block and clockBytes lays it out for the write.
 * For a Read, clockBlockFromReply picks the block out of the reply and pacerClockText formats it.
 * The byte order in clockBytes and clockBlockFromReply must stay the same.
 */
#include "services/clock_block.h"

#include <cstdio>

namespace services {

namespace {

// Centuries the year byte is counted in.
struct Century {
    int first;
    int last;
};
// The years 2100 to 2999 lie in no range, so 2150 gets no year byte.
constexpr Century kYearCenturies[] = {{1900, 1999}, {2000, 2099}, {3000, 3099}};

// A whole number as a shown text writes it: one blank in the sign position.
std::string signedNumber(int value) { return (value < 0 ? "" : " ") + std::to_string(value); }

std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Offset of the acceptance's first data byte from its status byte (status, n, echo).
constexpr int kReplyDataOffset = 3;

}  // namespace

std::array<std::uint8_t, kClockBlockSize> clockBytes(const ClockBlock& clock) {
    return {clock.second, clock.minute, clock.hour, clock.day, clock.month, clock.year};
}

std::optional<std::uint8_t> clockYearByte(int year) {
    for (const Century& c : kYearCenturies) {
        if (year >= c.first && year <= c.last) return static_cast<std::uint8_t>(year - c.first);
    }
    return std::nullopt;
}

std::optional<ClockBlock> clockBlockFromPc(const PcDateTime& now) {
    const std::optional<std::uint8_t> year = clockYearByte(now.year);
    if (!year) return std::nullopt;
    ClockBlock c;
    // Only the year is checked; the other fields are narrowed as they are, so the caller must pass
    // a real date and time.
    c.second = static_cast<std::uint8_t>(now.second);
    c.minute = static_cast<std::uint8_t>(now.minute);
    c.hour = static_cast<std::uint8_t>(now.hour);
    c.day = static_cast<std::uint8_t>(now.day);
    c.month = static_cast<std::uint8_t>(now.month);
    c.year = *year;
    return c;
}

std::string pacerClockText(const ClockBlock& clock) {
    return signedNumber(clock.day) + "/" + signedNumber(clock.month) + "/" + signedNumber(clock.year) + "--" +
           signedNumber(clock.hour) + ":" + signedNumber(clock.minute) + ":" + signedNumber(clock.second);
}

std::string pcClockText(const PcDateTime& now, std::string_view timeText) {
    const int century = 100;
    // A C++ remainder keeps the sign, so the century is added and reduced again to stay within 0
    // to 99: -1 becomes 99, 2026 becomes 26.
    const int shortYear = ((now.year % century) + century) % century;
    return twoDigits(now.day) + "/" + twoDigits(now.month) + "/" + twoDigits(shortYear) + "--" + std::string(timeText);
}

std::optional<ClockBlock> clockBlockFromReply(const telemetry::RxBuffer& rx, int pos, std::uint8_t length) {
    // n counts the echo and the data bytes.
    if (pos < 0 || length < 1 + kClockBlockSize) return std::nullopt;
    // pos is not negative here, so the cast keeps its value. With pos 4, first is 7 and the buffer
    // must hold at least 13 bytes.
    const std::size_t first = static_cast<std::size_t>(pos) + kReplyDataOffset;
    if (first + kClockBlockSize > rx.size()) return std::nullopt;
    ClockBlock c;
    c.second = rx[first];
    c.minute = rx[first + 1];
    c.hour = rx[first + 2];
    c.day = rx[first + 3];
    c.month = rx[first + 4];
    c.year = rx[first + 5];
    return c;
}

}  // namespace services
