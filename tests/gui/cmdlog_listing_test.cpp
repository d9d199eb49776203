// Appending entries to the command log and listing them in the grid.
#include <QRegularExpression>
#include <QTemporaryDir>

#include "program_state.h"
#include "cmdlog_fixture.h"
#include "model/model_catalogue.h"
#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_listing.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/journal.h"
#include "event_pump.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"
#include "shell/left_by_an_earlier_run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kKey = 0xA1;

class CmdLogListing : public CmdLogWindow {
protected:
    void identify(std::int16_t model, int serial) {
        AppState& s = appState();
        s.ModelCode = model;
        s.PacerSerHi = static_cast<std::uint8_t>(serial >> 8);
        s.PacerSerLo = static_cast<std::uint8_t>(serial & 0xFF);
        s.PacerSerial = serial;
        s.ParaImage[7] = static_cast<std::uint8_t>(model);
        s.ParaImage[8] = s.PacerSerHi;
        s.ParaImage[9] = s.PacerSerLo;
        for (std::size_t i = 19; i < s.ParaImage.size(); ++i) s.ParaImage[i] = static_cast<std::uint8_t>(i);
    }
    void log(const char* text, std::uint8_t type, bool skipHeader = false) {
        CommandLog& book = commandLog();
        book.LogMsg = QString::fromLatin1(text);
        book.SkipLogHeader = skipHeader;
        if (isNewerFamily(appState().ModelCode)) {
            book.LogEntryN.RecType = type;
            writeLogEntryNewer(list1);
        } else {
            book.LogEntry.RecType = type;
            writeLogEntry(list1);
        }
    }
    // The decoded text of stored entry `k` (from 1).
    static std::string storedText(const std::vector<std::uint8_t>& file, std::size_t recLen, std::size_t k) {
        return entryText(std::span<const std::uint8_t>(file).subspan(k * recLen, recLen));
    }
};

const QRegularExpression kOlderStamp(R"(^(.*)\r\d\d/\d\d/\d\d-(1[0-2]|[1-9]):[1-5]?\d:[1-5]?\d (AM|PM)$)");
const QRegularExpression kNewerStamp(R"(^(.*)\r\d\d/\d\d/\d\d-(1?\d|2[0-3]):[1-5]?\d:[1-5]?\d$)");

TEST_F(CmdLogListing, FirstEntriesOfAnOlderLog) {
    identify(28 - 3, 1234);  // model 25, serial 1234: TrevaneR/1234.iex
    log("Interrogation OK", 1);
    log("  Telemetry Error  ", 0, true);

    const fs::path file = root_ / "TrevaneR" / "1234.iex";
    const auto b = bytesOf(file);
    ASSERT_EQ(b.size(), 3u * 149u);
    EXPECT_EQ(b[0], 25);
    EXPECT_EQ(b[1], 1234 >> 8);
    EXPECT_EQ(b[2], 1234 & 0xFF);
    EXPECT_EQ(b[149 + 148], 1);
    EXPECT_EQ(b[298 + 148], 0);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(b[149 + 60 + i], 19 + i);
    EXPECT_EQ(static_cast<std::uint8_t>(b[149] ^ kKey), 'I');

    ASSERT_EQ(list1->rowCount(), 2);
    const auto first = kOlderStamp.match(gridRowText(list1, 0));
    ASSERT_TRUE(first.hasMatch()) << gridRowText(list1, 0).toStdString();
    EXPECT_EQ(first.captured(1), "Interrogation OK");
    // The new row shows the text as given; the stored text loses the outer blanks.
    EXPECT_EQ(kOlderStamp.match(gridRowText(list1, 1)).captured(1), "  Telemetry Error  ");
    EXPECT_EQ(storedText(b, 149, 1), gridRowText(list1, 0).toStdString());
    EXPECT_EQ(storedText(b, 149, 2), gridRowText(list1, 1).toStdString().substr(2));
    // The newest row is current and bold, the one before it plain.
    EXPECT_EQ(list1->currentRow(), 1);
    EXPECT_TRUE(list1->item(1, 0)->font().bold());
    EXPECT_FALSE(list1->item(0, 0)->font().bold());
    EXPECT_EQ(gridRowRecord(list1, 0), 2);
    EXPECT_EQ(gridRowRecord(list1, 1), 3);
    EXPECT_GT(list1->rowHeight(0), list1->fontMetrics().height() * 2);
    EXPECT_TRUE(commandLog().LogMsg.isEmpty());
    EXPECT_FALSE(commandLog().SkipLogHeader);
    EXPECT_EQ(commandLog().ListedSerial, 1234);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "initEcg"), 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CmdLogListing, NewerEntryAnd24HourStampCutAt60) {
    identify(21, 77);
    const std::string longText(55, 'z');
    log(longText.c_str(), 5);
    const auto b = bytesOf(root_ / "DaDeza" / "T77.iex");
    ASSERT_EQ(b.size(), 2u * 189u);
    EXPECT_EQ(b[0], 21);
    for (std::size_t i = 0; i < 128; ++i) ASSERT_EQ(b[189 + 60 + i], 19 + i);
    EXPECT_EQ(b[189 + 188], 5);
    // The grid row shows the whole text; the file its first 60 characters.
    const QString row = gridRowText(list1, 0);
    ASSERT_TRUE(kNewerStamp.match(row).hasMatch()) << row.toStdString();
    EXPECT_EQ(storedText(b, 189, 1), row.left(60).toStdString());
    EXPECT_EQ(commandLog().ListedLogName, "T77");
}

