// What a run keeps on this computer before it has its log root (an urgent
// programming on the workstation's record, the entries of its logs): kept
// there without a word over what an earlier run left there, said while an
// urgent programming is in no log yet, and brought into the log root's
// records by the first start that has it, once each, or left and said.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_appends.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/pending_entries.h"
#include "commands/urgent_record.h"
#include "commands/urgent_record_format.h"
#include "own_log_root.h"
#include "platform/record_place.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"
#include "program_state.h"
#include "shell/records_kept_locally.h"

namespace {

namespace fs = std::filesystem;

constexpr CmdLogHeader kHeader{28, 0x5C, 0xFF};

commands::UrgentAcceptance acceptedAt(int second) {
    commands::UrgentAcceptance a;
    a.acceptedAt = LogClock{2026, 12, 17, 9, 41, second};
    return a;
}

PendingEntry entryOf(const std::string& text) {
    CmdLogRecN record;
    storeTextField(record.Text, scrambleText(text));
    record.RecType = 1;
    const auto bytes = record.bytes();
    return {"Halvor/C23807.iex", 0, kHeader, kHeader, {bytes.begin(), bytes.end()}};
}

std::vector<std::string> textsOf(const std::vector<PendingEntry>& entries) {
    std::vector<std::string> texts;
    for (const PendingEntry& e : entries) texts.push_back(entryText(e.bytes));
    return texts;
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

    fs::path local(const std::string& name) const { return localRecordFolder() / name; }
    fs::path there(const std::string& name) const { return root_.path() / name; }
    static std::string urgentFile() { return commands::urgentRecordFileName(thisWorkstation()); }
    static std::string entriesFile() { return pendingEntriesFileName(thisWorkstation()); }

    static void put(const fs::path& file, const std::vector<commands::UrgentAcceptance>& accepted) {
        std::string reason;
        ASSERT_TRUE(writeRecordFile(file, commands::encodeUrgentAcceptances(accepted), reason)) << reason;
    }
    static void put(const fs::path& file, const std::vector<PendingEntry>& entries) {
        std::string reason;
        ASSERT_TRUE(writeRecordFile(file, encodePendingEntries(entries), reason)) << reason;
    }
    static std::optional<std::vector<commands::UrgentAcceptance>> urgentIn(const fs::path& file) {
        const RecordFileRead read = readRecordFile(file, commands::kUrgentRecordMaxBytes);
        if (read.state != RecordFileRead::State::Read) return std::nullopt;
        return commands::decodeUrgentAcceptances(read.bytes).accepted;
    }
    static std::optional<std::vector<PendingEntry>> entriesIn(const fs::path& file) {
        const RecordFileRead read = readRecordFile(file, kPendingEntriesMaxBytes);
        if (read.state != RecordFileRead::State::Read) return std::nullopt;
        return decodePendingEntries(read.bytes).entries;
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

// While the run has no log root, its urgent record and the entries of its
// logs go to the folder of the user's own, beside what an earlier run left
// there, which stays whatever this run takes off its own record; no entry
// is written into its log meanwhile.
TEST_F(RecordsKeptLocally, KeptBesideWhatAnEarlierRunLeftThere) {
    ASSERT_NO_FATAL_FAILURE(put(local(urgentFile()), {acceptedAt(1)}));
    ASSERT_NO_FATAL_FAILURE(put(local(entriesFile()), {entryOf("Kept before")}));
    recordsWaitForTheLogRoot();

    std::string reason;
    const std::uint64_t ticket = commands::keepUrgentAcceptance(acceptedAt(2), reason);
    EXPECT_TRUE(reason.empty()) << reason;
    EXPECT_EQ(urgentIn(local(urgentFile())), (std::vector{acceptedAt(1), acceptedAt(2)}));
    commands::clearUrgentAcceptance(ticket);
    EXPECT_EQ(urgentIn(local(urgentFile())), (std::vector{acceptedAt(1)}));

    const PendingEntry now = entryOf("Urgent Programming OK:\r17/12/26-9:41:3");
    bool told = false;
    EXPECT_EQ(writeLogEntryInTurn(LogEntryToWrite{root_.path() / now.place, kCmdLogRecNLen, now.bytes, kHeader, kHeader,
                                                  QStringLiteral("Urgent Programming OK:")},
                                  [&told](const LogWriteResult&, std::uint64_t, bool) { told = true; }),
              0u);
    EXPECT_FALSE(told);
    EXPECT_EQ(entriesIn(local(entriesFile())), (std::vector{entryOf("Kept before"), now}));
    EXPECT_FALSE(fs::exists(root_.path() / now.place));
    EXPECT_FALSE(fs::exists(there(entriesFile())));
    EXPECT_FALSE(fs::exists(there(urgentFile())));
    EXPECT_EQ(logEntriesWaiting(), 0u);

    const QString said = urgentProgrammingNotInAnyLog();
    EXPECT_TRUE(said.startsWith(QStringLiteral("2 urgent programmings are not yet in any log: they are kept on this "
                                               "computer in ") +
                                QString::fromStdString(localRecordFolder().string())))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("\naccepted at 17/12/26 09:41:01\nUrgent Programming OK: "
                                             "17/12/26-9:41:3 (Halvor/C23807.iex)")))
        << said.toStdString();
}

// What stands in the folder of the user's own and in the log root's record
// of its kind, and what the start that has the root makes of it.
struct BringInCase {
    const char* name;
    std::vector<commands::UrgentAcceptance> urgentThere, urgentKept;
    std::vector<std::string> entriesThere, entriesKept;
    bool rootRecordDamaged = false;   // the root's urgent record is no record
    bool keptRecordDamaged = false;   // the urgent record kept here is no record
    std::vector<commands::UrgentAcceptance> urgentAfter;  // in the root's record
    std::vector<std::string> entriesAfter;
    const char* said = "";  // the beginning of what is said
};

void PrintTo(const BringInCase& c, std::ostream* os) { *os << c.name; }

class BringIn : public RecordsKeptLocally, public ::testing::WithParamInterface<BringInCase> {};

TEST_P(BringIn, EachRecordGoesIntoItsCounterpartOnce) {
    const BringInCase& c = GetParam();
    const auto putEntries = [](const fs::path& file, const std::vector<std::string>& texts) {
        std::vector<PendingEntry> entries;
        for (const std::string& text : texts) entries.push_back(entryOf(text));
        if (!entries.empty()) put(file, entries);
    };
    if (!c.urgentThere.empty()) {
        ASSERT_NO_FATAL_FAILURE(put(there(urgentFile()), c.urgentThere));
    }
    if (!c.urgentKept.empty()) {
        ASSERT_NO_FATAL_FAILURE(put(local(urgentFile()), c.urgentKept));
    }
    ASSERT_NO_FATAL_FAILURE(putEntries(there(entriesFile()), c.entriesThere));
    ASSERT_NO_FATAL_FAILURE(putEntries(local(entriesFile()), c.entriesKept));
    if (c.rootRecordDamaged) std::ofstream(there(urgentFile()), std::ios::binary) << "URGENT PROGRAMMING 1\naccepted";
    if (c.keptRecordDamaged) std::ofstream(local(urgentFile()), std::ios::binary) << "URGENT PROGRAMMING 1\naccepted";

    const QString said = bringLocalRecordsIn();

    if (*c.said == '\0') {
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
    } else {
        EXPECT_TRUE(said.startsWith(QString::fromLatin1(c.said))) << said.toStdString();
    }
    if (!c.rootRecordDamaged) {
        EXPECT_EQ(urgentIn(there(urgentFile())).value_or(std::vector<commands::UrgentAcceptance>{}), c.urgentAfter);
    }
    EXPECT_EQ(textsOf(entriesIn(there(entriesFile())).value_or(std::vector<PendingEntry>{})), c.entriesAfter);
    // Gone from this computer once the root holds it, or kept where it could not go.
    EXPECT_EQ(fs::exists(local(urgentFile())), c.rootRecordDamaged);
    EXPECT_FALSE(fs::exists(local(entriesFile())));
    if (c.keptRecordDamaged) {
        EXPECT_TRUE(fs::exists(local(urgentFile() + ".damaged")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    RecordsKeptLocally, BringIn,
    ::testing::Values(
        BringInCase{"NothingKept", {}, {}, {"There"}, {}, false, false, {}, {"There"}, ""},
        BringInCase{"IntoEmptyRoot",
                    {},
                    {acceptedAt(1)},
                    {},
                    {"Kept 1", "Kept 2"},
                    false,
                    false,
                    {acceptedAt(1)},
                    {"Kept 1", "Kept 2"},
                    ""},
        BringInCase{"AfterWhatTheRootHolds",
                    {acceptedAt(1)},
                    {acceptedAt(2)},
                    {"There"},
                    {"Kept"},
                    false,
                    false,
                    {acceptedAt(1), acceptedAt(2)},
                    {"There", "Kept"},
                    ""},
        // A start stopped between the root's write and the removal here.
        BringInCase{"HeldByBothOnce",
                    {acceptedAt(1)},
                    {acceptedAt(1), acceptedAt(2)},
                    {"Kept 1"},
                    {"Kept 1", "Kept 2"},
                    false,
                    false,
                    {acceptedAt(1), acceptedAt(2)},
                    {"Kept 1", "Kept 2"},
                    ""},
        BringInCase{"RootRecordDamaged",
                    {},
                    {acceptedAt(1)},
                    {},
                    {"Kept"},
                    true,
                    false,
                    {},
                    {"Kept"},
                    "The urgent programmings on record kept on this computer in "},
        BringInCase{"KeptRecordDamaged",
                    {acceptedAt(1)},
                    {},
                    {},
                    {"Kept"},
                    false,
                    true,
                    {acceptedAt(1)},
                    {"Kept"},
                    "The urgent programmings on record kept on this computer in "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
