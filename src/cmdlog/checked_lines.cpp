/*
 * Writes and reads back text records that end in a check line. checkedLines tests size, final line
 * end and check before it hands out views into the caller's text, which must outlive them.
 * takeKeyedLines builds on it: it matches the heading, then passes each item to a callback without
 * its key. Damage travels as words, where an empty string means success. The hexadecimal, decimal
 * and splitting helpers keep no state.
 */
#include "cmdlog/checked_lines.h"

#include <array>
#include <charconv>

#include "link/link_frame.h"

namespace {

constexpr std::string_view kCheckKey = "check ";
constexpr char kHex[] = "0123456789ABCDEF";

std::string checkOf(std::string_view body) {
    const std::uint16_t sum =
        telemetry::crc16(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    // High byte first, so a sum of 0x5A3C reads "5A3C".
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum & 0xFF)};
    return hexOf(bytes);
}

// Lower-case digits give -1, so bytesOfHex refuses them.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

CheckedLines damaged(std::string why) {
    CheckedLines out;
    out.damage = std::move(why);
    return out;
}

}  // namespace

std::string withCheckLine(std::string body) {
    const std::string check = checkOf(body);
    return body + std::string(kCheckKey) + check + "\n";
}

CheckedLines checkedLines(std::string_view text, std::size_t maxBytes) {
    if (text.empty()) return damaged("it is empty");
    if (text.size() > maxBytes) return damaged("it is too long");
    if (text.back() != '\n') return damaged("it is cut short");
    // The final line end is dropped first, or the last part would be empty instead of the check
    // line. splitOn returns at least one part, so back() is valid.
    std::vector<std::string_view> lines = splitOn(text.substr(0, text.size() - 1), '\n');
    const std::string_view check = lines.back();
    if (!check.starts_with(kCheckKey) || check.size() != kCheckKey.size() + 4)
        return damaged("its check line is missing");
    // The sum covers the body with its last line end: in "a\ncheck 5A3C\n", 13 - 10 - 1 leaves the
    // 2 bytes "a\n".
    if (check.substr(kCheckKey.size()) != checkOf(text.substr(0, text.size() - check.size() - 1)))
        return damaged("its check does not match");
    lines.pop_back();
    CheckedLines out;
    out.lines = std::move(lines);
    return out;
}

std::string takeKeyedLines(std::span<const std::uint8_t> bytes, const KeyedRecord& record,
                           const std::function<std::string(std::string_view)>& take) {
    const CheckedLines checked =
        checkedLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), record.maxBytes);
    if (!checked.lines) return checked.damage;
    const std::vector<std::string_view>& lines = *checked.lines;
    // A text of nothing but a matching check line passes checkedLines with no lines, so front()
    // needs the empty test.
    if (lines.empty() || lines.front() != record.heading) return std::string(record.notThisRecord);
    if (lines.size() - 1 > record.mostItems) return std::string(record.tooManyItems);
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (!lines[k].starts_with(record.key)) return std::string(record.notAnItem);
        // Items before a damaged line have already gone to `take` when the damage is returned.
        std::string damage = take(lines[k].substr(record.key.size()));
        if (!damage.empty()) return damage;
    }
    return {};
}

std::string hexOf(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> bytesOfHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

std::optional<long> decimalIn(std::string_view text, long lo, long hi) {
    long v = 0;
    // The limit counts characters, a minus sign and leading zeros included, and keeps the value
    // well within a long.
    if (text.empty() || text.size() > 6) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

std::vector<std::string_view> splitOn(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find(separator, from);
        // Empty parts are kept: "a,,b" split on ',' gives "a", "" and "b".
        parts.push_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos) return parts;
        from = end + 1;
    }
}
