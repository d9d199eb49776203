// A frame the wand may hold part of when a run ends is closed by the next
// run, ahead of its first frame to that wand. The program runs in a process
// of its own against the wand simulator over 23807 (model 28): the wand
// stops reading with its line nearly full, so the terminal keeps only the
// first part of the interrogation's frame through the program's flush; the
// run is killed; the wand reads again (that part first) and the next run
// searches for the interface: its first frame must reach the wand whole.
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "temporary_record_fixture.h"
#include "workstation_on_sim.h"

namespace {

using namespace temporaryrecord;

// Bytes the wand leaves unread on its line: the terminal keeps 4,095 through
// a flush, so only the first 9 bytes of the next frame stay with it.
constexpr int kLineShortOfAFrame = 4086;

class ClosingAcrossRuns : public ::testing::Test, public WorkstationOnSim {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeRootAndWand({kModel, kSerial})); }
    void TearDown() override {
        run_.kill();
        next_.kill();
    }

    // Both runs keep their records on this computer in one folder, as one
    // workstation's runs do.
    void startRun(WorkstationProcess& run) {
        run.start(root_, wand_->portPath(), {{QStringLiteral("PACER_CHILD_STATE_HOME"), stateHome_.path()}});
        ASSERT_TRUE(run.said("UP", kWorkstationUpMs)) << run.seen();
    }

    QTemporaryDir stateHome_;
    WorkstationProcess run_;
    WorkstationProcess next_;
};

TEST_F(ClosingAcrossRuns, AFrameLeftInPartByAKilledRunIsClosedAheadOfTheNextRunsFirstFrame) {
    ASSERT_NO_FATAL_FAILURE(startRun(run_));
    ASSERT_TRUE(told(run_, "cancel Interrogation Error", "CANCELS", kStatusMs)) << run_.seen();
    ASSERT_FALSE(wand_->ask({{"cmd", "stop_reading"}, {"on", true}, {"waiting", kLineShortOfAFrame}})
                     .value("reading")
                     .toBool(true));
    ASSERT_TRUE(told(run_, "interrogate", "INTERROGATED", 4 * kStatusMs)) << run_.seen();
    ASSERT_TRUE(run_.seen().find("BOX Interrogation Error") != std::string::npos) << run_.seen();
    end(run_, Ends::Killed, 4 * kStatusMs);

    // The wand reads again: what waits on its line, the kept part last,
    // comes to it once the next run holds the line.
    const int seq = lastSeq();
    wand_->ask({{"cmd", "stop_reading"}, {"on", false}});
    ASSERT_NO_FATAL_FAILURE(startRun(next_));
    ASSERT_TRUE(told(next_, "settle", "SETTLED", 4 * kStatusMs)) << next_.seen();

    // The kept part, closed and thrown away on its own; then the next run's
    // frames, the first of them the search's stop, each whole.
    QStringList thrown;
    QStringList sound;
    QString firstSound;
    for (const auto& f : wand_->received(seq)) {
        const QJsonObject o = f.toObject();
        const QString wire = o.value("wire").toString();
        if (o.value("crc_ok").toBool()) {
            sound << wire;
            if (firstSound.isEmpty()) firstSound = o.value("name").toString();
        } else {
            thrown << wire;
        }
    }
    const std::string seen = thrown.join(" | ").toStdString();
    ASSERT_EQ(thrown.size(), 1) << seen;
    for (const QString& frame : sound)
        EXPECT_FALSE(thrown.front().endsWith(frame)) << "a frame was glued to the kept part: " << seen;
    EXPECT_EQ(firstSound.toStdString(), "cmd_stop") << seen;
}

}  // namespace
