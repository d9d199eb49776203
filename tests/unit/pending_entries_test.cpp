// The entries a run could not write, kept for the next start: written and
// read back whole; anything cut short, damaged, naming a log outside the log
// root or not named as logs are is refused with a reason, never taken for
// entries to write; and an entry the run wrote just before it stopped is
// found in its log, never written twice, while an earlier one of the same
// bytes is not taken for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdlog/checked_lines.h"
#include "cmdlog/pending_entries.h"

namespace {

std::vector<std::uint8_t> entryBytes(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return bytes;
}

const PendingEntry kNewer{"Halvor/C1234.iex", 4, CmdLogHeader{28, 4, 210}, CmdLogHeader{28, 4, 210},
                          entryBytes(kCmdLogRecNLen, 7)};
const PendingEntry kOlder{"T5-8000.iex", 0, std::nullopt, CmdLogHeader{5, 31, 64}, entryBytes(kCmdLogRecLen, 200)};

PendingEntriesRead decodeText(const std::string& text) {
    return decodePendingEntries(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

TEST(PendingEntries, WrittenAndReadBackWhole) {
    const std::vector entries{kNewer, kOlder};
    const std::string text = encodePendingEntries(entries);
    EXPECT_EQ(text.substr(0, text.find('\n')), "PENDING ENTRIES 1");
    EXPECT_EQ(text.substr(text.find('\n') + 1, 49), "entry Halvor/C1234.iex 4 1C04D2 1C04D2 0708090A0B");
    EXPECT_NE(text.find("\nentry T5-8000.iex 0 - 051F40 C8C9CA"), std::string::npos);
    const PendingEntriesRead read = decodeText(text);
    ASSERT_TRUE(read.entries.has_value()) << read.damage;
    EXPECT_EQ(*read.entries, entries);
}

TEST(PendingEntries, AnythingButSoundEntriesIsRefusedWithAReason) {
    const std::string good = encodePendingEntries(std::vector{kNewer, kOlder});
    std::string flipped = good;
    flipped[good.find("C1234") + 1] = '2';  // a log's name changed by a bit of damage
    const std::string hex149(2 * kCmdLogRecLen, 'A');
    // Files of lines the writer never writes, under a check that matches them.
    const auto checked = [](const std::string& lines) { return withCheckLine(lines); };
    const auto oneEntry = [&](const std::string& line) { return checked("PENDING ENTRIES 1\n" + line + "\n"); };
    const struct {
        const char* name;
        std::string text;
        const char* damage;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"cut short", good.substr(0, good.size() - 3), "it is cut short"},
        {"no check line", good.substr(0, good.rfind("check ")), "its check line is missing"},
        {"a byte damaged", flipped, "its check does not match"},
        {"too long", good + std::string(kPendingEntriesMaxBytes, 'x') + "\n", "it is too long"},
        {"another record", checked("THRESHOLD TEST 1\n"), "it is no record of entries to write"},
        {"a check alone", checked(""), "it is no record of entries to write"},
        {"a line of another kind", oneEntry("owed Halvor/C1234.iex 0 - 1C04D2 " + hex149), "a line of it is no entry"},
        // A log outside the root, or not named as the program names its logs.
        {"up out of the root", oneEntry("entry ../C1234.iex 0 - 1C04D2 " + hex149), "a field of it is out of range"},
        {"out through a family folder", oneEntry("entry Halvor/../../C1.iex 0 - 1C04D2 " + hex149),
         "a field of it is out of range"},
        {"an absolute path", oneEntry("entry /etc/C1234.iex 0 - 1C04D2 " + hex149), "a field of it is out of range"},
        {"no family folder", oneEntry("entry Elsewhere/C1234.iex 0 - 1C04D2 " + hex149),
         "a field of it is out of range"},
        {"a folder deeper", oneEntry("entry Halvor/x/C1234.iex 0 - 1C04D2 " + hex149), "a field of it is out of range"},
        {"another kind of log", oneEntry("entry Halvor/C1234.mex 0 - 1C04D2 " + hex149),
         "a field of it is out of range"},
        // Fields of neither layout or no hexadecimal.
        {"an entry of neither length", oneEntry("entry Halvor/C1234.iex 0 - 1C04D2 " + hex149.substr(2)),
         "a field of it is out of range"},
        {"lower-case digits", oneEntry("entry Halvor/C1234.iex 0 - 1c04d2 " + hex149), "a field of it is out of range"},
        {"no count", oneEntry("entry Halvor/C1234.iex x - 1C04D2 " + hex149), "a field of it is out of range"},
        {"a field missing", oneEntry("entry Halvor/C1234.iex 0 1C04D2 " + hex149), "a field of it is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PendingEntriesRead read = decodeText(c.text);
        EXPECT_FALSE(read.entries.has_value());
        EXPECT_EQ(read.damage, c.damage);
    }
    // The sound form of the same line is taken: the refusals above are of their fields alone.
    EXPECT_TRUE(decodeText(oneEntry("entry Halvor/C1234.iex 0 - 1C04D2 " + hex149)).entries.has_value());
}

TEST(PendingEntries, ALogIsKeptByItsPlaceInTheLogRoot) {
    const std::filesystem::path root = "/srv/clinic/LogFiles";
    const struct {
        std::filesystem::path log;
        std::optional<std::string> place;
    } cases[] = {
        {root / "Halvor" / "C1234.iex", "Halvor/C1234.iex"},
        {root / "TrevaneR" / "65535AM.iex", "TrevaneR/65535AM.iex"},
        {root / "T5-8000.iex", "T5-8000.iex"},
        {root / "Halvor" / ".." / "Quelo" / "77.iex", "Quelo/77.iex"},
        {"/home/someone/saved/C1234.iex", std::nullopt},  // a log the user chose elsewhere
        {root / "Halvor" / "C1234.mex", std::nullopt},
        {root / "Elsewhere" / "C1234.iex", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log.string());
        EXPECT_EQ(logPlaceInRoot(root, c.log), c.place);
        if (c.place) {
            EXPECT_EQ(logAtPlace(root, *c.place), c.log.lexically_normal());
        }
    }
    EXPECT_FALSE(logAtPlace(root, "../Halvor/C1234.iex").has_value());
}

// The run wrote a kept entry just before it stopped: it stands in its log
// after the entries its log held when it began to wait, and is found there.
// The same bytes before that place (an entry logged in the same second
// before) are another entry, which does not stand for it.
TEST(PendingEntries, AnEntryWrittenBeforeTheRunStoppedIsFoundOnlyAfterItsPlace) {
    const std::vector<std::uint8_t> a = entryBytes(kCmdLogRecNLen, 1);
    const std::vector<std::uint8_t> b = entryBytes(kCmdLogRecNLen, 2);
    const std::vector<std::uint8_t> other = entryBytes(kCmdLogRecNLen, 3);
    const struct {
        const char* name;
        std::vector<std::vector<std::uint8_t>> records;
        std::size_t from;
        std::optional<std::size_t> at;
    } cases[] = {
        {"not written", {other, other}, 2, std::nullopt},
        {"written right after its place", {other, other, a}, 2, 2},
        {"written after another writer's entry", {other, other, other, a}, 2, 3},
        {"the same bytes before its place", {a, other}, 1, std::nullopt},
        {"after an earlier one of its log found", {a, other, a}, 1, 2},
        {"a log shorter than its place (cut back)", {a}, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pendingEntryWritten(c.records, a, c.from), c.at);
    }
    const std::vector<std::vector<std::uint8_t>> onlyA{a};
    EXPECT_FALSE(pendingEntryWritten(onlyA, b, 0).has_value());
}
