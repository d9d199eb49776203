// The one exchange with the wand, against a scripted port: answers found,
// refused, damaged, stale or missing, and the link always handed back with
// the receive event on and the watchdog re-armed.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_state.h"
#include "link/exchange.h"
#include "link/link_frame.h"
#include "link/link_watchdog.h"
#include "link/reply_extraction.h"
#include "link/request_catalogue.h"
#include "link/thermal_printer.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "../unit/link_bytes.h"
#include "event_pump.h"
#include "fake_wand_port.h"

using namespace telemetry;
using namespace linkbytes;

namespace {

using fakewand::qbytes;

// The port double with its input scripted: what the wand sends after each
// write, in chunks of 23 bytes 2 ms apart (a new write drops the rest of an
// earlier answer), and what is already waiting before it.
class ScriptedWand : public fakewand::FakeWandPort {
public:
    ScriptedWand() : FakeWandPort(true) {
        firstChunk = 23;
        chunkBytes = 23;
        chunkGapMs = 2;
        dropEarlierAnswers = true;
    }
    // Chunks of `bytes`, the first one included.
    void chunksOf(int bytes) {
        firstChunk = bytes;
        chunkBytes = bytes;
    }
};

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        port.dog = &dog;
        wandLink().port = &port;
        wandLink().watchdog = &dog;
        dog.arm(kWatchdogAfterReceiveMs);
        port.setReceiveThreshold(kReceiveThresholdIdle);
    }
    void TearDown() override { resetProgramState(); }
    ExchangeResult run(const Request& r) { return exchange(r); }
    void expectLinkHandedBack(bool dogArmed = true) {
        EXPECT_EQ(port.receiveThreshold(), kReceiveThresholdIdle);
        EXPECT_EQ(dog.isArmed(), dogArmed);
        if (dogArmed) {
            EXPECT_EQ(dog.interval(), kWatchdogAfterCommandMs);
        }
        EXPECT_TRUE(wandLink().TxString.empty());
    }

    ScriptedWand port;
    LinkWatchdog dog;
};

const PacerAddress kPacer{25, 0x0D, 0x3D};

struct Scenario {
    const char* what;
    Bytes staleInput;  // waiting before the request goes out
    Bytes answer;      // arriving after it
    ExchangeResult::Outcome outcome;
    int pos;
    int reason;
};

TEST_F(ExchangeTest, OutcomesOfOneProgrammingExchange) {
    using O = ExchangeResult::Outcome;
    const Bytes accepted = wireReply({0x04, 0x01, 0x04});
    const Bytes refused = wireReply({0x05, 0x02, 0x04, 0x4F});
    Bytes damaged = accepted;
    damaged[3] ^= 0x01;
    const std::vector<Scenario> scenarios = {
        {"acceptance among stream frames", {}, stream(1) + accepted + stream(2), O::Accepted, 0, 0},
        {"refusal: not interrogated", {}, refused + stream(2), O::Refused, 0, 79},
        {"damaged CRC", {}, stream(1) + damaged + stream(2), O::BadCrc, -1, 0},
        {"another command's answer", {}, wireReply({0x04, 0x02, 0x0D, 0x7F}) + stream(2), O::NoReply, -1, 0},
        {"stale acceptance waiting before the request", accepted + stream(1), stream(3), O::BadCrc, -1, 0},
        {"in progress, then the acceptance",
         {},
         stream(1) + wireReply({0x03, 0x01, 0x04}) + accepted,
         O::Accepted,
         6,
         0},
        {"in progress with data, then a refusal",
         {},
         wireReply({0x03, 0x03, 0x04, 0x5C, 0x00}) + wireReply({0x05, 0x02, 0x04, 0x4E}) + stream(1),
         O::Refused,
         8,
         0x4E},
        {"escaped bytes inside the answer",
         {},
         stream(1) + wireReply({0x05, 0x02, 0x04, 0x5C}) + stream(1),
         O::Refused,
         0,
         0x5C},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.what);
        SetUp();
        // An earlier exchange's answer in RxBuf must not answer this one.
        wandLink().RxBuf.fill(0);
        const Bytes oldReply = wireReply({0x04, 0x01, 0x04});
        std::copy(oldReply.begin(), oldReply.end(), wandLink().RxBuf.begin());
        port.written.clear();
        port.input = qbytes(s.staleInput);
        port.answer = qbytes(s.answer);
        const Request request = programmingRequest(kPacer, 25, Bytes(60, 0x11));
        const ExchangeResult r = run(request);
        EXPECT_EQ(r.outcome, s.outcome);
        EXPECT_EQ(r.pos, s.pos);
        if (s.outcome == O::Refused) {
            EXPECT_EQ(r.reason, s.reason);
        }
        ASSERT_EQ(port.written.size(), 1);
        EXPECT_EQ(port.written[0], QByteArray::fromStdString(wireForm(request.frame)));
        EXPECT_EQ(port.thresholdAtWrite, kReceiveThresholdPolling);
        EXPECT_FALSE(port.dogArmedAtWrite);
        expectLinkHandedBack();
    }
}

