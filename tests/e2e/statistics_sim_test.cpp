// The statistics windows through the main window against the wand simulator:
// the older families' read, reset and thermal printout (models 3 and 12), the
// newer families' read of every tab, a refused last page and the reset
// (models 19, 21 and 28), and a wand that falls silent during a read.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "../gui/command_test_support.h"
#include "../gui/program_state.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "link/link_watchdog.h"
#include "link/request_catalogue.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "../gui/own_log_root.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "statistics/newer_statistics_window.h"
#include "statistics/older_stat_log.h"
#include "statistics/stat_flows.h"
#include "statistics/stat_pages.h"
#include "statistics/stat_pages_read.h"
#include "statistics/statistics_window.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;
using statistics::StatKind;

// Time limit in milliseconds that start() hands to startMainWindowOnSim; if the window is not up
// on the simulator's port by then, the test stops there.
constexpr int kStartUpMs = 5000;
// What a lost link may take beyond the exchange's own deadline.
constexpr int kLinkLossSlackMs = 1500;
// The last byte of a log entry is its record type, which is why the tests compare
// entries.back().back() with these values. A good reading of the older families carries 9, while
// their errors and resets carry 0.
constexpr std::uint8_t kRecTypeStatistics = 9;
constexpr std::uint8_t kRecTypeGeneral = 0;
// Limit for two waits in the thermal printout test: for the finished job to appear in the
// simulator, and for the port's output to drain.
constexpr int kPrinterEndMs = 3000;

// Grid cells may be padded with blanks, while the expected values in the tables below are bare
// numbers.
std::string trimmed(const std::string& cell) { return QString::fromStdString(cell).trimmed().toStdString(); }

// Each test calls start() itself, because the model differs from test to test, and tests that loop
// over models call TearDown() at the end of a pass so that the next start() begins with nothing
// open. A test then acts through the window's buttons and compares three views of the result: the
// frames the simulator received, the entries in the log, and what the window shows.
class StatisticsOnSim : public ::testing::Test {
protected:
    // A simulator playing `model` (identified by an interrogation), the main
    // window on its port, a log root of its own, and the statistics window open.
    void start(int model) {
        resetProgramState();
        logs_.emplace();
        boxes_.clear();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(model)});
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(startMainWindowOnSim(w_, *sim_, kStartUpMs));
        interrogate();
        ASSERT_EQ(appState().ModelCode, model);
        // Later checks compare boxes_.texts with exact lists, so a message left over from start-up
        // or the interrogation would spoil them.
        ASSERT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        // A failed ASSERT leaves start() but not the test that called it. Because the statistics
        // window is opened last, it is then absent, and the caller's own check for that window
        // stops the test.
        w_->openStatistics();
    }
    // Runs twice after a looping test: once from the loop and once more from gtest, so every step
    // has to accept that things are already closed. The order matters too: the windows go first,
    // then the main window that holds the port, then the simulator behind that port, and the log
    // root last, so nothing is still open on something already removed.
    void TearDown() override {
        BusyWindow::unload();
        for (const char* name : {"Fstat", "fStat_N"})
            if (QWidget* w = loadedWindow(QString::fromLatin1(name))) unloadWindow(w);
        closeMainWindowOnSim(w_);
        sim_.reset();
        logs_.reset();
        resetProgramState();
    }

    // Sequence number of the newest frame the simulator has received. The huge "since" (1 << 30 is
    // 1073741824) lies far beyond any number a test reaches, as just last_seq is wanted. Take it
    // right before an action and pass it to requests() afterwards.
    int lastSeq() { return sim_->ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt(); }
    // Names of the frames received after `since`, in the order the simulator lists them. An empty
    // list is how the tests show that an action sent nothing.
    QStringList requests(int since) {
        QStringList names;
        const QJsonArray frames = sim_->ask({{"cmd", "received"}, {"since", since}}).value("frames").toArray();
        for (const auto& f : frames) names << f.toObject().value("name").toString();
        return names;
    }
    QJsonObject simState() { return sim_->ask({{"cmd", "state"}}); }
    // Adds the command name to the given fields and drops the simulator's answer, so a setting
    // that was not accepted shows up just through the expectations that follow.
    void control(QJsonObject c, const char* name) {
        c["cmd"] = QString::fromLatin1(name);
        sim_->ask(c);
    }

    // Null both when no window is loaded under the name and when the loaded one is of another
    // class, so one null check in the test covers both.
    template <typename Window>
    Window* window(const char* name) {
        return qobject_cast<Window*>(loadedWindow(QString::fromLatin1(name)));
    }
    // QAbstractButton::click() does nothing on a disabled button, hence the check first: otherwise
    // the failure would surface later as a missing request. The tests rely on the handler having
    // finished when this returns, and look at the outcome on the next line.
    static void click(QWidget* window, const char* name) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    // A button that does not exist counts as disabled, so an expectation of true also proves that
    // the name is right.
    static bool buttonEnabled(QWidget* window, const char* name) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        return b && b->isEnabled();
    }
    // One main window button, tbLvprg, stands for the commands as a whole.
    bool commandsEnabled() const { return w_->tbLvprg->isEnabled(); }

    // Declared in the order start() fills them. Members are destroyed in reverse, so the main
    // window would still go before the simulator, and the simulator before the log root.
    std::optional<OwnLogRoot> logs_;
    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
    BoxScript boxes_;
};

