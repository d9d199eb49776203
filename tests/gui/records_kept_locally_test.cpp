// The workstation's journal kept on this computer before the run has its log
// root (an urgent programming on it, the entries of its logs): kept there
// beside what an earlier run left there, said while an urgent programming
// is in no log yet, and taken over into the log root's journal by the first
// start that has it, once each, or left and said.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_appends.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/journal.h"
#include "cmdlog/journal_format.h"
#include "event_pump.h"
#include "link/request_catalogue.h"
#include "own_log_root.h"
#include "platform/record_place.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"
#include "program_state.h"
#include "shell/records_kept_locally.h"

namespace {

namespace fs = std::filesystem;

constexpr CmdLogHeader kHeader{28, 0x5C, 0xFF};
constexpr uid_t kAnotherUser = 47301;

LogClock at(int second) { return LogClock{2026, 12, 17, 9, 41, second}; }

// An urgent programming accepted at `second` that no identification named
// a pacemaker for, as a run leaves it on the journal.
journal::Command acceptedAt(int second) {
    journal::Command urgent;
    urgent.id = static_cast<std::uint64_t>(second);
    urgent.pressedAt = at(second);
    urgent.kind = journal::CommandKind::Urgent;
    urgent.state = journal::Command::State::Accepted;
    urgent.acceptedAt = at(second);
    return urgent;
}

journal::Entry entryOf(const std::string& text) {
    CmdLogRecN record;
    storeTextField(record.Text, scrambleText(text));
    record.RecType = 1;
    const auto bytes = record.bytes();
    return {0, "Halvor/C23807.iex", 0, kHeader, kHeader, {bytes.begin(), bytes.end()}};
}

// The moments of the urgent programmings accepted, and the entries' texts.
std::vector<std::string> acceptedOf(const journal::Contents& c) {
    std::vector<std::string> moments;
    for (const journal::Command& command : c.commands) moments.push_back(journal::momentText(command.acceptedAt));
    return moments;
}
std::vector<std::string> textsOf(const journal::Contents& c) {
    std::vector<std::string> texts;
    for (const journal::Entry& e : c.entries) texts.push_back(entryText(e.bytes));
    return texts;
}
std::vector<std::string> moments(const std::vector<int>& seconds) {
    std::vector<std::string> out;
    for (const int s : seconds) out.push_back(journal::momentText(at(s)));
    return out;
}

class RecordsKeptLocally : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        qputenv("XDG_STATE_HOME", stateHome_.path().toUtf8());
        std::string reason;
        ASSERT_TRUE(makeLocalRecordFolder(reason)) << reason;
    }
    void TearDown() override {
        resetProgramState();
        qputenv("XDG_STATE_HOME", savedStateHome_);
    }

    static fs::path localJournal() { return localRecordFolder() / journal::journalFileName(thisWorkstation()); }
    fs::path rootsJournal() const { return root_.path() / journal::journalFileName(thisWorkstation()); }

    static void put(const fs::path& file, const journal::Contents& contents) {
        std::string reason;
        ASSERT_TRUE(writeRecordFile(file, journal::encodeJournal(contents), reason)) << reason;
    }
    static std::optional<journal::Contents> contentsOf(const fs::path& file) {
        const RecordFileRead read = readRecordFile(file, journal::kJournalMaxBytes);
        if (read.state != RecordFileRead::State::Read) return std::nullopt;
        return journal::decodeJournal(read.bytes).contents;
    }

    OwnLogRoot root_;
    QTemporaryDir stateHome_;
    QByteArray savedStateHome_ = qgetenv("XDG_STATE_HOME");
};

// The folder of the user's own, by the base directory rules.
TEST(LocalRecordFolder, IsPacerInTheUsersStateHome) {
    EXPECT_EQ(localRecordFolderFor(std::string("/home/ann/.state"), "/home/ann"), fs::path("/home/ann/.state/pacer"));
    EXPECT_EQ(localRecordFolderFor(std::nullopt, "/home/ann"), fs::path("/home/ann/.local/state/pacer"));
    // A relative $XDG_STATE_HOME is ignored.
    EXPECT_EQ(localRecordFolderFor(std::string("state"), "/home/ann"), fs::path("/home/ann/.local/state/pacer"));
}

