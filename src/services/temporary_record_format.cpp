/*
 * Turns records of temporary programs into checksummed text and back, and moves, reads and writes
 * the files that hold them. Encoding builds the body first and then appends a check line over it.
 * Decoding works from the outside in: size, line layout, checksum, heading, then the fields, and
 * the first failure gives a damage text instead of a partial result. The file functions at the end
 * leave the disk work to the shared record-file helpers and pass them these bytes.
 */
#include "services/temporary_record_format.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <tuple>
#include <vector>

#include "cmdlog/checked_lines.h"
#include "link/link_frame.h"
#include "platform/workstation_records.h"
#include "platform/workstation.h"

namespace services {

namespace {

constexpr std::string_view kHeading = "TEMPORARY PROGRAM 1";
constexpr std::string_view kCheckKey = "check ";
constexpr char kHex[] = "0123456789ABCDEF";

std::uint16_t checksumOf(std::string_view text) {
    return telemetry::crc16(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::size_t>(text.size())));
}

// Fills the digits from the right, four bits at a time: 0x5A3C gives C, 3, A, then 5. Leading
// zeros stay and letters are upper case, which matters because decoding compares the check as
// text.
std::string hex4(std::uint16_t v) {
    std::string out(4, '0');
    for (int k = 3; k >= 0; --k) {
        out[static_cast<std::size_t>(k)] = kHex[v & 0xF];
        v = static_cast<std::uint16_t>(v >> 4);
    }
    return out;
}

bool printable(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// "2026-12-18 08:51:49": the moment the program started (or was found running).
std::string sinceText(const LogClock& when) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day, when.hour,
                  when.minute, when.second);
    return buf;
}

std::optional<LogClock> sinceFrom(std::string_view text) {
    // The length and the separators are checked first, so every substr below stays inside the text
    // and the fields sit at fixed places.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto part = [&text](std::size_t at, std::size_t length, long low, long high) {
        return decimalIn(text.substr(at, length), low, high);
    };
    const auto year = part(0, 4, 1980, 9999);
    const auto month = part(5, 2, 1, 12);
    const auto day = part(8, 2, 1, 31);
    const auto hour = part(11, 2, 0, 23);
    const auto minute = part(14, 2, 0, 59);
    const auto second = part(17, 2, 0, 59);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    return LogClock{static_cast<int>(*year),   static_cast<int>(*month),  static_cast<int>(*day),
                    static_cast<int>(*hour),   static_cast<int>(*minute), static_cast<int>(*second)};
}

TempRecordRead damaged(std::string why) {
    TempRecordRead r;
    r.damage = std::move(why);
    return r;
}

}  // namespace

namespace {

// Ties the fields from year down to second, so comparison goes by the largest unit first:
// 2026-12-31 23:59:59 is earlier than 2027-01-01 00:00:00. The tuple holds references, so the
// clock must outlive it.
auto momentKey(const LogClock& c) { return std::tie(c.year, c.month, c.day, c.hour, c.minute, c.second); }

}  // namespace

bool sameMoment(const LogClock& a, const LogClock& b) { return momentKey(a) == momentKey(b); }
bool laterThan(const LogClock& a, const LogClock& b) { return momentKey(a) > momentKey(b); }

bool StoredTempRecord::operator==(const StoredTempRecord& o) const {
    // Two records without a moment are alike, one with and one without are not. The has_value
    // comparison comes first, so both moments exist when they are dereferenced.
    const bool sinceAlike = since.has_value() == o.since.has_value() && (!since || sameMoment(*since, *o.since));
    return modelCode == o.modelCode && pacer == o.pacer && rateCaption == o.rateCaption && sinceAlike;
}

std::string encodeTempRecord(const StoredTempRecord& record) { return encodeTempRecords(std::span(&record, 1)); }

