// The workstation's journal of commands and entries: written and read back
// whole, also a piece at a time; anything cut short, damaged, out of range,
// naming a log outside the log root or not named as logs are is refused with
// a reason, never taken for what to write into a patient's log; an entry the
// run wrote just before it stopped is found in its log after its place and
// never written twice; and what the next start makes of each command a run
// left, by what the journal holds of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdlog/checked_lines.h"
#include "cmdlog/journal_format.h"
#include "cmdlog/journal_resolution.h"
#include "platform/workstation.h"

using namespace journal;

namespace {

std::vector<std::uint8_t> entryBytes(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return bytes;
}

const Pacemaker k23807{28, {28, 0x5C, 0xFF}};
const Pacemaker k1234{6, {26, 0x04, 0xD2}};
constexpr LogClock kPressed{2024, 3, 5, 15, 7, 9};
constexpr LogClock kAccepted{2024, 3, 5, 15, 7, 10};

Command sent(std::uint64_t id, CommandKind kind, std::optional<Pacemaker> meant) {
    Command c;
    c.id = id;
    c.pressedAt = kPressed;
    c.kind = kind;
    c.meant = meant;
    return c;
}

Command accepted(std::uint64_t id, std::optional<Pacemaker> before, bool others,
                 Command::State state = Command::State::Accepted) {
    Command c = sent(id, CommandKind::Urgent, before);
    c.state = state;
    c.acceptedAt = kAccepted;
    c.namedBefore = before;
    c.othersShown = others;
    return c;
}

// The same, meant for 23807 in hand.
Command inHand(Command c) {
    c.meant = k23807;
    return c;
}

const Entry kNewer{7, "Halvor/C1234.iex", 4, CmdLogHeader{28, 4, 210}, CmdLogHeader{28, 4, 210},
                   entryBytes(kCmdLogRecNLen, 7)};
const Entry kOlder{0, "T5-8000.iex", 0, std::nullopt, CmdLogHeader{5, 31, 64}, entryBytes(kCmdLogRecLen, 200)};

Contents sample() {
    Contents c;
    c.commands = {sent(3, CommandKind::Programming, k23807), accepted(4, k23807, false), accepted(5, k1234, true),
                  accepted(6, std::nullopt, false), accepted(8, std::nullopt, false, Command::State::Unnameable),
                  sent(9, CommandKind::Urgent, std::nullopt)};
    c.entries = {kNewer, kOlder};
    Unnamed u;
    u.id = 10;
    u.loggedAt = kPressed;
    u.recType = 0;
    u.keepHeader = true;
    u.text = "Interrogation Error";
    c.unnamed = {u};
    return c;
}

JournalRead decodeText(const std::string& text) {
    return decodeJournal(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

TEST(Journal, WrittenAndReadBackWhole) {
    const Contents contents = sample();
    const std::string text = encodeJournal(contents);
    const std::string lines = text.substr(0, text.rfind("check "));
    EXPECT_EQ(lines.substr(0, lines.find("\nentry")),
              "COMMAND JOURNAL 1\n"
              "command 3 2024-03-05 15:07:09 programming 28 28 23807 sent\n"
              "command 4 2024-03-05 15:07:09 urgent 28 28 23807 accepted 2024-03-05 15:07:10 28 28 23807 clear\n"
              "command 5 2024-03-05 15:07:09 urgent 6 26 1234 accepted 2024-03-05 15:07:10 6 26 1234 statuses\n"
              "command 6 2024-03-05 15:07:09 urgent - - - accepted 2024-03-05 15:07:10 - - - -\n"
              "command 8 2024-03-05 15:07:09 urgent - - - unnameable 2024-03-05 15:07:10 - - - -\n"
              "command 9 2024-03-05 15:07:09 urgent - - - sent");
    EXPECT_NE(lines.find("\nentry 7 Halvor/C1234.iex 4 1C04D2 1C04D2 0708090A0B"), std::string::npos);
    EXPECT_NE(lines.find("\nentry 0 T5-8000.iex 0 - 051F40 C8C9CA"), std::string::npos);
    EXPECT_NE(lines.find("\nunnamed 10 2024-03-05 15:07:09 0 keep waits 496E746572"), std::string::npos);
    const JournalRead read = decodeText(text);
    ASSERT_TRUE(read.contents.has_value()) << read.damage;
    EXPECT_EQ(*read.contents, contents);
    EXPECT_TRUE(decodeText(encodeJournal({})).contents.has_value());
    EXPECT_EQ(journalFileName("ws1"), "Journal.ws1.rec");
    EXPECT_EQ(journalFileName("Ws/1.."), "Journal." + workstationFileName("Ws/1..") + ".rec");
    EXPECT_EQ(momentText(kPressed), "05/03/24 15:07:09");
}

// A journal kept on this computer names the log root it waits for, and
// whether a run on that root kept it; one in the root names none.
TEST(Journal, OneKeptOnThisComputerNamesItsRoot) {
    for (const bool byARun : {false, true}) {
        Contents contents = sample();
        contents.root = "/srv/clinic/Log Files";
        contents.keptByARunOnTheRoot = byARun;
        const std::string text = encodeJournal(contents);
        EXPECT_TRUE(text.starts_with("COMMAND JOURNAL 1\nroot 2F7372762F636C696E69632F4C6F672046696C6573 " +
                                     std::string(byARun ? "run" : "start") + "\ncommand 3 "))
            << text;
        const JournalRead read = decodeText(text);
        ASSERT_TRUE(read.contents.has_value()) << read.damage;
        EXPECT_EQ(*read.contents, contents);
    }
    EXPECT_EQ(encodeJournal(sample()).find("\nroot "), std::string::npos);
}

// A long journal is read over several turns of the event loop: however its
// bytes are cut into pieces, it reads as it does whole, damage included.
TEST(Journal, ReadAPieceAtATimeAsWhole) {
    const std::string good = encodeJournal(sample());
    std::string damaged = good;
    damaged[good.find("23807")] = '4';
    for (const std::string& text : {good, damaged, good.substr(0, good.size() - 1)}) {
        const JournalRead whole = decodeText(text);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, text.size()}) {
            SCOPED_TRACE(piece);
            JournalReader reader;
            for (std::size_t at = 0; at < text.size(); at += piece)
                reader.feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + at,
                                      std::min(piece, text.size() - at)));
            const std::optional<Contents> read = reader.finish();
            EXPECT_EQ(read, whole.contents);
            EXPECT_EQ(reader.damage(), whole.damage);
        }
    }
}