TEST_F(CmdLogListing, FailureEntryStartsANewLogWithItsHeader) {
    identify(28, 1234);
    appState().ParaImage[7] = appState().ParaImage[8] = appState().ParaImage[9] = 0;
    log("Interrogation Error", 0, true);
    const auto b = bytesOf(root_ / "Halvor" / "C1234.iex");
    ASSERT_EQ(b.size(), 2u * 189u);
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.begin() + 3)), (std::vector<std::uint8_t>{28, 4, 210}));
}

TEST_F(CmdLogListing, ChangedPacemakerReloadsTheGridFromItsLog) {
    identify(25, 3390);
    log("A1", 0);
    log("A2", 0);
    identify(25, 3389);
    log("B1", 0);
    ASSERT_EQ(list1->rowCount(), 1);
    identify(25, 3390);
    log("A3", 0);
    ASSERT_EQ(list1->rowCount(), 3);
    const char* expected[] = {"A1", "A2", "A3"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(kOlderStamp.match(gridRowText(list1, r)).captured(1), expected[r]);
        EXPECT_EQ(gridRowRecord(list1, r), r + 2);
    }
    EXPECT_EQ(bytesOf(root_ / "TrevaneR" / "3390AM.iex").size(), 4u * 149u);
    EXPECT_EQ(bytesOf(root_ / "TrevaneR" / "3389.iex").size(), 2u * 149u);
}

// One pacemaker seen at this workstation, at another that shares the log
// root (which appends to the same log), then here again: the grid lists all
// three entries, in the order the log holds them, the newest bold.
TEST_F(CmdLogListing, TheGridFollowsTheLogAnotherWorkstationWroteTo) {
    struct Layout {
        std::int16_t model;
        int serial;
        std::size_t recLen;
        const QRegularExpression& stamp;
        const char* thereText;  // as the other workstation stamped it
    };
    for (const Layout& layout : {Layout{28, 23807, kCmdLogRecNLen, kNewerStamp, "There\r01/02/26-9:0:0"},
                                 Layout{25, 23808, kCmdLogRecLen, kOlderStamp, "There\r01/02/26-9:0:0 AM"}}) {
        SCOPED_TRACE(layout.model);
        identify(layout.model, layout.serial);
        log("Here first", 1);
        ASSERT_EQ(list1->rowCount(), 1);
        const fs::path file = currentLogPath(kExtCmdLog);
        std::vector<std::uint8_t> there(layout.recLen, 0);
        storeTextField(std::span(there).first(kLogTextLen), scrambleText(layout.thereText));
        ASSERT_TRUE(appendLogEntry(file, layout.recLen, there, std::nullopt, {}).ok);
        log("Here again", 1);
        ASSERT_EQ(list1->rowCount(), 3);
        const char* expected[] = {"Here first", "There", "Here again"};
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(layout.stamp.match(gridRowText(list1, r)).captured(1), expected[r]) << r;
            EXPECT_EQ(gridRowRecord(list1, r), r + 2);
        }
        EXPECT_EQ(list1->currentRow(), 2);
        EXPECT_TRUE(list1->item(2, 0)->font().bold());
        EXPECT_FALSE(list1->item(1, 0)->font().bold());
    }
}