// ---- Older families

TEST_F(StatisticsOnSim, OlderReadAddsARowAndATypeNineEntryThatTheNextOpeningReplays) {
    struct Case {
        int model;
        std::vector<std::string> row;  // columns 2 on of the reading's row, trimmed
        // Counters C1 to C9 in order, so counter k is at index k - 1.
        std::array<std::int64_t, 9> logged;
    };
    // The columns do not follow the counters' order. For model 3 they show C1, then 41, then C5 to
    // C9, then C2, C3 and C4; the 41 equals 5 + 6 + 7 + 11 + 12, the sum of C5 to C9. For model 12
    // they show C6, C7, C1, C5, C2, C3 and C4.
    const Case cases[] = {
        // Short single-chamber shape: every counter is read.
        {3, {"258", "41", "5", "6", "7", "11", "12", "9", "10", "8"}, {258, 9, 10, 8, 5, 6, 7, 11, 12}},
        // Dual shape: counters 8 and 9 are not part of it and stay 0.
        {12, {"6", "7", "258", "5", "9", "10", "8"}, {258, 9, 10, 8, 5, 6, 7, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        start(c.model);
        // The values go in as C1 to C9 and all differ, so two swapped counters cannot pass
        // unnoticed. 258 does not fit in one byte (1 * 256 + 2): losing its high byte would show
        // 2, and swapping its bytes 513.
        control({{"counters", QJsonArray{258, 9, 10, 8, 5, 6, 7, 11, 12}}}, "stat_set");
        auto* stat = window<OlderStatisticsWindow>("Fstat");
        ASSERT_NE(stat, nullptr);
        EXPECT_EQ(stat->readingCount(), 0);
        // The log need not be empty at this point, so the tests check how much it grows instead of
        // its total size.
        const std::size_t entriesBefore = logEntries().size();
        const int seq = lastSeq();

        click(stat, "Stat_read");

        EXPECT_EQ(requests(seq), QStringList{"cmd_read_stat"});
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        ASSERT_EQ(stat->readingCount(), 1);
        EXPECT_EQ(stat->currentRow(), 3);
        const auto cells = stat->rowCells(3);
        // Guards the indexing below, which starts at column 2: the ten values of model 3 need at
        // least 12 cells.
        ASSERT_GE(cells.size(), c.row.size() + 2);
        for (std::size_t k = 0; k < c.row.size(); ++k) EXPECT_EQ(trimmed(cells[k + 2]), c.row[k]) << "column " << k + 2;

        const auto entries = logEntries();
        ASSERT_EQ(entries.size(), entriesBefore + 1);
        EXPECT_EQ(entryText(entries.back()), "Statistics Read OK:");
        EXPECT_EQ(entries.back().back(), kRecTypeStatistics);
        // Decodes the log file on disk instead of asking the window, so this proves what was
        // stored. For model 12 it expects C8 and C9 to be 0 although the simulator holds 11 and
        // 12.
        const auto history = statistics::olderHistory(readLogFile(currentLogPath(kExtCmdLog), kCmdLogRecLen));
        ASSERT_EQ(history.readings.size(), 1u);
        for (int k = 1; k <= 9; ++k) EXPECT_EQ(history.readings[0].counters.value(k), c.logged[k - 1]) << "C" << k;

        EXPECT_TRUE(commandsEnabled());
        EXPECT_TRUE(buttonEnabled(stat, "Stat_read"));
        EXPECT_TRUE(buttonEnabled(stat, "Stat_print"));

        // Closed and opened again, the window replays the logged reading.
        stat->close();
        // Once closed, the window is gone from the registry; the pointer is fetched anew after the
        // reopening, and the old one must not be used.
        EXPECT_EQ(loadedWindow(QStringLiteral("Fstat")), nullptr);
        w_->openStatistics();
        stat = window<OlderStatisticsWindow>("Fstat");
        ASSERT_NE(stat, nullptr);
        ASSERT_EQ(stat->readingCount(), 1);
        const auto replayed = stat->rowCells(3);
        for (std::size_t k = 0; k < c.row.size(); ++k)
            EXPECT_EQ(trimmed(replayed[k + 2]), c.row[k]) << "column " << k + 2;
        TearDown();
    }
}

TEST_F(StatisticsOnSim, OlderResetAsksFirstAndNoSendsNothing) {
    for (int model : {3, 12}) {
        SCOPED_TRACE(model);
        start(model);
        auto* stat = window<OlderStatisticsWindow>("Fstat");
        ASSERT_NE(stat, nullptr);
        const std::size_t entriesBefore = logEntries().size();
        int seq = lastSeq();

        // Answers are button numbers in the order of the captions: 1 is Yes or Retry, 2 is NO or
        // Cancel.
        boxes_.answers = {2};  // "NO"
        click(stat, "Stat_rst");
        EXPECT_EQ(boxes_.texts, QStringList{"Please confirm to reset internal counters!!"});
        EXPECT_EQ(boxes_.buttons, QStringList{"Yes/NO"});
        // The refusal is checked from three sides: no frame arrived, no entry was written, and the
        // simulator counted no reset.
        EXPECT_EQ(requests(seq), QStringList{});
        EXPECT_EQ(logEntries().size(), entriesBefore);
        EXPECT_EQ(simState().value("stat_resets").toInt(), 0);
        EXPECT_TRUE(buttonEnabled(stat, "Stat_rst"));

        boxes_.clear();
        boxes_.answers = {1};
        // Taken again so that the list below holds what the confirmed click sent and nothing
        // earlier.
        seq = lastSeq();
        click(stat, "Stat_rst");
        EXPECT_EQ(requests(seq), QStringList{"cmd_reset_stat"});
        // The count starts from 0 in each pass, since start() runs a new simulator process.
        EXPECT_EQ(simState().value("stat_resets").toInt(), 1);
        const auto entries = logEntries();
        ASSERT_EQ(entries.size(), entriesBefore + 1);
        EXPECT_EQ(entryText(entries.back()), "Statistics Reset OK:");
        EXPECT_EQ(entries.back().back(), kRecTypeGeneral);
        EXPECT_EQ(stat->readingCount(), 0);  // the window does not change
        EXPECT_TRUE(commandsEnabled());
        EXPECT_TRUE(w_->watchdog->isArmed());
        TearDown();
    }
}

TEST_F(StatisticsOnSim, OlderReadErrorsAreLoggedOfferRetryAndAddNothing) {
    start(12);
    auto* stat = window<OlderStatisticsWindow>("Fstat");
    ASSERT_NE(stat, nullptr);
    const std::size_t entriesBefore = logEntries().size();

    // A damaged reply, then Retry: the second attempt reads.
    control({{"kind", "corrupt_crc"}, {"code", 7}, {"times", 1}}, "fault");
    // One answer is enough: the fault is set for a single reply, so the retry succeeds without a
    // second box.
    boxes_.answers = {1};
    // While the read runs (its Retry box open) the window's buttons are off.
    QStringList enabledWhileAsking;
    // The click below does not return until the read is over, so the callback of the Retry box is
    // the place where the test can see the window in the middle of a read. The callback refers to
    // local variables and is therefore removed right after the click.
    boxes_.onAsk = [&] {
        for (const char* name : {"Stat_read", "Stat_rst", "Stat_print"})
            if (buttonEnabled(stat, name)) enabledWhileAsking << QString::fromLatin1(name);
    };
    click(stat, "Stat_read");
    boxes_.onAsk = nullptr;
    EXPECT_EQ(enabledWhileAsking, QStringList{});
    EXPECT_EQ(boxes_.texts, QStringList{"Reading Statistics Error"});
    EXPECT_EQ(boxes_.buttons, QStringList{"Retry/Cancel"});
    auto entries = logEntries();
    // One entry for the failed attempt and one for the good one. If the log held 4 entries before,
    // entries[4] is the error and entries[5], the last, is the reading.
    ASSERT_EQ(entries.size(), entriesBefore + 2);
    EXPECT_EQ(entryText(entries[entriesBefore]), "Reading Statistics Error:");
    EXPECT_EQ(entries[entriesBefore].back(), kRecTypeGeneral);
    EXPECT_EQ(entryText(entries.back()), "Statistics Read OK:");
    EXPECT_EQ(stat->readingCount(), 1);

    // A reply of a shape this model never asks for is an error, never old
    // counters read "OK"; Cancel ends the read.
    control({{"shape", "short"}}, "stat_set");
    boxes_.clear();
    boxes_.answers = {2};
    click(stat, "Stat_read");
    EXPECT_EQ(boxes_.texts, QStringList{"Reading Statistics Error"});
    entries = logEntries();
    EXPECT_EQ(entryText(entries.back()), "Reading Statistics Error:");
    // Still the one reading from the retry above: the failed read neither adds a row nor removes
    // the earlier one.
    EXPECT_EQ(stat->readingCount(), 1);
    EXPECT_TRUE(commandsEnabled());
    EXPECT_TRUE(buttonEnabled(stat, "Stat_read"));
}

TEST_F(StatisticsOnSim, SilentWandEndsAReadOfEitherFamilyInTheLinkLossHandling) {
    for (int model : {3, 28}) {
        SCOPED_TRACE(model);
        start(model);
        const bool newer = model == 28;
        QWidget* stat = loadedWindow(QString::fromLatin1(newer ? "fStat_N" : "Fstat"));
        ASSERT_NE(stat, nullptr);
        const std::size_t entriesBefore = logEntries().size();
        // Built for its deadline and not sent: replyDeadlineMs below takes it, so the time limit
        // follows the kind of request with which each family starts its read.
        const telemetry::Request request =
            newer ? statistics::statPageRequest(commands::currentAddress(), 0)
                  : statistics::OlderStatRead(model, commands::currentAddress(), {}).start().request;
        // The spy has to exist before the click, or it would miss the signal. The wand goes silent
        // at this late point because start() needs its answers for the interrogation.
        QSignalSpy lost(w_->watchdog, &LinkWatchdog::lost);
        sim_->ask({{"cmd", "silent"}, {"on", true}});

        QElapsedTimer clock;
        clock.start();
        click(stat, newer ? "Stat_NRead" : "Stat_read");
        // The click returns when the loss has been dealt with, so the clock covers the whole of
        // it. With a reply deadline of 1000 ms, for example, up to 2500 ms would pass.
        EXPECT_LE(clock.elapsed(), telemetry::replyDeadlineMs(request) + kLinkLossSlackMs);
        // Exactly one signal: a single silence must not be reported twice.
        EXPECT_EQ(lost.count(), 1);
        EXPECT_FALSE(BusyWindow::isShown());
        EXPECT_EQ(logEntries().size(), entriesBefore);  // no reading, no entry
        // Compares addresses: the window must be the same object, still open, before its button is
        // looked at.
        ASSERT_EQ(loadedWindow(QString::fromLatin1(newer ? "fStat_N" : "Fstat")), stat);
        EXPECT_TRUE(buttonEnabled(stat, newer ? "Stat_NRead" : "Stat_read"));
        TearDown();
    }
}

// The printer prompt answered with its default ("1": the thermal printer)
// for the object's lifetime; the prompts' titles are kept.
struct PrinterChoice {
    QStringList prompts;
    // Member initialisers run before the constructor's body, so this holds the previous prompt
    // function before it is replaced; the destructor puts it back for the tests that follow.
    decltype(userDialogs().input) saved = userDialogs().input;
    PrinterChoice() {
        // The function keeps this object's address, so the object must not be copied or moved
        // while it is installed.
        userDialogs().input = [this](const QString& title, const QString&, const QString& dflt) {
            prompts << title;
            return std::optional<QString>(dflt);
        };
    }
    ~PrinterChoice() { userDialogs().input = saved; }
};

TEST_F(StatisticsOnSim, OlderThermalPrintoutGoesLineByLineAndStopsAtAMissingAcknowledgement) {
    start(12);
    auto* stat = window<OlderStatisticsWindow>("Fstat");
    ASSERT_NE(stat, nullptr);
    click(stat, "Stat_read");
    ASSERT_EQ(stat->readingCount(), 1);
    PrinterChoice choice;
    auto* print = stat->findChild<QWidget*>(QStringLiteral("Stat_print"));
    ASSERT_NE(print, nullptr);

    int seq = lastSeq();
    QTest::mousePress(print, Qt::LeftButton);
    QTest::mouseRelease(print, Qt::LeftButton);
    EXPECT_EQ(choice.prompts, QStringList{"Select Printer"});
    // The end frame needs no answer: wait until the wand has it.
    QJsonArray jobs;
    pumpUntil(
        [&] {
            jobs = sim_->ask({{"cmd", "printer"}}).value("jobs").toArray();
            return !jobs.isEmpty();
        },
        kPrinterEndMs);
    // The jobs are indexed next, so an empty list has to stop the test; the box texts are printed
    // because a message such as "No Reply 1" would explain it.
    ASSERT_EQ(jobs.size(), 1) << boxes_.texts.join('|').toStdString();
    const QJsonArray lines = jobs[0].toArray();
    ASSERT_EQ(lines.size(), 14);  // the dual-chamber printout
    EXPECT_EQ(lines[0].toObject().value("text").toString(), "Amsel Quvantor Ltd\n");
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
    EXPECT_TRUE(w_->watchdog->isArmed());
    EXPECT_TRUE(commandsEnabled());

    // The first line goes unanswered: "No Reply 1", nothing more and no end
    // frame; the watchdog runs again so a wand gone quiet is still noticed.
    sim_->ask({{"cmd", "fault"}, {"kind", "ignore"}, {"code", 0xF5}, {"times", 1}});
    seq = lastSeq();
    QTest::mousePress(print, Qt::LeftButton);
    QTest::mouseRelease(print, Qt::LeftButton);
    EXPECT_EQ(boxes_.texts, QStringList{"No Reply 1"});
    // Lets everything queued leave the port before the frames are counted. Without the wait, a
    // further line sent by mistake could arrive too late to be seen.
    pumpUntil([this] { return w_->port->bytesToSend() == 0; }, kPrinterEndMs);
    EXPECT_EQ(requests(seq), QStringList{"cmd_prn_text"});
    // Still the job of the first printout: the interrupted one got no end frame and so is not
    // listed.
    EXPECT_EQ(sim_->ask({{"cmd", "printer"}}).value("jobs").toArray().size(), 1);
    EXPECT_TRUE(w_->watchdog->isArmed());
    EXPECT_TRUE(commandsEnabled());
}

// ---- Newer families

struct TabRead {
    int tab;
    StatKind kind;
};
// Pairs a tab's index with the kind of statistics its read fetches. Tabs 1, 3 and 5 have no entry,
// and the test skips those that the model's window does not show.
constexpr TabRead kTabReads[] = {{0, StatKind::Rate},       {2, StatKind::Av},         {4, StatKind::Lead},
                                 {6, StatKind::AtEpisodes}, {7, StatKind::AfEpisodes}, {8, StatKind::Other}};

// Counts rows with at least one cell that is not blank. A row with three filled cells adds 1, a
// row of spaces adds 0, and cells without an item are passed over.
int filledRows(const QTableWidget* grid) {
    int n = 0;
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->item(r, c) && !grid->item(r, c)->text().trimmed().isEmpty()) {
                // Leaves the row at its first filled cell, so that it is counted once.
                ++n;
                break;
            }
    return n;
}

TEST_F(StatisticsOnSim, NewerReadOnEachTabFillsItsGridAndLogsOneEntryOfItsType) {
    for (int model : {19, 21, 28}) {
        SCOPED_TRACE(model);
        start(model);
        auto* stat = window<NewerStatisticsWindow>("fStat_N");
        ASSERT_NE(stat, nullptr);
        // With this at 0 the Lead tab answers with a box and sends nothing, as
        // NewerLeadTabWithMonitoringOffSendsNothing shows, and its pass through the loop would
        // fail.
        appState().WorkingParams.butLdMon = 1;  // lead monitoring on
        // A copy, not a reference, so the comparison after all the reads is against the state
        // before them.
        const auto image = appState().ParaImage;
        for (const TabRead& t : kTabReads) {
            if (!stat->tabShown(t.tab)) continue;
            SCOPED_TRACE(t.tab);
            stat->setCurrentTab(t.tab);
            const std::size_t entriesBefore = logEntries().size();
            // The grid may hold text before the read, so the test asks for more filled rows than
            // before and not for a fixed number.
            const int rowsBefore = filledRows(stat->grid(t.tab));
            const int seq = lastSeq();

            click(stat, "Stat_NRead");

            const auto pages = statistics::kindPages(t.kind);
            // One request for each page of the kind. The cast brings the unsigned size to Qt's
            // signed one for the comparison.
            EXPECT_EQ(requests(seq).size(), static_cast<qsizetype>(pages.size()));
            EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
            const auto entries = logEntries();
            // A read gives one entry however many pages it took: the two pages of Rate, for
            // instance, are two requests but a single entry.
            ASSERT_EQ(entries.size(), entriesBefore + 1);
            EXPECT_EQ(entryText(entries.back()), "Statistics Read OK:");
            EXPECT_EQ(entries.back().back(), statistics::kindRecordType(t.kind));
            EXPECT_GT(filledRows(stat->grid(t.tab)), rowsBefore);
            EXPECT_TRUE(buttonEnabled(stat, "Stat_NRead"));
        }
        EXPECT_TRUE(commandsEnabled());
        // The pages are staged apart: the parameter image stays as it was.
        EXPECT_TRUE(appState().ParaImage == image);
        // The logged readings come back with the next opening.
        const int counts = stat->countsReadNo();
        // Both counts are noted before the window closes, because the new window must reach the
        // same numbers from the log alone.
        const int others = stat->otherReadNo();
        stat->close();
        w_->openStatistics();
        stat = window<NewerStatisticsWindow>("fStat_N");
        ASSERT_NE(stat, nullptr);
        EXPECT_EQ(stat->countsReadNo(), counts);
        EXPECT_EQ(stat->otherReadNo(), others);
        TearDown();
    }
}

TEST_F(StatisticsOnSim, NewerLeadTabWithMonitoringOffSendsNothing) {
    start(21);
    auto* stat = window<NewerStatisticsWindow>("fStat_N");
    ASSERT_NE(stat, nullptr);
    appState().WorkingParams.butLdMon = 0;
    // Tab 4 is the Lead tab in kTabReads.
    stat->setCurrentTab(4);
    const std::size_t entriesBefore = logEntries().size();
    const int seq = lastSeq();
    click(stat, "Stat_NRead");
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_EQ(boxes_.buttons, QStringList{"OK"});
    EXPECT_EQ(requests(seq), QStringList{});
    EXPECT_EQ(logEntries().size(), entriesBefore);
}

TEST_F(StatisticsOnSim, NewerRefusedLastPageLogsTheErrorAndKeepsNothingOfTheRead) {
    for (int model : {19, 21, 28}) {
        SCOPED_TRACE(model);
        start(model);
        auto* stat = window<NewerStatisticsWindow>("fStat_N");
        ASSERT_NE(stat, nullptr);
        // Refusing the last page is the telling case: the page before it has arrived intact, and
        // must still leave no trace in the grid or the reading count.
        const int lastRatePage = statistics::kindPages(StatKind::Rate).back();
        control({{"page", lastRatePage}, {"reason", 100}}, "stat_fault");
        stat->setCurrentTab(0);
        const std::size_t entriesBefore = logEntries().size();
        const int rowsBefore = filledRows(stat->grid(0));
        const int seq = lastSeq();

        boxes_.answers = {2};  // Cancel
        click(stat, "Stat_NRead");

        EXPECT_EQ(boxes_.texts, QStringList{"Reading Statistics Error"});
        EXPECT_EQ(requests(seq).size(), 2);  // the first page, then the refused one
        const auto entries = logEntries();
        ASSERT_EQ(entries.size(), entriesBefore + 1);
        EXPECT_EQ(entryText(entries.back()), "Reading Statistics Error:");
        EXPECT_EQ(entries.back().back(), kRecTypeGeneral);
        EXPECT_EQ(filledRows(stat->grid(0)), rowsBefore);
        // The good first page is not counted as a reading, since a reading needs all its pages.
        EXPECT_EQ(stat->countsReadNo(), 0);
        EXPECT_TRUE(commandsEnabled());
        EXPECT_TRUE(buttonEnabled(stat, "Stat_NRead"));

        // The reset of the newer families: confirmed, sent and logged.
        boxes_.clear();
        boxes_.answers = {1};
        click(stat, "Stat_NRst");
        // Asks the simulator, so this shows that the reset reached the wand and not just that the
        // window logged it.
        EXPECT_EQ(simState().value("stat_resets").toInt(), 1);
        EXPECT_EQ(entryText(logEntries().back()), "Statistics Reset OK:");
        TearDown();
    }
}

}  // namespace
