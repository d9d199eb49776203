// What a command leaves in force when, once an answer has come, the wand
// slides from 23807 (model 28, interrogated) to 777 (model 11), which runs a
// temporary program another programmer began, or 23807 begins its own
// program as its answer goes out. Against the wand simulator, from the main
// window:
//  - a threshold step 23807 took is logged as every step is, the test's
//    stop as an error, and the clinician told that the test stops, that
//    23807 may still hold its values and how to bring them back;
//  - urgent programming 777 accepted is logged in 777's log, as the
//    identification after it names 777;
//  - an implant-data write cut after its first block: its error entry in
//    23807's log, and a box saying which blocks went.
// Whatever the command, the pacemaker under the wand is told and its end
// offered first, and nothing but identifications and that end reaches it.
#include "services/implant_data_window.h"
#include "threshold/threshold_window.h"
#include "wand_slides_fixture.h"

namespace {

using namespace wandslides;

const std::string kWriteError = "Writing Info Error:";

class LeftInForceOnSim : public SlideToOtherOnSim {
public:
    // The wand slides over 777 at the next frame named `at`: right behind
    // 23807's reply, or before it arrives (777 answers it).
    void slideOn(const char* at, bool afterReply) {
        const QJsonObject to{{"model", kOther.model}, {"serial", kOther.serial}};
        sim_->ask({{"cmd", "slide_on"},
                   {"type", codeOf(at)},
                   {"to", to},
                   {"when", afterReply ? "after_reply" : "before_reply"}});
    }
    // The answer to the next frame named `at` (after `skip` such frames)
    // comes a while later, the stream going on meanwhile.
    void lateAnswer(const char* at, int skip) {
        sim_->ask({{"cmd", "fault"},
                   {"kind", "late"},
                   {"code", codeOf(at)},
                   {"delay_ms", 250},
                   {"times", 1},
                   {"skip", skip}});
    }
    // 23807 begins its own program as its answer to the next frame named `at` goes out.
    void beginsOn(const char* at) {
        sim_->ask({{"cmd", "temp_begin_on"}, {"type", codeOf(at)}, {"rate_code", 48}, {"serial", kSerial}});
    }
    void implantDataOpen() {
        w_->menuItem(QStringLiteral("impldt"))->trigger();
        ASSERT_NE(loadedWindow(QStringLiteral("frmPinfo")), nullptr);
    }
    static void write() {
        QWidget* implant = loadedWindow(QStringLiteral("frmPinfo"));
        ASSERT_NE(implant, nullptr);
        implant->findChild<QAbstractButton*>(QStringLiteral("cmdWRinfo"))->click();
    }

protected:
    void TearDown() override {
        for (const char* name : {"frmPinfo", "Fthr"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SlideToOtherOnSim::TearDown();
    }
};

struct LeftRow {
    const char* name;
    std::function<void(LeftInForceOnSim&)> before;  // brings the command to where the wand slides, and arms it
    std::function<void(LeftInForceOnSim&, MainWindow&)> press;
    const char* at;                  // the frame 23807 takes before the slide (or before it begins its program)
    bool begins;                     // 23807 begins its own program as its answer goes out
    const char* then;                // the frame the command sends first once the end is acknowledged, or none
    std::vector<std::string> own;    // the entries 23807's log takes
    std::vector<std::string> other;  // the entries 777's log takes
    QString told;                    // the box before the offer, or none
    friend void PrintTo(const LeftRow& r, std::ostream* os) { *os << r.name; }
};

class LeftInForce : public LeftInForceOnSim, public ::testing::WithParamInterface<LeftRow> {};

// The pacemaker under the wand is named and its end offered (Yes) before
// anything but an identification reaches it; what the command left in force
// is logged in the log of the pacemaker that took it, and told as the
// identification names the pacemaker under the wand.
TEST_P(LeftInForce, IsLoggedWhereItWasTakenAndTold) {
    const LeftRow& row = GetParam();
    const Pacemaker under = row.begins ? Pacemaker{kModel, kSerial} : kOther;
    const QString offer = offerFor(under.serial);
    if (!row.begins) {
        ASSERT_NO_FATAL_FAILURE(otherRunsAProgram());
    }
    ASSERT_NO_FATAL_FAILURE(row.before(*this));
    const std::size_t ownBefore = logOf({kModel, kSerial}).size();
    const std::size_t otherBefore = logOf(kOther).size();
    const int seq = lastSeq();
    const NamingsSeen namings;
    boxes_.clear();
    boxes_.answerFor = [offer](const QString& text) -> std::optional<int> {
        return text == offer ? std::optional<int>(1) : std::nullopt;
    };
    row.press(*this, *w_);
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(under.serial); }, 3 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    if (!row.told.isEmpty()) {
        EXPECT_TRUE(pumpUntil([&] { return boxShown(toldAsNamed(row.told, namings)); }, kStatusMs)) << boxesSeen();
    }
    ASSERT_TRUE(settled());

    const auto got = receivedSince(*sim_, seq);
    const std::string names = namesOf(got).toStdString();
    // From the last frame of the command's own kind on (a write's next block
    // may go out before the statuses come, and 777 refuses it).
    int from = -1;
    for (std::size_t k = 0; k < got.size(); ++k)
        if (got[k].name == QString::fromLatin1(row.at)) from = static_cast<int>(k);
    ASSERT_GE(from, 0) << names;
    onlyIdentifiedEnd(got, static_cast<std::size_t>(from) + 1, under.serial, row.then, names);
    // Told as the identification names the pacemaker, before its end is offered.
    QStringList boxes;
    if (!row.told.isEmpty()) boxes << toldAsNamed(row.told, namings);
    boxes << offer;
    EXPECT_EQ(boxes_.texts, boxes) << boxesSeen();
    const std::vector<std::string> own = newEntries({kModel, kSerial}, ownBefore);
    EXPECT_EQ(own, row.own) << joined(own);
    const std::vector<std::string> other = newEntries(kOther, otherBefore);
    EXPECT_EQ(other, row.other) << joined(other);
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fthr")));
}

const QString kThresholdTold = QStringLiteral(
    "Pacemaker 777 is under the wand, not pacemaker 23807: the threshold test stops, and pacemaker 23807 may still "
    "hold the values of its last step:\nplace the wand over pacemaker 23807, interrogate it and program the values "
    "it is to keep");
const QString kWriteToldOther = QStringLiteral(
    "Pacemaker 777 is under the wand, not pacemaker 23807: the implant data write stops after the patient block; "
    "the doctor and hospital blocks were not written to pacemaker 23807");
const QString kWriteToldOwn = QStringLiteral(
    "A temporary program runs in pacemaker 23807: the implant data write stops after the patient block; the doctor "
    "and hospital blocks were not written to pacemaker 23807");

INSTANTIATE_TEST_SUITE_P(Slides, LeftInForce,
                         ::testing::Values(
                             // Next: the stop frame, then the second step, which 23807 takes; the
                             // wand slides right behind its acceptance.
                             LeftRow{"ThresholdAfterTheSecondStep",
                                     [](LeftInForceOnSim& t) {
                                         ASSERT_NO_FATAL_FAILURE(t.firstStepTaken());
                                         t.slideOn("cmd_thr_step", true);
                                     },
                                     [](LeftInForceOnSim&, MainWindow&) { LeftInForceOnSim::next(); },
                                     "cmd_thr_step",
                                     false,
                                     nullptr,
                                     {kStepOk, "Threshold Error"},
                                     {kEnd},
                                     kThresholdTold},
                             // The wand slides as urgent programming's request goes out: 777
                             // accepts it, its statuses first; its end acknowledged, the
                             // interrogation that follows reads 777.
                             LeftRow{"UrgentAsItsRequestGoesOut",
                                     [](LeftInForceOnSim& t) {
                                         t.slideOn("cmd_urgent", false);
                                         t.lateAnswer("cmd_urgent", 0);
                                     },
                                     [](LeftInForceOnSim&, MainWindow& w) { urgent(w); },
                                     "cmd_urgent",
                                     false,
                                     "cmd_read",
                                     {},
                                     {kUrgentOk, kEnd, kInterrogationOk},
                                     QString()},
                             // The patient block written, the wand slides right behind its
                             // acceptance (777's refusal of a doctor block that went out would
                             // come after its statuses).
                             LeftRow{"ImplantWriteAfterItsFirstBlock",
                                     [](LeftInForceOnSim& t) {
                                         ASSERT_NO_FATAL_FAILURE(t.implantDataOpen());
                                         t.slideOn("cmd_write", true);
                                         t.lateAnswer("cmd_write", 1);
                                     },
                                     [](LeftInForceOnSim&, MainWindow&) { LeftInForceOnSim::write(); },
                                     "cmd_write",
                                     false,
                                     nullptr,
                                     {kWriteError},
                                     {kEnd},
                                     kWriteToldOther},
                             // 23807 begins its own program as its acceptance of the patient
                             // block goes out.
                             LeftRow{"ImplantWriteItsPacemakerBeginsAProgramAfterItsFirstBlock",
                                     [](LeftInForceOnSim& t) {
                                         ASSERT_NO_FATAL_FAILURE(t.implantDataOpen());
                                         t.beginsOn("cmd_write");
                                     },
                                     [](LeftInForceOnSim&, MainWindow&) { LeftInForceOnSim::write(); },
                                     "cmd_write",
                                     true,
                                     nullptr,
                                     {kWriteError, kEnd},
                                     {},
                                     kWriteToldOwn}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