// While the run has no log root, its journal is kept in the folder of the
// user's own, with what an earlier run left there, which stays whatever
// this run takes off its own; an entry waits on it, written into no log
// and not said, and nothing is written in the log root meanwhile.
TEST_F(RecordsKeptLocally, KeptBesideWhatAnEarlierRunLeftThere) {
    journal::Contents earlier;
    earlier.commands = {acceptedAt(1)};
    earlier.entries = {entryOf("Kept before")};
    ASSERT_NO_FATAL_FAILURE(put(localJournal(), earlier));
    std::string reason;
    ASSERT_TRUE(keepTheJournalOnThisComputer(reason)) << reason;
    EXPECT_TRUE(journal::keptAwayFromTheLogRoot());

    // This run's urgent programming, accepted with nobody identified yet.
    EXPECT_TRUE(journal::beforeRequest(telemetry::Command::Urgent, std::nullopt).isEmpty());
    const std::uint64_t id = journal::currentCommand();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(journal::urgentAccepted(id, at(2), std::nullopt, false, reason)) << reason;
    std::optional<journal::Contents> kept = contentsOf(localJournal());
    ASSERT_TRUE(kept);
    EXPECT_EQ(acceptedOf(*kept), moments({1, 2}));

    // Its entry, once the interrogation after it named 23807, takes it off.
    const journal::Entry now = entryOf("Urgent Programming OK:\r17/12/26-9:41:3");
    bool told = false;
    {
        const journal::EntriesOf of(id);
        EXPECT_EQ(writeLogEntryInTurn(LogEntryToWrite{root_.path() / now.place, kCmdLogRecNLen, now.bytes, kHeader,
                                                      kHeader, QStringLiteral("Urgent Programming OK:")},
                                      [&told](const LogWriteResult&, std::uint64_t, bool) { told = true; }),
                  0u);
    }
    journal::claimOver();
    EXPECT_FALSE(told);
    kept = contentsOf(localJournal());
    ASSERT_TRUE(kept);
    EXPECT_EQ(acceptedOf(*kept), moments({1}));
    EXPECT_EQ(textsOf(*kept), (std::vector<std::string>{"Kept before", "Urgent Programming OK:\r17/12/26-9:41:3"}));
    EXPECT_FALSE(fs::exists(root_.path() / now.place));
    EXPECT_FALSE(fs::exists(rootsJournal()));
    EXPECT_EQ(logEntriesWaiting(), 0u);

    const QString said = urgentProgrammingNotInAnyLog();
    EXPECT_TRUE(said.startsWith(QStringLiteral("2 urgent programmings are not yet in any log: they are kept on this "
                                               "computer in ") +
                                QString::fromStdString(localRecordFolder().string())))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("\naccepted at 17/12/26 09:41:01\nUrgent Programming OK: "
                                             "17/12/26-9:41:3 (Halvor/C23807.iex)")))
        << said.toStdString();

    // The run has its log root: the journal is kept there from now on, and
    // what it kept stays on this computer for the take-over.
    keepTheJournalInTheLogRoot();
    EXPECT_FALSE(journal::keptAwayFromTheLogRoot());
    EXPECT_EQ(journal::folder(), root_.path());
    EXPECT_TRUE(fs::exists(localJournal()));
}

// What stands on the journal kept on this computer and on the log root's,
// and what the start that has the root makes of it.
struct BringInCase {
    const char* name;
    std::vector<int> urgentThere, urgentKept;
    std::vector<std::string> entriesThere, entriesKept;
    bool rootJournalDamaged = false;   // the root's journal is no journal
    bool rootJournalOthers = false;    // ... and another user's, which this one may not take
    bool keptJournalDamaged = false;   // the journal kept here is no journal
    std::vector<int> urgentAfter;      // on the root's journal
    std::vector<std::string> entriesAfter;
    const char* said = "";  // the beginning of what is said
};

