// The live link against the wand simulator: discovery through the port the
// environment names, the ECG stream drawn frame by frame, "Interface not
// Found" when no ECG arrives, and one link-loss report when the wand falls
// silent.
#include <QElapsedTimer>
#include <QJsonArray>
#include <gtest/gtest.h>

#include "../gui/interface_not_found.h"
#include "../gui/message_double.h"
#include "../gui/program_state.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/busy_indicator.h"
#include "platform/serial_port.h"
#include "shell/main_window.h"
#include "shell/wiring.h"
#include "wand_sim_process.h"

namespace {

// Compared as text with the "wire" field the simulator reports, so case and spacing must match
// exactly. Both the discovery test and the main window test expect this frame twice.
const QString kGainDownWire = QStringLiteral("15 02 2C F2 94 C1 FF");
const QString kLinkLost = QStringLiteral("Interface connection lost, please check connection");

// Each test gets its own simulator process, with the port and watchdog attached to the live link.
// The drawing hook is replaced by one that counts frames and times the gap since the last, so
// tests judge the stream by count and time instead of by pixels.
class LiveLinkSim : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        // The hook captures the fixture, so it must not run once the test object is gone.
        telemetry::host().drawEcgFrame = [this](const telemetry::RxBuffer&, int) {
            ++draws;
            sinceLastDraw.restart();
        };
        // A failed assertion here skips the test body, but TearDown still runs, so it must cope
        // with a port that was never attached.
        ASSERT_TRUE(sim.started());
        qputenv("PACER_WAND_PORT", sim.portPath().toUtf8());
        attachLiveLink(&port, &dog);
    }
    void TearDown() override {
        port.close();
        closeBusy();
        wireProgram();
        qunsetenv("PACER_WAND_PORT");
        resetProgramState();
    }
    // Asks from 0, so the count covers everything this simulator has received, not just frames
    // since the last call.
    int framesWithWire(const QString& wire) {
        const QJsonArray frames = sim.ask({{"cmd", "received"}, {"since", 0}}).value("frames").toArray();
        int n = 0;
        for (const auto& f : frames) n += f.toObject().value("wire").toString() == wire;
        return n;
    }

    // Declared before the port and watchdog, so it is destroyed after them.
    WandSimProcess sim;
    PosixSerialPort port;
    LinkWatchdog dog;
    int draws = 0;
    // Not valid until the first frame restarts it; read it only after a draw.
    QElapsedTimer sinceLastDraw;
};

TEST_F(LiveLinkSim, DiscoveryFindsTheWandAndTheStreamIsDrawn) {
    startInterfaceSearch();
    ASSERT_TRUE(port.isOpen());
    EXPECT_TRUE(wandLink().interfaceFound);
    EXPECT_EQ(port.receiveThreshold(), 46);
    EXPECT_TRUE(dog.isArmed());
    // The search ends on the interval set after a command; once frames come in, it changes to the
    // receive interval checked at the end.
    EXPECT_EQ(dog.interval(), kWatchdogAfterCommandMs);
    EXPECT_FALSE(busyShown());
    EXPECT_EQ(framesWithWire(kGainDownWire), 2);
    EXPECT_EQ(framesWithWire(QStringLiteral("12 01 0B C5 63 FF")), 1);  // the stop was accepted

    // About ten ECG frames a second, every one drawn: ten frames take about a second.
    const int before = draws;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(pumpUntil([&] { return draws - before >= 10; }, 2000));
    // The bounds stand for 12 and 8 frames a second: ten frames must take between 833 ms (integer
    // division) and 1250 ms.
    EXPECT_GE(clock.elapsed(), 1000 * 10 / 12);
    EXPECT_LE(clock.elapsed(), 1000 * 10 / 8);
    EXPECT_EQ(dog.interval(), kWatchdogAfterReceiveMs);
}