TEST_F(ExchangeTest, ReadAnswerDataLiesBehindTheEcho) {
    port.answer = qbytes(stream(1) + wireReply({0x04, 0x08, 0x01, 25, 0x0D, 0x3D, 0xA1, 0xA2, 0xA3, 0xA4}) + stream(2));
    const ExchangeResult r = run(readImageRequest(25, 0));
    ASSERT_EQ(r.outcome, ExchangeResult::Outcome::Accepted);
    const RxBuffer& rx = wandLink().RxBuf;
    EXPECT_EQ(rx[r.pos + 3], 25);
    EXPECT_EQ(rx[r.pos + 4], 0x0D);
    EXPECT_EQ(rx[r.pos + 5], 0x3D);
    EXPECT_EQ(rx[r.pos + 6], 0xA1);
    // The read notes the last index, as the interrogation does.
    EXPECT_EQ(wandLink().RxCount, r.received - 1);
    expectLinkHandedBack();
}

TEST_F(ExchangeTest, SilentWandEndsAtTheDeadline) {
    const Request request = fixedRequest(Command::Stop);
    const int deadline = replyDeadlineMs(request);
    EXPECT_GE(deadline, kReplyMarginMs);
    EXPECT_LE(deadline, 5000) << "a few seconds at most";
    port.answer = qbytes(stream(1));  // 45 bytes, never the 101 awaited
    QElapsedTimer clock;
    clock.start();
    const ExchangeResult r = run(request);
    const qint64 took = clock.elapsed();
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::Timeout);
    EXPECT_GE(took, deadline - 5);
    EXPECT_LT(took, deadline + 1500);
    expectLinkHandedBack();
}

TEST_F(ExchangeTest, AnswerCompleteAtTheDeadlineStillCounts) {
    // The stream has stopped but the answer came: fewer bytes than awaited.
    port.answer = qbytes(wireReply({0x04, 0x01, 0x06}) + Bytes(10, 0));
    const ExchangeResult r = run(fixedRequest(Command::Stop));
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::Accepted);
    expectLinkHandedBack();
}