TEST_F(CmdLogListing, AFailedWriteIsAFileErrorAndLosesNoOtherEntry) {
    identify(28, 1234);
    log("Interrogation OK", 1);
    const fs::path file = root_ / "Halvor" / "C1234.iex";
    const auto before = bytesOf(file);
    // Something that is not a file stands where the log should be.
    const fs::path aside = root_ / "aside.iex";
    fs::rename(file, aside);
    fs::create_directory(file);
    log("Programming OK", 2);
    fs::remove(file);
    fs::rename(aside, file);
    EXPECT_EQ(bytesOf(file), before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("Cannot")) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains("Interface connection lost"));
    // The row stays but holds no stored entry; the next entry goes to the end.
    ASSERT_EQ(list1->rowCount(), 2);
    EXPECT_EQ(gridRowRecord(list1, 1), 0);
    EXPECT_TRUE(commandLog().LogMsg.isEmpty());
    log("Marker On OK", 0);
    EXPECT_EQ(gridRowRecord(list1, 2), 3);
    EXPECT_EQ(bytesOf(file).size(), 3u * 189u);
}

TEST_F(CmdLogListing, MissingFamilyFolderComesBackUnderTheOwnerOnlyRoot) {
    fs::remove_all(root_ / "Quelo");
    identify(8, 42);
    log("Impedance", 0);
    EXPECT_EQ(bytesOf(root_ / "Quelo" / "42.iex").size(), 2u * 149u);
    EXPECT_EQ(fs::status(root_).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CmdLogListing, NamesFollowModelAndSerialUnlessAFileWasChosen) {
    identify(28, 1234);
    EXPECT_EQ(currentLogPath(kExtEcgLog), root_ / "Halvor" / "C1234.mex");
    EXPECT_EQ(commandLog().LogName, "C1234");
    // A model without a name keeps the last one.
    appState().ModelCode = 14;
    EXPECT_EQ(currentLogPath(kExtCmdLog), root_ / "Halvor" / "C1234.iex");
    commandLog().LogFileChosen = true;
    commandLog().LogFileBase = QString::fromStdString((root_ / "elsewhere" / "my").string());
    appState().ModelCode = 16;
    EXPECT_EQ(currentLogPath(kExtThrLog), root_ / "elsewhere" / "my.thx");
    EXPECT_EQ(commandLog().LogFilePath.toStdString(), (root_ / "elsewhere" / "my.thx").string());
}

}  // namespace

namespace {

TEST_F(CmdLogListing, OneCallLogsToTheLayoutOfTheModelAndTheMainWindowsGrid) {
    // Before any interrogation the image names no pacemaker: the header is
    // the log's own model and serial, and later entries keep it.
    const struct {
        std::int16_t model;
        const char* file;
        std::size_t recLen;
    } cases[] = {{19, "TrevaneR/R1234.iex", 189}, {27, "Trevane/1234AM.iex", 149}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        resetProgramState();
        list1->setRowCount(0);
        appState().ModelCode = c.model;
        appState().PacerSerHi = 0x04;
        appState().PacerSerLo = 0xD2;
        logCommandEvent("Marker On OK", 5, false);
        logCommandEvent("Marker Off OK", 5, false);
        const auto b = bytesOf(root_ / c.file);
        ASSERT_EQ(b.size(), 3 * c.recLen);
        EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.begin() + 3)),
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.model), 0x04, 0xD2}));
        EXPECT_EQ(b[c.recLen + c.recLen - 1], 5);
        EXPECT_EQ(list1->rowCount(), 2);
        EXPECT_EQ(gridRowRecord(list1, 1), 3);
    }
}