void PrintTo(const BringInCase& c, std::ostream* os) { *os << c.name; }

class BringIn : public RecordsKeptLocally, public ::testing::WithParamInterface<BringInCase> {};

TEST_P(BringIn, WhatWasKeptGoesOntoTheRootsJournalOnce) {
    const BringInCase& c = GetParam();
    const auto contents = [](const std::vector<int>& urgent, const std::vector<std::string>& texts) {
        journal::Contents made;
        for (const int second : urgent) made.commands.push_back(acceptedAt(second));
        for (const std::string& text : texts) made.entries.push_back(entryOf(text));
        return made;
    };
    const journal::Contents there = contents(c.urgentThere, c.entriesThere);
    const journal::Contents kept = contents(c.urgentKept, c.entriesKept);
    if (!there.empty()) {
        ASSERT_NO_FATAL_FAILURE(put(rootsJournal(), there));
    }
    if (!kept.empty()) {
        ASSERT_NO_FATAL_FAILURE(put(localJournal(), kept));
    }
    if (c.rootJournalDamaged) std::ofstream(rootsJournal(), std::ios::binary) << "JOURNAL 1\ncommand";
    if (c.rootJournalOthers) {
        ASSERT_EQ(::chown(rootsJournal().c_str(), kAnotherUser, ::getegid()), 0);
    }
    if (c.keptJournalDamaged) std::ofstream(localJournal(), std::ios::binary) << "JOURNAL 1\ncommand";

    // The start reads the root's journal, then takes over the one kept here.
    bool read = false;
    journal::readWhatAnEarlierRunLeft([&read](const journal::LeftByAnEarlierRun&) { read = true; });
    ASSERT_TRUE(pumpUntil([&read] { return read; }, 3000));
    QString said;
    const std::optional<journal::LeftByAnEarlierRun> held = takeOverTheJournalKeptOnThisComputer(said);

    if (*c.said == '\0') {
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        ASSERT_TRUE(held);
        // What it held, to be taken up: what the root's journal did not hold already.
        EXPECT_EQ(held->commands.size() + held->entries.size(),
                  c.urgentAfter.size() + c.entriesAfter.size() -
                      (c.rootJournalDamaged ? 0 : c.urgentThere.size() + c.entriesThere.size()));
    } else {
        EXPECT_TRUE(said.startsWith(QString::fromLatin1(c.said))) << said.toStdString();
    }
    if (!c.rootJournalOthers) {
        const journal::Contents after = contentsOf(rootsJournal()).value_or(journal::Contents{});
        EXPECT_EQ(acceptedOf(after), moments(c.urgentAfter));
        EXPECT_EQ(textsOf(after), c.entriesAfter);
    }
    // Gone from this computer once the root's journal holds it, or kept where it could not go.
    EXPECT_EQ(fs::exists(localJournal()), c.rootJournalOthers);
    EXPECT_EQ(fs::exists(localJournal().string() + ".damaged"), c.keptJournalDamaged);
}