TEST(Journal, AnythingButASoundJournalIsRefusedWithAReason) {
    const std::string good = encodeJournal(sample());
    std::string flipped = good;
    flipped[good.find("C1234") + 1] = '2';  // a log's name changed by a bit of damage
    const std::string hex149(2 * kCmdLogRecLen, 'A');
    // Files of lines the writer never writes, under a check that matches them.
    const auto one = [](const std::string& line) { return withCheckLine("COMMAND JOURNAL 1\n" + line + "\n"); };
    const std::string tooMany = [] {
        std::string body = "COMMAND JOURNAL 1\n";
        for (std::size_t k = 0; k <= kJournalItemsMax; ++k)
            body += "command " + std::to_string(k + 1) + " 2024-03-05 15:07:09 urgent - - - sent\n";
        return withCheckLine(body);
    }();
    const std::string entry = "entry 0 Halvor/C1234.iex 0 - 1C04D2 ";
    const struct {
        const char* name;
        std::string text;
        const char* damage;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"cut short", good.substr(0, good.size() - 3), "it is cut short"},
        {"no check line", good.substr(0, good.rfind("check ")), "its check line is missing"},
        {"a line after its check", good + "command 1 2024-03-05 15:07:09 urgent - - - sent\n",
         "its check line is missing"},
        {"a byte damaged", flipped, "its check does not match"},
        {"too long", good + std::string(kJournalMaxBytes, 'x') + "\n", "it is too long"},
        {"another record", withCheckLine("URGENT PROGRAMMING 1\n"), "it is no journal of commands"},
        {"a check alone", withCheckLine(""), "it is no journal of commands"},
        {"too many", tooMany, "it holds too many items"},
        {"a line of another kind", one("accepted 2024-03-05 15:07:09 28 28 23807 clear"),
         "a line of it is no item of the journal"},
        {"a root after an item", one("command 1 2024-03-05 15:07:09 urgent - - - sent\nroot 2F72 run"),
         "a line of it is out of its place"},
        {"a root kept by nobody", one("root 2F72 someone"), "a field of it is out of range"},
        {"a root without its path", one("root  run"), "a field of it is out of range"},
        // A command's fields out of range.
        {"no month 13", one("command 1 2024-13-05 15:07:09 urgent - - - sent"), "a field of it is out of range"},
        {"no hour 24", one("command 1 2024-03-05 24:07:09 urgent - - - sent"), "a field of it is out of range"},
        {"a date without its zeros", one("command 1 2024-3-5 15:07:09 urgent - - - sent"),
         "a field of it is out of range"},
        {"no id 0", one("command 0 2024-03-05 15:07:09 urgent - - - sent"), "a field of it is out of range"},
        {"an unknown command", one("command 1 2024-03-05 15:07:09 launch - - - sent"), "a field of it is out of range"},
        {"no model", one("command 1 2024-03-05 15:07:09 urgent 0 28 23807 sent"), "a field of it is out of range"},
        {"no serial", one("command 1 2024-03-05 15:07:09 urgent 28 28 65535 sent"), "a field of it is out of range"},
        {"half a pacemaker", one("command 1 2024-03-05 15:07:09 urgent 28 - - sent"), "a field of it is out of range"},
        {"an unknown state", one("command 1 2024-03-05 15:07:09 urgent - - - maybe"), "a field of it is out of range"},
        {"accepted a programming", one("command 1 2024-03-05 15:07:09 programming - - - accepted 2024-03-05 "
                                       "15:07:10 - - - -"),
         "a field of it is out of range"},
        {"an unknown word", one("command 1 2024-03-05 15:07:09 urgent - - - accepted 2024-03-05 15:07:10 28 28 "
                                "23807 maybe"),
         "a field of it is out of range"},
        {"statuses without a pacemaker", one("command 1 2024-03-05 15:07:09 urgent - - - accepted 2024-03-05 "
                                             "15:07:10 - - - statuses"),
         "a field of it is out of range"},
        {"named and unnameable", one("command 1 2024-03-05 15:07:09 urgent - - - unnameable 2024-03-05 15:07:10 "
                                     "28 28 23807 clear"),
         "a field of it is out of range"},
        {"a field missing", one("command 1 2024-03-05 15:07:09 urgent - - -"), "a field of it is out of range"},
        // An entry's log outside the root, or not named as the program names its logs.
        {"up out of the root", one("entry 0 ../C1234.iex 0 - 1C04D2 " + hex149), "a field of it is out of range"},
        {"out through a family folder", one("entry 0 Halvor/../../C1.iex 0 - 1C04D2 " + hex149),
         "a field of it is out of range"},
        {"an absolute path", one("entry 0 /etc/C1234.iex 0 - 1C04D2 " + hex149), "a field of it is out of range"},
        {"no family folder", one("entry 0 Elsewhere/C1234.iex 0 - 1C04D2 " + hex149), "a field of it is out of range"},
        {"a folder deeper", one("entry 0 Halvor/x/C1234.iex 0 - 1C04D2 " + hex149), "a field of it is out of range"},
        {"another kind of log", one("entry 0 Halvor/C1234.mex 0 - 1C04D2 " + hex149), "a field of it is out of range"},
        // An entry's fields of neither layout or no hexadecimal.
        {"an entry of neither length", one(entry + hex149.substr(2)), "a field of it is out of range"},
        {"lower-case digits", one("entry 0 Halvor/C1234.iex 0 - 1c04d2 " + hex149), "a field of it is out of range"},
        {"no count", one("entry 0 Halvor/C1234.iex x - 1C04D2 " + hex149), "a field of it is out of range"},
        {"an entry's field missing", one("entry 0 Halvor/C1234.iex 0 1C04D2 " + hex149),
         "a field of it is out of range"},
        // An unnamed entry's.
        {"an unnamed entry without text", one("unnamed 1 2024-03-05 15:07:09 0 keep waits "),
         "a field of it is out of range"},
        {"an unnamed entry's unknown word", one("unnamed 1 2024-03-05 15:07:09 0 maybe waits 41"),
         "a field of it is out of range"},
        {"an unnamed entry of type 256", one("unnamed 1 2024-03-05 15:07:09 256 keep waits 41"),
         "a field of it is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalRead read = decodeText(c.text);
        EXPECT_FALSE(read.contents.has_value());
        EXPECT_EQ(read.damage, c.damage);
    }
    // The sound forms of the same lines are taken: the refusals above are of their fields alone.
    EXPECT_TRUE(decodeText(one(entry + hex149)).contents.has_value());
    EXPECT_TRUE(decodeText(one("command 1 2024-03-05 15:07:09 urgent 28 28 23807 accepted 2024-03-05 15:07:10 28 28 "
                               "23807 clear"))
                    .contents.has_value());
    EXPECT_TRUE(decodeText(one("unnamed 1 2024-03-05 15:07:09 0 keep waits 41")).contents.has_value());
}

