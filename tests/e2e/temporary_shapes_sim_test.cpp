// A running temporary program is read by what its frames say, whatever shape
// the interface gives them (the status's length, bytes after the echo), and
// whichever pacemaker runs it, against the wand simulator with 23807 (model
// 28) interrogated:
//  - a program begun under the wand by no program here is found, told and
//    its end offered;
//  - with the record away for 23807, another pacemaker's running program is
//    found, told and ended before any command reads it; the record stays;
//  - an end acknowledged while the statuses go on is no end: nothing is
//    logged as ended, the command that asked does not go on;
//  - urgent programming's own request goes first, and the interrogation
//    after it ends the record's program first.
#include "temporary_record_fixture.h"

namespace {

using namespace temporaryrecord;

// The shapes the simulator gives the active status, the ended status and the
// end's acknowledgement.
struct Shape {
    const char* name;
    const char* active;
    const char* ended;
    const char* endAck;
    friend void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }
};

class TemporaryShapesOnSim : public TemporaryRecordOnSim, public ::testing::WithParamInterface<Shape> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TemporaryRecordOnSim::SetUp());
        const Shape& s = GetParam();
        sim_->ask({{"cmd", "temp_shape"}, {"active", s.active}, {"ended", s.ended}, {"end_ack", s.endAck}});
    }
    int reads(int seq) { return countReceived(kTypeRead, seq); }
};

const QString kOfferOther = QStringLiteral("Pacemaker 777 under the wand runs a temporary program: end it now?");

// 23807 begins a temporary program the program did not start: its statuses
// in the stream are found, 23807 identified, its end offered; Yes ends it,
// logged once in its log; nothing read it meanwhile.
TEST_P(TemporaryShapesOnSim, AProgramBegunUnderTheWandIsFoundAndItsEndOffered) {
    const int seq = lastSeq();
    const int ends = countOf(logOf({kModel, kSerial}), kEnd);
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        return text == kOfferEnd ? std::optional<int>(1) : std::nullopt;
    };
    sim_->ask({{"cmd", "temp_begin"}, {"rate_code", 204}});
    ASSERT_TRUE(pumpUntil([&] { return boxShown(kOfferEnd); }, kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(kSerial); }, kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([&] { return countOf(logOf({kModel, kSerial}), kEnd) == ends + 1; }, kStatusMs));
    ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_EQ(reads(seq), 0);
    EXPECT_EQ(countReceived(kTypeTempEnd, seq), 1);
    EXPECT_FALSE(w_->toolButtonPressed(kTempToolButton));
}

// The record stands away for 23807 (the wand slid over 777); 777 runs a
// temporary program of its own: 777 is identified and its program told,
// its end offered (No). An interrogation then ends 777's program first
// (logged in 777's log, not 23807's) and reads 777 only after that; the
// record of 23807 stays, and Cancel over 23807 ends it.
TEST_P(TemporaryShapesOnSim, AnotherPacemakersProgramWhileTheRecordIsAwayIsEndedFirst) {
    const Pacemaker other{11, 777};
    ASSERT_NO_FATAL_FAILURE(awayOver(other));
    const int seq = lastSeq();
    const int ownEnds = countOf(logOf({kModel, kSerial}), kEnd);
    const int otherEnds = countOf(logOf(other), kEnd);
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        return text == kOfferOther ? std::optional<int>(2) : std::nullopt;
    };
    sim_->ask({{"cmd", "temp_begin"}, {"rate_code", 48}, {"serial", other.serial}});
    ASSERT_TRUE(pumpUntil([&] { return boxShown(kOfferOther); }, kStatusMs)) << boxesSeen();
    EXPECT_TRUE(runsProgram(other.serial));
    EXPECT_EQ(reads(seq), 0);

    interrogate();
    ASSERT_TRUE(pumpUntil([&] { return reads(seq) > 0; }, 2 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    const auto got = receivedSince(*sim_, seq);
    const int end = indexOf(got, QStringLiteral("cmd_temp_end"), other.serial);
    const int read = indexOf(got, QStringLiteral("cmd_read"));
    EXPECT_GE(end, 0) << namesOf(got).toStdString();
    EXPECT_LT(end, read) << "777 was read while its program ran: " << namesOf(got).toStdString();
    EXPECT_FALSE(runsProgram(other.serial));
    EXPECT_EQ(countOf(logOf(other), kEnd), otherEnds + 1);
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ownEnds);
    EXPECT_EQ(appState().PacerSerial, other.serial);
    // 23807's record stands, away from the wand.
    EXPECT_TRUE(runsProgram(kSerial));
    EXPECT_TRUE(shownRunning());
    ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
}

