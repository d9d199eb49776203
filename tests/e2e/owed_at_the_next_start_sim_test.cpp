// What a run leaves owed to a pacemaker is done by the next start only while
// it is still so, against the wand simulator, one row for each way a run
// leaves it: the run ends as a kill ends it (its port closed and its window
// gone, nothing of its close run), or as the clinician closes it, and the
// program is started again in this process on the same log root and wand.
//
// - A threshold test of the older dual-chamber family left owed: the next
//   start reads the pacemaker before its restoring write, and one programmed
//   since (urgent programming at the next start or in the same run, another
//   workstation) keeps what it holds: nothing is written, the log and a box
//   say the end was not needed, the record goes.
// - A record whose values to write back are no set of their model is set
//   aside and told, and nothing of it reaches the pacemaker.
// - A single-chamber pacemaker left at a threshold step under the wand: the
//   next start identifies it and sends the end, nobody pressing anything.
// - The start-up notice of an owed end that F4 closed is not shown again
//   once that end is confirmed.
// - A temporary program's record names every pacemaker that may run one: a
//   program found running in another pacemaker and left running never takes
//   the place of the program started here, and the next start tells of both.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "../gui/own_log_root.h"
#include "cmdlog/checked_lines.h"
#include "platform/workstation_records.h"
#include "temporary_record_fixture.h"
#include "threshold/owed_threshold_ends.h"

