// The pacemaker commands on the main window against a port that answers each
// request by its command code: the corners of the interrogation (unknown
// telemetry code, "Unknown Model", a sound answer to nothing, only stream
// frames), the MRI remark of programming, urgent programming while no
// pacemaker is shown, and a reset that gets no answer.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>

#include "program_state.h"
#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_path.h"
#include "cmdlog/cmdlog_record.h"
#include "link/exchange.h"
#include "link/link_watchdog.h"
#include "commands/pacer_command.h"
#include "commands/commands.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "command_test_support.h"
#include "panel/panel_display.h"
#include "fake_wand_port.h"
#include "../unit/link_bytes.h"

using namespace linkbytes;

namespace {

using namespace commandtest;
using fakewand::FakeWandPort;
using fakewand::qbytes;

class CommandsOnMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        // Each request gets the next answer queued for its command code,
        // followed by stream frames, a few milliseconds after it was
        // written; a request without an answer queued gets stream frames only.
        port_ = new FakeWandPort(true);
        port_->streamAfter = qbytes(stream(3));
        port_->chunkGapMs = 40;
        w_ = std::make_unique<MainWindow>(port_);
        w_->setQuitOnExit(false);
        w_->load();
        w_->onActivated();
        w_->show();
        // No interface is searched for: the port answers as scripted.
        w_->discoveryTimer->stop();
        w_->watchdog->stop();
        dog_ = w_->watchdog;
    }
    void TearDown() override {
        BusyWindow::unload();
        w_.reset();
        MainWindow::setCodePrompt(nullptr);
        resetProgramState();
    }
    void answer(std::uint8_t code, const Bytes& head) { port_->queued[code].push_back(qbytes(wireReply(head))); }
    // The model-25 pacemaker, serial 3389, read at once.
    void interrogated() {
        appState().PacerTypeByte = 25;
        answer(1, {4,    18,   1,    25,   0x0D, 0x3D, 0x5A, 0xD0, 0x40, 0x01,
                   0x08, 0x01, 0x0E, 0x2C, 0x2C, 0x0A, 0x04, 0x90, 0x00, 0x00});
        interrogate();
        ASSERT_EQ(appState().ModelCode, 25);
    }

    FakeWandPort* port_ = nullptr;
    std::unique_ptr<MainWindow> w_;
    LinkWatchdog* dog_ = nullptr;
    BoxScript boxes_;
};

TEST_F(CommandsOnMainWindow, InterrogationCornersEndInTheirOwnStates) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint8_t, Bytes>> answers;
        std::vector<int> buttons;
        QStringList boxes;
        std::vector<std::uint8_t> requests;
        int modelCode;
        bool commands;
        std::string lastEntry;  // "" : nothing logged
    };
    const Case cases[] = {
        {"identification with a code outside the catalogue: nothing more is sent",
         {{1, {5, 2, 1, 79}}, {2, {4, 4, 2, 3, 0x01, 0x02}}},
         {},
         {"Unknown Pacemaker"},
         {1, 2},
         0,
         false,
         ""},
        {"code 14 above serial 50000: Unknown Model, nothing decoded or logged",
         {{1, {4, 18, 1, 14, 0xC3, 0x51, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}},
         {0},
         {"Unknown Model"},
         {1},
         1,
         false,
         ""},
        {"a sound answer to another command: Telemetry Error, Cancel",
         {{1, {4, 2, 13, 0x7F}}},
         {2},
         {"Telemetry Error"},
         {1},
         25,
         false,
         "Telemetry Error"},
        {"only stream frames: Interrogation Error, Cancel",
         {},
         {2},
         {"Interrogation Error"},
         {1},
         25,
         false,
         "Interrogation Error"},
        {"a read still refused after identification, the pacemaker identified again named: Interrogation Error, no "
         "second round",
         {{1, {5, 2, 1, 79}},
          {2, {4, 4, 2, 25, 0x0D, 0x3D}},
          {6, {4, 1, 6}},
          {18, {4, 1, 18}},
          {1, {5, 2, 1, 79}},
          {2, {4, 4, 2, 25, 0x0D, 0x3D}}},
         {2},
         {"Interrogation Error"},
         {1, 2, 6, 18, 1, 2},
         25,
         false,
         "Interrogation Error"},
        {"refusal for another reason: Interrogation Error, Retry then Cancel",
         {{1, {5, 2, 1, 69}}, {1, {5, 2, 1, 69}}},
         {1, 2},
         {"Interrogation Error", "Interrogation Error"},
         {1, 1},
         25,
         false,
         "Interrogation Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        appState().PacerTypeByte = 25;
        for (const auto& [code, head] : c.answers) answer(code, head);
        boxes_.texts.clear();
        boxes_.answers.assign(c.buttons.begin(), c.buttons.end());
        const std::size_t entriesBefore = logEntries().size();
        interrogate();
        EXPECT_EQ(boxes_.texts, c.boxes);
        EXPECT_EQ(port_->requestTypes(), c.requests);
        EXPECT_EQ(appState().ModelCode, c.modelCode);
        EXPECT_EQ(w_->tbLvprg->isEnabled(), c.commands);
        EXPECT_TRUE(w_->tbLvint->isEnabled());  // Interrogate stays available on every way out
        EXPECT_EQ(port_->receiveThreshold(), telemetry::kReceiveThresholdIdle);
        EXPECT_TRUE(dog_->isArmed());
        const auto entries = logEntries();
        if (c.lastEntry.empty()) {
            EXPECT_EQ(entries.size(), entriesBefore);
            EXPECT_TRUE(unnamedEntries().empty());
        } else if (noPacemakerInHand()) {
            // No pacemaker read: the entry is no log's yet, and waits on the
            // journal for an identification to name one.
            EXPECT_EQ(entries.size(), entriesBefore);
            ASSERT_FALSE(unnamedEntries().empty());
            EXPECT_EQ(unnamedEntries().back(), c.lastEntry);
        } else {
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entryText(entries.back()), c.lastEntry);
            EXPECT_EQ(entries.back().back(), 0);
        }
        TearDown();
    }
}