TEST_F(LiveLinkSim, PrinterLinesReachTheWandsPrinter) {
    startInterfaceSearch();
    ASSERT_TRUE(port.isOpen());
    EXPECT_TRUE(sendPrinterLine("ABC"));
    // Five bytes: the hex escape stops at z, which is no hex digit. The reply is compared through
    // Latin-1, which maps each byte to one character.
    EXPECT_TRUE(sendPrinterLine(std::string("x\\y\xFFz")));  // bytes the wire escapes
    sendPrinterEnd();
    ASSERT_TRUE(pumpUntil([&] { return sim.ask({{"cmd", "printer"}}).value("jobs").toArray().size() == 1; }, 2000));
    const QJsonArray job = sim.ask({{"cmd", "printer"}}).value("jobs").toArray().first().toArray();
    ASSERT_EQ(job.size(), 2);
    EXPECT_EQ(job[0].toObject().value("text").toString(), QStringLiteral("ABC"));
    EXPECT_EQ(job[1].toObject().value("text").toString(), QString::fromLatin1("x\\y\xFFz"));
}

TEST_F(LiveLinkSim, NoEcgMeansInterfaceNotFound) {
    sim.ask({{"cmd", "silent"}, {"on", true}});
    // Answers Retry, then Cancel, so the same box is expected twice. It must be in place before
    // the search, which raises the boxes.
    ScriptedMessages answer({1, 2});
    startInterfaceSearch();
    const QString notFound = interfaceNotFoundAt(sim.portPath(), QStringLiteral("from which no ECG came"));
    EXPECT_EQ(answer.texts, (QStringList{notFound, notFound}));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(dog.isArmed());
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(sim.ask({{"cmd", "received"}, {"since", 0}}).value("frames").toArray().size(), 0);
}

TEST_F(LiveLinkSim, SilentWandIsReportedOnceAfterFourAndAHalfSeconds) {
    startInterfaceSearch();
    ASSERT_TRUE(port.isOpen());
    // Frames must have been drawn before the wand goes silent, or the timer read below would never
    // have been started.
    ASSERT_TRUE(pumpUntil([&] { return draws > 3; }, 2000));
    ScriptedMessages answer({2});
    sim.ask({{"cmd", "silent"}, {"on", true}});
    ASSERT_TRUE(pumpUntil([&] { return !answer.texts.isEmpty(); }, 8000));
    // Measured from the last drawn frame, not from the silent command, because frames may still
    // arrive after it.
    const qint64 after = sinceLastDraw.elapsed();
    EXPECT_GE(after, kWatchdogAfterReceiveMs - 200);
    EXPECT_LE(after, kWatchdogAfterReceiveMs + 800);
    // Reported once: no second report follows.
    EXPECT_FALSE(pumpUntil([&] { return answer.texts.size() > 1; }, 500));
    EXPECT_EQ(answer.texts, QStringList{kLinkLost});
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(dog.isArmed());
}

}  // namespace

#include "shell/main_window.h"

namespace {

// The main window's start-up runs discovery against the simulator.
TEST(LiveLinkSimMainWindow, StartUpFindsTheWand) {
    resetProgramState();
    WandSimProcess sim;
    ASSERT_TRUE(sim.started());
    qputenv("PACER_WAND_PORT", sim.portPath().toUtf8());
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    {
        // The inner scope destroys the window before the prompt, environment and program state are
        // put back.
        MainWindow w;
        w.setQuitOnExit(false);
        w.load();
        w.onActivated();
        ASSERT_TRUE(pumpUntil([] { return wandLink().interfaceFound; }, 5000));
        // The interface can be marked as found while the busy window is still up, so its end is
        // awaited separately.
        ASSERT_TRUE(pumpUntil([&] { return !busyShown(); }, 3000));
        EXPECT_EQ(w.port->receiveThreshold(), 46);
        EXPECT_TRUE(w.watchdog->isArmed());
        const QJsonArray frames = sim.ask({{"cmd", "received"}, {"since", 0}}).value("frames").toArray();
        int gainDown = 0;
        for (const auto& f : frames) gainDown += f.toObject().value("wire").toString() == kGainDownWire;
        EXPECT_EQ(gainDown, 2);
        EXPECT_TRUE(w.menuItem(QStringLiteral("ecgrec"))->isEnabled());
        // The stream keeps the watchdog from running out.
        EXPECT_FALSE(pumpUntil([&] { return !w.watchdog->isArmed(); }, 600));
        EXPECT_TRUE(w.watchdog->isArmed());
        EXPECT_EQ(w.watchdog->interval(), kWatchdogAfterReceiveMs);
        w.port->close();
    }
    MainWindow::setCodePrompt(nullptr);
    qunsetenv("PACER_WAND_PORT");
    closeBusy();
    resetProgramState();
}

}  // namespace
