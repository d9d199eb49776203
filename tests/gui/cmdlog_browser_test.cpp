// Opening saved command logs and loading entries by double-click.
#include "cmdlog_fixture.h"
#include "platform/user_dialogs.h"
#include "model/model_catalogue.h"
#include "cmdlog/cmdlog_browser.h"
#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_record.h"
#include "model/command_state.h"
#include "panel/panel.h"

namespace fs = std::filesystem;

namespace {

// One log entry as a test words it: makeLog turns the text, type and seed into a stored record of
// either layout.
struct Entry {
    std::string text;
    std::uint8_t type;
    std::uint8_t seed;  // parameter bytes seed, seed + 1, ...
};

class CmdLogBrowser : public CmdLogWindow {
protected:
    void SetUp() override {
        // The base SetUp installs its own decodeImage, so it has to run first or it would replace
        // the one set below.
        CmdLogWindow::SetUp();
        // The decoder stands in: it shows which image bytes it saw.
        cmdlog::host().decodeImage = [this] {
            calls.push_back("decodePara");
            // Only two bytes are carried over, enough to tell entries apart: with seed 100, lmo
            // becomes 100 and lrbpm, 24 bytes further on, becomes 124.
            appState().WorkingParams.lmo = appState().ParaImage[19];
            appState().WorkingParams.lrbpm = appState().ParaImage[19 + 24];
        };
    }

    // Writes a log through the same record layouts the program writes.
    fs::path makeLog(const std::string& relative, CmdLogHeader header, const std::vector<Entry>& entries) {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // The header's code alone picks the layout: 189-byte records for the newer family,
        // 149-byte ones for the older.
        const bool newer = isNewerFamily(header.Code);
        const auto head = header.bytes();
        std::vector<std::uint8_t> bytes(head.begin(), head.end());
        // The header fills a whole record, padded with zeros, so entry k, counted from 1, starts
        // at k times the record length.
        bytes.resize(newer ? kCmdLogRecNLen : kCmdLogRecLen, 0);
        for (const auto& e : entries) {
            std::vector<std::uint8_t> image(151);
            // Parameters start at image byte 19, so that byte gets the seed itself: seed 50 puts
            // 50 at byte 19 and 65 at byte 34. Bytes before 19 wrap round modulo 256.
            for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(e.seed + i - 19);
            if (newer) {
                CmdLogRecN rec;
                // Stored texts are scrambled and the listing decodes them, so a plain text written
                // here would come out garbled in the grid.
                storeTextField(rec.Text, scrambleText(e.text));
                copyImageToEntryNewer(rec, image);
                rec.RecType = e.type;
                const auto b = rec.bytes();
                bytes.insert(bytes.end(), b.begin(), b.end());
            } else {
                CmdLogRec rec;
                storeTextField(rec.Text, scrambleText(e.text));
                copyImageToEntry(rec, image);
                rec.RecType = e.type;
                const auto b = rec.bytes();
                bytes.insert(bytes.end(), b.begin(), b.end());
            }
        }
        writeBytes(path, bytes);
        return path;
    }

    void open(const fs::path& path) {
        // The file dialog is replaced by one that answers with this path at once. The path is
        // captured by value because the replacement stays installed after this call returns.
        userDialogs().openFileName = [path](const QString&, const QString&, const QString&) {
            return QString::fromStdString(path.string());
        };
        openCommandLog();
    }

    // Pacemaker `serial` of model 28 as this run's interrogation found it.
    static void interrogatedModel28(std::uint8_t serial) {
        // Only what identifies the pacemaker is filled in. The high serial byte is 0, so the
        // serial is the argument itself, at most 255; tests add programmed values or image bytes
        // where they need them.
        InterrogatedPacemaker& p = appState().Interrogated;
        p.known = true;
        p.modelCode = 28;
        p.type = 28;
        p.serHi = 0;
        p.serLo = serial;
    }

