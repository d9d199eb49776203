// A refusal as not its own says that another pacemaker is under the wand.
// 23807 (model 28) is interrogated; the wand is over 4242 (a second model-28
// pacemaker, idle) or 777 (model 11, running a temporary program another
// programmer began), against the wand simulator, from the main window:
//  - 4242 refuses the first addressed frame of a command: the pacemaker
//    under the wand is identified and named, the command stops with its
//    error entry in 23807's log, and the clinician is offered what helps
//    (the wand back over 23807, or 4242 interrogated), never a Retry that
//    cannot succeed nor a question that reads 4242 unsaid;
//  - a reset 23807 took, the wand then over 4242: the interrogation after
//    it reads 4242, and says so;
//  - a threshold test stopped by a move writes its error entry, and says
//    how to bring its last step's values back; its first step refused by
//    777 (777's statuses first) is told.
#include <QAbstractButton>

#include "ecg/ecg_state.h"
#include "services/implant_data_window.h"
#include "services/temporary_record_keeper.h"
#include "threshold/threshold_window.h"
#include "wand_slides_fixture.h"

namespace {

using namespace wandslides;

// The box of a command 4242 refused as not its own.
QString refusedBy4242(const char* what) {
    return withInterrogateOffered(
        QStringLiteral("Pacemaker 4242 is under the wand, not pacemaker 23807: %1 stops").arg(QLatin1String(what)),
        kIdle.serial);
}

const QString kConfirmReset = QStringLiteral("Press OK to confirm pacemaker reset");
const QString kMayHoldOver4242 = QStringLiteral(
    "Pacemaker 4242 is under the wand, not pacemaker 23807: the threshold test stops, and pacemaker 23807 may still "
    "hold the values of its last step:\nplace the wand over pacemaker 23807, interrogate it and program the values it "
    "is to keep");

class RefusedAsNotItsOwnOnSim;

struct RefusedRow {
    const char* name;
    std::function<void(RefusedAsNotItsOwnOnSim&)> before;  // opens the command's window, arms the wand
    std::function<void(RefusedAsNotItsOwnOnSim&)> press;
    QStringList frames;                         // the requests that reach the wand from the press on
    QStringList boxes;                          // every box, in order
    std::vector<std::string> own, idle, other;  // new entries of 23807's, 4242's and 777's logs
    bool interrogate = false;                   // the offer's Interrogate (else Cancel); other boxes: first button
    friend void PrintTo(const RefusedRow& r, std::ostream* os) { *os << r.name; }
};

class RefusedAsNotItsOwnOnSim : public SlideToOtherOnSim, public ::testing::WithParamInterface<RefusedRow> {
public:
    MainWindow& window() { return *w_; }
    // 4242 known to the simulator, and the wand over it now.
    void over4242() {
        ASSERT_NO_FATAL_FAILURE(idleKnown());
        ASSERT_TRUE(place(kIdle));
    }
    void otherRuns() { otherRunsAProgram(); }
    void open(const char* menuItem, const char* window) {
        w_->menuItem(QLatin1String(menuItem))->trigger();
        ASSERT_NE(loadedWindow(QLatin1String(window)), nullptr) << window;
    }
    static void click(const char* window, const char* button) {
        QWidget* w = loadedWindow(QLatin1String(window));
        ASSERT_NE(w, nullptr) << window;
        auto* b = w->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    // The threshold test's End, as the clinician presses it.
    static void end() {
        auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
        ASSERT_NE(win, nullptr);
        ASSERT_TRUE(win->thrend->isEnabled());
        win->thrend->click();
    }
    void temporaryStart() {
        FlatButton* program = nullptr;
        FlatButton* end = nullptr;
        ASSERT_TRUE(openTemporaryProgrammingFromMenu(*w_, program, end));
        end_ = end;
        program->click();
    }

protected:
    void TearDown() override {
        for (const char* name : {"frmPinfo", "Fthr", "frmDTTM", "fStat_N"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SlideToOtherOnSim::TearDown();
    }
};

// Every box is answered (the offer as the row says, every other one with its
// first button); once the boxes of the row have come and the link is free,
// the frames, the boxes and the logs are what the stream's order tells, and
// no temporary program is on record.
TEST_P(RefusedAsNotItsOwnOnSim, IsTheStreamNamingThePacemakerUnderTheWand) {
    const RefusedRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(row.before(*this));
    const std::size_t ownBefore = logOf({kModel, kSerial}).size();
    const std::size_t idleBefore = logOf(kIdle).size();
    const std::size_t otherBefore = logOf(kOther).size();
    const int seq = lastSeq();
    const NamingsSeen namings;
    boxes_.texts.clear();
    boxes_.answerFor = [&row](const QString& text) -> std::optional<int> {
        return text.contains(QStringLiteral("press Interrogate")) && !row.interrogate ? 2 : 1;
    };
    row.press(*this);
    ASSERT_TRUE(pumpUntil([&] { return boxes_.texts.size() >= static_cast<qsizetype>(row.boxes.size()) && settled(); },
                          4 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(settled());
    QStringList frames;
    for (const Received& r : receivedSince(*sim_, seq))
        if (r.name != QStringLiteral("lone")) frames << r.name;
    EXPECT_EQ(frames, row.frames) << frames.join(',').toStdString();
    QStringList boxes;
    for (const QString& box : row.boxes) boxes << toldAsNamed(box, namings);
    EXPECT_EQ(boxesSeen(), boxes.join(" | ").toStdString());
    const auto own = newEntries({kModel, kSerial}, ownBefore);
    EXPECT_EQ(own, row.own) << joined(own);
    const auto idle = newEntries(kIdle, idleBefore);
    EXPECT_EQ(idle, row.idle) << joined(idle);
    const auto other = newEntries(kOther, otherBefore);
    EXPECT_EQ(other, row.other) << joined(other);
    EXPECT_EQ(appState().PacerSerial, row.interrogate || row.idle.size() > 0 ? kIdle.serial : kSerial);
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fthr")));
    EXPECT_FALSE(temporaryProgrammingRunning());
    EXPECT_FALSE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
}

INSTANTIATE_TEST_SUITE_P(
    FirstFrame, RefusedAsNotItsOwnOnSim,
    ::testing::Values(
        // Interrogate at the offer reads 4242, now said to be another pacemaker.
        RefusedRow{"Program",
                   [](RefusedAsNotItsOwnOnSim& t) { ASSERT_NO_FATAL_FAILURE(t.over4242()); },
                   [](RefusedAsNotItsOwnOnSim& t) { programFromWindow(t.window()); },
                   {"cmd_write", "cmd_identify", "cmd_read"},
                   {refusedBy4242("the programming")},
                   {"Programming Error:"},
                   {"Interrogation OK:"},
                   {},
                   true},
        RefusedRow{"ImplantRead",
                   [](RefusedAsNotItsOwnOnSim& t) {
                       ASSERT_NO_FATAL_FAILURE(t.open("impldt", "frmPinfo"));
                       ASSERT_NO_FATAL_FAILURE(t.over4242());
                   },
                   [](RefusedAsNotItsOwnOnSim&) { RefusedAsNotItsOwnOnSim::click("frmPinfo", "cmdRDinfo"); },
                   {"cmd_read", "cmd_identify"},
                   {refusedBy4242("the implant data read")},
                   {"Reading Info Error"},
                   {},
                   {}},
        RefusedRow{"StatisticsRead",
                   [](RefusedAsNotItsOwnOnSim& t) {
                       t.window().openStatistics();
                       ASSERT_NE(loadedWindow(QStringLiteral("fStat_N")), nullptr);
                       ASSERT_NO_FATAL_FAILURE(t.over4242());
                   },
                   [](RefusedAsNotItsOwnOnSim&) { RefusedAsNotItsOwnOnSim::click("fStat_N", "Stat_NRead"); },
                   {"cmd_read_stat", "cmd_identify"},
                   {refusedBy4242("the statistics read")},
                   {"Reading Statistics Error"},
                   {},
                   {}},
        RefusedRow{"Impedance",
                   [](RefusedAsNotItsOwnOnSim& t) { ASSERT_NO_FATAL_FAILURE(t.over4242()); },
                   [](RefusedAsNotItsOwnOnSim& t) { impedance(t.window()); },
                   {"cmd_impedance", "cmd_identify"},
                   {refusedBy4242("the impedance measurement")},
                   {"Impedance Error"},
                   {},
                   {}},
        RefusedRow{"MarkerOn",
                   [](RefusedAsNotItsOwnOnSim& t) { ASSERT_NO_FATAL_FAILURE(t.over4242()); },
                   [](RefusedAsNotItsOwnOnSim& t) { t.window().menuItem(QStringLiteral("tbmark"))->trigger(); },
                   {"cmd_marker_on", "cmd_identify"},
                   {refusedBy4242("the marker switch")},
                   {"Marker Mode Error"},
                   {},
                   {}},
        RefusedRow{"ThresholdStart",
                   [](RefusedAsNotItsOwnOnSim& t) { ASSERT_NO_FATAL_FAILURE(t.over4242()); },
                   [](RefusedAsNotItsOwnOnSim& t) { ASSERT_NE(startAmplitudeThresholdTest(&t.window()), nullptr); },
                   {"cmd_thr_step", "cmd_identify"},
                   {refusedBy4242("the threshold test")},
                   {"Threshold Error"},
                   {},
                   {}},
        RefusedRow{"TemporaryStart",
                   [](RefusedAsNotItsOwnOnSim& t) { ASSERT_NO_FATAL_FAILURE(t.over4242()); },
                   [](RefusedAsNotItsOwnOnSim& t) { ASSERT_NO_FATAL_FAILURE(t.temporaryStart()); },
                   {"cmd_temp_start", "cmd_identify"},
                   {refusedBy4242("temporary programming")},
                   {"Temporary programming Error"},
                   {},
                   {}},
        // A Retry of these two would only be refused again: 4242 is named instead.
        RefusedRow{"ClockRead",
                   [](RefusedAsNotItsOwnOnSim& t) {
                       ASSERT_NO_FATAL_FAILURE(t.open("stDTTM", "frmDTTM"));
                       ASSERT_NO_FATAL_FAILURE(t.over4242());
                   },
                   [](RefusedAsNotItsOwnOnSim&) { RefusedAsNotItsOwnOnSim::click("frmDTTM", "btpacerDTTM"); },
                   {"cmd_read_clock", "cmd_identify"},
                   {refusedBy4242("the reading of the date and time")},
                   {"Date & Time Read Error"},
                   {},
                   {}},
        // The reset check carries no serial: 4242, of the same model, takes it.
        RefusedRow{"Reset",
                   [](RefusedAsNotItsOwnOnSim& t) { ASSERT_NO_FATAL_FAILURE(t.over4242()); },
                   [](RefusedAsNotItsOwnOnSim& t) { reset(t.window()); },
                   {"cmd_reset_check", "cmd_reset", "cmd_identify"},
                   {kConfirmReset, refusedBy4242("the pacemaker reset")},
                   {"Pacemaker Reset Error"},
                   {},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    LaterFrame, RefusedAsNotItsOwnOnSim,
    ::testing::Values(
        // 23807 takes the reset, the wand slides over 4242 right behind its
        // acceptance: the interrogation after the reset reads 4242, and says so.
        RefusedRow{
            "ResetsInterrogationReadsAnother",
            [](RefusedAsNotItsOwnOnSim& t) {
                ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                t.slideOn("cmd_reset", kIdle, {{"when", "after_reply"}});
            },
            [](RefusedAsNotItsOwnOnSim& t) { reset(t.window()); },
            {"cmd_reset_check", "cmd_reset", "cmd_read", "cmd_identify", "cmd_stop", "cmd_stop_confirm", "cmd_read"},
            {kConfirmReset, QStringLiteral("Pacemaker 4242 is under the wand, not pacemaker 23807: the "
                                           "interrogation after the reset read pacemaker 4242:\nplace the wand "
                                           "over pacemaker 23807 and interrogate it to see its values after "
                                           "the reset")},
            {"pacemaker reset OK:"},
            {"Interrogation OK:"},
            {}},
        // The first step taken, the wand over 4242, End: the identification
        // before the end frame names 4242, and no end goes; the test stops,
        // logged, and how to bring 23807's values back is said.
        RefusedRow{"ThresholdEndOver4242",
                   [](RefusedAsNotItsOwnOnSim& t) {
                       ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                       ASSERT_NO_FATAL_FAILURE(t.firstStepTaken());
                       ASSERT_NO_FATAL_FAILURE(t.over4242());
                   },
                   [](RefusedAsNotItsOwnOnSim&) { RefusedAsNotItsOwnOnSim::end(); },
                   {"cmd_identify"},
                   {kMayHoldOver4242},
                   {"Threshold Error"},
                   {},
                   {}},
        // 777's status, then its refusal of the test's first step: the test
        // stops, and it is told as the identification names 777; 777's
        // program is offered (Yes) and ended.
        RefusedRow{"ThresholdFirstStepRefusedBy777AfterItsStatus",
                   [](RefusedAsNotItsOwnOnSim& t) {
                       ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                       t.slideOn("cmd_thr_step", kOther, {{"slot_first", true}});
                   },
                   [](RefusedAsNotItsOwnOnSim& t) { ASSERT_NE(startAmplitudeThresholdTest(&t.window()), nullptr); },
                   {"cmd_thr_step", "cmd_identify", "cmd_identify", "cmd_temp_end", "cmd_identify"},
                   {QStringLiteral("Pacemaker 777 is under the wand, not pacemaker 23807: the threshold test stops"),
                    offerFor(kOther.serial)},
                   {"Threshold Error"},
                   {},
                   {kEnd}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
