/*
 * Turns what the journal holds into text and back. encodeJournal writes one line per item, its
 * fields parted by single spaces, with paths, texts and log bytes in hex, and closes it with a
 * check line. JournalReader takes that text in pieces: feed cuts it into lines, takeLine sums them
 * and hands each item to the parser of its key, and finish gives the contents only when the sum
 * matches the check line. One refused line refuses the whole journal. The rest maps link requests
 * to kinds of command and keeps log names to plain ones directly in the log root or in one of its
 * family folders.
 */
#include "cmdlog/journal_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "cmdlog/checked_lines.h"
#include "link/link_frame.h"
#include "platform/log_folders.h"
#include "platform/workstation.h"

namespace journal {

namespace {

// Compared with the whole first line, the 1 included: change it and the journals already on disk
// are refused.
constexpr std::string_view kHeading = "COMMAND JOURNAL 1";
// The space at the end belongs to the key: takeLine matches it and cuts it off with the key, so
// the parsers get the fields alone.
constexpr std::string_view kCommandKey = "command ";
constexpr std::string_view kEntryKey = "entry ";
constexpr std::string_view kUnnamedKey = "unnamed ";
constexpr std::string_view kCheckKey = "check ";
constexpr std::string_view kRootKey = "root ";
constexpr std::string_view kKeptAtStart = "start";
constexpr std::string_view kKeptByARun = "run";
constexpr std::string_view kNone = "-";
constexpr std::string_view kSent = "sent";
constexpr std::string_view kAccepted = "accepted";
constexpr std::string_view kUnnameable = "unnameable";
constexpr std::string_view kClear = "clear";
constexpr std::string_view kStatuses = "statuses";
constexpr std::string_view kKeep = "keep";
constexpr std::string_view kHeader = "header";
constexpr std::string_view kWaits = "waits";
constexpr std::string_view kTold = "told";
constexpr std::string_view kLogExtension = ".iex";
// Longest log name kept (a prefix letter, a serial, a suffix; a telemetry code and a serial).
constexpr std::size_t kLogNameMax = 32;
// Largest id and entry count read back.
constexpr std::uint64_t kNumberMax = 1'000'000'000'000ULL;

struct KindName {
    CommandKind kind;
    std::string_view token;
    std::string_view unknownName;  // empty: a read
};
// The tokens are what the file holds, so renaming one makes journals that carry the old word
// unreadable. Two kinds may share an unknownName, as the start and end of temporary programming
// do, but not a token, since kindOf takes the first match. The count must go with the rows: a row
// left out would stand there with an empty token.
constexpr std::array<KindName, 18> kKinds{{
    {CommandKind::Interrogation, "interrogation", ""},
    {CommandKind::Programming, "programming", "Programming"},
    {CommandKind::Urgent, "urgent", "Urgent Programming"},
    {CommandKind::TemporaryStart, "temporary-start", "Temporary Programming"},
    {CommandKind::TemporaryEnd, "temporary-end", "Temporary Programming"},
    {CommandKind::ThresholdStep, "threshold-step", "Threshold"},
    {CommandKind::ThresholdEnd, "threshold-end", "Threshold End"},
    {CommandKind::MarkerOn, "marker-on", "Marker On"},
    {CommandKind::MarkerOff, "marker-off", "Marker Off"},
    {CommandKind::Reset, "reset", "Pacemaker Reset"},
    {CommandKind::StatisticsRead, "statistics-read", ""},
    {CommandKind::StatisticsReset, "statistics-reset", "Statistics Reset"},
    {CommandKind::ClockRead, "clock-read", ""},
    {CommandKind::ClockWrite, "clock-write", "Set Date/time"},
    {CommandKind::ImplantDataRead, "implant-data-read", ""},
    {CommandKind::ImplantDataWrite, "implant-data-write", "Writing Info"},
    {CommandKind::Impedance, "impedance", ""},
    {CommandKind::Activity, "activity", ""},
}};

// The result of the search is used without a check for "not found", so each CommandKind needs its
// row in kKinds.
const KindName& nameOf(CommandKind kind) {
    return *std::find_if(kKinds.begin(), kKinds.end(), [kind](const KindName& k) { return k.kind == kind; });
}

std::optional<CommandKind> kindOf(std::string_view token) {
    for (const KindName& k : kKinds)
        if (k.token == token) return k.kind;
    return std::nullopt;
}

// A tuple of references, for comparing two clocks field by field: the clock passed in must outlive
// the result.
auto clockFields(const LogClock& c) { return std::tie(c.year, c.month, c.day, c.hour, c.minute, c.second); }

std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The space between date and time makes a clock two fields of a line, which is why clockOf takes
// two.
std::string clockText(const LogClock& c) {
    return std::to_string(c.year) + '-' + twoDigits(c.month) + '-' + twoDigits(c.day) + ' ' + twoDigits(c.hour) + ':' +
           twoDigits(c.minute) + ':' + twoDigits(c.second);
}

// "2024-03-05" and "15:07:09", each split on its separator into numbers in range.
std::optional<LogClock> clockOf(std::string_view date, std::string_view time) {
    const std::vector<std::string_view> d = splitOn(date, '-');
    const std::vector<std::string_view> t = splitOn(time, ':');
    // The widths are fixed, so "2024-3-5" is refused although its numbers are in range.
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

// Thirteen characters are just enough for kNumberMax and far from overflowing 64 bits;
// 1000000000001 has thirteen too and falls to the last comparison. A sign, a space or anything
// after the digits refuses the field.
std::optional<std::uint64_t> numberOf(std::string_view text) {
    std::uint64_t n = 0;
    if (text.empty() || text.size() > 13) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n > kNumberMax) return std::nullopt;
    return n;
}

// Three fields in either case, so the count of fields in a line does not depend on whether a
// pacemaker is named. The serial goes out as one number: high byte 18 and low byte 52 give 256 *
// 18 + 52 = 4660.
std::string pacemakerText(const std::optional<Pacemaker>& p) {
    if (!p) return "- - -";
    return std::to_string(p->modelCode) + ' ' + std::to_string(p->pacer.type) + ' ' +
           std::to_string(256 * p->pacer.serHi + p->pacer.serLo);
}

// Three fields: a pacemaker, or "-" for each; `ok` false when they are neither.
std::optional<Pacemaker> pacemakerOf(std::span<const std::string_view> f, bool& ok) {
    // Set anew at each call, so the caller has to look at it before calling again; an empty result
    // with `ok` still true means that no pacemaker was named.
    ok = true;
    if (f[0] == kNone && f[1] == kNone && f[2] == kNone) return std::nullopt;
    const auto model = decimalIn(f[0], 1, 255);
    const auto code = decimalIn(f[1], 0, 255);
    const auto serial = decimalIn(f[2], 0, 65534);
    if (!model || !code || !serial) {
        ok = false;
        return std::nullopt;
    }
    Pacemaker p;
    p.modelCode = static_cast<std::int16_t>(*model);
    // The serial is split back into its bytes: 4660 / 256 = 18 and 4660 % 256 = 52.
    p.pacer = {static_cast<std::uint8_t>(*code), static_cast<std::uint8_t>(*serial / 256),
               static_cast<std::uint8_t>(*serial % 256)};
    return p;
}

std::optional<Command> commandOf(std::string_view line) {
    const std::vector<std::string_view> f = splitOn(line, ' ');
    // Eight fields for a command only sent: id, date, time, kind, three for the pacemaker, state.
    // An acceptance adds six: date, time, three for the pacemaker named before, and what was shown
    // in between.
    if (f.size() != 8 && f.size() != 14) return std::nullopt;
    Command c;
    const auto id = numberOf(f[0]);
    const auto pressed = clockOf(f[1], f[2]);
    const auto kind = kindOf(f[3]);
    bool ok = true;
    const auto meant = pacemakerOf(std::span(f).subspan(4, 3), ok);
    // Id 0 is refused because it stands for "no command" elsewhere. `ok` is tested here, before
    // the second pacemakerOf overwrites it.
    if (!id || *id == 0 || !pressed || !kind || !ok) return std::nullopt;
    c.id = *id;
    c.pressedAt = *pressed;
    c.kind = *kind;
    c.meant = meant;
    if (f.size() == 8) {
        if (f[7] != kSent) return std::nullopt;
        return c;
    }
    // Of all kinds, urgent programming alone has an acceptance on record; the long form with any
    // other kind is refused.
    if ((f[7] != kAccepted && f[7] != kUnnameable) || c.kind != CommandKind::Urgent) return std::nullopt;
    c.state = f[7] == kAccepted ? Command::State::Accepted : Command::State::Unnameable;
    const auto accepted = clockOf(f[8], f[9]);
    c.namedBefore = pacemakerOf(std::span(f).subspan(10, 3), ok);
    if (!accepted || !ok) return std::nullopt;
    c.acceptedAt = *accepted;
    // The last field has to agree with the pacemaker before it: "clear" or "statuses" when one was
    // named, "-" when none was.
    if (c.namedBefore ? (f[13] != kClear && f[13] != kStatuses) : f[13] != kNone) return std::nullopt;
    c.othersShown = f[13] == kStatuses;
    // One that can no longer be named was named by nobody.
    if (c.state == Command::State::Unnameable && c.namedBefore) return std::nullopt;
    return c;
}

std::optional<CmdLogHeader> headerFromHex(std::string_view text) {
    const auto bytes = bytesOfHex(text);
    if (!bytes || bytes->size() != kCmdLogHeaderLen) return std::nullopt;
    return CmdLogHeader::fromBytes(*bytes);
}

// A log's name as the program names logs: letters, digits and '-', and the
// command log's extension.
bool isLogName(std::string_view name) {
    // The length is tested against the extension alone too, so ".iex" with no stem is no log name.
    if (!name.ends_with(kLogExtension) || name.size() <= kLogExtension.size() || name.size() > kLogNameMax)
        return false;
    const std::string_view stem = name.substr(0, name.size() - kLogExtension.size());
    // Dots, slashes and spaces are all kept out of the stem: a name can neither lead to another
    // folder nor split into two fields of an entry's line.
    return std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Either a bare log name or one family folder and a log name. Only the first slash is looked for;
// a second one would fall into the name, where isLogName refuses it.
bool isPlace(std::string_view place) {
    const std::size_t slash = place.find('/');
    if (slash == std::string_view::npos) return isLogName(place);
    const std::string_view folder = place.substr(0, slash);
    return std::find(kFamilyFolders.begin(), kFamilyFolders.end(), folder) != kFamilyFolders.end() &&
           isLogName(place.substr(slash + 1));
}

std::optional<Entry> entryOf(std::string_view line) {
    const std::vector<std::string_view> f = splitOn(line, ' ');
    // Command, place, count of entries before it, header, header for a new file, record. The place
    // is checked before it is kept, since a path is later built from it.
    if (f.size() != 6 || !isPlace(f[1])) return std::nullopt;
    Entry e;
    const auto command = numberOf(f[0]);
    const auto after = numberOf(f[2]);
    // Unlike the id of a command or an unnamed entry, 0 is allowed here: the entry then tells of
    // no command.
    if (!command || !after) return std::nullopt;
    e.command = *command;
    e.place = std::string(f[1]);
    e.after = *after;
    // "-" means that the entry carries no header of its own; anything else must be a whole header,
    // and is not quietly taken as none.
    if (f[3] != kNone) {
        e.header = headerFromHex(f[3]);
        if (!e.header) return std::nullopt;
    }
    const auto fresh = headerFromHex(f[4]);
    const auto bytes = bytesOfHex(f[5]);
    // A record has one of two lengths; any other could not be a record of the log. The header for
    // a new file is always required, even when the entry has its own.
    if (!fresh || !bytes || (bytes->size() != kCmdLogRecLen && bytes->size() != kCmdLogRecNLen)) return std::nullopt;
    e.newFileHeader = *fresh;
    e.bytes = *bytes;
    return e;
}

std::optional<Unnamed> unnamedOf(std::string_view line) {
    const std::vector<std::string_view> f = splitOn(line, ' ');
    if (f.size() != 7) return std::nullopt;
    Unnamed u;
    const auto id = numberOf(f[0]);
    const auto logged = clockOf(f[1], f[2]);
    const auto type = decimalIn(f[3], 0, 255);
    const auto text = bytesOfHex(f[6]);
    // The text is held in hex because it may contain spaces, which part the fields. An empty one
    // is refused, as is one over kUnnamedTextMax bytes, counted after decoding.
    if (!id || *id == 0 || !logged || !type || !text || text->empty() || text->size() > kUnnamedTextMax)
        return std::nullopt;
    if ((f[4] != kKeep && f[4] != kHeader) || (f[5] != kWaits && f[5] != kTold)) return std::nullopt;
    u.id = *id;
    u.loggedAt = *logged;
    u.recType = static_cast<std::uint8_t>(*type);
    u.keepHeader = f[4] == kKeep;
    u.told = f[5] == kTold;
    u.text.assign(text->begin(), text->end());
    return u;
}

// Takes the sum so far and returns it carried on, so a journal can be summed line by line with the
// same result as in one go.
std::uint16_t crcOver(std::uint16_t crc, std::string_view bytes) {
    for (const char c : bytes) crc = telemetry::crc_update_byte(crc, static_cast<std::uint8_t>(c));
    return crc;
}

}  // namespace

std::optional<CommandKind> commandKindOf(telemetry::Command command) {
    using C = telemetry::Command;
    switch (command) {
        case C::ReadImage:
            return CommandKind::Interrogation;
        case C::WriteParameters:
            return CommandKind::Programming;
        case C::Urgent:
            return CommandKind::Urgent;
        case C::TempStart:
            return CommandKind::TemporaryStart;
        // Both frames that end a temporary programming count as one kind, as do the reset and its
        // check below; the kind alone does not tell which frame went.
        case C::TempEnd:
        case C::TempEndDual:
            return CommandKind::TemporaryEnd;
        case C::ThresholdStep:
            return CommandKind::ThresholdStep;
        case C::ThresholdEnd:
            return CommandKind::ThresholdEnd;
        case C::MarkerOn:
            return CommandKind::MarkerOn;
        case C::MarkerOff:
            return CommandKind::MarkerOff;
        case C::Reset:
        case C::ResetCheck:
            return CommandKind::Reset;
        case C::ReadStatistics:
            return CommandKind::StatisticsRead;
        case C::ResetStatistics:
            return CommandKind::StatisticsReset;
        case C::ReadClock:
            return CommandKind::ClockRead;
        case C::SetClock:
            return CommandKind::ClockWrite;
        case C::ReadImplantInfo:
            return CommandKind::ImplantDataRead;
        // This goes by the frame alone. A threshold test writes with the same frame, which is why
        // a RequestsOf can name the kind instead.
        case C::WriteBlock:
            return CommandKind::ImplantDataWrite;
        case C::Impedance:
            return CommandKind::Impedance;
        case C::Activity:
            return CommandKind::Activity;
        // A request with no kind of its own gives nothing, and so does a telemetry command added
        // later until it gets a case here.
        default:
            return std::nullopt;
    }
}

// Decided by the table: a kind with an empty unknownName is a read. A new kind that writes needs a
// name there, or it passes for a read.
bool changesPacemaker(CommandKind kind) { return !nameOf(kind).unknownName.empty(); }

std::string_view unknownEntryName(CommandKind kind) { return nameOf(kind).unknownName; }

// The fields of the acceptance count only once there is one: for a command just sent they are not
// written to the file, so they may differ after reading back.
bool Command::operator==(const Command& o) const {
    return id == o.id && clockFields(pressedAt) == clockFields(o.pressedAt) && kind == o.kind && meant == o.meant &&
           state == o.state &&
           (state == State::Sent ||
            (clockFields(acceptedAt) == clockFields(o.acceptedAt) && namedBefore == o.namedBefore &&
             othersShown == o.othersShown));
}

bool Unnamed::operator==(const Unnamed& o) const {
    return id == o.id && clockFields(loggedAt) == clockFields(o.loggedAt) && recType == o.recType &&
           keepHeader == o.keepHeader && told == o.told && text == o.text;
}

std::string encodeJournal(const Contents& contents) {
    std::string body(kHeading);
    body += '\n';
    // The root line has to come before the items, because takeLine refuses it after one. Its path
    // is in hex, so spaces in folder names do no harm.
    if (!contents.root.empty())
        body += std::string(kRootKey) +
                hexOf(std::span(reinterpret_cast<const std::uint8_t*>(contents.root.data()), contents.root.size())) +
                ' ' + std::string(contents.keptByARunOnTheRoot ? kKeptByARun : kKeptAtStart) + '\n';
    for (const Command& c : contents.commands) {
        body += std::string(kCommandKey) + std::to_string(c.id) + ' ' + clockText(c.pressedAt) + ' ' +
                std::string(nameOf(c.kind).token) + ' ' + pacemakerText(c.meant) + ' ';
        if (c.state == Command::State::Sent) {
            body += std::string(kSent) + '\n';
            continue;
        }
        // With no pacemaker named before, the last field is "-" whatever othersShown says, and it
        // reads back as false.
        body += std::string(c.state == Command::State::Accepted ? kAccepted : kUnnameable) + ' ' +
                clockText(c.acceptedAt) + ' ' + pacemakerText(c.namedBefore) + ' ' +
                std::string(!c.namedBefore ? kNone : c.othersShown ? kStatuses : kClear) + '\n';
    }
    for (const Entry& e : contents.entries) {
        // The place is written as it stands, so it must be one isPlace accepts, as logPlaceInRoot
        // gives; any other would make the whole journal unreadable at the next start.
        body += std::string(kEntryKey) + std::to_string(e.command) + ' ' + e.place + ' ' + std::to_string(e.after) +
                ' ' + (e.header ? hexOf(e.header->bytes()) : std::string(kNone)) + ' ' +
                hexOf(e.newFileHeader.bytes()) + ' ' + hexOf(e.bytes) + '\n';
    }
    for (const Unnamed& u : contents.unnamed) {
        body += std::string(kUnnamedKey) + std::to_string(u.id) + ' ' + clockText(u.loggedAt) + ' ' +
                std::to_string(u.recType) + ' ' + std::string(u.keepHeader ? kKeep : kHeader) + ' ' +
                std::string(u.told ? kTold : kWaits) + ' ' +
                hexOf(std::span(reinterpret_cast<const std::uint8_t*>(u.text.data()), u.text.size())) + '\n';
    }
    return withCheckLine(std::move(body));
}

// Keeps the first reason, the one nearest the cause, and returns false so that a caller can refuse
// and explain in one statement.
bool JournalReader::damaged(std::string why) {
    if (damage_.empty()) damage_ = std::move(why);
    return false;
}

bool JournalReader::takeLine(std::string_view line) {
    // Nothing follows the check line.
    if (check_) return damaged("its check line is missing");
    // Handled before the summing below, since the check line is not part of its own sum. It is
    // only stored here; finish compares it once everything has been read.
    if (line.starts_with(kCheckKey)) {
        if (line.size() != kCheckKey.size() + 4) return damaged("its check line is missing");
        check_ = std::string(line.substr(kCheckKey.size()));
        return true;
    }
    // feed has cut the newline off, so it is added to the sum again. Heading and root line are
    // summed like the items.
    crc_ = crcOver(crcOver(crc_, line), "\n");
    if (!started_) {
        if (line != kHeading) return damaged("it is no journal of commands");
        started_ = true;
        return true;
    }
    // Tested before the line is added, so exactly kJournalItemsMax items can be read: the check
    // line after the last of them has already returned above.
    if (contents_.size() >= kJournalItemsMax) return damaged("it holds too many items");
    if (line.starts_with(kRootKey)) {
        // Once, before any item.
        if (!contents_.root.empty() || contents_.size() != 0) return damaged("a line of it is out of its place");
        const std::vector<std::string_view> f = splitOn(line.substr(kRootKey.size()), ' ');
        const auto path = f.size() == 2 ? bytesOfHex(f[0]) : std::nullopt;
        if (!path || path->empty() || (f[1] != kKeptAtStart && f[1] != kKeptByARun))
            return damaged("a field of it is out of range");
        contents_.root.assign(path->begin(), path->end());
        contents_.keptByARunOnTheRoot = f[1] == kKeptByARun;
    } else if (line.starts_with(kCommandKey)) {
        std::optional<Command> c = commandOf(line.substr(kCommandKey.size()));
        if (!c) return damaged("a field of it is out of range");
        contents_.commands.push_back(std::move(*c));
    } else if (line.starts_with(kEntryKey)) {
        std::optional<Entry> e = entryOf(line.substr(kEntryKey.size()));
        if (!e) return damaged("a field of it is out of range");
        contents_.entries.push_back(std::move(*e));
    } else if (line.starts_with(kUnnamedKey)) {
        std::optional<Unnamed> u = unnamedOf(line.substr(kUnnamedKey.size()));
        if (!u) return damaged("a field of it is out of range");
        contents_.unnamed.push_back(std::move(*u));
    } else {
        // An unknown key is not skipped: passing over it would lose an item without anyone being
        // told.
        return damaged("a line of it is no item of the journal");
    }
    return true;
}

// May be called any number of times, with pieces cut anywhere, even inside a word. After a refusal
// it takes nothing more, and damage() tells why.
bool JournalReader::feed(std::span<const std::uint8_t> bytes) {
    if (!damage_.empty()) return false;
    // Counts over all pieces, so the limit holds for the whole file and a long line without an end
    // cannot grow partial_ beyond it. finish also tells an empty file by this count.
    bytes_ += bytes.size();
    if (bytes_ > kJournalMaxBytes) return damaged("it is too long");
    std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        bool taken = false;
        // A line that lies whole in this piece is read in place. One begun in an earlier piece is
        // completed in partial_ first: "comm" left over and "and 7 ..." arriving give "command 7
        // ...".
        if (partial_.empty()) {
            taken = takeLine(rest.substr(0, end));
        } else {
            partial_.append(rest.substr(0, end));
            taken = takeLine(partial_);
            partial_.clear();
        }
        if (!taken) return false;
        rest.remove_prefix(end + 1);
    }
    // What follows the last newline waits for the next piece; anything still here at finish means
    // the file stops in the middle of a line.
    partial_.append(rest);
    return true;
}

// To be called once, after the last piece: it moves the contents out. The tests run in an order
// that gives the most exact reason, so a file cut inside a line is "cut short", while one cut
// between two lines lacks its check line.
std::optional<Contents> JournalReader::finish() {
    if (!damage_.empty()) return std::nullopt;
    if (bytes_ == 0) {
        damaged("it is empty");
        return std::nullopt;
    }
    if (!partial_.empty()) {
        damaged("it is cut short");
        return std::nullopt;
    }
    if (!check_) {
        damaged("its check line is missing");
        return std::nullopt;
    }
    // High byte first: a sum of 0x1A2B becomes the bytes 1A and 2B. The comparison is of text, so
    // the check must be written with the same hex digits hexOf uses.
    const std::array<std::uint8_t, 2> sum{static_cast<std::uint8_t>(crc_ >> 8), static_cast<std::uint8_t>(crc_ & 0xFF)};
    if (*check_ != hexOf(sum)) {
        damaged("its check does not match");
        return std::nullopt;
    }
    // Reached when the check line was the very first line and agrees with a sum over nothing: all
    // else is in order, but there was no heading.
    if (!started_) {
        damaged("it is no journal of commands");
        return std::nullopt;
    }
    return std::move(contents_);
}

JournalRead decodeJournal(std::span<const std::uint8_t> bytes) {
    JournalReader reader;
    JournalRead out;
    // The result can be ignored, since finish gives nothing after a refusal and the reason is read
    // from damage().
    reader.feed(bytes);
    out.contents = reader.finish();
    out.damage = reader.damage();
    return out;
}

std::string journalFileName(std::string_view hostName) { return "Journal." + workstationFileName(hostName) + ".rec"; }

std::optional<std::string> logPlaceInRoot(const std::filesystem::path& root, const std::filesystem::path& log) {
    // Works on the names alone, without touching the disk: links are not followed, and the log
    // need not exist. For a root "/logs", "/logs/x/../P-123.iex" gives "P-123.iex".
    const std::filesystem::path relative = log.lexically_normal().lexically_relative(root.lexically_normal());
    const std::string place = relative.generic_string();
    if (relative.empty() || !isPlace(place)) return std::nullopt;
    return place;
}

// The way back from logPlaceInRoot. The place is checked again here, so the path built stays a log
// in the root or in one of its family folders.
std::optional<std::filesystem::path> logAtPlace(const std::filesystem::path& root, std::string_view place) {
    if (!isPlace(place)) return std::nullopt;
    std::filesystem::path path = root;
    for (const std::string_view part : splitOn(place, '/')) path /= std::string(part);
    return path;
}

std::optional<std::size_t> entryWrittenAt(std::span<const std::vector<std::uint8_t>> records,
                                          std::span<const std::uint8_t> entry, std::size_t from) {
    // Lengths are compared along with the bytes, so a record that merely begins like the entry is
    // no match. The first match at or after `from` counts; with `from` at or past the end nothing
    // is found.
    for (std::size_t k = from; k < records.size(); ++k)
        if (std::equal(records[k].begin(), records[k].end(), entry.begin(), entry.end())) return k;
    return std::nullopt;
}

// For people to read, not for the file: the day comes first and the century is dropped, so
// 2024-03-05 15:07:09 becomes "05/03/24 15:07:09", which clockOf would not take.
std::string momentText(const LogClock& when) {
    return twoDigits(when.day) + '/' + twoDigits(when.month) + '/' + twoDigits(when.year % 100) + ' ' +
           twoDigits(when.hour) + ':' + twoDigits(when.minute) + ':' + twoDigits(when.second);
}

}  // namespace journal
