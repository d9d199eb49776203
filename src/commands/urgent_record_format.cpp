/*
 * Turns a list of accepted urgent programmings into the text of the record file and back, and
 * builds the file's name and the moment's display text. Encoding writes the heading, then one line
 * for each entry, and has withCheckLine close the body. Decoding passes the bytes to
 * takeKeyedLines, whose callback parses each entry line through acceptanceOf and clockOf. It is
 * all or nothing: one bad field gives a damage text and no list. The functions share no state
 * beyond the constants, so encoder and parser must change together.
 */
#include "commands/urgent_record_format.h"

#include <cstdio>
#include <tuple>

#include "cmdlog/checked_lines.h"
#include "platform/workstation.h"

namespace commands {

namespace {

constexpr std::string_view kHeading = "URGENT PROGRAMMING 1";
constexpr std::string_view kAcceptedKey = "accepted ";
// Used by the parser alone: the encoder writes its four dashes as a literal, which has to match
// this.
constexpr std::string_view kNone = "-";
constexpr std::string_view kClear = "clear";
constexpr std::string_view kStatuses = "statuses";

// A tuple of references into `c`, for comparing within one expression; it must not outlive the
// clock it was made from.
auto clockFields(const LogClock& c) { return std::tie(c.year, c.month, c.day, c.hour, c.minute, c.second); }

std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// "2024-03-05" and "15:07:09", each split on its separator into numbers in range.
std::optional<LogClock> clockOf(std::string_view date, std::string_view time) {
    // Field widths are fixed, so "2024-3-05" is refused even though each of its numbers is in
    // range.
    const std::vector<std::string_view> d = splitOn(date, '-');
    const std::vector<std::string_view> t = splitOn(time, ':');
    // The counts are tested first, so d[0] is not touched when the date has the wrong number of
    // parts.
    if (d.size() != 3 || t.size() != 3 || d[0].size() != 4) return std::nullopt;
    for (const std::string_view two : {d[1], d[2], t[0], t[1], t[2]})
        if (two.size() != 2) return std::nullopt;
    const auto year = decimalIn(d[0], 1970, 9999);
    const auto month = decimalIn(d[1], 1, 12);
    const auto day = decimalIn(d[2], 1, 31);
    const auto hour = decimalIn(t[0], 0, 23);
    const auto minute = decimalIn(t[1], 0, 59);
    const auto second = decimalIn(t[2], 0, 59);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    return LogClock{static_cast<int>(*year), static_cast<int>(*month),  static_cast<int>(*day),
                    static_cast<int>(*hour), static_cast<int>(*minute), static_cast<int>(*second)};
}

// Expects the line with its "accepted " key already taken off: date, time, model code, telemetry
// code, serial and status word make the six fields.
std::optional<UrgentAcceptance> acceptanceOf(std::string_view line) {
    const std::vector<std::string_view> f = splitOn(line, ' ');
    if (f.size() != 6) return std::nullopt;
    const std::optional<LogClock> when = clockOf(f[0], f[1]);
    if (!when) return std::nullopt;
    UrgentAcceptance a;
    a.acceptedAt = *when;
    // No pacemaker is written as four dashes together. A mix of dashes and values falls through to
    // the checks below and is refused.
    if (f[2] == kNone && f[3] == kNone && f[4] == kNone && f[5] == kNone) return a;
    const auto model = decimalIn(f[2], 1, 255);
    const auto code = decimalIn(f[3], 0, 255);
    const auto serial = decimalIn(f[4], 0, 65534);
    if (!model || !code || !serial || (f[5] != kClear && f[5] != kStatuses)) return std::nullopt;
    UrgentNamedBefore named;
    named.modelCode = static_cast<std::int16_t>(*model);
    named.pacer.type = static_cast<std::uint8_t>(*code);
    // The serial is split into its two bytes: 23807 gives serHi 92 and serLo 255, and the encoder
    // joins them again as 256 * 92 + 255.
    named.pacer.serHi = static_cast<std::uint8_t>(*serial / 256);
    named.pacer.serLo = static_cast<std::uint8_t>(*serial % 256);
    named.othersShown = f[5] == kStatuses;
    a.namedBefore = named;
    return a;
}

// Leaves `accepted` unset, which is how a reader tells a damaged record from a sound one.
UrgentAcceptancesRead damaged(std::string why) {
    UrgentAcceptancesRead r;
    r.damage = std::move(why);
    return r;
}

}  // namespace

// Compares the status flag too, so an entry whose othersShown has changed no longer equals the
// copy written before. Two acceptances in the same second with the same pacemaker details count as
// equal.
bool UrgentAcceptance::operator==(const UrgentAcceptance& o) const {
    return clockFields(acceptedAt) == clockFields(o.acceptedAt) && namedBefore == o.namedBefore;
}

// Keeps the order given and does not limit the count: the caller trims to kUrgentAcceptancesMax
// first, the limit the decoder is given.
std::string encodeUrgentAcceptances(std::span<const UrgentAcceptance> accepted) {
    std::string body(kHeading);
    body += '\n';
    for (const UrgentAcceptance& a : accepted) {
        const LogClock& c = a.acceptedAt;
        body += std::string(kAcceptedKey) + std::to_string(c.year) + '-' + twoDigits(c.month) + '-' + twoDigits(c.day) +
                ' ' + twoDigits(c.hour) + ':' + twoDigits(c.minute) + ':' + twoDigits(c.second);
        if (const auto& named = a.namedBefore) {
            body += ' ' + std::to_string(named->modelCode) + ' ' + std::to_string(named->pacer.type) + ' ' +
                    std::to_string(256 * named->pacer.serHi + named->pacer.serLo) + ' ' +
                    std::string(named->othersShown ? kStatuses : kClear);
        } else {
            // Four dashes keep the line at six fields, the count acceptanceOf demands.
            body += " - - - -";
        }
        body += '\n';
    }
    return withCheckLine(std::move(body));
}

UrgentAcceptancesRead decodeUrgentAcceptances(std::span<const std::uint8_t> bytes) {
    static constexpr KeyedRecord kRecord{kHeading,
                                         kAcceptedKey,
                                         kUrgentAcceptancesMax,
                                         kUrgentRecordMaxBytes,
                                         "it is no record of urgent programming",
                                         "it names too many urgent programmings",
                                         "a line of it names no urgent programming"};
    std::vector<UrgentAcceptance> accepted;
    // An empty string from the callback means the line is good; other text is the damage.
    std::string damage = takeKeyedLines(bytes, kRecord, [&accepted](std::string_view line) -> std::string {
        std::optional<UrgentAcceptance> a = acceptanceOf(line);
        if (!a) return "a field of it is out of range";
        accepted.push_back(*a);
        return {};
    });
    // Entries parsed before the damage was found are dropped here with the local list.
    if (!damage.empty()) return damaged(std::move(damage));
    UrgentAcceptancesRead r;
    r.accepted = std::move(accepted);
    return r;
}

std::string urgentRecordFileName(std::string_view hostName) {
    return "UrgentProgramming." + workstationFileName(hostName) + ".rec";
}

std::string acceptedAtText(const LogClock& when) {
    // Day first, with only the last two digits of the year: 2024 becomes "24".
    return twoDigits(when.day) + '/' + twoDigits(when.month) + '/' + twoDigits(when.year % 100) + ' ' +
           twoDigits(when.hour) + ':' + twoDigits(when.minute) + ':' + twoDigits(when.second);
}

}  // namespace commands