// 23807 acknowledges the end frame and goes on with its program, its
// statuses too: nothing is logged as ended, the interrogation that asked for
// the end does not read it, the program is shown running; the next end,
// taken, is logged once.
TEST_P(TemporaryShapesOnSim, AnAcknowledgedEndWhoseStatusesGoOnIsNoEnd) {
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    sim_->ask({{"cmd", "temp_ack_keeps_running"}, {"times", 1}, {"serial", kSerial}});
    const int seq = lastSeq();
    const int ends = countOf(logOf({kModel, kSerial}), kEnd);
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        return text == kTempError ? std::optional<int>(2) : std::nullopt;
    };
    interrogate();
    ASSERT_TRUE(pumpUntil([&] { return boxShown(kTempError); }, kStatusMs)) << boxesSeen();
    pumpFor(500);
    EXPECT_EQ(countReceived(kTypeTempEnd, seq), 1);
    EXPECT_EQ(reads(seq), 0) << "the interrogation went on while the program ran";
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ends);
    EXPECT_TRUE(runsProgram(kSerial));
    EXPECT_TRUE(shownRunning());
    boxes_.answerFor = nullptr;
    ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
    pumpFor(300);
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ends + 1);
}

// The wand pulled while 23807 runs its program, the lost-link box
// cancelled: the record stands away. Plugged in again, F4: the interface is
// asked for (Retry finds it), urgent programming's own request goes out
// first with nothing before it to the pacemaker, and the interrogation that
// follows has 23807 identified and its program ended before it reads.
TEST_P(TemporaryShapesOnSim, UrgentProgrammingsInterrogationEndsTheRecordsProgramFirst) {
    const QString needsInterface = QStringLiteral("Urgent Programming needs the interface, please check connection");
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        if (text == kLinkLostText) return 2;
        if (text == needsInterface) return 1;
        return std::nullopt;
    };
    ASSERT_TRUE(sim_->pull());
    ASSERT_TRUE(pumpUntil([&] { return boxShown(kLinkLostText); }, kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    ASSERT_TRUE(shownRunning());
    ASSERT_TRUE(sim_->plug());
    const int seq = lastSeq();
    const int ends = countOf(logOf({kModel, kSerial}), kEnd);
    w_->menuItem(QStringLiteral("ugp"))->trigger();
    ASSERT_TRUE(pumpUntil([&] { return reads(seq) > 0; }, 3 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs))
        << boxesSeen();
    const auto got = receivedSince(*sim_, seq);
    const int urgent = indexOf(got, QStringLiteral("cmd_urgent"));
    const int identify = indexOf(got, QStringLiteral("cmd_identify"));
    const int end = indexOf(got, QStringLiteral("cmd_temp_end"), kSerial);
    const int read = indexOf(got, QStringLiteral("cmd_read"));
    EXPECT_GE(urgent, 0) << namesOf(got).toStdString();
    for (const char* before : {"cmd_identify", "lone", "cmd_temp_end", "cmd_read", "cmd_write"}) {
        const int k = indexOf(got, QString::fromLatin1(before));
        EXPECT_TRUE(k < 0 || k > urgent) << before << " before the urgent request: " << namesOf(got).toStdString();
    }
    EXPECT_LT(urgent, identify) << namesOf(got).toStdString();
    EXPECT_LT(identify, end) << namesOf(got).toStdString();
    EXPECT_LT(end, read) << "23807 was read while its program ran: " << namesOf(got).toStdString();
    EXPECT_FALSE(runsProgram(kSerial));
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ends + 1);
    EXPECT_EQ(boxes_.texts.count(kLinkLostText), 1) << "the lost link told again: " << boxesSeen();
    EXPECT_FALSE(w_->toolButtonPressed(kTempToolButton));
}

INSTANTIATE_TEST_SUITE_P(Shapes, TemporaryShapesOnSim,
                         ::testing::Values(Shape{"StatusN1", "n1", "n3", "n1"},
                                           Shape{"StatusN2EndedN4AckN2", "n2", "n4", "n2"},
                                           Shape{"StatusN3AckN2", "n3", "n3", "n2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
