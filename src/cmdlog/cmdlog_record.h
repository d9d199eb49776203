#pragma once
// Byte layouts of the command log: the 3-byte header and the two entry
// layouts (149 bytes for the older model families, 189 bytes for the newer
// ones), the entry types, the text scrambler of every stored text field and
// the date and time stamp of an entry.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// ---- Record lengths of the per-pacemaker files
inline constexpr std::size_t kCmdLogHeaderLen = 3;
inline constexpr std::size_t kCmdLogRecLen = 149;   // older families
inline constexpr std::size_t kCmdLogRecNLen = 189;  // model codes 16, 19, 21, 28
inline constexpr std::size_t kLogTextLen = 60;      // text field of both layouts
inline constexpr std::size_t kLogCounterLen = 8;    // one statistics counter field
inline constexpr std::size_t kLogCounterCount = 9;
inline constexpr std::size_t kLogParaLen = 16;    // ParaImage[19..34]
inline constexpr std::size_t kLogDataLen = 128;   // ParaImage[19..146]
inline constexpr std::size_t kLogParaFirst = 19;  // first image byte copied into an entry

// ---- Entry types
namespace LogRecType {
inline constexpr std::uint8_t Message = 0;  // messages, events, errors
inline constexpr std::uint8_t Interrogation = 1;
inline constexpr std::uint8_t Programming = 2;
inline constexpr std::uint8_t UrgentProgramming = 3;  // newer layout
inline constexpr std::uint8_t Impedance = 4;          // newer layout
inline constexpr std::uint8_t Marker = 5;             // newer layout
inline constexpr std::uint8_t TempProgramming = 7;    // newer layout
inline constexpr std::uint8_t Threshold = 8;
inline constexpr std::uint8_t Statistics = 9;      // older layout, with counters
inline constexpr std::uint8_t StatPageFirst = 61;  // newer layout, one statistics page
inline constexpr std::uint8_t StatPageLast = 66;
}  // namespace LogRecType

// Interrogation, programming and threshold entries carry parameter bytes that
// can be loaded back.
bool isParameterEntry(std::uint8_t recType);
bool isStatisticsPage(std::uint8_t recType);

// ---- CmdLogHeader: bytes 0 to 2 of every command log
struct CmdLogHeader {
    std::uint8_t Code = 0;   // telemetry code or model code
    std::uint8_t SerHi = 0;  // serial number, high byte
    std::uint8_t SerLo = 0;  // serial number, low byte

    int serial() const { return 256 * SerHi + SerLo; }
    std::array<std::uint8_t, kCmdLogHeaderLen> bytes() const { return {Code, SerHi, SerLo}; }
    // Missing bytes of a short file read as 0.
    static CmdLogHeader fromBytes(std::span<const std::uint8_t> bytes);
    bool operator==(const CmdLogHeader&) const = default;
};

// The header an entry writes: telemetry code and serial the pacemaker
// reported at its last interrogation, ParaImage[7], [8], [9].
CmdLogHeader headerOfImage(std::span<const std::uint8_t> paraImage);

// ---- CmdLogRec: one entry of the older families (149 bytes)
struct CmdLogRec {
    std::array<std::uint8_t, kLogTextLen> Text;                                  // offset 0
    std::array<std::uint8_t, kLogParaLen> Para{};                                // offset 60
    std::array<std::array<std::uint8_t, kLogCounterLen>, kLogCounterCount> Cnt;  // offset 76
    std::uint8_t RecType = 0;                                                    // offset 148

    CmdLogRec();
    std::array<std::uint8_t, kCmdLogRecLen> bytes() const;
    // Missing bytes of a truncated record read as 0.
    static CmdLogRec fromBytes(std::span<const std::uint8_t> bytes);
};

// ---- CmdLogRecN: one entry of the newer families (189 bytes)
struct CmdLogRecN {
    std::array<std::uint8_t, kLogTextLen> Text;    // offset 0
    std::array<std::uint8_t, kLogDataLen> Data{};  // offset 60
    std::uint8_t RecType = 0;                      // offset 188

    CmdLogRecN();
    std::array<std::uint8_t, kCmdLogRecNLen> bytes() const;
    static CmdLogRecN fromBytes(std::span<const std::uint8_t> bytes);
};

// Parameter copies taken when an entry is appended: image byte 19 + i goes
// to byte i of the field. Image bytes beyond the image read as 0.
void copyImageToEntry(CmdLogRec& entry, std::span<const std::uint8_t> paraImage);
void copyImageToEntryNewer(CmdLogRecN& entry, std::span<const std::uint8_t> paraImage);

// ---- Text scrambler
// Obfuscation kept so that stored logs stay readable by every copy of the
// program; it protects nothing. The one key for every file that uses it.
inline constexpr std::uint8_t kLogTextKey = 0xA1;

// Both remove leading and trailing spaces, then XOR every byte with the key;
// the transform is its own inverse. Texts are single-byte (Latin-1) strings.
std::string scrambleText(std::string_view text);
std::string unscrambleText(std::string_view text);

// Stores a text left-aligned in a fixed field: padded with spaces, cut at the
// field's width.
void storeTextField(std::span<std::uint8_t> field, std::string_view text);
// The field's bytes as a text (the field's full width).
std::string fieldText(std::span<const std::uint8_t> field);

// The plain text of an entry of either layout: its text field, decoded.
std::string entryText(std::span<const std::uint8_t> record);

// ---- Date and time stamp of an entry
struct LogClock {
    int year = 2000;  // four digits
    int month = 1;
    int day = 1;
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
};

// "dd/mm/yy-h:m:s AM/PM" (older families) or "dd/mm/yy-h:m:s" (newer, 24 h);
// hours, minutes and seconds without leading zeros.
std::string logStamp(const LogClock& when, bool hours24);
// The entry text: message, CR, stamp. An entry's text field keeps its first
// 60 characters (storeTextField): a message too long for both keeps its
// words and loses the end of its stamp.
std::string stampLogMsg(std::string_view msg, const LogClock& when, bool hours24);
