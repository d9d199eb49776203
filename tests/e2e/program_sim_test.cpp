// The whole program against the wand simulator, started as the executable
// starts it (splash, main window, discovery): the first start's log files,
// the splash going with the strip's first sweep, and the close paths with the
// frames the wand receives.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

#include "../gui/interface_not_found.h"
#include "../gui/message_double.h"
#include "../gui/program_state.h"
#include "ecg/ecg.h"
#include "link/link.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "../gui/own_log_root.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/program_start.h"
#include "shell/splash_window.h"
#include "shell/wiring.h"
#include "platform/busy_indicator.h"
#include "platform/window_registry.h"
#include "wand_sim_process.h"

namespace {

const QString kStopWire = QStringLiteral("06 03 0C 00 00 34 32 FF");
const QString kIdentifyWire = QStringLiteral("02 03 27 02 03 04 9B FF");
const QString kSaveQuestion = QStringLiteral("Do you want to save parameters ?");
constexpr int kStartUpMs = 8000;  // splash second, prompt, discovery and some frames, generously

class ProgramWithWand : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        sim = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(simModel)});
        ASSERT_TRUE(sim->started());
        // A log root of its own, empty, as the clinic sets one up.
        logs_.emplace(QStringLiteral("LogFiles"));
        root = logs_->path();
        qputenv("PACER_WAND_PORT", sim->portPath().toUtf8());
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });

        framesDrawn = 0;
        splashClosedAtFrame = 0;
        splashUpBeforeSweep = false;
        interrogateOnBeforeSweep = true;
        const auto draw = telemetry::host().drawEcgFrame;
        telemetry::host().drawEcgFrame = [this, draw](const telemetry::RxBuffer& rxBuf, int pos) {
            draw(rxBuf, pos);
            ++framesDrawn;
            if (framesDrawn == kSweepFrame - 1) {
                splashUpBeforeSweep = isWindowLoaded(QStringLiteral("Fautosplash"));
                interrogateOnBeforeSweep = program->tbLvint->isEnabled();
            }
            if (splashClosedAtFrame == 0 && !isWindowLoaded(QStringLiteral("Fautosplash")))
                splashClosedAtFrame = framesDrawn;
        };
        startProgram(program);
    }

    void TearDown() override {
        if (program) {
            if (program->port) program->port->close();
            delete program.data();
        }
        if (QWidget* splash = loadedWindow(QStringLiteral("Fautosplash"))) unloadWindow(splash);
        closeBusy();
        wireProgram();
        MainWindow::setCodePrompt(nullptr);
        logs_.reset();
        qunsetenv("PACER_WAND_PORT");
        sim.reset();
        resetProgramState();
    }

    // Waits until the main window is loaded and activated; the exit then
    // leaves the test's application running.
    bool waitForMainWindow() {
        const bool up = pumpUntil([&] { return program && program->activatedOnce(); }, kStartUpMs);
        if (program) program->setQuitOnExit(false);
        return up;
    }

    // Waits until the interface was found and the strip has swept.
    bool waitForStream() {
        return waitForMainWindow() &&
               pumpUntil([&] { return wandLink().interfaceFound && splashClosedAtFrame > 0; }, kStartUpMs);
    }

    // The frames the wand received after `since` (its sequence numbers).
    QJsonArray receivedSince(int since) {
        return sim->ask({{"cmd", "received"}, {"since", since}}).value("frames").toArray();
    }
    // The first frame of this type the wand received after `since`, waited
    // for while the program's events run (its port writes from the event
    // loop); empty when none came.
    QJsonObject waitForFrame(int type, int since) {
        QJsonObject found;
        pumpUntil(
            [&] {
                for (const auto& f : receivedSince(since))
                    if (f.toObject().value("type").toInt() == type) {
                        found = f.toObject();
                        return true;
                    }
                return false;
            },
            2000);
        return found;
    }
    int lastSeq() { return sim->ask({{"cmd", "received"}, {"since", 0}}).value("last_seq").toInt(); }
    static QStringList wires(const QJsonArray& frames) {
        QStringList out;
        for (const auto& f : frames) out << f.toObject().value("wire").toString();
        return out;
    }

    static constexpr int kSweepFrame = 11;

    int simModel = 25;  // the pacemaker the simulated wand plays
    std::unique_ptr<WandSimProcess> sim;
    QPointer<MainWindow> program;
    std::filesystem::path root;
    int framesDrawn = 0;
    int splashClosedAtFrame = 0;
    bool splashUpBeforeSweep = false;
    bool interrogateOnBeforeSweep = true;

