// Command safety against the wand simulator: a wand event answers only the
// Retry box of a failure, one command at a time, a write whose answer never
// comes is reported, a reply that pauses is read whole, and the log of a
// pacemaker identified in this run is named after it.
#include <QFile>
#include <QTableWidget>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_state.h"
#include "pacemaker_sim_fixture.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"

namespace {

using namespace commandtest;

class CommandSafety : public PacemakerCommands {
protected:
    void wandEvent(const char* name) { sim_->ask({{"cmd", "event"}, {"name", name}}); }

    // The command log file of a model and serial under the log root.
    static std::filesystem::path logOf(int model, int serial) {
        return withExtension(logFileBase(logRoot(), *logNameFor(model, static_cast<std::uint16_t>(serial))),
                             kExtCmdLog);
    }
    static QByteArray fileBytes(const std::filesystem::path& path) {
        QFile f(QString::fromStdString(path.string()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(CommandSafety, WandEventAnswersOnlyTheRetryBoxOfAFailure) {
    start(25);
    interrogateFresh();
    // Every box shown sends the wand's "interrogate" event (08 01 06) while it is open.
    boxes_.onAsk = [this] { wandEvent("interrogate"); };

    // The reset confirmation is the user's: the event leaves it open, the
    // user's Cancel ends the reset, and nothing but the check is sent.
    int seq = lastSeq();
    boxes_.holdMs = 1500;
    boxes_.answers = {2};
    resetPacemaker();
    EXPECT_EQ(boxes_.texts, QStringList{"Press OK to confirm pacemaker reset"});
    EXPECT_EQ(requests(seq), QStringList{"cmd_reset_check"});

    // The Retry box of a failed read is what the event is for: it retries.
    seq = lastSeq();
    boxes_.texts.clear();
    boxes_.holdMs = 3000;
    boxes_.answers = {2};  // what the user would have pressed: Cancel
    fault({{"kind", "corrupt_crc"}, {"code", 1}, {"times", 1}});
    interrogate();
    EXPECT_EQ(boxes_.texts, QStringList{"Interrogation Error"});
    EXPECT_EQ(requests(seq), (QStringList{"cmd_read", "cmd_read"}));
    EXPECT_TRUE(commandsEnabled());
}

TEST_F(CommandSafety, NoCommandStartsWhileAnotherRuns) {
    start(25);
    interrogateFresh();
    AppState& s = appState();
    s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
    QAction* urgent = w_->findChild<QAction*>(QStringLiteral("ugp"));
    QAction* reset = w_->findChild<QAction*>(QStringLiteral("rst"));
    QAction* battery = w_->findChild<QAction*>(QStringLiteral("ib"));
    ASSERT_TRUE(urgent && reset && battery);

    // The write's answer comes late; while Program waits for it, the user
    // presses F4 (urgent programming), Reset and Interface Battery, the wand
    // asks for programming, and an exchange is started straight away.
    fault({{"kind", "split"}, {"code", 4}, {"at", 1}, {"delay_ms", 600}, {"times", 1}});
    bool pressed = false;
    telemetry::ExchangeResult::Outcome nested = telemetry::ExchangeResult::Outcome::NotBuilt;
    QTimer during;
    during.setInterval(5);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (port_->receiveThreshold() != telemetry::kReceiveThresholdPolling) return;  // no exchange yet
        during.stop();
        urgent->trigger();
        reset->trigger();
        battery->trigger();
        wandEvent("program");
        nested = telemetry::exchange(telemetry::identifyRequest()).outcome;
        pressed = true;
    });
    const int seq = lastSeq();
    during.start();
    program();

    EXPECT_TRUE(pressed);
    EXPECT_EQ(nested, telemetry::ExchangeResult::Outcome::Busy);
    EXPECT_EQ(requests(seq), QStringList{"cmd_write"});
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
    EXPECT_EQ(entryText(logEntries().back()).rfind("Programming OK", 0), 0u);
    EXPECT_EQ(s.ProgrammedParams.lrbpm, s.WorkingParams.lrbpm);
    EXPECT_TRUE(commandsEnabled());
    EXPECT_FALSE(telemetry::linkBusy());
    // The urgent press was taken: it goes now that the write is over, and
    // is done before the next test starts.
    EXPECT_TRUE(pumpUntil([] { return !telemetry::urgentProgrammingUnderWay() && !telemetry::linkBusy(); }, 8000));
}

TEST_F(CommandSafety, WriteWithoutAnAnswerIsAnUnknownResultLoggedAsAnError) {
    struct Case {
        const char* fault;
        bool urgent;
        const char* text;
    };
    const Case cases[] = {
        {"in_progress", false, "Programming Result Unknown"},
        {"withhold", false, "Programming Result Unknown"},
        {"in_progress", true, "Urgent Programming Result Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.urgent ? " urgent" : ""));
        start(25);
        interrogateFresh();
        AppState& s = appState();
        s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
        const auto before = simImage();
        const std::size_t entries = logEntries().size();
        fault({{"kind", c.fault}, {"code", c.urgent ? 11 : 4}, {"times", 1}});
        if (c.urgent)
            programUrgently();
        else
            program();

        ASSERT_FALSE(boxes_.texts.isEmpty());
        EXPECT_TRUE(boxes_.texts.first().startsWith(QString::fromLatin1(c.text) + ":"))
            << boxes_.texts.first().toStdString();
        EXPECT_TRUE(boxes_.texts.first().contains("Interrogate"));
        if (!c.urgent) {
            EXPECT_NE(simImage(), before);  // the pacemaker did take it
        }
        const auto after = logEntries();
        ASSERT_EQ(after.size(), entries + 1);
        EXPECT_EQ(entryText(after.back()), std::string(c.text) + ":");
        EXPECT_EQ(after.back().back(), 0);  // a general entry
        EXPECT_FALSE(commandsEnabled());
        EXPECT_TRUE(interrogateEnabled());
        TearDown();
    }
}

TEST_F(CommandSafety, ReplyPausingAfterTheAwaitedCountIsReadWhole) {
    start(25);
    interrogateFresh();
    AppState& s = appState();
    s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
    // Sixty quiet bytes fill the awaited count; the acceptance then stops for
    // half a second after its first three bytes.
    fault({{"kind", "garbage"}, {"code", 4}, {"hex", QString("00 ").repeated(60).trimmed()}, {"times", 1}});
    fault({{"kind", "split"}, {"code", 4}, {"at", 3}, {"delay_ms", 500}, {"times", 1}});
    program();
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
    EXPECT_EQ(entryText(logEntries().back()).rfind("Programming OK", 0), 0u);
    EXPECT_EQ(s.ProgrammedParams.lrbpm, s.WorkingParams.lrbpm);
    EXPECT_TRUE(commandsEnabled());
}

TEST_F(CommandSafety, FailedReadAfterIdentificationLogsIntoTheIdentifiedPacemakersFile) {
    // At a fresh start (start-up model 25) a model-28 pacemaker is identified
    // and the read after the identification gets no answer.
    start(28, QStringLiteral("65535"), {"--serial", "23807"});
    fault({{"kind", "ignore"}, {"code", 1}, {"skip", 1}, {"times", 1}});
    boxes_.answers = {2};  // Cancel
    interrogate();
    ASSERT_EQ(boxes_.texts.size(), 1) << boxes_.texts.join('|').toStdString();
    EXPECT_EQ(appState().ModelCode, 28);
    const std::filesystem::path own = logOf(28, 23807);
    EXPECT_EQ(currentLogPath(kExtCmdLog), own);
    const auto entries = readLogFile(own, kCmdLogRecNLen).records;
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(QString::fromStdString(entryText(entries.back())), boxes_.texts.first());
    EXPECT_FALSE(std::filesystem::exists(logOf(25, 23807)));
}

TEST_F(CommandSafety, OlderFamilyEntryHoldsZerosPastTheBytesRead) {
    for (int model : {2, 6}) {  // reads of 9 and 12 bytes
        SCOPED_TRACE(model);
        start(model);
        // What a newer-family pacemaker left in the image.
        std::fill(appState().ParaImage.begin() + 19, appState().ParaImage.end(), std::uint8_t{0xA5});
        interrogateFresh();
        const std::size_t count = telemetry::interrogationBlock(code_, 0).count;
        ASSERT_LT(count, kLogParaLen);
        const auto entry = logEntries().back();
        ASSERT_EQ(entryText(entry).rfind("Interrogation OK:", 0), 0u);
        for (std::size_t k = count; k < kLogParaLen; ++k) EXPECT_EQ(entry[kLogTextLen + k], 0) << "byte " << 19 + k;
        TearDown();
    }
}

TEST_F(CommandSafety, UnnamedModelGetsALogOfItsOwn) {
    struct Case {
        int telemetryCode;
        int serial;
    };
    for (const Case c : {Case{5, 3000}, Case{14, 8000}}) {
        SCOPED_TRACE(c.telemetryCode);
        start(25);
        interrogateFresh();
        const std::filesystem::path previous = currentLogPath(kExtCmdLog);
        const QByteArray previousBytes = fileBytes(previous);
        ASSERT_FALSE(previousBytes.isEmpty());

        sim_->ask({{"cmd", "set"}, {"identified", false}, {"telemetry_code", c.telemetryCode}, {"serial", c.serial}});
        boxes_.answers = {2};
        interrogate();
        logCommandEvent(QStringLiteral("An entry about this pacemaker:"), kRecTypeGeneral, false);

        EXPECT_EQ(fileBytes(previous), previousBytes);
        const std::filesystem::path own = withExtension(
            logRoot() / ("T" + std::to_string(c.telemetryCode) + "-" + std::to_string(c.serial)), kExtCmdLog);
        EXPECT_EQ(currentLogPath(kExtCmdLog), own);
        const auto bytes = fileBytes(own);
        ASSERT_GE(bytes.size(), 3);
        EXPECT_EQ(256 * static_cast<std::uint8_t>(bytes[1]) + static_cast<std::uint8_t>(bytes[2]), c.serial);
        TearDown();
    }
}

TEST_F(CommandSafety, SavedLogOfThePacemakerInHandShowsItsValuesAsChanges) {
    start(25);
    interrogateFresh();
    AppState& s = appState();
    const std::int16_t reported = s.ProgrammedParams.lrbpm;
    // The log's first entry holds the rate reported; the pacemaker then takes another.
    s.WorkingParams.lrbpm = static_cast<std::int16_t>(reported + 1);
    program();
    const auto implant = simImage();
    ASSERT_EQ(s.ProgrammedParams.lrbpm, reported + 1);

    const std::filesystem::path log = currentLogPath(kExtCmdLog);
    userDialogs().openFileName = [log](const QString&, const QString&, const QString&) {
        return QString::fromStdString(log.string());
    };
    openCommandLog();
    userDialogs().openFileName = nullptr;
    EXPECT_EQ(s.WorkingParams.lrbpm, reported + 1);
    EXPECT_EQ(s.ProgrammedParams.lrbpm, reported + 1);

    // Program now writes what the implant holds.
    int seq = lastSeq();
    program();
    EXPECT_EQ(requests(seq), QStringList{"cmd_write"});
    EXPECT_EQ(simImage(), implant);

    // A double-click on the first entry brings the log's values in as changes.
    QTableWidget* grid = mainLogGrid();
    ASSERT_NE(grid, nullptr);
    grid->setCurrentCell(0, 0);
    loadLogRow(grid);
    EXPECT_EQ(s.WorkingParams.lrbpm, reported);
    EXPECT_EQ(s.ProgrammedParams.lrbpm, reported + 1);
    EXPECT_EQ(s.ChangePending, 1);
    EXPECT_EQ(s.PacerSerial, serial_);
    EXPECT_TRUE(commandsEnabled());

    // The same log under another serial: its header names a pacemaker not
    // interrogated in this run, so its entries leave the commands off.
    QByteArray other = fileBytes(log);
    other[1] = static_cast<char>((serial_ + 1) >> 8);
    other[2] = static_cast<char>((serial_ + 1) & 0xFF);
    const std::filesystem::path otherLog = log.parent_path() / "copy-of-another.iex";
    QFile out(QString::fromStdString(otherLog.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(other);
    out.close();
    userDialogs().openFileName = [otherLog](const QString&, const QString&, const QString&) {
        return QString::fromStdString(otherLog.string());
    };
    openCommandLog();
    userDialogs().openFileName = nullptr;
    grid->setCurrentCell(0, 0);
    loadLogRow(grid);
    EXPECT_EQ(s.PacerSerial, serial_ + 1);
    EXPECT_FALSE(commandsEnabled());
    EXPECT_TRUE(interrogateEnabled());
}

}  // namespace
