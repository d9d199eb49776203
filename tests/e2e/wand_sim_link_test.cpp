// The serial link against the wand simulator: the port opens at the wand's
// settings, the ECG stream arrives at once, the stop frame is accepted, and a
// wand that falls silent is seen to stop.
#include <QElapsedTimer>
#include <QJsonArray>
#include <gtest/gtest.h>

#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/serial_port.h"
#include "wand_sim_process.h"

namespace {

const QByteArray kEcgStart = QByteArray::fromHex("0622");
const QByteArray kStopFrame = QByteArray::fromHex("06030C00003432FF");
const QByteArray kStopAccepted = QByteArray::fromHex("040106AB43FF");
constexpr int kFirstEcgWithinMs = 200;

// Opens the simulator's port and collects what it sends.
struct OpenLink {
    explicit OpenLink(const QString& path) {
        port.setPortName(path);
        settingsOk = port.setSettings("19200,N,8,1");
        opened = port.open();
        clock.start();
    }
    ~OpenLink() { port.close(); }
    // Waits until the bytes read so far contain `what`.
    bool pumpFor(const QByteArray& what, int timeoutMs) {
        return pumpUntil(
            [&] {
                received += port.readAll();
                return received.contains(what);
            },
            timeoutMs);
    }
    PosixSerialPort port;
    bool settingsOk = false;
    bool opened = false;
    QElapsedTimer clock;
    QByteArray received;
};

TEST(WandSimLink, StreamsEcgAndAcceptsTheStopFrame) {
    WandSimProcess sim;
    ASSERT_TRUE(sim.started());
    OpenLink link(sim.portPath());
    ASSERT_TRUE(link.settingsOk);
    ASSERT_TRUE(link.opened);

    ASSERT_TRUE(link.pumpFor(kEcgStart, 1000));
    EXPECT_LE(link.clock.elapsed(), kFirstEcgWithinMs);

    link.port.clearInput();
    link.received.clear();
    ASSERT_TRUE(link.port.write(kStopFrame));
    EXPECT_TRUE(link.pumpFor(kStopAccepted, 1000));

    // The simulator saw exactly the bytes we sent, with a good CRC.
    const QJsonObject answer = sim.ask({{"cmd", "wait_received"}, {"type", 6}, {"timeout", 2.0}});
    ASSERT_TRUE(answer.value("ok").toBool());
    const QJsonArray frames = answer.value("frames").toArray();
    ASSERT_EQ(frames.size(), 1);
    const QJsonObject stop = frames.first().toObject();
    EXPECT_EQ(stop.value("name").toString(), "cmd_stop");
    EXPECT_EQ(stop.value("wire").toString(), "06 03 0C 00 00 34 32 FF");
    EXPECT_TRUE(stop.value("crc_ok").toBool());
}

TEST(WandSimLink, SilentWandStopsTheStreamUntilItSpeaksAgain) {
    WandSimProcess sim;
    ASSERT_TRUE(sim.started());
    OpenLink link(sim.portPath());
    ASSERT_TRUE(link.opened);
    ASSERT_TRUE(link.pumpFor(kEcgStart, 1000));

    ASSERT_TRUE(sim.ask({{"cmd", "silent"}, {"on", true}}).value("silent").toBool());
    // Bytes already on their way are emptied until 50 ms pass without any.
    for (int k = 0; k < 20; ++k) {
        link.port.clearInput();
        if (!pumpUntil([&] { return link.port.bytesWaiting() > 0; }, 50)) break;
    }
    EXPECT_FALSE(pumpUntil([&] { return link.port.bytesWaiting() > 0; }, 500));
    EXPECT_EQ(link.port.bytesWaiting(), 0);

    link.port.write(kStopFrame);  // a silent wand answers nothing either
    EXPECT_FALSE(pumpUntil([&] { return link.port.bytesWaiting() > 0; }, 300));
    EXPECT_EQ(link.port.bytesWaiting(), 0);

    sim.ask({{"cmd", "silent"}, {"on", false}});
    link.received.clear();
    EXPECT_TRUE(link.pumpFor(kEcgStart, 300));
}

}  // namespace