// The awaited count is reached with the answer still arriving, the answer
// ends the read exactly, or stream frames make up the whole count before the
// answer begins (a wand that sends its late frames in a burst): each time the
// whole answer is taken.
TEST_F(ExchangeTest, AnswerAtTheEndOfTheReadIsTakenWhole) {
    const Request request = fixedRequest(Command::Stop);
    const int awaited = commandSpec(Command::Stop).waitBytes;
    const Bytes accepted = wireReply({0x04, 0x01, 0x06});
    struct Case {
        const char* what;
        Bytes before;  // stream bytes ahead of the answer
        int chunk;     // bytes of the first chunk (and of each after it)
    };
    const auto upTo = [](Bytes b, int size) {
        b.resize(static_cast<std::size_t>(size), 0);
        return b;
    };
    const Bytes threeFrames = stream(3);
    const Bytes inProgressFirst = wireReply({0x03, 0x01, 0x06}) + stream(3);
    for (const Case& c :
         {Case{"count reached inside the answer", upTo(stream(2), awaited - 2), awaited},
          Case{"answer ends the read", upTo(stream(2), awaited - static_cast<int>(accepted.size())), awaited},
          Case{"stream frames make up the count", threeFrames, static_cast<int>(threeFrames.size())},
          Case{"a frame in progress and stream frames make up the count", inProgressFirst,
               static_cast<int>(inProgressFirst.size())}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        const Bytes& filler = c.before;
        port.chunksOf(c.chunk);
        port.chunkGapMs = 60;  // the rest comes well after the read
        port.answer = qbytes(filler + accepted + stream(1));
        const ExchangeResult r = run(request);
        EXPECT_EQ(r.outcome, ExchangeResult::Outcome::Accepted);
        expectLinkHandedBack();
    }
}

// The interface's battery and version are taken only in their own length;
// a reply of another length is the interface's answer all the same, so the
// exchange ends on it: it does not go on waiting for another answer.
TEST_F(ExchangeTest, InterfaceReadingsTakeOnlyTheirOwnLength) {
    using O = ExchangeResult::Outcome;
    struct Case {
        const char* what;
        Command command;
        Bytes answer;
        O outcome;
    };
    const std::vector<Case> cases = {
        {"battery 04 02 0D", Command::InterfaceBattery, wireReply({0x04, 0x02, 0x0D, 0x9F}), O::Accepted},
        {"battery 04 03 0D", Command::InterfaceBattery, wireReply({0x04, 0x03, 0x0D, 0x9F, 0x00}), O::NoReply},
        {"version 04 05 0E", Command::InterfaceVersion, wireReply({0x04, 0x05, 0x0E, 2, 5, 4, 0xD2}), O::Accepted},
        {"version 04 06 0E", Command::InterfaceVersion, wireReply({0x04, 0x06, 0x0E, 2, 5, 4, 0xD2, 0}), O::NoReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        port.answer = qbytes(stream(1) + c.answer + stream(1));
        int waitsForAnAnswer = 0;
        setWaitTurnHook([&](WaitPoint point, int turn) {
            if (point == WaitPoint::ExchangeReply && turn == 0) ++waitsForAnAnswer;
        });
        const ExchangeResult r = run(fixedRequest(c.command));
        setWaitTurnHook(nullptr);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(waitsForAnAnswer, 1) << "the wand's answer ends the exchange";
    }
}

TEST_F(ExchangeTest, PortLostRunsTheLinkLossHandling) {
    QSignalSpy lost(&dog, &LinkWatchdog::lost);
    port.closeAfterWrite = true;
    port.answer = qbytes(stream(1));
    ExchangeResult r = run(fixedRequest(Command::Stop));
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::PortFailed);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(port.receiveThreshold(), kReceiveThresholdIdle);
    EXPECT_FALSE(dog.isArmed()) << "the link-loss handling owns the watchdog now";

    // A port that failed with an error while the command waited.
    SetUp();
    port.open_ = true;
    port.closeAfterWrite = false;
    port.answer.clear();
    QTimer::singleShot(20, &port, [this] { emit port.failed("device removed"); });
    r = run(fixedRequest(Command::Stop));
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::PortFailed);
    ASSERT_EQ(lost.count(), 2);
    EXPECT_EQ(lost.at(1).at(0).toString(), "device removed");

    // During discovery a lost port ends in discovery's own "not found".
    SetUp();
    port.open_ = true;
    port.closeAfterWrite = true;
    r = run(fixedRequest(Command::StopAtDiscovery));
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::PortFailed);
    EXPECT_EQ(lost.count(), 2);
    port.closeAfterWrite = false;

    // No port open at all: nothing is written.
    SetUp();
    port.open_ = false;
    port.written.clear();
    r = run(fixedRequest(Command::Stop));
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::PortFailed);
    EXPECT_TRUE(port.written.isEmpty());
    EXPECT_EQ(lost.count(), 3);
    EXPECT_EQ(port.receiveThreshold(), kReceiveThresholdIdle);
}

TEST_F(ExchangeTest, InterfaceCommandsLeaveTheWatchdogAlone) {
    dog.stop();
    port.answer = qbytes(stream(1) + wireReply({0x04, 0x02, 0x0D, 0x7F}) + stream(1));
    ExchangeResult r = run(fixedRequest(Command::InterfaceBattery));
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::Accepted);
    EXPECT_EQ(wandLink().RxBuf[r.pos + 3], 0x7F);
    expectLinkHandedBack(false);

    // ECG gain up answers with an echo outside the extraction list.
    port.answer = qbytes(stream(1) + wireReply({0x04, 0x02, 0x14, 0x02}) + stream(1));
    r = run(fixedRequest(Command::GainUp));
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::Accepted);
    EXPECT_EQ(wandLink().RxBuf[r.pos + 3], 2);
    expectLinkHandedBack(false);
}