namespace {

using temporaryrecord::countOf;
using temporaryrecord::logOf;
using temporaryrecord::Pacemaker;

constexpr int kStartUpMs = 8000;
constexpr int kStatusMs = 8000;
constexpr int kTypeRead = 1;
constexpr int kTypeIdentify = 2;
constexpr int kTypeWrite = 4;
constexpr int kTypeUrgent = 11;
const std::string kEndOk = "Threshold End OK:";
const std::string kEndNotNeeded = "Threshold End not needed: reprogrammed";
const std::string kStepOk = "Threshold  OK:";
const QString kOwedNotice = QStringLiteral(" may still hold the values of a threshold test's step (");

// How the first run leaves the pacemaker.
enum class FirstRun : std::uint8_t {
    StepKilled,                  // a threshold test's first step taken, the run killed
    EndRefusedUrgentThenClosed,  // the test's restoring write refused and cancelled, F4, the program closed
    InvalidValuesOnRecord,       // no run: a sound record (as the earlier version wrote it) to write FF x 11 back
    TemporaryThrough777,         // 23807's temporary program; 777's found running and left running; back
                                 // over 23807, F4, 23807's end landing on 4242; the run killed
};

// What happens to the pacemaker before the next start.
enum class Meanwhile : std::uint8_t { Nothing, ProgrammedElsewhere /* VVT, by another workstation */ };

// What the next start does.
enum class NextStart : std::uint8_t {
    EndNotNeeded,     // nothing written over what the pacemaker holds; the log and a box say so; the record goes
    SetAside,         // nothing written; the record set aside and told
    EndedUnpressed,   // the end goes and is logged once, nobody pressing anything
    EndedNoticeOnce,  // the end goes; the notice F4 closed is not shown again
    BothTold,         // the start tells of 23807's program and of 777's
};

struct OwedCase {
    const char* name;
    Pacemaker pacemaker;
    FirstRun first;
    Meanwhile meanwhile;
    bool f4AtNotice;  // F4 pressed at the next start's notice of the owed end
    NextStart expect;
};

void PrintTo(const OwedCase& c, std::ostream* os) { *os << c.name; }

class OwedAtTheNextStart : public ::testing::TestWithParam<OwedCase> {
protected:
    void SetUp() override {
        resetProgramState();
        logs_.emplace();
        const Pacemaker& p = GetParam().pacemaker;
        sim_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(p.model), "--serial", QString::number(p.serial)});
        ASSERT_TRUE(sim_->started());
    }
    void TearDown() override {
        boxes_.answerFor = nullptr;
        boxes_.onAsk = nullptr;
        BusyWindow::unload();
        closeMainWindowOnSim(w_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sim_.reset();
        resetProgramState();
        logs_.reset();
    }

    // The program started as the clinician starts it, finding what the run
    // before left on the log root; up once its start-up is over and the link free.
    bool startRun() {
        resetProgramStateKeepingRecords();
        return startMainWindowOnSim(w_, *sim_, kStartUpMs) &&
               pumpUntil([] { return !telemetry::linkBusy() && !BusyWindow::isShown(); }, kStatusMs);
    }
    // The run ends as a kill ends it: nothing more reaches the wand, nothing of its close runs.
    void killRun() {
        closeMainWindowOnSim(w_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool interrogated() {
        interrogate();
        return pumpUntil([] { return !telemetry::linkBusy() && !BusyWindow::isShown(); }, kStatusMs);
    }

    QJsonObject simState() { return sim_->ask({{"cmd", "state"}}); }
    // The first eleven parameter bytes the pacemaker holds (19 to 29).
    QByteArray held() { return QByteArray::fromHex(simState().value("image").toString().toLatin1()).left(11); }
    void hold(const QByteArray& bytes) { sim_->ask({{"cmd", "set"}, {"image", QString::fromLatin1(bytes.toHex(' '))}}); }
    // Frame types the simulator received since `seq`.
    std::vector<int> typesSince(int seq) {
        std::vector<int> types;
        for (const auto& f : sim_->received(seq)) types.push_back(f.toObject().value("type").toInt(-1));
        return types;
    }
    int countType(const std::vector<int>& types, int type) {
        return static_cast<int>(std::count(types.begin(), types.end(), type));
    }
    std::vector<std::string> ownLog() { return logOf(GetParam().pacemaker); }
    std::string boxesSeen() const { return boxes_.texts.join(" | ").toStdString(); }
    int boxesWith(const QString& part) const { return static_cast<int>(boxes_.texts.filter(part).size()); }

    // Opens the threshold window and starts an amplitude test of the
    // pacemaker under the wand; true once its first step is taken and logged.
    bool firstStepTaken() {
        const int steps = countOf(ownLog(), kStepOk);
        if (!commandtest::startAmplitudeThresholdTest(w_.get())) return false;
        return pumpUntil([&] { return countOf(ownLog(), kStepOk) == steps + 1 && !telemetry::linkBusy(); },
                         2 * kStatusMs);
    }

    void leaveStepKilled();
    void leaveEndRefusedUrgentThenClosed();
    void leaveInvalidValuesOnRecord();
    void leaveTemporaryThrough777();

    std::optional<OwnLogRoot> logs_;
    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
    commandtest::BoxScript boxes_;
};

// The older dual-chamber pacemaker's values are made other than the ones
// urgent programming writes, so a restoring write over urgent programming's
// would show.
void programOtherThanUrgent(WandSimProcess& sim) {
    QByteArray values = QByteArray::fromHex(sim.ask({{"cmd", "state"}}).value("image").toString().toLatin1());
    values[4] = static_cast<char>(0xF4);  // byte 23: another atrial sensitivity
    sim.ask({{"cmd", "set"}, {"image", QString::fromLatin1(values.left(11).toHex(' '))}});
}

void OwedAtTheNextStart::leaveStepKilled() {
    if (GetParam().pacemaker.model == 7) programOtherThanUrgent(*sim_);
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(interrogated());
    ASSERT_TRUE(firstStepTaken()) << boxesSeen();
    ASSERT_TRUE(std::filesystem::exists(threshold::thisWorkstationsThresholdRecord()));
    killRun();
}

void OwedAtTheNextStart::leaveEndRefusedUrgentThenClosed() {
    programOtherThanUrgent(*sim_);
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(interrogated());
    ASSERT_TRUE(firstStepTaken()) << boxesSeen();
    // End: its restoring write refused, Cancel, and the clinician told.
    sim_->ask({{"cmd", "fault"}, {"kind", "refuse"}, {"code", kTypeWrite}, {"reason", 69}, {"times", 1}});
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        if (text == QStringLiteral("Threshold Error")) return 2;
        if (text.endsWith(QStringLiteral(" ?"))) return 2;  // the close's "save parameters ?": No
        return std::nullopt;
    };
    auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
    ASSERT_NE(win, nullptr);
    win->thrend->click();
    ASSERT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")) && !telemetry::linkBusy(); },
                          kStatusMs));
    ASSERT_EQ(boxesWith(QStringLiteral("Initial values Programming Error")), 1) << boxesSeen();
    ASSERT_TRUE(std::filesystem::exists(threshold::thisWorkstationsThresholdRecord()));
    // F4, in the same run.
    const int urgentOk = countOf(ownLog(), "Urgent Programming OK:");
    QTest::keyClick(w_.get(), Qt::Key_F4);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return countOf(ownLog(), "Urgent Programming OK:") == urgentOk + 1 &&
                   !telemetry::urgentProgrammingUnderWay() && !telemetry::linkBusy();
        },
        2 * kStatusMs))
        << boxesSeen();
    // The program closed as the clinician closes it.
    w_->close();
    ASSERT_TRUE(pumpUntil([&] { return !w_->isVisible() && !telemetry::linkBusy(); }, 2 * kStatusMs)) << boxesSeen();
    boxes_.answerFor = nullptr;
    killRun();
}