// Decoding accepts one to eight programs, so a list outside that range would not read back.
std::string encodeTempRecords(std::span<const StoredTempRecord> records) {
    std::string body;
    body += kHeading;
    for (const StoredTempRecord& record : records) {
        // Cut and cleaned to the limits decoding enforces. A line break in the caption would
        // otherwise add a line and upset the layout.
        std::string caption = record.rateCaption.substr(0, kStoredRateCaptionMax);
        for (char& c : caption)
            if (c < 0x20 || c > 0x7E) c = '?';
        body += "\nmodel " + std::to_string(record.modelCode);
        body += "\ncode " + std::to_string(record.pacer.type);
        // The high byte counts 256s: bytes 92 and 255 give 256 x 92 + 255 = 23807.
        body += "\nserial " + std::to_string(256 * record.pacer.serHi + record.pacer.serLo);
        body += "\nrate " + caption;
        if (record.since) body += "\nstarted " + sinceText(*record.since);
    }
    // The line break before the check line belongs to the checked text, and decoding counts it in
    // as well.
    body += "\n";
    return body + std::string(kCheckKey) + hex4(checksumOf(body)) + "\n";
}

TempRecordRead decodeTempRecord(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return damaged("it is empty");
    // Eight programs with the longest fields decoding accepts take 98 bytes each; with heading and
    // check line that is 815 bytes, within the limit.
    if (bytes.size() > kStoredTempRecordMaxBytes) return damaged("it is too long");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // With a final line break certain, every find in the loop below succeeds and end is never
    // npos.
    if (text.back() != '\n') return damaged("it is cut short");

    std::vector<std::string_view> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    // The heading, four lines for each program (and the moment it started,
    // in a record that names it), the check line.
    constexpr std::size_t kLinesEach = 4;
    const std::size_t checkLine = lines.size() - 1;
    std::vector<std::size_t> firsts;  // the first line of each program
    // Finds where each program starts, with or without its "started" line. With heading 0, fields
    // 1 to 4, "started" 5 and check 6, first goes from 1 to 5, then past the moment to 6, and the
    // loop ends. Too few lines before the check line, or a ninth program, is damage.
    for (std::size_t first = 1; first < checkLine;) {
        if (first + kLinesEach > checkLine || firsts.size() == kStoredTempRecordsMax)
            return damaged("it does not have the lines of a record");
        firsts.push_back(first);
        first += kLinesEach;
        if (first < checkLine && lines[first].starts_with("started")) ++first;
    }
    // Reached without a program when there is only a heading and a check line, or a single line.
    if (firsts.empty()) return damaged("it does not have the lines of a record");
    const std::string_view check = lines.back();
    if (!check.starts_with(kCheckKey) || check.size() != kCheckKey.size() + 4)
        return damaged("its check line is missing");
    // The check line is 10 characters and its line break one more, so the body is the text less
    // its last 11 bytes.
    const std::size_t bodyLength = text.size() - check.size() - 1;
    if (check.substr(kCheckKey.size()) != hex4(checksumOf(text.substr(0, bodyLength))))
        return damaged("its check does not match");

    // Gives what follows the key and one space, or nothing when the key differs or the line ends
    // at the key. The size test comes before the index, which keeps it inside the line.
    const auto field = [&lines](std::size_t k, std::string_view key) -> std::optional<std::string_view> {
        const std::string_view line = lines[k];
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') return std::nullopt;
        return line.substr(key.size() + 1);
    };
    // Tested after the checksum, so an intact text under another heading is told apart from a
    // damaged record.
    if (lines[0] != kHeading) return damaged("it is no record of a temporary program");
    TempRecordRead r;
    for (const std::size_t first : firsts) {
        const auto model = field(first, "model");
        const auto code = field(first + 1, "code");
        const auto serial = field(first + 2, "serial");
        const auto rate = field(first + 3, "rate");
        // A missing line, a bad number and a value out of range all become -1, which no accepted
        // range contains.
        const long modelValue = model ? decimalIn(*model, 1, 255).value_or(-1) : -1;
        const long codeValue = code ? decimalIn(*code, 0, 255).value_or(-1) : -1;
        const long serialValue = serial ? decimalIn(*serial, 0, 65534).value_or(-1) : -1;
        if (modelValue < 0 || codeValue < 0 || serialValue < 0 || !rate || rate->size() > kStoredRateCaptionMax ||
            !printable(*rate))
            return damaged("a field of it is out of range");

        StoredTempRecord record;
        record.modelCode = static_cast<std::int16_t>(modelValue);
        record.pacer.type = static_cast<std::uint8_t>(codeValue);
        // Undoes the encoding: 23807 / 256 is 92 and the remainder 255.
        record.pacer.serHi = static_cast<std::uint8_t>(serialValue / 256);
        record.pacer.serLo = static_cast<std::uint8_t>(serialValue % 256);
        record.rateCaption = std::string(*rate);
        const std::size_t after = first + kLinesEach;
        // The same test as in the line count above, so both passes agree on which line belongs to
        // which program. A "started" line that cannot be read makes the whole record damaged,
        // rather than passing it as one without a moment.
        if (after < checkLine && lines[after].starts_with("started")) {
            const auto since = field(after, "started");
            record.since = since ? sinceFrom(*since) : std::nullopt;
            if (!record.since) return damaged("a field of it is out of range");
        }
        r.records.push_back(std::move(record));
    }
    // There is at least one program here, since an empty firsts was refused above.
    r.record = r.records.front();
    return r;
}

}  // namespace services