TEST(Journal, ALogIsKeptByItsPlaceInTheLogRoot) {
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

// The run wrote an entry on the journal just before it stopped: it stands in
// its log after the entries its log held when it was put on the journal,
// and is found there. The same bytes before that place (an entry logged in
// the same second before, an urgent programming's of an earlier moment) are
// another entry, which does not stand for it.
TEST(Journal, AnEntryWrittenBeforeTheRunStoppedIsFoundOnlyAfterItsPlace) {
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
        EXPECT_EQ(entryWrittenAt(c.records, a, c.from), c.at);
    }
    const std::vector<std::vector<std::uint8_t>> onlyA{a};
    EXPECT_FALSE(entryWrittenAt(onlyA, b, 0).has_value());
}

// A command a run left on the journal, its entry not on it yet, by what the
// journal shows: into one log (the pacemaker named, stamped with the moment
// that entry tells of), told when it names none, nothing for a read or for
// one a record resolves.
TEST(Journal, ACommandLeftIsResolvedIntoOneLogOrTold) {
    using Do = LeftCommandVerdict::Do;
    const struct {
        const char* name;
        Command command;
        bool recordCovers;
        Do what;
        std::optional<Pacemaker> into;
        LogClock stamp;
    } cases[] = {
        // Before its answer came.
        {"a programming sent", sent(1, CommandKind::Programming, k23807), false, Do::WriteUnknown, k23807, kPressed},
        {"an urgent programming sent", sent(1, CommandKind::Urgent, k23807), false, Do::WriteUnknown, k23807,
         kPressed},
        {"an urgent programming sent to nobody named", sent(1, CommandKind::Urgent, std::nullopt), false,
         Do::TellUnnamed, std::nullopt, kPressed},
        {"an interrogation sent", sent(1, CommandKind::Interrogation, k23807), false, Do::Nothing, std::nullopt, {}},
        {"a statistics read sent", sent(1, CommandKind::StatisticsRead, k23807), false, Do::Nothing, std::nullopt,
         {}},
        {"a threshold end its record ends", sent(1, CommandKind::ThresholdEnd, k23807), true, Do::Nothing,
         std::nullopt, {}},
        {"a threshold end no record names", sent(1, CommandKind::ThresholdEnd, k23807), false, Do::WriteUnknown,
         k23807, kPressed},
        {"a temporary end its record ends", sent(1, CommandKind::TemporaryEnd, k1234), true, Do::Nothing,
         std::nullopt, {}},
        // Urgent programming accepted, nothing named after it.
        {"accepted, nothing between", accepted(1, k23807, false), false, Do::WriteOk, k23807, kAccepted},
        {"accepted, another program's statuses between", accepted(1, k1234, true), false, Do::WriteUnknown, k1234,
         kAccepted},
        {"accepted with nobody identified before", accepted(1, std::nullopt, false), false, Do::TellUnnamed,
         std::nullopt, kAccepted},
        {"accepted, the link lost before any naming", accepted(1, std::nullopt, false, Command::State::Unnameable),
         false, Do::TellUnnamed, std::nullopt, kAccepted},
        // Meant for the pacemaker in hand, nobody identified under the wand
        // before it: the stream named nobody to hold it against.
        {"accepted with nobody identified before, one in hand", inHand(accepted(1, std::nullopt, false)), false,
         Do::TellUnnamed, std::nullopt, kAccepted},
        {"accepted with nobody identified before, one in hand, the link lost",
         inHand(accepted(1, std::nullopt, false, Command::State::Unnameable)), false, Do::TellUnnamed, std::nullopt,
         kAccepted},
    };
    const auto clock = [](const LogClock& c) { return std::tie(c.year, c.month, c.day, c.hour, c.minute, c.second); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LeftCommandVerdict v = resolveLeftCommand(c.command, c.recordCovers);
        EXPECT_EQ(v.what, c.what);
        EXPECT_EQ(v.into, c.into);
        if (c.what != Do::Nothing) {
            EXPECT_EQ(clock(v.stamp), clock(c.stamp));
        }
        // Into the log of the pacemaker the stream gives it to, or unknown
        // there, as every command's verdict is read.
        if (c.what == Do::WriteOk) {
            EXPECT_TRUE(v.taken.takenBy(c.into->pacer));
        }
        if (c.what == Do::WriteUnknown) {
            EXPECT_TRUE(v.taken.unknown());
        }
    }
}