INSTANTIATE_TEST_SUITE_P(
    RecordsKeptLocally, BringIn,
    ::testing::Values(
        BringInCase{"NothingKept", {}, {}, {"There"}, {}, false, false, false, {}, {"There"}, ""},
        BringInCase{"IntoEmptyRoot", {}, {1}, {}, {"Kept 1", "Kept 2"}, false, false, false, {1}, {"Kept 1", "Kept 2"}, ""},
        BringInCase{"AfterWhatTheRootHolds",
                    {1},
                    {2},
                    {"There"},
                    {"Kept"},
                    false,
                    false,
                    false,
                    {1, 2},
                    {"There", "Kept"},
                    ""},
        // A start stopped between the root's write and the removal here.
        BringInCase{"HeldByBothOnce",
                    {1},
                    {1, 2},
                    {"Kept 1"},
                    {"Kept 1", "Kept 2"},
                    false,
                    false,
                    false,
                    {1, 2},
                    {"Kept 1", "Kept 2"},
                    ""},
        // The root's own is set aside (and told by the start), and the one
        // kept here goes in all the same.
        BringInCase{"RootJournalDamaged", {}, {1}, {}, {"Kept"}, true, false, false, {1}, {"Kept"}, ""},
        BringInCase{"RootJournalAnotherUsers",
                    {},
                    {1},
                    {},
                    {"Kept"},
                    true,
                    true,
                    false,
                    {},
                    {},
                    "The journal kept on this computer in "},
        BringInCase{"KeptJournalDamaged",
                    {1},
                    {},
                    {},
                    {"Kept"},
                    false,
                    false,
                    true,
                    {1},
                    {},
                    "The journal kept on this computer in "}),
    [](const auto& info) { return std::string(info.param.name); });

// A journal kept on this computer for another log root (the clinic's, at a
// start on a training root) is left where it is, and said; one a run on this
// root kept once its journal here could not be written tells which of this
// journal's commands it answered: they are not resolved again.
TEST_F(RecordsKeptLocally, TakenOverOnlyByAStartOnItsOwnRoot) {
    journal::Contents clinic;
    clinic.root = "/srv/clinic/LogFiles";
    clinic.commands = {acceptedAt(1)};
    clinic.entries = {entryOf("Urgent Programming OK:")};
    ASSERT_NO_FATAL_FAILURE(put(localJournal(), clinic));
    bool read = false;
    journal::readWhatAnEarlierRunLeft([&read](const journal::LeftByAnEarlierRun&) { read = true; });
    ASSERT_TRUE(pumpUntil([&read] { return read; }, 3000));
    QString said;
    EXPECT_FALSE(takeOverTheJournalKeptOnThisComputer(said));
    EXPECT_TRUE(said.contains(QStringLiteral("waits for the log folder /srv/clinic/LogFiles"))) << said.toStdString();
    EXPECT_EQ(contentsOf(localJournal()), clinic);
    EXPECT_FALSE(fs::exists(rootsJournal()));

    // This root's run: its programming 5 was on the journal here when the
    // root went away; its entry was kept on this computer.
    resetProgramState();
    journal::Command programming;
    programming.id = 5;
    programming.pressedAt = at(5);
    programming.kind = journal::CommandKind::Programming;
    programming.meant = journal::Pacemaker{28, {28, 0x5C, 0xFF}};
    journal::Contents there;
    there.commands = {programming, acceptedAt(4)};
    ASSERT_NO_FATAL_FAILURE(put(rootsJournal(), there));
    journal::Contents byTheRun;
    byTheRun.root = root_.path().string();
    byTheRun.keptByARunOnTheRoot = true;
    journal::Entry answer = entryOf("Programming OK:");
    answer.command = 5;
    byTheRun.entries = {answer};
    ASSERT_NO_FATAL_FAILURE(put(localJournal(), byTheRun));
    read = false;
    journal::readWhatAnEarlierRunLeft([&read](const journal::LeftByAnEarlierRun&) { read = true; });
    ASSERT_TRUE(pumpUntil([&read] { return read; }, 3000));
    said.clear();
    const std::optional<journal::LeftByAnEarlierRun> held = takeOverTheJournalKeptOnThisComputer(said);
    ASSERT_TRUE(held) << said.toStdString();
    EXPECT_EQ(held->answered, std::vector<std::uint64_t>{5});
    const journal::Contents after = contentsOf(rootsJournal()).value_or(journal::Contents{});
    EXPECT_EQ(acceptedOf(after), moments({4}));
    EXPECT_EQ(textsOf(after), std::vector<std::string>{"Programming OK:"});
    EXPECT_FALSE(fs::exists(localJournal()));
}

}  // namespace
