#pragma once
// The pacemaker's real-time clock (`ClockBlock`): six plain bytes (no BCD),
// read as memory block 209 and written as block 210; the year byte a PC year
// becomes; the texts both clocks are shown with; the clock in a read reply.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/link_frame.h"

namespace services {

inline constexpr std::size_t kClockBlockSize = 6;

struct ClockBlock {
    std::uint8_t second = 0;  // 0-59
    std::uint8_t minute = 0;  // 0-59
    std::uint8_t hour = 0;    // 0-23
    std::uint8_t day = 1;     // 1-31
    std::uint8_t month = 1;   // 1-12
    std::uint8_t year = 0;    // year within its century, 0-99
    bool operator==(const ClockBlock&) const = default;
};

// The block's bytes in wire order: seconds, minutes, hours, day, month, year.
std::array<std::uint8_t, kClockBlockSize> clockBytes(const ClockBlock& clock);

// A date and time of the PC's clock.
struct PcDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The year byte of a PC year: 1900-1999 give year - 1900, 2000-2099 year -
// 2000, 3000-3099 year - 3000; any other year has none.
std::optional<std::uint8_t> clockYearByte(int year);

// The clock block set from the PC's clock; none when its year has no year byte.
std::optional<ClockBlock> clockBlockFromPc(const PcDateTime& now);

// The pacemaker's clock as the window shows and logs it: day "/" month "/"
// year "--" hours ":" minutes ":" seconds, each number after one blank
// (05/12/26 08:25:40 gives " 5/ 12/ 26-- 8: 25: 40").
std::string pacerClockText(const ClockBlock& clock);

// The PC's clock as the window shows it: the date as DD/mm/YY, "--", then
// the time of day as the platform writes it (`timeText`).
std::string pcClockText(const PcDateTime& now, std::string_view timeText);

// The clock an acceptance carries after its echo: the reply at `pos` of
// length n (echo and six bytes at least) lying wholly inside RxBuf; none
// otherwise.
std::optional<ClockBlock> clockBlockFromReply(const telemetry::RxBuffer& rx, int pos, std::uint8_t length);

}  // namespace services
