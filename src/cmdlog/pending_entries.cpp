/*
 * Converts pending entries to the file's text and back, and logs' paths to places under the root
 * and back, all in memory or on path text. Reading is all or nothing: one unsound field refuses
 * the whole file. Parsing and both path conversions go through the same place check, so a place
 * read from a file can only lead to a log in the root or a family folder.
 */
#include "cmdlog/pending_entries.h"

#include <algorithm>
#include <charconv>

#include "cmdlog/checked_lines.h"
#include "platform/log_folders.h"
#include "platform/workstation.h"

namespace {

constexpr std::string_view kHeading = "PENDING ENTRIES 1";
constexpr std::string_view kEntryKey = "entry ";
constexpr std::string_view kNoHeader = "-";
constexpr std::string_view kLogExtension = ".iex";
// Longest log name kept (a prefix letter, a serial, a suffix; a telemetry code and a serial).
constexpr std::size_t kLogNameMax = 32;

// The length is checked before the header is built, so hexadecimal that is well formed but too
// short or too long gives none.
std::optional<CmdLogHeader> headerFromHex(std::string_view text) {
    const auto bytes = bytesOfHex(text);
    if (!bytes || bytes->size() != kCmdLogHeaderLen) return std::nullopt;
    return CmdLogHeader::fromBytes(*bytes);
}

// A log's name as the program names logs: letters, digits and '-', and the
// command log's extension.
bool isLogName(std::string_view name) {
    // With the four-character extension, a name has 5 to 32 characters; ".iex" alone is refused.
    if (!name.ends_with(kLogExtension) || name.size() <= kLogExtension.size() || name.size() > kLogNameMax)
        return false;
    const std::string_view stem = name.substr(0, name.size() - kLogExtension.size());
    return std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Splits at the first slash only: in "Halvor/x/C1.iex" the rest, "x/C1.iex", still holds a slash
// and fails the name check, so nothing deeper than one folder passes.
bool isPlace(std::string_view place) {
    const std::size_t slash = place.find('/');
    if (slash == std::string_view::npos) return isLogName(place);
    const std::string_view folder = place.substr(0, slash);
    return std::find(kFamilyFolders.begin(), kFamilyFolders.end(), folder) != kFamilyFolders.end() &&
           isLogName(place.substr(slash + 1));
}

PendingEntriesRead damaged(std::string why) {
    PendingEntriesRead r;
    r.damage = std::move(why);
    return r;
}

// One entry line after its key; none when any field is not sound.
std::optional<PendingEntry> entryOf(std::string_view line) {
    const std::vector<std::string_view> fields = splitOn(line, ' ');
    if (fields.size() != 5 || !isPlace(fields[0])) return std::nullopt;
    PendingEntry e;
    e.place = std::string(fields[0]);
    const auto [end, ec] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), e.after);
    // The number must fill its field: "4x" stops early, an empty field has no digits, and a value
    // too large for 64 bits sets `ec`.
    if (fields[1].empty() || ec != std::errc() || end != fields[1].data() + fields[1].size()) return std::nullopt;
    // A "-" leaves the header unset, which is sound; any other text must decode, so a broken
    // header is not mistaken for none.
    if (fields[2] != kNoHeader) {
        e.header = headerFromHex(fields[2]);
        if (!e.header) return std::nullopt;
    }
    const auto fresh = headerFromHex(fields[3]);
    const auto bytes = bytesOfHex(fields[4]);
    if (!fresh || !bytes || (bytes->size() != kCmdLogRecLen && bytes->size() != kCmdLogRecNLen)) return std::nullopt;
    e.newFileHeader = *fresh;
    e.bytes = *bytes;
    return e;
}

}  // namespace

std::string encodePendingEntries(std::span<const PendingEntry> entries) {
    std::string body(kHeading);
    body += '\n';
    for (const PendingEntry& e : entries) {
        body += kEntryKey;
        // The place is written as it stands, so it must already be one `isPlace` accepts; a space
        // in it would shift the fields when read back.
        body += e.place + ' ' + std::to_string(e.after) + ' ';
        body += e.header ? hexOf(e.header->bytes()) : std::string(kNoHeader);
        body += ' ' + hexOf(e.newFileHeader.bytes()) + ' ' + hexOf(e.bytes) + '\n';
    }
    return withCheckLine(std::move(body));
}

PendingEntriesRead decodePendingEntries(std::span<const std::uint8_t> bytes) {
    static constexpr KeyedRecord kRecord{kHeading,
                                         kEntryKey,
                                         kPendingEntriesMax,
                                         kPendingEntriesMaxBytes,
                                         "it is no record of entries to write",
                                         "it holds too many entries",
                                         "a line of it is no entry"};
    std::vector<PendingEntry> entries;
    std::string damage = takeKeyedLines(bytes, kRecord, [&entries](std::string_view line) -> std::string {
        std::optional<PendingEntry> e = entryOf(line);
        if (!e) return "a field of it is out of range";
        entries.push_back(std::move(*e));
        return {};
    });
    // Entries gathered before the damage was met are dropped here, so the caller gets a full list
    // or a reason.
    if (!damage.empty()) return damaged(std::move(damage));
    PendingEntriesRead r;
    r.entries = std::move(entries);
    return r;
}

std::string pendingEntriesFileName(std::string_view hostName) {
    return "PendingEntries." + workstationFileName(hostName) + ".rec";
}

std::optional<std::string> logPlaceInRoot(const std::filesystem::path& root, const std::filesystem::path& log) {
    // Works on the path text alone, without touching the disk. A log outside the root comes out
    // starting with "..", which is no family folder, so the place check refuses it.
    const std::filesystem::path relative = log.lexically_normal().lexically_relative(root.lexically_normal());
    const std::string place = relative.generic_string();
    if (relative.empty() || !isPlace(place)) return std::nullopt;
    return place;
}

std::optional<std::filesystem::path> logAtPlace(const std::filesystem::path& root, std::string_view place) {
    if (!isPlace(place)) return std::nullopt;
    std::filesystem::path path = root;
    // Appending an absolute part would replace the root; the check above has ruled that out.
    for (const std::string_view part : splitOn(place, '/')) path /= std::string(part);
    return path;
}

std::optional<std::size_t> pendingEntryWritten(std::span<const std::vector<std::uint8_t>> records,
                                               std::span<const std::uint8_t> entry, std::size_t from) {
    // Comparing both ranges to their ends makes records of different lengths unequal. With `from`
    // 4 the search starts at the fifth record, so an identical older entry is not taken for this
    // one; a `from` past the end finds none.
    for (std::size_t k = from; k < records.size(); ++k)
        if (std::equal(records[k].begin(), records[k].end(), entry.begin(), entry.end())) return k;
    return std::nullopt;
}