void OwedAtTheNextStart::leaveInvalidValuesOnRecord() {
    // Sound but for its values, in the form an earlier version writes.
    const int code = simState().value("telemetry_code").toInt();
    std::string reason;
    ASSERT_TRUE(writeRecordFile(threshold::thisWorkstationsThresholdRecord(),
                                withCheckLine("THRESHOLD TEST 1\nowed 7 " + std::to_string(code) +
                                              " 3000 amplitude 1 FFFFFFFFFFFFFFFFFFFFFF\n"),
                                reason))
        << reason;
}

void OwedAtTheNextStart::leaveTemporaryThrough777() {
    const Pacemaker other{11, 777};
    const Pacemaker third{28, 4242};
    const QString offer777 = QStringLiteral("Pacemaker 777 under the wand runs a temporary program: end it now?");
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(interrogated());
    QPointer<FlatButton> end;
    ASSERT_TRUE(programTemporaryFromMenu(*w_, end, kStatusMs)) << boxesSeen();
    boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        return text == offer777 ? std::optional<int>(2) : std::nullopt;
    };
    // The wand over 777, which runs a program of its own; Cancel; "end it now?" No.
    sim_->ask({{"cmd", "place"}, {"model", other.model}, {"serial", other.serial}});
    sim_->ask({{"cmd", "temp_begin"}, {"serial", other.serial}});
    ASSERT_TRUE(end && end->isEnabled());
    end->click();
    ASSERT_TRUE(pumpUntil([&] { return boxes_.texts.contains(offer777); }, 2 * kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() || temporaryProgrammingRunning(); }, kStatusMs));
    // Back over 23807; its end, asked by F4, lands on 4242.
    sim_->ask({{"cmd", "slide_on"},
               {"type", temporaryrecord::kTypeTempEnd},
               {"to", QJsonObject{{"model", third.model}, {"serial", third.serial}}},
               {"when", "before_reply"}});
    sim_->ask({{"cmd", "place"}, {"model", temporaryrecord::kModel}, {"serial", temporaryrecord::kSerial}});
    QTest::keyClick(w_.get(), Qt::Key_F4);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return countOf(logOf(third), "Urgent Programming OK:") == 1 && !telemetry::urgentProgrammingUnderWay() &&
                   !telemetry::linkBusy();
        },
        3 * kStatusMs))
        << boxesSeen();
    ASSERT_TRUE(sim_->ask({{"cmd", "temp"}, {"serial", temporaryrecord::kSerial}}).value("active").toBool());
    ASSERT_TRUE(sim_->ask({{"cmd", "temp"}, {"serial", other.serial}}).value("active").toBool());
    // Both may run: the record names both.
    std::ifstream in(services::thisWorkstationsTempRecord());
    const std::string record{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(record.find("serial 23807\n"), std::string::npos) << record;
    EXPECT_NE(record.find("serial 777\n"), std::string::npos) << record;
    boxes_.answerFor = nullptr;
    killRun();
}