namespace services {

std::string tempRecordFileName(std::string_view hostName) {
    return "TemporaryProgram." + workstationFileName(hostName) + ".rec";
}

UnnamedTempRecord takeUnnamedTempRecord(const std::filesystem::path& unnamed, const std::filesystem::path& own) {
    struct stat st {};
    // lstat does not follow links, so even a link that leads nowhere counts as the workstation's
    // own record.
    if (::lstat(own.c_str(), &st) == 0) return UnnamedTempRecord::OwnStands;
    // Another process may act between the look above and this rename, so its result decides:
    // EEXIST means an own record has appeared meanwhile, ENOENT that the unnamed one is gone.
    switch (renameRecordToFreeName(unnamed, own)) {
        case 0:
            forgetUnmovedRecordTold(unnamed);
            return UnnamedTempRecord::Taken;
        case EEXIST:
            return UnnamedTempRecord::OwnStands;
        case ENOENT:
            forgetUnmovedRecordTold(unnamed);
            return UnnamedTempRecord::None;
        default:
            return UnnamedTempRecord::Unmovable;
    }
}

TempRecordFile readTempRecordFile(const std::filesystem::path& path) {
    TempRecordRead read;
    // The judge gets only a yes or no and the damage text; the decoded programs are kept in read
    // through the captured reference, so the file need not be decoded twice.
    RecordJudged judged = judgeRecordFile(path, kStoredTempRecordMaxBytes,
                                          [&read](std::span<const std::uint8_t> bytes, std::string& damage) {
                                              read = decodeTempRecord(bytes);
                                              damage = read.damage;
                                              return read.record.has_value();
                                          });
    TempRecordFile out;
    out.state = judged.standing;
    out.damage = std::move(judged.damage);
    out.owner = std::move(judged.owner);
    // In any other state the record stays at its defaults and the list empty; only state, damage
    // and owner tell the caller something.
    if (out.state != TempRecordFile::State::Sound) return out;
    out.record = *read.record;
    out.records = read.records;
    return out;
}

bool writeTempRecordFile(const std::filesystem::path& path, const StoredTempRecord& record, std::string& reason) {
    return writeRecordFile(path, encodeTempRecord(record), reason);
}

bool writeTempRecordFile(const std::filesystem::path& path, std::span<const StoredTempRecord> records,
                         std::string& reason) {
    // On failure the helper puts the cause in reason, which is passed on unchanged.
    return writeRecordFile(path, encodeTempRecords(records), reason);
}

}  // namespace services
