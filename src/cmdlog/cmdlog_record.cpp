/*
 * Converts command log entries between structs and fixed-length byte records, and prepares the
 * text they hold. Each layout has a bytes and fromBytes pair that share the same offsets, so a
 * layout change must reach both. Reads go through a bounds-checked helper, which lets short input
 * decode without reading past its end. An entry's text is scrambled before it is padded into its
 * field, and entryText undoes this when reading.
 */
#include "cmdlog/cmdlog_record.h"

#include <algorithm>
#include <cstdio>

namespace {

// The older layout has no gaps: 60 text bytes, 16 parameter bytes up to 76, nine counters of 8
// bytes up to 148, then the type byte, 149 in all.
constexpr std::size_t kParaOffset = 60;
constexpr std::size_t kCntOffset = 76;
constexpr std::size_t kRecTypeOffset = 148;
// In the newer layout 128 data bytes follow the text, so the type byte stands at 60 + 128 = 188.
constexpr std::size_t kDataOffset = 60;
constexpr std::size_t kRecTypeOffsetN = 188;

// Byte `i` of a span, 0 beyond its end.
std::uint8_t byteAt(std::span<const std::uint8_t> bytes, std::size_t i) { return i < bytes.size() ? bytes[i] : 0; }

// Copies bytes [from, from + out.size()) of `in`; bytes beyond `in` become 0.
void copyOut(std::span<const std::uint8_t> in, std::size_t from, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = byteAt(in, from + i);
}

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string scramble(std::string_view text) {
    // Trimming must come before the XOR: on reading, it removes the plain spaces that pad the
    // stored field, which the XOR would otherwise turn into other characters.
    std::string out(trimSpaces(text));
    for (char& c : out) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ kLogTextKey);
    return out;
}

}  // namespace

bool isParameterEntry(std::uint8_t recType) {
    // The urgent and temporary programming types of the newer layout do not count as parameter
    // entries here.
    return recType == LogRecType::Interrogation || recType == LogRecType::Programming ||
           recType == LogRecType::Threshold;
}

bool isStatisticsPage(std::uint8_t recType) {
    return recType >= LogRecType::StatPageFirst && recType <= LogRecType::StatPageLast;
}

CmdLogHeader CmdLogHeader::fromBytes(std::span<const std::uint8_t> bytes) {
    return {byteAt(bytes, 0), byteAt(bytes, 1), byteAt(bytes, 2)};
}

CmdLogHeader headerOfImage(std::span<const std::uint8_t> paraImage) {
    // The serial's high byte comes first: serial 8000 is stored as 31 and 64, since 256 * 31 + 64
    // = 8000.
    return {byteAt(paraImage, 7), byteAt(paraImage, 8), byteAt(paraImage, 9)};
}

CmdLogRec::CmdLogRec() {
    // Text and counters start as spaces while the parameter bytes start as 0, so a new entry's
    // text reads back as empty.
    Text.fill(' ');
    for (auto& c : Cnt) c.fill(' ');
}

std::array<std::uint8_t, kCmdLogRecLen> CmdLogRec::bytes() const {
    std::array<std::uint8_t, kCmdLogRecLen> out{};
    std::copy(Text.begin(), Text.end(), out.begin());
    std::copy(Para.begin(), Para.end(), out.begin() + kParaOffset);
    for (std::size_t i = 0; i < Cnt.size(); ++i)
        std::copy(Cnt[i].begin(), Cnt[i].end(), out.begin() + kCntOffset + i * kLogCounterLen);
    out[kRecTypeOffset] = RecType;
    return out;
}

CmdLogRec CmdLogRec::fromBytes(std::span<const std::uint8_t> bytes) {
    CmdLogRec rec;
    // This overwrites the constructor's spaces across the whole field, so bytes missing from a
    // short record end up as 0, not as spaces.
    copyOut(bytes, 0, rec.Text);
    copyOut(bytes, kParaOffset, rec.Para);
    for (std::size_t i = 0; i < rec.Cnt.size(); ++i) copyOut(bytes, kCntOffset + i * kLogCounterLen, rec.Cnt[i]);
    rec.RecType = byteAt(bytes, kRecTypeOffset);
    return rec;
}

CmdLogRecN::CmdLogRecN() { Text.fill(' '); }

std::array<std::uint8_t, kCmdLogRecNLen> CmdLogRecN::bytes() const {
    std::array<std::uint8_t, kCmdLogRecNLen> out{};
    std::copy(Text.begin(), Text.end(), out.begin());
    std::copy(Data.begin(), Data.end(), out.begin() + kDataOffset);
    out[kRecTypeOffsetN] = RecType;
    return out;
}

CmdLogRecN CmdLogRecN::fromBytes(std::span<const std::uint8_t> bytes) {
    CmdLogRecN rec;
    copyOut(bytes, 0, rec.Text);
    copyOut(bytes, kDataOffset, rec.Data);
    rec.RecType = byteAt(bytes, kRecTypeOffsetN);
    return rec;
}

void copyImageToEntry(CmdLogRec& entry, std::span<const std::uint8_t> paraImage) {
    copyOut(paraImage, kLogParaFirst, entry.Para);
}

void copyImageToEntryNewer(CmdLogRecN& entry, std::span<const std::uint8_t> paraImage) {
    // Starts at the same image byte as the older layout, but the wider field takes bytes 19 to 146
    // instead of 19 to 34.
    copyOut(paraImage, kLogParaFirst, entry.Data);
}

std::string scrambleText(std::string_view text) { return scramble(text); }

std::string unscrambleText(std::string_view text) { return scramble(text); }

void storeTextField(std::span<std::uint8_t> field, std::string_view text) {
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

std::string fieldText(std::span<const std::uint8_t> field) { return std::string(field.begin(), field.end()); }

std::string entryText(std::span<const std::uint8_t> record) {
    std::array<std::uint8_t, kLogTextLen> text{};
    // Both layouts keep their text at offset 0, so the record's type and length need not be known.
    copyOut(record, 0, text);
    return unscrambleText(fieldText(text));
}

std::string logStamp(const LogClock& when, bool hours24) {
    char buf[64];
    // The second modulo keeps the result within 0 to 99 even for a negative year: 2024 gives 24,
    // -1 gives 99.
    const int yy = ((when.year % 100) + 100) % 100;
    if (hours24) {
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d-%d:%d:%d", when.day, when.month, yy, when.hour, when.minute,
                      when.second);
    } else {
        // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
        const int h12 = when.hour % 12 == 0 ? 12 : when.hour % 12;
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d-%d:%d:%d %s", when.day, when.month, yy, h12, when.minute,
                      when.second, when.hour < 12 ? "AM" : "PM");
    }
    return buf;
}

std::string stampLogMsg(std::string_view msg, const LogClock& when, bool hours24) {
    std::string out(msg);
    // A 12-hour stamp takes up to 20 characters, so with the CR a message of up to 39 fits the
    // 60-character field whole; a 24-hour stamp takes up to 17, which leaves 42.
    out += '\r';
    out += logStamp(when, hours24);
    return out;
}