// The answer's time counts from the moment the request has left the port;
// a request the wand takes nothing of within that time is dropped (it never
// reaches the wand later) and said to be not taken; so is a printer line.
// One the wand took only part of is dropped and said to be partly taken (it
// may have reached the pacemaker); one that left whole and went unanswered
// is dropped from the device all the same, which may still hold it.
TEST_F(ExchangeTest, ARequestCountsItsTimeFromLeavingAndOneNotTakenIsDropped) {
    const Request write = programmingRequest(kPacer, 25, Bytes(60, 0x11));
    ASSERT_TRUE(write.valid());
    const int deadlineMs = replyDeadlineMs(write);
    // Slow to leave, answered after the time counted from the write.
    port.drainMs = deadlineMs - 500;
    port.answerDelayMs = deadlineMs + 300;
    port.answer = qbytes(wireReply({0x04, 0x01, 0x04}));
    EXPECT_EQ(run(write).outcome, ExchangeResult::Outcome::Accepted);
    port.drainMs = 0;
    port.answerDelayMs = 5;

    // The wand takes nothing.
    port.written.clear();
    port.holdOutput = true;
    QElapsedTimer clock;
    clock.start();
    const ExchangeResult notTaken = run(write);
    EXPECT_EQ(notTaken.outcome, ExchangeResult::Outcome::NotTaken);
    EXPECT_FALSE(notTaken.requestSent);
    EXPECT_GE(clock.elapsed(), deadlineMs);
    EXPECT_LT(clock.elapsed(), deadlineMs + 1000);
    EXPECT_GE(port.drops, 1);
    EXPECT_TRUE(port.unsent.isEmpty());
    expectLinkHandedBack();
    port.holdOutput = true;
    EXPECT_FALSE(sendPrinterLine("ABC"));
    EXPECT_TRUE(port.unsent.isEmpty());
    // Once the wand takes bytes again, nothing of either goes to it.
    port.takeBytes();
    pumpFor(50);
    EXPECT_TRUE(port.written.isEmpty());

    // Part of it left.
    port.holdOutput = true;
    port.holdAfterFirstBytes = true;
    int drops = port.drops;
    EXPECT_EQ(run(write).outcome, ExchangeResult::Outcome::PartTaken);
    EXPECT_EQ(port.drops, drops + 1);
    EXPECT_TRUE(port.unsent.isEmpty());
    expectLinkHandedBack();
    port.holdOutput = false;
    port.holdAfterFirstBytes = false;

    // Left whole, unanswered: dropped; answered: nothing to drop.
    port.answer = qbytes(stream(1) + wireReply({0x04, 0x01, 0x09}) + stream(2));
    drops = port.drops;
    EXPECT_EQ(run(write).outcome, ExchangeResult::Outcome::NoReply);
    EXPECT_EQ(port.drops, drops + 1);
    port.answer = qbytes(wireReply({0x04, 0x01, 0x04}));
    EXPECT_EQ(run(write).outcome, ExchangeResult::Outcome::Accepted);
    EXPECT_EQ(port.drops, drops + 1);
}

TEST_F(ExchangeTest, RequestsThatAwaitNothingOrCannotBeBuilt) {
    ExchangeResult r = run(fixedRequest(Command::PrinterEnd));
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::Sent);
    ASSERT_EQ(port.written.size(), 1);
    EXPECT_EQ(port.written[0], QByteArray::fromHex("F701014E89FF"));

    port.written.clear();
    dog.arm(kWatchdogAfterReceiveMs);
    r = run(programmingRequest(kPacer, 16, Bytes(20, 0)));  // image too short
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::NotBuilt);
    EXPECT_TRUE(port.written.isEmpty());
    expectLinkHandedBack();
}

TEST_F(ExchangeTest, ProgramWideCellsAndPortAreUsedByDefault) {
    wandLink().port = &port;
    wandLink().watchdog = &dog;
    port.answer = qbytes(stream(1) + wireReply({0x04, 0x01, 0x12}) + stream(2));
    const ExchangeResult r = exchange(fixedRequest(Command::StopConfirm));
    EXPECT_EQ(r.outcome, ExchangeResult::Outcome::Accepted);
    EXPECT_EQ(wandLink().InBytes.size(), static_cast<std::size_t>(r.received));
    expectLinkHandedBack();
    resetProgramState();
}

}  // namespace
