#pragma once
// The number asked for at start-up: the serial number of a pacemaker at its
// elective replacement indicator, 65535 meaning none.
#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr std::int32_t kNoEriSerial = 65535;

// The answer's leading number (blanks ignored, as the number conversion of
// the prompt does); an empty or cancelled answer, text without a leading
// number, 0, and anything outside 1 to 65534 give 65535, because the value
// becomes two serial bytes and a file name.
std::int32_t parseCodeNumber(std::optional<std::string_view> answer);