TEST_P(OwedAtTheNextStart, IsDoneOnlyWhileItHolds) {
    const OwedCase& c = GetParam();
    const std::filesystem::path record = threshold::thisWorkstationsThresholdRecord();
    switch (c.first) {
        case FirstRun::StepKilled:
            ASSERT_NO_FATAL_FAILURE(leaveStepKilled());
            break;
        case FirstRun::EndRefusedUrgentThenClosed:
            ASSERT_NO_FATAL_FAILURE(leaveEndRefusedUrgentThenClosed());
            break;
        case FirstRun::InvalidValuesOnRecord:
            ASSERT_NO_FATAL_FAILURE(leaveInvalidValuesOnRecord());
            break;
        case FirstRun::TemporaryThrough777:
            ASSERT_NO_FATAL_FAILURE(leaveTemporaryThrough777());
            break;
    }
    if (c.meanwhile == Meanwhile::ProgrammedElsewhere) {
        QByteArray vvt = held();
        vvt[5] = static_cast<char>((vvt[5] & 0xC0) | 20);  // byte 24: VVT
        hold(vvt);
    }
    const QByteArray before = held();
    const int endsBefore = countOf(ownLog(), kEndOk);

    // The next start.
    boxes_.clear();
    bool f4Pressed = false;
    boxes_.onAsk = [&] {
        if (!c.f4AtNotice || f4Pressed || !boxes_.texts.last().contains(kOwedNotice)) return;
        f4Pressed = true;
        QTest::keyClick(w_.get(), Qt::Key_F4);
    };
    const int seq = sim_->lastSeq();
    ASSERT_TRUE(startRun()) << boxesSeen();
    if (c.f4AtNotice) {
        ASSERT_TRUE(f4Pressed) << boxesSeen();
    }

    switch (c.expect) {
        case NextStart::EndNotNeeded: {
            EXPECT_TRUE(pumpUntil([&] { return countOf(ownLog(), kEndNotNeeded) == 1 && !telemetry::linkBusy(); },
                                  2 * kStatusMs))
                << boxesSeen();
            EXPECT_EQ(boxesWith(QStringLiteral("The end of pacemaker 3000's threshold test (amplitude) was not needed: "
                                               "the pacemaker was programmed since, and keeps the values it holds")),
                      1)
                << boxesSeen();
            EXPECT_FALSE(std::filesystem::exists(record));
            const std::vector<int> types = typesSince(seq);
            if (c.f4AtNotice) {
                // Urgent programming went first, before anything read the pacemaker.
                const auto urgent = std::find(types.begin(), types.end(), kTypeUrgent);
                ASSERT_NE(urgent, types.end());
                EXPECT_EQ(std::count(types.begin(), urgent, kTypeRead) + std::count(types.begin(), urgent, kTypeIdentify),
                          0);
            } else {
                EXPECT_EQ(held(), before) << "what the pacemaker held was not kept";
            }
            break;
        }
        case NextStart::SetAside:
            EXPECT_TRUE(pumpUntil([&] { return !boxes_.texts.isEmpty() && !telemetry::linkBusy(); }, kStatusMs));
            EXPECT_EQ(boxesWith(QStringLiteral("The record of a threshold test could not be read (the values its end "
                                               "writes back are not valid for model 7)")),
                      1)
                << boxesSeen();
            EXPECT_FALSE(std::filesystem::exists(record));
            EXPECT_TRUE(std::filesystem::exists(record.string() + ".damaged"));
            break;
        case NextStart::EndedUnpressed:
            EXPECT_TRUE(pumpUntil([&] { return !simState().value("thr_active").toBool(); }, kStatusMs))
                << boxesSeen();
            EXPECT_TRUE(pumpUntil([&] { return countOf(ownLog(), kEndOk) == endsBefore + 1; }, kStatusMs));
            EXPECT_FALSE(std::filesystem::exists(record));
            break;
        case NextStart::EndedNoticeOnce:
            EXPECT_TRUE(pumpUntil(
                [&] {
                    return countOf(ownLog(), kEndOk) == endsBefore + 1 && !telemetry::linkBusy() &&
                           !telemetry::urgentProgrammingUnderWay() && keptNotices() == 0;
                },
                3 * kStatusMs))
                << boxesSeen();
            EXPECT_FALSE(simState().value("thr_active").toBool());
            EXPECT_FALSE(std::filesystem::exists(record));
            EXPECT_EQ(boxesWith(kOwedNotice), 1) << "told again once it no longer held: " << boxesSeen();
            break;
        case NextStart::BothTold:
            EXPECT_EQ(boxesWith(QStringLiteral("Pacemaker 23807 may still run its temporary program")), 1)
                << boxesSeen();
            EXPECT_EQ(boxesWith(QStringLiteral("Pacemaker 777 may still run its temporary program")), 1)
                << boxesSeen();
            return;
    }

    // The clinician interrogates the pacemaker: nothing more goes to it.
    ASSERT_TRUE(interrogated()) << boxesSeen();
    const std::vector<int> types = typesSince(seq);
    if (c.expect == NextStart::EndNotNeeded || c.expect == NextStart::SetAside) {
        EXPECT_EQ(countType(types, kTypeWrite), 0) << "a restoring write went out";
        EXPECT_EQ(countOf(ownLog(), kEndOk), endsBefore);
    } else {
        EXPECT_EQ(countOf(ownLog(), kEndOk), endsBefore + 1);
    }
    if (c.meanwhile == Meanwhile::ProgrammedElsewhere) {
        EXPECT_EQ(held(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owed, OwedAtTheNextStart,
    ::testing::Values(
        OwedCase{"DualKilledThenF4AtTheNextStart", {7, 3000}, FirstRun::StepKilled, Meanwhile::Nothing, true,
                 NextStart::EndNotNeeded},
        OwedCase{"DualEndRefusedThenF4ThenClosed", {7, 3000}, FirstRun::EndRefusedUrgentThenClosed, Meanwhile::Nothing,
                 false, NextStart::EndNotNeeded},
        OwedCase{"DualKilledThenProgrammedElsewhere", {7, 3000}, FirstRun::StepKilled, Meanwhile::ProgrammedElsewhere,
                 false, NextStart::EndNotNeeded},
        OwedCase{"ValuesToWriteBackNoSetOfTheModel", {7, 3000}, FirstRun::InvalidValuesOnRecord, Meanwhile::Nothing,
                 false, NextStart::SetAside},
        OwedCase{"SingleChamberKilledEndsWithoutAPress", {11, 777}, FirstRun::StepKilled, Meanwhile::Nothing, false,
                 NextStart::EndedUnpressed},
        OwedCase{"F4AtTheNoticeNotShownAgainAfterTheEnd", {28, 23807}, FirstRun::StepKilled, Meanwhile::Nothing, true,
                 NextStart::EndedNoticeOnce},
        OwedCase{"TemporaryRecordNamesEveryPacemaker", {28, 23807}, FirstRun::TemporaryThrough777, Meanwhile::Nothing,
                 false, NextStart::BothTold}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
