// Which pacemaker is under the wand is established, never assumed: the wand
// slides from 23807 (model 28, interrogated) to 777 (model 11), which runs a
// temporary program another programmer began, against the wand simulator.
//  - A running program's statuses that come during a command stand: the
//    command stops, nothing more of it reaches the pacemaker, its error entry
//    is written, and the pacemaker under the wand is identified, the stop
//    told and its end offered before any other frame; the same for a
//    pacemaker that begins its program as a reply goes out.
//  - A stepwise threshold test whose pacemaker is no longer under the wand
//    stops: none of its step frames goes out, nothing more is logged.
//  - An end goes only to the pacemaker an identification has just named: with
//    the statuses going on over another pacemaker, that one is told and its
//    end offered, and 23807's record stays.
#include <QComboBox>
#include <QRadioButton>

#include "services/temporary_record_keeper.h"
#include "wand_slides_fixture.h"
#include "threshold/threshold.h"
#include "threshold/threshold_window.h"

namespace {

using namespace wandslides;

class WandSlidesOnSim : public SlideToOtherOnSim {
protected:
    // The wand slides over 777 as the next frame of `type` arrives, before
    // it is answered; 777 answers it a while later, its statuses in the
    // stream meanwhile. With `slotWithNaming`, 777 answers the
    // identification after that at once, its status right behind the answer
    // in one write.
    void slideOnNext(const char* at, bool slotWithNaming = false) {
        QJsonObject how{{"when", "before_reply"}};
        if (slotWithNaming)
            how["then"] = QJsonObject{{"type", codeOf("cmd_identify")},
                                      {"to", QJsonObject{{"model", kOther.model}, {"serial", kOther.serial}}},
                                      {"when", "after_reply"},
                                      {"slot_behind", true},
                                      {"at_once", true}};
        ASSERT_NO_FATAL_FAILURE(slideOn(at, kOther, how));
        sim_->ask({{"cmd", "fault"}, {"kind", "late"}, {"code", codeOf(at)}, {"delay_ms", 250}, {"times", 1}});
    }
    void slideNow() {
        ASSERT_TRUE(sim_->ask({{"cmd", "place"}, {"model", kOther.model}, {"serial", kOther.serial}, {"gap_ms", 0}})
                        .value("ok")
                        .toBool(true));
    }
};

// ---- Statuses that come during a command.

struct CommandRow {
    const char* name;
    std::function<void(MainWindow&)> press;
    const char* at;                // the frame at which the wand slides, or 23807 begins its program
    bool begins;                   // 23807 begins its program as its reply to that frame goes out
    const char* then;              // the frame a command that goes on after the end sends first, or none
    std::vector<std::string> own;  // the entries 23807's log takes
    const char* stops;             // what is told to have stopped, or none
    // The first status after the slide goes right behind the answer of the
    // identification that names the pacemaker under the wand, in one write
    // (the program reads the two in one piece unless a slot came between the
    // identification's request and its answer).
    bool slotWithNaming = false;
    friend void PrintTo(const CommandRow& r, std::ostream* os) { *os << r.name; }
};

class StatusesDuringACommand : public WandSlidesOnSim, public ::testing::WithParamInterface<CommandRow> {};

// From the frame at which the wand slid (or the pacemaker began its
// program) on, only identifications reach the pacemaker under the wand until
// its end is offered (Yes); then its end, identified first, and nothing more
// of the command (urgent programming's interrogation goes on once the end is
// acknowledged). The command stopped is told, before the offer, and its
// error entry written; nothing is logged for what was not done; the program
// ended is logged in its own pacemaker's log. The same when the first status
// comes in one piece with the answer of the identification after the slide.
// An urgent programming whose interrogation the slide stopped was taken by
// 23807: the stream's slots after its acceptance ran nothing, and 777's
// statuses came only after them; its entry goes ahead of the stop's.
TEST_P(StatusesDuringACommand, StopItAndTheProgramUnderTheWandIsToldBeforeAnythingReachesIt) {
    const CommandRow& row = GetParam();
    const Pacemaker under = row.begins ? Pacemaker{kModel, kSerial} : kOther;
    const QString offer = offerFor(under.serial);
    // The command code of the frame at which the wand slides.
    const int atFrame = codeOf(row.at);
    ASSERT_GE(atFrame, 0);
    if (row.begins) {
        sim_->ask({{"cmd", "temp_begin_on"}, {"type", atFrame}, {"rate_code", 48}, {"serial", kSerial}});
    } else {
        ASSERT_NO_FATAL_FAILURE(otherRunsAProgram());
        ASSERT_NO_FATAL_FAILURE(slideOnNext(row.at, row.slotWithNaming));
    }
    const NamingsSeen namings;
    const std::size_t ownBefore = logOf({kModel, kSerial}).size();
    const std::size_t otherBefore = logOf(kOther).size();
    const int seq = lastSeq();
    boxes_.answerFor = [offer](const QString& text) -> std::optional<int> {
        return text == offer ? std::optional<int>(1) : std::nullopt;
    };
    row.press(*w_);
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(under.serial); }, 3 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(settled());

