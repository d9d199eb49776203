// The live link against the wand simulator: discovery through the port the
// environment names, the ECG stream drawn frame by frame, "Interface not
// Found" when no ECG arrives, and one link-loss report when the wand falls
// silent.
#include <QElapsedTimer>
#include <QJsonArray>
#include <gtest/gtest.h>

#include "../gui/fake_wand_port.h"
#include "link/discovery.h"
#include "link/link_neighbours.h"
#include "link/link_watchdog.h"
#include "link/receive_handler.h"
#include "link/thermal_printer.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "wand_sim_process.h"

namespace {

using fakewand::BoxAnswerer;

const QString kGainDownWire = QStringLiteral("15 02 2C F2 94 C1 FF");
const QString kLinkLost = QStringLiteral("Interface connection lost, please check connection");

class LiveLinkSim : public ::testing::Test {
protected:
    void SetUp() override {
        resetAppState();
        saved_ = linkCallouts();
        linkCallouts().drawEcg = [this](std::span<const std::uint8_t>) {
            ++draws;
            sinceLastDraw.restart();
        };
        ASSERT_TRUE(sim.started());
        qputenv("PACER_WAND_PORT", sim.portPath().toUtf8());
        attachLiveLink(&port, &dog);
    }
    void TearDown() override {
        port.close();
        Fbbord::unload();
        linkCallouts() = saved_;
        qunsetenv("PACER_WAND_PORT");
        resetAppState();
    }
    int framesWithWire(const QString& wire) {
        const QJsonArray frames = sim.ask({{"cmd", "received"}, {"since", 0}}).value("frames").toArray();
        int n = 0;
        for (const auto& f : frames) n += f.toObject().value("wire").toString() == wire;
        return n;
    }

    WandSimProcess sim;
    QtSerialPort port;
    LinkWatchdog dog;
    int draws = 0;
    QElapsedTimer sinceLastDraw;

private:
    LinkCallouts saved_;
};

TEST_F(LiveLinkSim, DiscoveryFindsTheWandAndTheStreamIsDrawn) {
    Timer4_Timer();
    ASSERT_TRUE(port.isOpen());
    EXPECT_TRUE(appState().IfaceFound);
    EXPECT_EQ(port.receiveThreshold(), 46);
    EXPECT_TRUE(dog.isArmed());
    EXPECT_EQ(dog.interval(), kWatchdogAfterCommandMs);
    EXPECT_FALSE(Fbbord::isShown());
    EXPECT_EQ(framesWithWire(kGainDownWire), 2);
    EXPECT_EQ(framesWithWire(QStringLiteral("12 01 0B C5 63 FF")), 1);  // the stop was accepted

    // About ten ECG frames a second, every one drawn.
    const int before = draws;
    waitFor(1000);
    EXPECT_GE(draws - before, 8);
    EXPECT_LE(draws - before, 12);
    EXPECT_EQ(dog.interval(), kWatchdogAfterReceiveMs);
}

TEST_F(LiveLinkSim, PrinterLinesReachTheWandsPrinter) {
    Timer4_Timer();
    ASSERT_TRUE(port.isOpen());
    EXPECT_TRUE(sendPrinterLine("ABC"));
    EXPECT_TRUE(sendPrinterLine(std::string("x\\y\xFFz")));  // bytes the wire escapes
    sendPrinterEnd();
    ASSERT_TRUE(waitUntil([&] { return sim.ask({{"cmd", "printer"}}).value("jobs").toArray().size() == 1; }, 2000));
    const QJsonArray job = sim.ask({{"cmd", "printer"}}).value("jobs").toArray().first().toArray();
    ASSERT_EQ(job.size(), 2);
    EXPECT_EQ(job[0].toObject().value("text").toString(), QStringLiteral("ABC"));
    EXPECT_EQ(job[1].toObject().value("text").toString(), QString::fromLatin1("x\\y\xFFz"));
}

TEST_F(LiveLinkSim, NoEcgMeansInterfaceNotFound) {
    sim.ask({{"cmd", "silent"}, {"on", true}});
    BoxAnswerer answer({1, 2});
    Timer4_Timer();
    EXPECT_EQ(answer.texts, (QStringList{"Interface not Found", "Interface not Found"}));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(dog.isArmed());
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(sim.ask({{"cmd", "received"}, {"since", 0}}).value("frames").toArray().size(), 0);
}

TEST_F(LiveLinkSim, SilentWandIsReportedOnceAfterFourAndAHalfSeconds) {
    Timer4_Timer();
    ASSERT_TRUE(port.isOpen());
    ASSERT_TRUE(waitUntil([&] { return draws > 3; }, 2000));
    BoxAnswerer answer({2});
    sim.ask({{"cmd", "silent"}, {"on", true}});
    ASSERT_TRUE(waitUntil([&] { return !answer.texts.isEmpty(); }, 8000));
    const qint64 after = sinceLastDraw.elapsed();
    EXPECT_GE(after, kWatchdogAfterReceiveMs - 200);
    EXPECT_LE(after, kWatchdogAfterReceiveMs + 800);
    waitFor(500);
    EXPECT_EQ(answer.texts, QStringList{kLinkLost});
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(dog.isArmed());
}

}  // namespace

#include "shell/main_window.h"

namespace {

// The main window's start-up runs discovery against the simulator.
TEST(LiveLinkSimMainWindow, StartUpFindsTheWand) {
    resetAppState();
    WandSimProcess sim;
    ASSERT_TRUE(sim.started());
    qputenv("PACER_WAND_PORT", sim.portPath().toUtf8());
    auto1::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    {
        auto1 w;
        w.setQuitOnExit(false);
        w.Form_Load();
        w.Form_Activate();
        ASSERT_TRUE(waitUntil([] { return appState().IfaceFound; }, 5000));
        ASSERT_TRUE(waitUntil([&] { return !Fbbord::isShown(); }, 3000));
        EXPECT_EQ(w.MSComm1->receiveThreshold(), 46);
        EXPECT_TRUE(w.Timer6->isArmed());
        const QJsonArray frames = sim.ask({{"cmd", "received"}, {"since", 0}}).value("frames").toArray();
        int gainDown = 0;
        for (const auto& f : frames) gainDown += f.toObject().value("wire").toString() == kGainDownWire;
        EXPECT_EQ(gainDown, 2);
        EXPECT_TRUE(w.menuItem(QStringLiteral("ecgrec"))->isEnabled());
        // The stream keeps the watchdog from running out.
        waitFor(600);
        EXPECT_TRUE(w.Timer6->isArmed());
        EXPECT_EQ(w.Timer6->interval(), kWatchdogAfterReceiveMs);
        w.MSComm1->close();
    }
    auto1::setCodePrompt(nullptr);
    qunsetenv("PACER_WAND_PORT");
    Fbbord::unload();
    resetAppState();
}

}  // namespace