    std::vector<QString> rows() {
        std::vector<QString> out;
        for (int r = 0; r < list1->rowCount(); ++r) out.push_back(gridRowText(list1, r));
        return out;
    }
};

TEST_F(CmdLogBrowser, NewerLogStartedByAnInterrogation) {
    // The serial is stored high byte first: 4 * 256 + 210 = 1234, the number in the file name.
    const auto path = makeLog("Halvor/C1234.iex", {28, 4, 210},
                              {{"Interrogation OK\r01/02/24-9:5:0", 1, 100}, {"Marker On OK\r01/02/24-9:6:0", 5, 7}});
    open(path);
    const AppState& s = appState();
    const CommandLog& book = commandLog();
    EXPECT_TRUE(book.LogFileChosen);
    EXPECT_EQ(book.LogFileBase.toStdString(), (root_ / "Halvor" / "C1234").string());
    EXPECT_EQ(s.ModelCode, 28);
    EXPECT_EQ(s.PacerSerial, 1234);
    EXPECT_EQ(book.ListedSerial, 1234);
    EXPECT_EQ(book.ListedLogName, "C1234");
    EXPECT_EQ(s.PacerTypeByte, 28);
    EXPECT_EQ(rows(), (std::vector<QString>{"Interrogation OK\r01/02/24-9:5:0", "Marker On OK\r01/02/24-9:6:0"}));
    // The first entry's 25 bytes, decoded and taken as programmed: no change pending.
    EXPECT_EQ(s.ParaImage[19], 100);
    EXPECT_EQ(s.ParaImage[19 + 24], 124);
    EXPECT_EQ(s.ProgrammedParams.lmo, 100);
    EXPECT_EQ(s.ProgrammedParams.lrbpm, 124);
    // Not the pacemaker in hand: the commands go off before anything is shown.
    EXPECT_EQ(calls, (std::vector<std::string>{"butStat 01", "decodePara", "updateScreen"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(CmdLogBrowser, LogOfAnUnknownModelTurnsThePacemakerCommandsOff) {
    cmdlog::host().showUnknownModel = showUnknownModelOfLog;
    // Both groups are switched on first, so the pacemaker commands found off below were turned off
    // by the open.
    setCommandState(true, true);
    // 55000 splits into 214 and 216, as 214 * 256 + 216 = 55000. With header code 14 this serial
    // belongs to no known model, and the model code falls back to 1.
    open(makeLog("Trevane/55000.iex", {14, 55000 >> 8, 55000 & 0xFF}, {{"Interrogation OK", 1, 50}}));
    EXPECT_EQ(appState().ModelCode, 1);
    EXPECT_FALSE(appState().commandState.pacemakerCommands);
    EXPECT_TRUE(appState().commandState.interrogation);
    // The log's own box only; the state itself asks nothing.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unknown Model");
}

TEST_F(CmdLogBrowser, NewerLogStartedByAnErrorLoadsTheDefaults) {
    // The first entry decides: it is an error, so the defaults are loaded and nothing is decoded,
    // although a good interrogation follows it.
    open(makeLog("Halvor/C1234.iex", {28, 4, 210}, {{"Interrogation Error", 0, 1}, {"Interrogation OK", 1, 2}}));
    EXPECT_EQ(appState().ModelCode, 28);
    EXPECT_EQ(appState().ModelMenuIdx, 14);
    EXPECT_EQ(calls, (std::vector<std::string>{"butStat 01", "loadPowerOnDefaults", "updateScreen"}));
}

TEST_F(CmdLogBrowser, OlderLogsByHeaderCodeAndSerial) {
    // All three headers carry code 14, and the serial settles the model: 12345 gives 2, 45000
    // gives 14 and 55000 is unknown.
    const struct {
        int serial;
        std::int16_t model;
        bool unknown;
    } cases[] = {{12345, 2, false}, {55000, 1, true}, {45000, 14, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        returnToPacemakerInHand();  // each log is opened from the state before the first
        calls.clear();
        messages.clear();
        const auto path = makeLog("Trevane/" + std::to_string(c.serial) + ".iex",
                                  {14, static_cast<std::uint8_t>(c.serial >> 8), static_cast<std::uint8_t>(c.serial)},
                                  {{"Interrogation OK", 1, 50}});
        open(path);
        EXPECT_EQ(appState().ModelCode, c.model);
        EXPECT_EQ(appState().PacerSerial, c.serial);
        EXPECT_EQ(list1->rowCount(), 1);
        if (c.unknown) {
            // showUnknownModel is only recorded in this test, so the box comes from the open
            // itself. Neither decoding nor a panel refresh follows.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "Unknown Model");
            EXPECT_EQ(calls, (std::vector<std::string>{"butStat 01", "showUnknownModel"}));
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(appState().ParaImage[19], 50);
            EXPECT_EQ(appState().ParaImage[34], 65);
            EXPECT_EQ(calls, (std::vector<std::string>{"butStat 01", "decodePara", "updateScreen"}));
        }
    }
}

TEST_F(CmdLogBrowser, OlderLogStartedAtStartUpLoadsTheModelsDefaults) {
    // Set to -1 so that the 0 found afterwards must have been written by the open;
    // loadPowerOnDefaults is only recorded here and changes nothing.
    appState().RateHysOn = -1;
    open(makeLog("TrevaneR/65535AM.iex", {25, 255, 255}, {{"Marker On OK", 0, 1}}));
    EXPECT_EQ(appState().ModelCode, 25);
    EXPECT_EQ(appState().RateHysOn, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"butStat 01", "loadPowerOnDefaults", "updateScreen"}));

    returnToPacemakerInHand();
    calls.clear();
    // Cleared so that the 128 below can only come from opening the next log. That log has no first
    // entry to decode, so it takes the defaults path as well.
    appState().ParaImage[30] = 0;
    open(makeLog("Halvor/5.iex", {5, 0, 5}, {}));  // header only
    EXPECT_EQ(appState().ModelCode, 5);
    EXPECT_EQ(appState().ParaImage[30], 128);
    EXPECT_EQ(list1->rowCount(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"butStat 01", "loadPowerOnDefaults", "updateScreen"}));
}

TEST_F(CmdLogBrowser, DamagedFilesOpenAndSaySo) {
    // An entry cut short: listed as far as it goes, and a message.
    auto path = makeLog("Halvor/C9.iex", {28, 0, 9}, {{"Interrogation OK", 1, 3}, {"Programming OK", 2, 4}});
    // Leaves the header, one whole entry and 70 bytes of the second: its full 60-byte text and 10
    // parameter bytes. That is why its text can still be listed.
    fs::resize_file(path, 189 * 2 + 70);
    open(path);
    EXPECT_EQ(appState().ModelCode, 28);
    ASSERT_EQ(list1->rowCount(), 2);
    EXPECT_EQ(gridRowText(list1, 1), "Programming OK");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("incomplete"));

    // Garbage: any bytes open without harm.
    messages.clear();
    // The first byte is 11, which is taken as the model code and means 149-byte records. Six of
    // them fill 894 bytes, the header and five entries, and the remaining 106 bytes make the cut
    // one.
    std::vector<std::uint8_t> junk(1000);
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 37 + 11);
    path = root_ / "junk.iex";
    writeBytes(path, junk);
    open(path);
    EXPECT_EQ(appState().ModelCode, 11);
    EXPECT_EQ(list1->rowCount(), 6);  // five whole entries and a cut one
    EXPECT_FALSE(messages.empty());

    // Empty and missing files leave an empty grid; naming no pacemaker,
    // they are none of the pacemaker in hand's.
    for (const char* name : {"empty.iex", "absent.iex"}) {
        returnToPacemakerInHand();
        calls.clear();
        path = root_ / name;
        // Only the empty file is created; the other path must lead to no file at all.
        if (std::string(name) == "empty.iex") writeBytes(path, {});
        open(path);
        EXPECT_EQ(list1->rowCount(), 0);
        // With no header to go by, nothing is decoded, no defaults are loaded and the panel is not
        // refreshed.
        EXPECT_EQ(calls, std::vector<std::string>{"butStat 01"});
    }
}

TEST_F(CmdLogBrowser, EcgLogOpensTheCommandLogOfTheSameName) {
    makeLog("Halvor/C77.iex", {28, 0, 77}, {{"Interrogation OK", 1, 9}});
    const fs::path mex = root_ / "Halvor" / "C77.mex";
    writeBytes(mex, std::vector<std::uint8_t>(45, 0));
    // Starts as true, so finding it false proves that the viewer was called, and called for the
    // ECG log.
    bool thresholdViewer = true;
    cmdlog::host().showEcgViewer = [&](bool thr) { thresholdViewer = thr; };
    userDialogs().openFileName = [&](const QString&, const QString&, const QString& filter) {
        EXPECT_EQ(filter, "*.mex");
        return QString::fromStdString(mex.string());
    };
    openEcgLog();
    EXPECT_FALSE(thresholdViewer);
    EXPECT_EQ(list1->rowCount(), 1);
    EXPECT_EQ(appState().ModelCode, 28);
    EXPECT_TRUE(commandLog().LogFileChosen);
    // The path stays that of the chosen .mex file, although the grid was filled from the .iex file
    // beside it.
    EXPECT_EQ(commandLog().LogFilePath.toStdString(), mex.string());
}

TEST_F(CmdLogBrowser, DoubleClickLoadsOrShowsWhatTheEntryHolds) {
    // What a type leads to depends on the family: statistics are type 63 in the newer logs and 9
    // in the older, while types 2 and 8 hold parameters in the cases here.
    const struct {
        std::string log;
        CmdLogHeader header;
        std::uint8_t type;
        std::string outcome;
    } cases[] = {
        {"Halvor/C10.iex", {28, 0, 10}, 2, "decodePara"},  {"Halvor/C11.iex", {28, 0, 11}, 5, "No data to show"},
        {"Halvor/C12.iex", {28, 0, 12}, 63, "fStat_N"},    {"TrevaneR/13.iex", {25, 0, 13}, 9, "Fstat"},
        {"TrevaneR/14.iex", {25, 0, 14}, 8, "decodePara"}, {"TrevaneR/15.iex", {25, 0, 15}, 0, "No data to show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        // The clicked entry is the second one. The first is an error, so the open decodes nothing
        // and image byte 19 can only become 40 through the double-click.
        open(makeLog(c.log, c.header, {{"Interrogation Error", 0, 1}, {"Entry", c.type, 40}}));
        // 99 is no header code used here, so any write to the model would show.
        appState().ModelCode = 99;  // the double-click leaves the model alone
        calls.clear();
        messages.clear();
        list1->setCurrentCell(1, 0);
        loadLogRow(list1);
        EXPECT_EQ(appState().ModelCode, 99);
        // Unlike ModelCode, PacerType does follow the header of the listed log.
        EXPECT_EQ(appState().PacerType, c.header.Code);
        if (c.outcome == "No data to show") {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "No data to show");
        } else {
            EXPECT_TRUE(messages.empty());
            // Searched for rather than compared whole, since other calls are recorded around it.
            EXPECT_NE(std::find(calls.begin(), calls.end(), c.outcome), calls.end());
        }
        if (c.outcome == "decodePara") {
            EXPECT_EQ(appState().ParaImage[19], 40);
            // No pacemaker was interrogated in this run: only Interrogate.
            EXPECT_EQ(calls.back(), "butStat 01");
        }
    }
    // Left by the last case, serial 15 of model 25: a model without a letter keeps the leading
    // blank, while model 28 puts its C in front.
    EXPECT_EQ(label("sno")->text(), " 15");
    open(makeLog("Halvor/C1234.iex", {28, 4, 210}, {{"Interrogation OK", 1, 1}}));
    list1->setCurrentCell(0, 0);
    loadLogRow(list1);
    EXPECT_EQ(label("sno")->text(), "C 1234");
}

TEST_F(CmdLogBrowser, DoubleClickOnARowOfAnotherPacemakerEnablesOnlyInterrogate) {
    open(makeLog("Halvor/C20.iex", {28, 0, 20}, {{"Interrogation OK", 1, 1}}));
    commandLog().ListedSerial = 21;
    list1->setCurrentCell(0, 0);
    calls.clear();
    loadLogRow(list1);
    EXPECT_EQ(calls.back(), "butStat 01");
}

TEST_F(CmdLogBrowser, DoubleClickOnARowOfTheInterrogatedPacemakerBringsItsValuesInAsChanges) {
    AppState& s = appState();
    interrogatedModel28(22);
    // 77 differs from what the entry would decode to, 1 + 24 = 25, so any overwriting of the
    // programmed values shows.
    s.Interrogated.programmed.lrbpm = 77;
    s.Interrogated.image[19] = 0x11;
    open(makeLog("Halvor/C22.iex", {28, 0, 22}, {{"Interrogation OK", 1, 1}}));
    EXPECT_EQ(s.ProgrammedParams.lrbpm, 77);  // the open keeps what the pacemaker reported
    list1->setCurrentCell(0, 0);
    calls.clear();
    loadLogRow(list1);
    EXPECT_EQ(s.ParaImage[19], 1);  // the entry's byte
    // The decoded values go into the working parameters only. The programmed ones remain the
    // pacemaker's, and the difference between the two is the pending change.
    EXPECT_EQ(s.ProgrammedParams.lrbpm, 77);
    EXPECT_EQ(s.PacerType, 28);
    // Model and serial both match the interrogated pacemaker, so the pacemaker commands are
    // enabled along with Interrogate.
    EXPECT_EQ(calls.back(), "butStat 11");

    // The same serial under another model is another pacemaker.
    s.Interrogated.modelCode = 25;
    list1->setCurrentCell(0, 0);
    calls.clear();
    loadLogRow(list1);
    EXPECT_EQ(calls.back(), "butStat 01");
}

TEST_F(CmdLogBrowser, ReturnToThePacemakerInHandPutsBackWhatTheWindowShowed) {
    // Pacemaker 22 of model 28 in hand with an edit pending; its own log listed.
    AppState& s = appState();
    interrogatedModel28(22);
    s.ModelCode = 28;
    s.PacerType = s.PacerTypeByte = 28;
    s.PacerSerHi = 0;
    s.PacerSerLo = 22;
    s.PacerSerial = 22;
    // A programmed value of 4 against a working value of 5 is the pending edit that has to survive
    // the visit to the other log.
    s.ProgrammedParams.lrbpm = 4;
    s.WorkingParams.lrbpm = 5;
    s.ParaImage[19] = 0x33;
    const fs::path own = withExtension(logFileBase(root_, *logNameFor(28, 22)), kExtCmdLog);
    // makeLog wants a path below the log root, so the program's own name for this log is made
    // relative first.
    makeLog(fs::relative(own, root_).string(), {28, 0, 22}, {{"Interrogation OK", 1, 1}, {"Programming OK", 2, 2}});
    setCommandState(true, true);

    const fs::path other = makeLog("Halvor/C23.iex", {28, 0, 23}, {{"Interrogation OK", 1, 9}});
    // Kept for the comparison below, which proves that the later entry did not touch this log.
    const auto otherBytes = bytesOf(other);
    open(other);
    EXPECT_EQ(s.PacerSerial, 23);
    EXPECT_FALSE(s.commandState.pacemakerCommands);
    setCommandState(true, true);  // nothing switches them on meanwhile
    EXPECT_FALSE(s.commandState.pacemakerCommands);

    calls.clear();
    returnToPacemakerInHand();
    // A null PacemakerInHand means that nothing is set aside, which is why the second return below
    // makes no calls.
    EXPECT_EQ(s.PacemakerInHand, nullptr);
    EXPECT_EQ(s.PacerSerial, 22);
    EXPECT_EQ(s.WorkingParams.lrbpm, 5);
    EXPECT_EQ(s.ProgrammedParams.lrbpm, 4);
    EXPECT_EQ(s.ParaImage[19], 0x33);
    EXPECT_FALSE(commandLog().LogFileChosen);
    EXPECT_EQ(rows(), (std::vector<QString>{"Interrogation OK", "Programming OK"}));
    // Without a link to the wand the pacemaker commands stay off.
    EXPECT_EQ(calls, (std::vector<std::string>{"updateScreen", "butStat 01"}));
    calls.clear();
    returnToPacemakerInHand();
    EXPECT_TRUE(calls.empty());

    // An entry while the other log is shown goes into the own log.
    open(other);
    // Logging goes back to the pacemaker in hand by itself, so the entry cannot land in a log that
    // is merely being looked at.
    logCommandEvent(QStringLiteral("Interface Battery 3.1V"), kRecTypeGeneral, true);
    EXPECT_EQ(bytesOf(other), otherBytes);
    EXPECT_EQ(s.PacerSerial, 22);
    // The first 22 characters are the message; the stamp after them varies with the time.
    EXPECT_EQ(rows().back().left(22), QStringLiteral("Interface Battery 3.1V"));
    // The two entries written above and the new one.
    EXPECT_EQ(readLogFile(own, kCmdLogRecNLen).records.size(), 3u);
}

}  // namespace

namespace {

TEST_F(CmdLogBrowser, GridSignalsReachTheHandlers) {
    open(makeLog("Halvor/C30.iex", {28, 0, 30}, {{"Interrogation OK", 1, 1}, {"Marker On OK", 5, 2}}));
    // Attached once the log is listed, so from here on the test drives the handlers through the
    // grid's signals alone instead of calling loadLogRow.
    attachCmdLogGrid(list1);
    calls.clear();
    list1->setCurrentCell(0, 0);
    EXPECT_FALSE(list1->item(1, 0)->font().bold());  // leaving the newest row
    // Emitted by hand in place of a mouse click. The bold face follows the clicked row, after the
    // move to row 0 has taken it from the newest one.
    emit list1->cellClicked(0, 0);
    EXPECT_TRUE(list1->item(0, 0)->font().bold());
    emit list1->cellDoubleClicked(0, 0);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "decodePara"), calls.end());
}

}  // namespace