    const auto got = receivedSince(*sim_, seq);
    const std::string names = namesOf(got).toStdString();
    const int from = indexOf(got, QString::fromLatin1(row.at));
    ASSERT_GE(from, 0) << names;
    EXPECT_EQ(got[static_cast<std::size_t>(from)].under, under.serial) << names;
    onlyIdentifiedEnd(got, static_cast<std::size_t>(from) + 1, under.serial, row.then, names);
    // Nothing but the stop and the offer: the command stopped asks nothing
    // more (a box that offers Interrogate is closed). The stop says what the
    // identification after it could tell (toldAsNamed).
    QStringList boxes{offer};
    if (row.stops) {
        const QString where = row.begins ? QStringLiteral("A temporary program runs in pacemaker 23807")
                                         : QStringLiteral("Pacemaker 777 is under the wand, not pacemaker 23807");
        boxes.prepend(toldAsNamed(where + QStringLiteral(": %1 stops").arg(QString::fromLatin1(row.stops)), namings));
    }
    EXPECT_EQ(boxesSeen(), boxes.join(" | ").toStdString());
    const std::vector<std::string> own = newEntries({kModel, kSerial}, ownBefore);
    EXPECT_EQ(own, row.own) << joined(own);
    if (!row.begins) {
        EXPECT_EQ(newEntries(kOther, otherBefore), std::vector<std::string>{kEnd});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StatusesDuringACommand,
    ::testing::Values(
        CommandRow{"Interrogate", interrogateFromWindow, "cmd_read", false, nullptr, {"Interrogation Error"},
                   "the interrogation"},
        CommandRow{"Program", programFromWindow, "cmd_write", false, nullptr, {"Programming Error:"},
                   "the programming"},
        CommandRow{"Impedance", impedance, "cmd_impedance", false, nullptr, {"Impedance Error"},
                   "the impedance measurement"},
        CommandRow{"ClockSet", clockSet, "cmd_set_clock", false, nullptr, {"Setting Date and Time Error"},
                   "the setting of the date and time"},
        CommandRow{"UrgentProgrammingsInterrogation", urgent, "cmd_read", false, nullptr,
                   {kUrgentOk, "Interrogation Error"}, "the interrogation", false},
        CommandRow{"ProgramNamingWithAStatusInOnePiece", programFromWindow, "cmd_write", false, nullptr,
                   {"Programming Error:"}, "the programming", true},
        CommandRow{"UrgentProgrammingsInterrogationNamingWithAStatusInOnePiece", urgent, "cmd_read", false, nullptr,
                   {kUrgentOk, "Interrogation Error"}, "the interrogation", true},
        CommandRow{"ResetBegunAtItsCheck", reset, "cmd_reset_check", true, nullptr, {"Pacemaker Reset Error", kEnd},
                   "the pacemaker reset"},
        CommandRow{"UrgentBegunAtItsRequest", urgent, "cmd_urgent", true, "cmd_read",
                   {kUrgentOk, kEnd, "Interrogation OK:"}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A stepwise threshold test, the wand over another pacemaker.

// After 23807's first amplitude step the wand slides over 777, whose
// program is found, told and ended. Nothing more of the test goes out (no
// stop, no step, no end: those frames carry no address), only the test's
// stop is logged (an error), and, with no Next needed, the clinician is told
// which pacemaker is under the wand, that 23807 may still hold the step's
// values and how to bring them back.
TEST_F(WandSlidesOnSim, AThresholdTestStopsOnceAnotherPacemakerIsUnderTheWand) {
    const std::string stepOk = "Threshold  OK:";
    const QString told = QStringLiteral(
        "Pacemaker 777 is under the wand, not pacemaker 23807: the threshold test stops, and pacemaker 23807 may "
        "still hold the values of its last step:\nplace the wand over pacemaker 23807, interrogate it and program the "
        "values it is to keep");
    ASSERT_NO_FATAL_FAILURE(otherRunsAProgram());
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        return text == kOfferOther ? std::optional<int>(1) : std::nullopt;
    };
    // Counted from here: the log may hold steps of an earlier test.
    const int stepsBefore = countOf(logOf({kModel, kSerial}), stepOk);
    const int started = lastSeq();
    auto* win = startAmplitudeThresholdTest(w_.get());
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return countOf(logOf({kModel, kSerial}), stepOk) == stepsBefore + 1;
        },
        kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, started)).toStdString();
    ASSERT_TRUE(settled());