private:
    std::optional<OwnLogRoot> logs_;
};

// The first start, its log root not made yet: the clinician is told it is
// not there and has it made on this computer (Cancel, then Yes); the program
// makes its family folders and the start-up model's log in it.
TEST_F(ProgramWithWand, FirstStartCreatesTheLogFoldersAndTheStartupLog) {
    std::filesystem::remove(root);
    ScriptedMessages boxes({2, 1}, 0, ScriptedMessages::AfterScript::Close);
    ASSERT_TRUE(waitForStream());
    const QString shown = QString::fromStdString(root.string());
    EXPECT_EQ(boxes.texts,
              (QStringList{QStringLiteral("The log folder %1 is not there: connect or mount it, then press Retry").arg(shown),
                           QStringLiteral("Create the log folder %1 on this computer? Yes only when the patients' logs "
                                          "are to be kept here from now on; No: this program does not start")
                               .arg(shown)}));
    EXPECT_TRUE(std::filesystem::is_directory(root));
    EXPECT_EQ(std::filesystem::status(root).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    for (const char* family : {"YSMER", "Trevane", "Miroka", "TrevaneR", "SobraneR", "Quelo", "Halvor", "DaDeza"})
        EXPECT_TRUE(std::filesystem::is_directory(root / family)) << family;

    // The command log of serial 65535 of the start-up model 25 holds its
    // header only; streaming adds nothing to it.
    const std::filesystem::path logPath = root / "TrevaneR" / "65535AM.iex";
    EXPECT_FALSE(pumpUntil([&] { return std::filesystem::file_size(logPath) > 3; }, 500));
    QFile log(QString::fromStdString((root / "TrevaneR" / "65535AM.iex").string()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray::fromHex("19FFFF"));
    EXPECT_EQ(program->list1->rowCount(), 0);
    EXPECT_EQ(appState().ModelCode, 25);
}

TEST_F(ProgramWithWand, SplashClosesWithTheFirstSweepAndInterrogateComesOn) {
    ASSERT_TRUE(waitForStream());
    EXPECT_EQ(splashClosedAtFrame, kSweepFrame);
    EXPECT_TRUE(splashUpBeforeSweep);
    EXPECT_FALSE(interrogateOnBeforeSweep);
    ASSERT_NE(ecgState().strip, nullptr);
    EXPECT_TRUE(ecgState().strip->sweepOn());

    EXPECT_TRUE(program->isVisible());
    EXPECT_TRUE(program->tbLvint->isEnabled());
    EXPECT_TRUE(program->fpar->isEnabled());
    EXPECT_FALSE(program->tbLvprg->isEnabled());  // until an interrogation succeeds
    EXPECT_FALSE(BusyWindow::isShown());

    // The strip keeps going: about ten frames a second.
    const int before = framesDrawn;
    pumpUntil([&] { return framesDrawn - before >= 8; }, 1000);
    EXPECT_GE(framesDrawn - before, 8);
}

TEST_F(ProgramWithWand, ClosingDuringTemporaryProgrammingEndsItThenAsksThenStops) {
    struct Case {
        std::int16_t modelCode;
        int frameType;
        QString wire;
    };
    const Case cases[] = {
        {6, 0x1D, QStringLiteral("1D 03 0C 00 00 91 DA FF")},
        {25, 0x1A, QStringLiteral("1A 03 0C 00 00 45 BD FF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modelCode);
        TearDown();  // a new program against a wand playing this model
        simModel = c.modelCode;
        SetUp();
        ASSERT_TRUE(waitForStream());
        // Interrogate, clicked on the window, identifies the wand's pacemaker.
        QTest::mouseClick(program->tbLvint, Qt::LeftButton);
        ASSERT_EQ(appState().ModelCode, c.modelCode);
        EXPECT_TRUE(program->tbLvprg->isEnabled());
        // Temporary programming started from its window and reported active.
        program->openTemporaryProgramming();
        QWidget* temporary = loadedWindow(QStringLiteral("tfrm"));
        ASSERT_NE(temporary, nullptr);
        temporary->findChild<FlatButton*>(QStringLiteral("tempprg"))->click();
        ASSERT_TRUE(pumpUntil([&] { return sim->ask({{"cmd", "temp"}}).value("active").toBool(); }, 3000));
        ASSERT_TRUE(pumpUntil(
            [&] { return temporary->findChild<FlatButton*>(QStringLiteral("tempclc"))->caption() == "Cancel"; }, 3000));

        const int since = lastSeq();
        ScriptedMessages answer({2});  // "NO" to the save question
        program->close();
        // The program ends first: its pacemaker identified, lone FF, the
        // pause, the end frame, its acknowledgement, and the identification after it.
        EXPECT_TRUE(program->isVisible());
        const QJsonObject end = waitForFrame(c.frameType, since);
        EXPECT_EQ(end.value("wire").toString(), c.wire);
        EXPECT_TRUE(end.value("crc_ok").toBool());

        // Then the close goes on: the save question, and with the interface
        // found, the closing frame as the last one sent.
        ASSERT_TRUE(pumpUntil([&] { return !answer.texts.isEmpty(); }, 6000));
        EXPECT_EQ(answer.texts, QStringList{kSaveQuestion});
        ASSERT_TRUE(pumpUntil([&] { return !program->isVisible(); }, 2000));
        EXPECT_FALSE(program->port->isOpen());
        EXPECT_FALSE(waitForFrame(6, since).isEmpty());
        const QJsonArray frames = receivedSince(since);
        EXPECT_EQ(wires(frames), (QStringList{kIdentifyWire, QStringLiteral("FF"), c.wire, kIdentifyWire, kStopWire}));
        if (frames.size() >= 3) {
            const double pause =
                frames[2].toObject().value("time").toDouble() - frames[1].toObject().value("time").toDouble();
            EXPECT_GE(pause, 0.45);
        }
        const QJsonObject temp = sim->ask({{"cmd", "temp"}});
        EXPECT_FALSE(temp.value("active").toBool());
        EXPECT_EQ(temp.value("end_codes").toArray().size(), 1);
    }
}

TEST_F(ProgramWithWand, ExitAfterPressingAnIdleTemporarySendsNoEndFrame) {
    // Toolbar button 8 looks pressed (by hand, or with the window open and
    // idle), but no temporary program runs: the exit sends the stop frame only.
    for (const bool windowOpen : {false, true}) {
        SCOPED_TRACE(windowOpen);
        TearDown();
        SetUp();
        ASSERT_TRUE(waitForStream());
        QTest::mouseClick(program->tbLvint, Qt::LeftButton);
        if (windowOpen)
            program->openTemporaryProgramming();
        else
            program->setToolButtonPressed(8, true);
        ASSERT_TRUE(program->toolButtonPressed(8));
        const int since = lastSeq();
        ScriptedMessages answer({2});
        program->close();
        ASSERT_TRUE(pumpUntil([&] { return !program->isVisible(); }, 2000));
        EXPECT_EQ(answer.texts, QStringList{kSaveQuestion});
        EXPECT_FALSE(waitForFrame(6, since).isEmpty());
        EXPECT_EQ(wires(receivedSince(since)), QStringList{kStopWire});
        EXPECT_EQ(sim->ask({{"cmd", "temp"}}).value("end_codes").toArray().size(), 0);
    }
}

TEST_F(ProgramWithWand, ExitWithoutAnInterfaceSendsNothing) {
    sim->ask({{"cmd", "silent"}, {"on", true}});
    ScriptedMessages answer({2});  // "Cancel" to "Interface not Found", "NO" to the save question
    ASSERT_TRUE(waitForMainWindow());
    ASSERT_TRUE(pumpUntil([&] { return !answer.texts.isEmpty(); }, kStartUpMs));
    const QString notFound = interfaceNotFoundAt(sim->portPath(), QStringLiteral("from which no ECG came"));
    EXPECT_EQ(answer.texts, QStringList{notFound});
    EXPECT_FALSE(wandLink().interfaceFound);
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fautosplash")));  // a failed search takes the splash away

    sim->ask({{"cmd", "silent"}, {"on", false}});
    program->close();
    ASSERT_TRUE(pumpUntil([&] { return !program->isVisible(); }, 2000));
    EXPECT_EQ(answer.texts, (QStringList{notFound, kSaveQuestion}));
    // Nothing reaches the wand afterwards either.
    EXPECT_FALSE(pumpUntil([&] { return !receivedSince(0).isEmpty(); }, 300));
    EXPECT_TRUE(receivedSince(0).isEmpty());
    EXPECT_EQ(framesDrawn, 0);
}

}  // namespace