// With no pacemaker read yet (serial 65535) an entry is no pacemaker's: no
// log of serial 65535 gets it, of the start-up model or of a model chosen
// by its button. It waits on the journal, its row holding no stored entry,
// until an identification names a pacemaker, whose log it then goes into,
// stamped with its own moment, once; a lost link first leaves it to be told.
TEST_F(CmdLogListing, AnEntryWithNoPacemakerInHandWaitsForTheNaming) {
    const telemetry::PacerAddress named{28, 0x5C, 0xFF};
    const fs::path taker = root_ / "Halvor" / "C23807.iex";
    for (const bool linkLost : {false, true}) {
        SCOPED_TRACE(linkLost ? "the link lost before the naming" : "named");
        resetProgramState();
        fs::remove(taker);
        list1->setRowCount(0);
        for (const std::int16_t model : {std::int16_t{25}, std::int16_t{19}}) {
            appState().ModelCode = model;
            const EntriesStampedAt at({2026, 12, 17, 9, 41, model});
            logCommandEvent("Interrogation Error", 0, true);
        }
        EXPECT_FALSE(fs::exists(root_ / "TrevaneR" / "65535AM.iex"));
        EXPECT_FALSE(fs::exists(root_ / "TrevaneR" / "R65535.iex"));
        ASSERT_EQ(list1->rowCount(), 2);
        EXPECT_EQ(gridRowRecord(list1, 1), 0);
        EXPECT_TRUE(fs::exists(journal::thisWorkstationsJournal()));
        if (linkLost) journal::linkLost();
        commands::writeUnnamedEntriesFor(named);
        commands::writeUnnamedEntriesFor(named);  // named again: nothing more
        std::vector<std::string> entries;
        for (const auto& record : readLogFile(taker, kCmdLogRecNLen).records) entries.push_back(entryText(record));
        if (linkLost) {
            EXPECT_TRUE(entries.empty());
            EXPECT_EQ(journal::takeUnnamedForNaming().size(), 0u);
            continue;
        }
        EXPECT_EQ(entries, (std::vector<std::string>{"Interrogation Error\r17/12/26-9:41:25",
                                                      "Interrogation Error\r17/12/26-9:41:19"}));
        EXPECT_TRUE(pumpUntil([] { return !fs::exists(journal::thisWorkstationsJournal()); }, 2000));
    }
}

