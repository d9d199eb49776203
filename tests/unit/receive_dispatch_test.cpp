// The receive handler's reading of the stream: what is captured, which ECG
// frames are drawn, which event frames are acted on, and what is kept for the
// next receive event.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "link/receive_dispatch.h"
#include "link/reply_extraction.h"
#include "link_bytes.h"

using namespace telemetry;
using namespace linkbytes;
using Kind = ReceiveAction::Kind;

namespace {

// An ECG frame with a right CRC as it stands in RxBuf; `samples` fills the
// first sample places.
Bytes ecgLogical(Bytes samples = {}) {
    // In RxBuf an ECG frame is 39 bytes: type, length, 34 samples and the three bytes reply() puts
    // behind them. The filler counts up from 0x40, so place 28 holds 0x5C, and even a frame built
    // without samples has a byte to escape on the wire.
    Bytes head = {kEcgType, kEcgLength};
    for (int k = 0; k < 34; ++k)
        head.push_back(k < static_cast<int>(samples.size()) ? samples[k] : static_cast<std::uint8_t>(0x40 + k));
    return reply(head);
}
// Frames as the wand sends them, escapes included.
Bytes ecg(Bytes samples = {}) {
    const Bytes f = ecgLogical(std::move(samples));
    // wireReply() adds its own checksum and end byte, so the three bytes from reply() must come
    // off first or the frame would carry two trailers.
    return wireReply(Bytes(f.begin(), f.end() - 3));
}
Bytes pair(Bytes samples = {}) { return ecg(std::move(samples)) + kMarkerFrame; }
Bytes event(Bytes payload) {
    Bytes head = {kEventType, static_cast<std::uint8_t>(payload.size())};
    return wireReply(head + payload);
}
Bytes pad(Bytes b, std::size_t to) {
    b.resize(std::max(b.size(), to), 0x00);
    return b;
}
Bytes first(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }
Bytes badCrc(Bytes frame) {
    // The flipped bit is in the first of the three trailing bytes. Type, length, payload and end
    // byte stay right, so only the checksum can reject the frame.
    frame[frame.size() - 3] ^= 0x01;
    return frame;
}

// One stream and what must come of it. Positions in `actions` index RxBuf, where escapes are gone,
// while `carry` counts raw bytes with their escapes.
struct Case {
    std::string name;
    Bytes raw;
    std::vector<ReceiveAction> actions;
    std::size_t carry;
    // GoogleTest finds this through argument-dependent lookup and prints the case name instead of
    // the bytes of the struct.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ReceiveDispatchCases : public ::testing::TestWithParam<Case> {};

TEST_P(ReceiveDispatchCases, ActsOnSoundFramesOnly) {
    const Case& c = GetParam();
    RxBuffer rx{};
    const ReceiveEvent ev = receiveEvent(c.raw, rx);
    EXPECT_EQ(ev.dispatch.actions, c.actions);
    EXPECT_EQ(ev.carry.size(), c.carry);
    for (const ReceiveAction& a : ev.dispatch.actions) EXPECT_LT(a.pos, ev.capture.captured);
}

// Shaped like a Program event, with type 08, length 1 and code 0C, but with 00 00 in the CRC
// place. It is six bytes long, so a pair behind it is drawn at 6.
const Bytes kGarbageEvent = {0x08, 0x01, 0x0C, 0x00, 0x00, 0xFF};

// Positions follow from the sizes in RxBuf: 39 for an ECG frame and 6 for the marker make 45, and
// an event takes its payload plus 5, so a pair behind a two-byte event starts at 7. The same
// LinkLost at 45 replaces the drawing in a stream padded to 60 bytes but follows it at 95, so the
// padding decides those rows. Twenty bytes of a cut ECG frame are carried over behind a drawn
// pair, but dropped behind a Program event.
INSTANTIATE_TEST_SUITE_P(
    Stream, ReceiveDispatchCases,
    ::testing::Values(
        Case{"OneEcgWithMarkerAndOneByte", pair() + Bytes{0x00}, {{Kind::DrawEcg, 0}}, 0},
        Case{"TwoEcgFrames", pair() + pair(), {{Kind::DrawEcg, 0}, {Kind::DrawEcg, 45}}, 0},
        Case{"EcgWithoutMarkerIsNotDrawn", ecg() + pair(), {{Kind::DrawEcg, 39}}, 0},
        Case{"BytesBeforeTheFirstStartDropped", Bytes{0x35, 0xCB, 0x1C, 0xFF} + pair(), {{Kind::DrawEcg, 0}}, 0},
        Case{"LinkLostRightBehindTheMarkerReplacesTheDrawing",
             pad(pair() + event({0x28, 0x1B}), 60),
             {{Kind::LinkLost, 45}},
             0},
        Case{"LinkLostInALongEventComesAfterTheDrawing",
             pad(pair() + event({0x28, 0x1B}), 95),
             {{Kind::DrawEcg, 0}, {Kind::LinkLost, 45}},
             0},
        Case{"UrgentOk", event({0x4B, 0x10}), {{Kind::UrgentResult, 0, true}}, 0},
        Case{"UrgentError", event({0x4B, 0x2A}), {{Kind::UrgentResult, 0, false}}, 0},
        Case{"Interrogate", event({0x06}) + pair(), {{Kind::Interrogate, 0}}, 0},
        Case{"InterrogateAgain", pair() + event({0x0D}), {{Kind::DrawEcg, 0}, {Kind::Interrogate, 45}}, 0},
        Case{"Program", event({0x0C}), {{Kind::Program, 0}}, 0},
        Case{"MarkerOff", event({0x28, 0x11}), {{Kind::MarkerOff, 0}}, 0},
        Case{"LinkLostWithLongerPayload", event({0x28, 0x1B, 0x00}), {{Kind::LinkLost, 0}}, 0},
        Case{"UnknownEventPassedOver", event({0x28, 0x12}) + pair(), {{Kind::DrawEcg, 7}}, 0},
        Case{"ProgramBytesInsideSamplesDoNothing",
             pair({0x08, 0x01, 0x0C, 0x00, 0x00, 0xFF, 0x08, 0x02, 0x28, 0x1B}),
             {{Kind::DrawEcg, 0}},
             0},
        Case{"EventBytesWithoutAFrameDoNothing", kGarbageEvent + pair(), {{Kind::DrawEcg, 6}}, 0},
        Case{"EventWithWrongCrcDoesNothing", badCrc(event({0x06})) + pair(), {{Kind::DrawEcg, 6}}, 0},
        Case{"LinkLostWithWrongCrcDoesNotStopTheDrawing",
             pad(pair() + badCrc(event({0x28, 0x1B})), 60),
             {{Kind::DrawEcg, 0}},
             0},
        Case{"EcgWithWrongCrcIsNotDrawn", badCrc(ecg()) + kMarkerFrame + pair(), {{Kind::DrawEcg, 45}}, 0},
        Case{"FrameCutAtTheEndIsKept", pair() + first(ecg(), 20), {{Kind::DrawEcg, 0}}, 20},
        Case{"EcgWaitingForItsMarkerIsKept", pair() + ecg(), {{Kind::DrawEcg, 0}}, ecg().size()},
        Case{"BytesBeyondTheBufferAreKept",
             pair() + pair() + pair(),
             {{Kind::DrawEcg, 0}, {Kind::DrawEcg, 45}},
             pair().size()},
        Case{"NothingKeptAfterAnEvent", event({0x0C}) + first(ecg(), 20), {{Kind::Program, 0}}, 0},
        Case{"TailWithoutFrameStartKeepsLastTwoBytes", Bytes{0x01, 0x02, 0x03, 0x06, 0x22}, {}, 2},
        Case{"LengthThatCannotFitIsNoFrame", Bytes{0x08, 0x02, 0x28, 0x07, 0xF0} + pair(), {{Kind::DrawEcg, 5}}, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ReceiveCapture, UnstuffsFromTheFirstFrameStart) {
    // The escape byte goes and the byte behind it stays as it is: 5C 5C gives 5C, and 5C FF gives
    // FF. Bytes ahead of the first frame start are dropped, and without a start nothing is
    // captured. The row 08 07 28 1B has a length of 7 but only two bytes behind it, so a start
    // counts before the frame is complete.
    struct Row {
        Bytes raw;
        Bytes captured;
    } rows[] = {
        {{0x11, 0x06, 0x22, 0x5C, 0x5C, 0x01}, {0x06, 0x22, 0x5C, 0x01}},
        {{0x06, 0x22, 0x5C, 0xFF, 0x02}, {0x06, 0x22, 0xFF, 0x02}},
        {{0x5C, 0x08, 0x01, 0x06, 0x00}, {0x08, 0x01, 0x06, 0x00}},
        {{0x08, 0x07, 0x28, 0x1B}, {0x08, 0x07, 0x28, 0x1B}},
        {{0x08, 0x03, 0x29, 0x1B, 0x00}, {}},
        {{0x01, 0x06}, {}},
    };
    for (const Row& r : rows) {
        RxBuffer rx{};
        const StreamCapture cap = captureStream(r.raw, rx);
        EXPECT_EQ(Bytes(rx.begin(), rx.begin() + cap.captured), r.captured);
    }
}

TEST(ReceiveCapture, StopsAtTheEndOfTheBuffer) {
    const Bytes raw = pair() + pair() + pair();
    RxBuffer rx{};
    const StreamCapture cap = captureStream(raw, rx);
    EXPECT_EQ(cap.captured, static_cast<int>(kRxBufSize));
    // rawPos holds the raw index each buffer byte came from. rawEnd must stand just behind the
    // last captured one, so that reading on from there neither loses nor repeats a byte.
    EXPECT_EQ(cap.rawEnd, cap.rawPos[kRxBufSize - 1] + 1);
}

TEST(ReceiveDispatch, EscapedSamplesAreDrawnAsOneFrame) {
    const Bytes head = ecgLogical({0x5C, 0xFF, 0x5C});
    const Bytes raw = pair({0x5C, 0xFF, 0x5C});
    RxBuffer rx{};
    const ReceiveEvent ev = receiveEvent(raw, rx);
    ASSERT_EQ(ev.dispatch.actions, (std::vector<ReceiveAction>{{Kind::DrawEcg, 0}}));
    // 39 bytes take in the checksum and end byte too, so an FF among the samples must not have
    // ended the frame early.
    EXPECT_EQ(Bytes(rx.begin(), rx.begin() + 39), head);
}

TEST(ReceiveDispatch, AFrameCutByOneEventIsDrawnInTheNext) {
    const Bytes stream = pair() + pair() + pair();
    const std::size_t splits[] = {20, 44, 50, 89, 100};
    for (std::size_t split : splits) {
        int drawn = 0;
        Bytes carry;
        // Each round plays two receive events. The carry goes ahead of the new part to keep the
        // stream order, and the buffer starts empty each time, so the carry alone links the
        // events.
        for (Bytes part :
             {Bytes(stream.begin(), stream.begin() + split), Bytes(stream.begin() + split, stream.end())}) {
            RxBuffer rx{};
            const ReceiveEvent ev = receiveEvent(carry + part, rx);
            for (const ReceiveAction& a : ev.dispatch.actions) drawn += a.kind == Kind::DrawEcg;
            carry = ev.carry;
        }
        // A last event without new bytes draws what the carry still holds. At split 20 the second
        // event gets all three pairs, more than the buffer takes, so it draws two and leaves the
        // third for this step.
        RxBuffer rx{};
        drawn += static_cast<int>(receiveEvent(carry, rx).dispatch.actions.size());
        EXPECT_EQ(drawn, 3) << "split at " << split;
    }
}

TEST(ReceiveDispatch, CarryStaysBounded) {
    Bytes raw;
    for (int k = 0; k < 22; ++k) raw = raw + pair();
    RxBuffer rx{};
    const ReceiveEvent ev = receiveEvent(raw, rx);
    // When more is left over than may be carried, the newest bytes stay and older ones are given
    // up. The carry can therefore begin in the middle of a frame.
    EXPECT_EQ(ev.carry.size(), kMaxCarryBytes);
    EXPECT_TRUE(std::equal(ev.carry.begin(), ev.carry.end(), raw.end() - kMaxCarryBytes));
}

TEST(ReceiveDispatch, SoundFrameNeedsItsEndByteAndItsBytes) {
    const Bytes f = event({0x06});
    EXPECT_TRUE(soundFrameAt(f, static_cast<int>(f.size()), 0));
    // The vector still holds the end byte here, but the count excludes it: the count, not the size
    // of the vector, is the limit.
    EXPECT_FALSE(soundFrameAt(f, static_cast<int>(f.size()) - 1, 0));
    Bytes noEnd = f;
    noEnd.back() = 0x00;
    EXPECT_FALSE(soundFrameAt(noEnd, static_cast<int>(noEnd.size()), 0));
    EXPECT_FALSE(soundFrameAt(f, static_cast<int>(f.size()), -1));
}

// Event frames an exchange read besides its answer are found whole, in
// their wire form, and nothing else is taken for one.
TEST(HeldEvents, OnlyWholeSoundEventFramesAreFound) {
    const Bytes accepted = wireReply({0x04, 0x01, 0x06});
    const Bytes program = event({0x0C});
    const Bytes lost = event({0x28, 0x1B});
    const Bytes escaped = event({0x28, 0x5C});  // 5C travels escaped
    // Head and filler make 99 bytes and the trailer brings the frame to 102. Its checksum is
    // right, so its length is what must keep it out.
    Bytes tooLong = {kEventType, 97};
    tooLong.resize(99, 0x11);
    // Expected frames keep their escapes because a found frame is read again as raw stream. A
    // single 5C ahead of the 08 makes it a data byte, while 5C 5C is a finished escape and leaves
    // the 08 a type byte.
    const struct {
        const char* name;
        Bytes raw;
        std::vector<Bytes> events;
    } rows[] = {
        {"right behind the answer", pair() + accepted + lost, {lost}},
        {"among stream frames, in the order they came", program + pair() + accepted + pair() + lost, {program, lost}},
        {"escapes kept", accepted + escaped, {escaped}},
        {"after garbage and an escaped 5C", Bytes{0x11, 0x5C, 0x5C} + program, {program}},
        {"stream frames and the answer alone", pair() + accepted + pair(), {}},
        {"damaged", accepted + badCrc(program), {}},
        {"cut off at the end", accepted + first(program, program.size() - 1), {}},
        {"without its end byte", accepted + first(program, program.size() - 1) + Bytes{0x00}, {}},
        {"escaped type byte", accepted + Bytes{0x5C} + program, {}},
        {"longer than the receive handler takes", accepted + wireReply(tooLong), {}},
        {"event look-alike inside samples", pair({0x08, 0x01, 0x0C, 0x00, 0x00}) + accepted, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(eventFramesIn(r.raw), r.events);
    }
    // A found frame, read by the receive handler, is the event it was.
    RxBuffer rx{};
    // Only the found frame is passed on, so LinkLost stands at 0 and the pair that came before it
    // is not drawn.
    const ReceiveEvent ev = receiveEvent(eventFramesIn(pair() + accepted + lost).at(0), rx);
    EXPECT_EQ(ev.dispatch.actions, (std::vector<ReceiveAction>{{Kind::LinkLost, 0}}));
}

}  // namespace

namespace {

TEST(DiscoveryScans, EcgStartAndCompleteAcceptance) {
    // This reply is six bytes long, so its first five lack just the end byte. The payload byte
    // must equal the second argument: a sound reply with 12 instead of 06 does not count.
    const Bytes stopAccepted = reply({0x04, 0x01, 0x06});
    EXPECT_TRUE(containsEcgStart(Bytes{0x00, 0x06, 0x22}));
    EXPECT_FALSE(containsEcgStart(Bytes{0x06, 0x21, 0x22}));
    EXPECT_FALSE(containsEcgStart(Bytes{0x06}));
    EXPECT_TRUE(containsAcceptance(pair() + stopAccepted, 0x06));  // right at the end
    EXPECT_TRUE(containsAcceptance(stopAccepted + pair(), 0x06));
    EXPECT_FALSE(containsAcceptance(pair() + first(stopAccepted, 5), 0x06));  // not complete
    EXPECT_FALSE(containsAcceptance(pair() + badCrc(stopAccepted), 0x06));
    EXPECT_FALSE(containsAcceptance(pair() + Bytes{0x04, 0x00, 0x06, 0x00, 0x00}, 0x06));  // bytes alike
    EXPECT_FALSE(containsAcceptance(pair() + reply({0x04, 0x01, 0x12}), 0x06));
}

}  // namespace
