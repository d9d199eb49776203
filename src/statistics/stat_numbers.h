#pragma once
// Numbers of the statistics: counters joined from reply bytes, percentages
// rounded halves to even, the number texts of grids, labels and printouts,
// and the date and time texts their date columns and headings carry.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cmdlog/cmdlog_record.h"

namespace statistics {

// stval: joins five bytes, st7 most significant (st7 x 2^32 + st6 x 2^24 +
// st5 x 2^16 + st4 x 2^8 + st3). Every byte counts as an unsigned number; the
// result is held in 64 bits, so no five-byte value overflows.
std::int64_t stval(std::uint8_t st7, std::uint8_t st6, std::uint8_t st5, std::uint8_t st4, std::uint8_t st3);

// Unsigned counters of up to five bytes, first byte most (big-endian) or
// least (little-endian) significant. Bytes beyond the fifth are ignored.
std::int64_t joinBigEndian(std::span<const std::uint8_t> bytes);
std::int64_t joinLittleEndian(std::span<const std::uint8_t> bytes);

// `value` rounded to `decimals` places, halves to the even digit.
double roundHalfEvenTo(double value, int decimals);

// Round(100 x part / total, decimals); 0 when total is 0.
double percentage(double part, double total, int decimals);

// Decimal text of a number rounded to at most `maxDecimals` places, point as
// separator, without trailing zeros ("45.5", "3", "-0.25").
std::string decimalText(double value, int maxDecimals);
// Field text: the decimal text with one leading blank when the value is not
// negative (" 45.5", "-2").
std::string numberFieldText(double value, int maxDecimals);
// A count as plain digits ("258") and as field text (" 258").
std::string countText(std::int64_t value);
std::string countFieldText(std::int64_t value);
// Fixed decimals ("100.00" for 2, "40.0" for 1).
std::string fixedText(double value, int decimals);

// The leading number of a text: blanks skipped, an optional sign, the digits
// (and a fraction) that follow; 0 when the text starts with none.
double leadingNumber(std::string_view text);
// The whole part of the leading number, held within 64 bits.
std::int64_t leadingCount(std::string_view text);

// Blanks removed at both ends.
std::string trimBlanks(std::string_view text);

// Date and time texts.
std::string dateDDMMYY(const LogClock& when);       // "05/03/24"
std::string time24(const LogClock& when);           // "15:07:09"
std::string time12(const LogClock& when);           // "03:07:09 PM"
std::string timeHms(const LogClock& when);          // "15:7:9": no leading zeros, 24-hour
std::string dateTimeStamp12(const LogClock& when);  // "05/03/24-03:07:09 PM"
std::string dateTimeStamp24(const LogClock& when);  // "05/03/24-15:07:09"

}  // namespace statistics