    const int seq = lastSeq();
    ASSERT_NO_FATAL_FAILURE(slideNow());
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(kOther.serial); }, 2 * kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([&] { return boxShown(told); }, kStatusMs)) << boxesSeen();
    ASSERT_TRUE(settled());
    onlyIdentifiedEnd(receivedSince(*sim_, seq), 0, kOther.serial, nullptr,
                      namesOf(receivedSince(*sim_, seq)).toStdString());
    EXPECT_EQ(boxes_.texts, (QStringList{told, kOfferOther})) << boxesSeen();
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), stepOk), stepsBefore + 1);
    EXPECT_EQ(logOf({kModel, kSerial}).back(), "Threshold Error");
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fthr")));
    EXPECT_EQ(boxes_.texts.count(kOfferOther), 1) << boxesSeen();
}

// ---- An end goes only to the pacemaker whose program it ends.

struct EndRow {
    const char* name;
    std::function<void(WandSlidesOnSim&, MainWindow&)> ask;  // asks for 23807's program's end
    friend void PrintTo(const EndRow& r, std::ostream* os) { *os << r.name; }
};

class EndOverAnotherPacemaker : public WandSlidesOnSim, public ::testing::WithParamInterface<EndRow> {
public:
    void cancel() { end_->click(); }
};

// 23807 runs its program; the wand slides over 777 with no gap in the
// statuses. The end asked for identifies first: 777 is told and its end
// offered (Yes): its program ends, logged in its log; nothing reaches 777
// before the identification, 23807's log takes no end and its record stays.
TEST_P(EndOverAnotherPacemaker, GoesOnlyToThePacemakerAnIdentificationNamed) {
    ASSERT_NO_FATAL_FAILURE(otherRunsAProgram());
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    const int ownEnds = countOf(logOf({kModel, kSerial}), kEnd);
    const std::size_t otherBefore = logOf(kOther).size();
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        if (text == kOfferOther) return 1;
        if (text == QStringLiteral("Pacemaker is not Interrogated, Interrogate?")) return 2;
        return std::nullopt;
    };
    ASSERT_NO_FATAL_FAILURE(slideNow());
    pumpFor(300);
    const int seq = lastSeq();
    GetParam().ask(*this, *w_);
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(kOther.serial); }, 3 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(settled());
    const auto got = receivedSince(*sim_, seq);
    const std::string names = namesOf(got).toStdString();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().name, QStringLiteral("cmd_identify")) << names;
    EXPECT_EQ(endsReceivedBy(kOther.serial, seq), 1) << names;
    EXPECT_LT(indexOf(got, QStringLiteral("cmd_identify")), indexOf(got, QStringLiteral("lone"))) << names;
    EXPECT_EQ(boxes_.texts.count(kOfferOther), 1) << boxesSeen();
    EXPECT_EQ(newEntries(kOther, otherBefore), std::vector<std::string>{kEnd});
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ownEnds);
    EXPECT_TRUE(runsProgram(kSerial));
    EXPECT_TRUE(temporaryProgrammingRunning());
    EXPECT_TRUE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, EndOverAnotherPacemaker,
                         ::testing::Values(EndRow{"WindowsCancel",
                                                  [](WandSlidesOnSim& t, MainWindow&) {
                                                      static_cast<EndOverAnotherPacemaker&>(t).cancel();
                                                  }},
                                           EndRow{"ClockSet", [](WandSlidesOnSim&, MainWindow& w) { clockSet(w); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