TEST_F(CommandsOnMainWindow, UnknownModelLeavesNoTextForTheNextEntry) {
    answer(1, {4, 18, 1, 14, 0xC3, 0x51, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    interrogate();
    ASSERT_EQ(appState().ModelCode, 1);
    interrogated();
    EXPECT_EQ(entryText(logEntries().back()), "Interrogation OK:");
}

TEST_F(CommandsOnMainWindow, ReadReplyCutAtTheAwaitedCountIsReadToItsEnd) {
    // 90 stream bytes and the first 11 bytes of the read's answer make the
    // 101 bytes the interrogation waits for; the answer's rest comes later.
    port_->streamBefore = qbytes(stream(2));
    port_->firstChunk = 101;
    interrogated();
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
    EXPECT_EQ(appState().ParaImage[19], 0x5A);
    EXPECT_EQ(appState().ParaImage[32], 0x00);
    EXPECT_EQ(entryText(logEntries().back()).rfind("Interrogation OK:", 0), 0u);
}

// A successful command switches the pacemaker commands on only when the
// refresh's check found no broken rule, so a listed violation keeps Program off.
TEST_F(CommandsOnMainWindow, CommandsComeOnAfterSuccessOnlyForACleanSet) {
    interrogated();
    EXPECT_TRUE(appState().RuleMsg.empty());
    EXPECT_TRUE(w_->tbLvprg->isEnabled());
    appState().RuleMsg = "\rBasic Rate should be less than Lower limit of rate drop";
    commands::commandStateAfterSuccess();
    EXPECT_FALSE(w_->tbLvprg->isEnabled());
    EXPECT_TRUE(w_->tbLvint->isEnabled());
}

TEST_F(CommandsOnMainWindow, ProgrammingLogsTheMriRemarkWhenTheSetIsMriSafe) {
    interrogated();
    AppState& s = appState();
    for (bool mri : {false, true}) {
        s.WorkingParams.MRI = mri ? -1 : 0;
        answer(4, {4, 1, 4});
        program();
        EXPECT_EQ(entryText(logEntries().back()), mri ? "Programming OK(MRI Safe):" : "Programming OK:");
        EXPECT_EQ(logEntries().back().back(), 2);
    }
    EXPECT_TRUE(boxes_.texts.isEmpty());
}

TEST_F(CommandsOnMainWindow, UrgentProgrammingWithNoPacemakerShownLogsNothingAndInterrogates) {
    panelDisplay().setCaption(QStringLiteral("sno"), QStringLiteral("......"));
    answer(11, {4, 1, 11});
    const std::size_t before = logEntries().size();
    programUrgently();
    const auto types = port_->requestTypes();
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types.front(), 11);
    EXPECT_EQ(types[1], 1);  // the interrogation follows
    // The interrogation found no answer and logged its error; nothing else
    // was logged. No pacemaker was read: the error waits on the journal, no
    // log's yet, and so does the urgent programming, for a naming.
    EXPECT_EQ(logEntries().size(), before);
    EXPECT_EQ(unnamedEntries(), std::vector<std::string>{"Interrogation Error"});
    EXPECT_EQ(journal::unnamedUrgentAcceptances().size(), 1u);
}

TEST_F(CommandsOnMainWindow, ResetWithoutAnAnswerReportsItsErrorAndHandsTheLinkBack) {
    interrogated();
    boxes_.answers = {2};  // Cancel
    port_->written.clear();
    resetPacemaker();
    EXPECT_EQ(boxes_.texts, QStringList{"Pacemaker Reset Error"});
    EXPECT_EQ(boxes_.buttons, QStringList{"Retry/Cancel"});
    EXPECT_EQ(port_->requestTypes(), std::vector<std::uint8_t>{10});
    EXPECT_EQ(entryText(logEntries().back()), "Pacemaker Reset Error");
    EXPECT_EQ(port_->receiveThreshold(), telemetry::kReceiveThresholdIdle);
    EXPECT_TRUE(dog_->isArmed());
}

}  // namespace