// An entry's text field holds the message whole, CR and the date and time,
// cut at its 60 characters: a long message (the impedance texts of two
// channels, the pacemaker clock's reading) keeps its words and loses the end
// of its stamp, in either layout; the grid row shows the whole text.
TEST_F(CmdLogListing, TheTextFieldKeepsTheMessageWholeAndCutsTheStampAt60) {
    const LogClock at{2026, 12, 5, 8, 25, 40};
    const struct {
        std::int16_t model;
        const char* file;
        const char* text;
        const char* stored;
    } cases[] = {
        {6, "DaDeza/1234.iex", "AImpedance<250 ohms\rVImpedance>1500 ohms:",
         "AImpedance<250 ohms\rVImpedance>1500 ohms:\r05/12/26-8:25:40 A"},
        {21, "DaDeza/T1234.iex", "AImpedance 475ohms\rVImpedance 762ohms\rLVImpedance 1048ohms",
         "AImpedance 475ohms\rVImpedance 762ohms\rLVImpedance 1048ohms\r0"},
        {28, "Halvor/C1234.iex", "Date & Time  Reading OK( 5/ 12/ 26-- 8: 25: 40)",
         "Date & Time  Reading OK( 5/ 12/ 26-- 8: 25: 40)\r05/12/26-8:2"},
        {25, "TrevaneR/1234.iex", "Date & Time  Reading OK( 5/ 12/ 26-- 8: 25: 40)",
         "Date & Time  Reading OK( 5/ 12/ 26-- 8: 25: 40)\r05/12/26-8:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        resetProgramState();
        list1->setRowCount(0);
        identify(c.model, 1234);
        const EntriesStampedAt stamped(at);
        log(c.text, 0, true);
        const std::size_t recLen = isNewerFamily(c.model) ? kCmdLogRecNLen : kCmdLogRecLen;
        const auto b = bytesOf(root_ / c.file);
        ASSERT_EQ(b.size(), 2 * recLen);
        EXPECT_EQ(storedText(b, recLen, 1), c.stored);
        const std::string stamp = isNewerFamily(c.model) ? "05/12/26-8:25:40" : "05/12/26-8:25:40 AM";
        EXPECT_EQ(gridRowText(list1, 0).toStdString(), std::string(c.text) + "\r" + stamp);
        // Listed again from the file, the row shows what the file holds.
        std::string error;
        ASSERT_TRUE(fillGridFromLog(list1, root_ / c.file, recLen, false, &error)) << error;
        EXPECT_EQ(gridRowText(list1, 0).toStdString(), std::string(c.stored));
    }
}

// The texts the program words itself for its entries (the owed ends of a
// threshold test and of a temporary program, the results left unknown) are
// short enough for their stamp to stand whole, the older layout's longest
// (two-digit hours with AM/PM) too.
TEST_F(CmdLogListing, TheProgramsOwnTextsKeepTheirWholeStamp) {
    const std::string longestStamp = "31/12/26-12:59:59 PM";
    const std::vector<std::string> texts = {
        "Threshold End not needed: reprogrammed",
        "Threshold End OK:",
        "Threshold Error:",
        "Temporary Programming Result Unknown:",
        "Temporary Programming End not confirmed",
        commands::resultUnknownText("Urgent Programming"),
        commands::resultUnknownText("Programming"),
        commands::resultUnknownText("Pacemaker Reset"),
    };
    identify(25, 1234);
    const EntriesStampedAt stamped({2026, 12, 31, 12, 59, 59});
    for (const std::string& text : texts) log(text.c_str(), 0, true);
    const auto b = bytesOf(root_ / "TrevaneR" / "1234.iex");
    ASSERT_EQ(b.size(), (texts.size() + 1) * kCmdLogRecLen);
    for (std::size_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(storedText(b, kCmdLogRecLen, k + 1), texts[k] + "\r" + longestStamp);
}

}  // namespace

namespace {

TEST_F(CmdLogListing, StartUpListing) {
    // The start-up model's log of serial 65535: created with its header alone.
    appState().ModelCode = 25;
    listStartupLog();
    const fs::path file = root_ / "TrevaneR" / "65535AM.iex";
    EXPECT_EQ(bytesOf(file), (std::vector<std::uint8_t>{25, 255, 255}));
    EXPECT_EQ(list1->rowCount(), 0);

    // Entries are listed without outer blanks; one whose text begins with
    // three blanks is left out, and each row keeps its own record number.
    auto field = [](const std::string& plain) {
        CmdLogRec rec;
        storeTextField(rec.Text, scrambleText(plain));
        return rec;
    };
    std::vector<std::uint8_t> bytes = {25, 255, 255};
    bytes.resize(149, 0);
    CmdLogRec hidden;
    const std::string coded = std::string(3, static_cast<char>(' ' ^ kKey)) + scrambleText("hidden");
    storeTextField(hidden.Text, coded);
    for (const CmdLogRec& rec : {field("First\r1/1"), hidden, field("Third\r3/3")}) {
        const auto b = rec.bytes();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    writeBytes(file, bytes);
    listStartupLog();
    ASSERT_EQ(list1->rowCount(), 2);
    EXPECT_EQ(gridRowText(list1, 0), "First\r1/1");
    EXPECT_EQ(gridRowText(list1, 1), "Third\r3/3");
    EXPECT_EQ(gridRowRecord(list1, 1), 4);
    EXPECT_TRUE(list1->item(1, 0)->font().bold());
    EXPECT_EQ(bytesOf(file), bytes);
}

}  // namespace

namespace {

// An urgent programming `pacer` accepted at `at`, as a run leaves it on the
// journal before any identification after it named who took it.
journal::Command urgentAccepted(std::uint64_t id, const LogClock& at, const journal::Pacemaker& pacer, bool othersShown) {
    journal::Command urgent;
    urgent.id = id;
    urgent.pressedAt = at;
    urgent.kind = journal::CommandKind::Urgent;
    urgent.meant = pacer;
    urgent.state = journal::Command::State::Accepted;
    urgent.acceptedAt = at;
    urgent.namedBefore = pacer;
    urgent.othersShown = othersShown;
    return urgent;
}

// The next start, with `left` the journal a killed run left: it takes the
// journal up and lets go of it.
void nextStartTakesUp(const journal::Contents& left) {
    resetProgramStateKeepingRecords();
    std::string reason;
    ASSERT_TRUE(writeRecordFile(journal::thisWorkstationsJournal(), journal::encodeJournal(left), reason)) << reason;
    takeUpWhatAnEarlierRunLeft();
    EXPECT_TRUE(pumpUntil([] { return !fs::exists(journal::thisWorkstationsJournal()); }, 3000));
}

// A run that left an urgent programming on the journal: the next start writes
// its entry into the log of the pacemaker identified before it, stamped with
// the moment of the acceptance; one the run wrote and stopped before the
// journal let go of it stands in the log after its place, and is not written
// again; an earlier moment's entry does not stand for it.
TEST_F(CmdLogListing, AnUrgentProgrammingLeftOnTheJournalIsLoggedOnce) {
    const LogClock at{2026, 12, 17, 9, 41, 7};
    const journal::Pacemaker pacer{28, {28, 0x5C, 0xFF}};
    const LoggedPacemaker who{28, 28, 0x5C, 0xFF, {}};
    const struct {
        const char* name;
        const char* writtenBefore;  // what the run wrote, nullptr for nothing
        LogClock writtenAt;
        bool othersShown;
        bool entryLeft;  // left on the journal as written: the run stopped before it let go of it
        std::vector<std::string> entries;
    } cases[] = {
        {"NothingWritten", nullptr, at, false, false, {"Urgent Programming OK:"}},
        {"OkWritten", "Urgent Programming OK:", at, false, true, {"Urgent Programming OK:"}},
        {"UnknownWritten", "Urgent Programming Result Unknown:", at, true, true,
         {"Urgent Programming Result Unknown:"}},
        // An earlier urgent programming's entry, a second before: this one is still owed.
        {"AnotherMomentsWritten",
         "Urgent Programming OK:",
         LogClock{2026, 12, 17, 9, 41, 6},
         false,
         false,
         {"Urgent Programming OK:", "Urgent Programming OK:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgramState();
        fs::remove(*commandLogOf(who));
        journal::Contents left;
        if (c.writtenBefore) {
            const EntriesStampedAt stamped(c.writtenAt);
            logCommandEventFor(who, QString::fromLatin1(c.writtenBefore), 10, false);
        }
        const std::optional<fs::path> file = commandLogOf(who);
        ASSERT_TRUE(file);
        if (c.entryLeft) {
            const LogFileContents log = readLogFile(*file, kCmdLogRecNLen);
            ASSERT_EQ(log.records.size(), 1u);
            left.entries.push_back({1, "Halvor/C23807.iex", 0, std::nullopt, CmdLogHeader{28, 0x5C, 0xFF},
                                    log.records.front()});
        } else {
            left.commands.push_back(urgentAccepted(1, at, pacer, c.othersShown));
        }
        ASSERT_NO_FATAL_FAILURE(nextStartTakesUp(left));

        const LogFileContents log = readLogFile(*file, kCmdLogRecNLen);
        std::vector<std::string> entries;
        for (const auto& record : log.records) {
            const std::string text = entryText(record);
            entries.push_back(text.substr(0, text.find('\r')));
        }
        EXPECT_EQ(entries, c.entries);
    }
}

// A run killed inside an entry's append leaves its log ending inside that
// entry, and the entry on the journal. The next start writes the entry whole
// in the torn one's place: the log holds it once, whole, after the entries
// before it, and the next entry follows it.
TEST_F(CmdLogListing, AnEntryTornByAKillIsWrittenWholeOnceByTheNextStart) {
    const LoggedPacemaker older{25, 25, 0x04, 0xD2, {}};
    const LoggedPacemaker newer{28, 28, 0x5C, 0xFF, {}};
    const struct {
        const LoggedPacemaker* who;
        const char* place;
        std::size_t cut;  // bytes of the entry the killed append left
        const char* text;
        std::uint8_t type;
    } cases[] = {
        {&older, "TrevaneR/1234.iex", 30, "Programming OK:", 2},
        {&older, "TrevaneR/1234.iex", 100, "Programming OK:", 2},
        {&older, "TrevaneR/1234.iex", 148, "Programming OK:", 2},
        // All but its type, which reads as the missing byte does.
        {&older, "TrevaneR/1234.iex", 148, "Programming Result Unknown:", 0},
        {&newer, "Halvor/C23807.iex", 100, "Programming OK:", 2},
        {&newer, "Halvor/C23807.iex", 150, "Programming OK:", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.place << " cut at " << c.cut << ": " << c.text);
        resetProgramState();
        const fs::path file = *commandLogOf(*c.who);
        fs::remove(file);
        const std::size_t recLen = isNewerFamily(c.who->modelCode) ? kCmdLogRecNLen : kCmdLogRecLen;
        {
            const EntriesStampedAt stamped({2026, 12, 5, 8, 25, 40});
            logCommandEventFor(*c.who, QStringLiteral("Interrogation OK:"), 1, false);
        }
        {
            const EntriesStampedAt stamped({2026, 12, 5, 8, 26, 2});
            logCommandEventFor(*c.who, QString::fromLatin1(c.text), c.type, c.type == 0);
        }
        const LogFileContents written = readLogFile(file, recLen);
        ASSERT_EQ(written.records.size(), 2u);
        const std::vector<std::uint8_t> entry = written.records[1];
        // The run was killed inside the append: the journal still holds the entry.
        fs::resize_file(file, 2 * recLen + c.cut);
        journal::Contents left;
        left.entries.push_back({1, c.place, 1, std::nullopt, CmdLogHeader{static_cast<std::uint8_t>(c.who->type),
                                                                           c.who->serHi, c.who->serLo},
                                entry});
        ASSERT_NO_FATAL_FAILURE(nextStartTakesUp(left));

        EXPECT_EQ(fs::file_size(file), 3 * recLen);
        const LogFileContents log = readLogFile(file, recLen);
        ASSERT_EQ(log.records.size(), 2u);
        EXPECT_EQ(log.records[0], written.records[0]);
        EXPECT_EQ(log.records[1], entry);
        EXPECT_EQ(entryText(log.records[1]), std::string(c.text) + (recLen == kCmdLogRecNLen ? "\r05/12/26-8:26:2"
                                                                                               : "\r05/12/26-8:26:2 AM"));
        // The next entry follows it.
        logCommandEventFor(*c.who, QStringLiteral("Interrogation OK:"), 1, false);
        EXPECT_EQ(fs::file_size(file), 4 * recLen);
    }
}

}  // namespace

namespace {

// While the log root was away a run kept its journal in a folder of the
// user's own: once the root is back, what it held goes onto the root's
// journal and into the logs it names, each once, and the other file goes;
// a run that moves its own journal back takes up what an earlier run left
// in the root's as well.
TEST_F(CmdLogListing, AJournalKeptElsewhereGoesIntoTheRootsOnce) {
    const LogClock at{2026, 12, 17, 9, 41, 7};
    const journal::Pacemaker pacer{28, {28, 0x5C, 0xFF}};
    const LoggedPacemaker who{28, 28, 0x5C, 0xFF, {}};
    QTemporaryDir own;
    const fs::path local = own.path().toStdString();
    const std::string name = journal::journalFileName(thisWorkstation());
    journal::Contents kept;
    kept.commands = {urgentAccepted(4, at, pacer, false)};
    const auto entriesOf23807 = [&] {
        std::vector<std::string> texts;
        for (const auto& record : readLogFile(*commandLogOf(who), kCmdLogRecNLen).records) {
            const std::string text = entryText(record);
            texts.push_back(text.substr(0, text.find('\r')));
        }
        return texts;
    };
    std::string reason;

    // An earlier run's journal in the user's own folder, taken over.
    ASSERT_TRUE(writeRecordFile(local / name, journal::encodeJournal(kept), reason)) << reason;
    std::optional<journal::LeftByAnEarlierRun> held = journal::takeOver(local, reason);
    ASSERT_TRUE(held) << reason;
    EXPECT_FALSE(fs::exists(local / name));
    takeUpWhatAJournalHeld(std::move(*held));
    EXPECT_TRUE(pumpUntil([] { return !fs::exists(journal::thisWorkstationsJournal()); }, 3000));
    EXPECT_EQ(entriesOf23807(), std::vector<std::string>{"Urgent Programming OK:"});

    // This run's journal kept in the user's own folder, moved back to the
    // root, whose journal an earlier run left holding the same kind of urgent
    // programming.
    resetProgramState();
    fs::remove(*commandLogOf(who));
    ASSERT_TRUE(writeRecordFile(logRoot() / name, journal::encodeJournal(kept), reason)) << reason;
    journal::keepIn(local);
    journal::keepUnnamed({at, 0, true, QStringLiteral("ECG Recording ON")});
    ASSERT_TRUE(fs::exists(local / name));
    held = journal::moveTo(logRoot(), reason);
    ASSERT_TRUE(held) << reason;
    EXPECT_FALSE(fs::exists(local / name));
    EXPECT_EQ(held->commands.size(), 1u);
    EXPECT_EQ(journal::takeUnnamedForNaming().size(), 1u) << "this run's own entry stays this run's";
    takeUpWhatAJournalHeld(std::move(*held));
    EXPECT_TRUE(pumpUntil([&] { return entriesOf23807().size() == 1; }, 3000));
    EXPECT_EQ(entriesOf23807(), std::vector<std::string>{"Urgent Programming OK:"});
    EXPECT_TRUE(fs::exists(journal::thisWorkstationsJournal())) << "the unnamed entry is on the root's journal";
}

}  // namespace
