// Picking replies out of raw input among the streamed frames, and finding a
// command's answer among the extracted replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link/reply_extraction.h"
#include "link_bytes.h"

using namespace telemetry;
using namespace linkbytes;

namespace {

const Bytes kMarker = {0x07, 0x01, 0x35, 0xCB, 0x1C, 0xFF};
const Bytes kBatteryReply = {0x04, 0x02, 0x0D, 0x7F, 0x75, 0xD9, 0xFF};

Bytes rxFront(const RxBuffer& rx, std::size_t n) { return Bytes(rx.begin(), rx.begin() + n); }

// Runs extraction with RxCount = the count of bytes read.
int extract(Bytes& in, RxBuffer& rx) { return extractReplies(in, static_cast<int>(in.size()), rx); }

TEST(ReplyExtraction, StreamFramesArePassedOver) {
    Bytes in = ecgFrame() + kMarker + kBatteryReply + ecgFrame() + kMarker;
    RxBuffer rx{};
    EXPECT_EQ(extract(in, rx), 7);
    EXPECT_EQ(rxFront(rx, 7), kBatteryReply);
    // A marker frame whose bytes look like a reply start is passed over whole.
    RxBuffer rx2{};
    Bytes in2 = Bytes{0x07, 0x01, 0x35, 0x04, 0x04, 0xFF} + kBatteryReply + Bytes(10, 0);
    EXPECT_EQ(extract(in2, rx2), 7);
    EXPECT_EQ(rxFront(rx2, 7), kBatteryReply);
}

TEST(ReplyExtraction, EscapesAreRemoved) {
    struct Case {
        const char* what;
        Bytes raw;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"escaped 5C",
         {0x04, 0x03, 0x0A, 0x5C, 0x5C, 0x01, 0xE4, 0x9F, 0xFF},
         {0x04, 0x03, 0x0A, 0x5C, 0x01, 0xE4, 0x9F, 0xFF}},
        {"escaped FF",
         {0x04, 0x03, 0x0A, 0x5C, 0xFF, 0x01, 0x11, 0x22, 0xFF},
         {0x04, 0x03, 0x0A, 0xFF, 0x01, 0x11, 0x22, 0xFF}},
        {"escaped CRC byte", {0x04, 0x01, 0x0E, 0x32, 0x5C, 0x5C, 0xFF}, {0x04, 0x01, 0x0E, 0x32, 0x5C, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes in = ecgFrame() + c.raw + Bytes(12, 0x00);
        RxBuffer rx{};
        EXPECT_EQ(extract(in, rx), static_cast<int>(c.expected.size()));
        EXPECT_EQ(rxFront(rx, c.expected.size()), c.expected);
    }
}

TEST(ReplyExtraction, WhatIsTakenAsAReply) {
    struct Case {
        const char* what;
        Bytes raw;
        Bytes expected;  // front of RxBuf
    };
    const Bytes good = reply({0x04, 0x02, 0x06, 0x00});
    const std::vector<Case> cases = {
        {"length 100 is not taken, the scan resumes at the next byte", Bytes{0x04, 0x64, 0x0D} + good, good},
        {"length 99 is taken", Bytes{0x04, 0x63, 0x0D, 0x01}, Bytes{0x04, 0x63, 0x0D, 0x01}},
        {"status 3 and 5 count", reply({0x05, 0x02, 0x04, 0x4F}) + reply({0x03, 0x01, 0x19}),
         reply({0x05, 0x02, 0x04, 0x4F}) + reply({0x03, 0x01, 0x19})},
        {"an echo outside the list is not taken", reply({0x04, 0x02, 0x14, 0x01}) + good, good},
        {"event frames are passed byte by byte", Bytes{0x08, 0x02, 0x4B, 0x10, 0x00, 0x00, 0xFF} + good, good},
        {"two replies are stored one after the other", good + ecgFrame() + reply({0x04, 0x01, 0x12}),
         good + reply({0x04, 0x01, 0x12})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes in = c.raw + Bytes(60, 0x00);
        RxBuffer rx{};
        const int k = extract(in, rx);
        ASSERT_GE(k, static_cast<int>(c.expected.size()));
        EXPECT_EQ(rxFront(rx, c.expected.size()), c.expected);
    }
}

TEST(ReplyExtraction, StopRuleCutsAReplyAtTheEndOfTheInput) {
    // The reply's end byte is the last byte read (index L).
    const Bytes r = reply({0x04, 0x03, 0x0A, 0x21, 0x22});  // 8 bytes
    Bytes base = ecgFrame() + Bytes(5, 0x00) + r;
    const int L = static_cast<int>(base.size()) - 1;
    struct Case {
        const char* what;
        int rxCount;
        std::size_t copied;
    };
    const std::vector<Case> cases = {
        {"RxCount the last index: CRC and end byte lost", L, r.size() - 3},
        {"RxCount the count: CRC high byte and end byte lost", L + 1, r.size() - 2},
        {"RxCount beyond the input: only the input's end stops it", L + 10, r.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes in = base;
        RxBuffer rx{};
        rx.fill(0xEE);
        EXPECT_EQ(extractReplies(in, c.rxCount, rx), static_cast<int>(c.copied));
        EXPECT_EQ(rxFront(rx, c.copied), Bytes(r.begin(), r.begin() + static_cast<long>(c.copied)));
        EXPECT_EQ(rx[c.copied], 0xEE) << "cells behind the copied bytes keep what they held";
    }
}

TEST(ReplyExtraction, CopiedBytesAreClearedSoASecondPassFindsNothing) {
    const Bytes r = reply({0x04, 0x01, 0x04});
    Bytes in = ecgFrame() + r + kMarker + Bytes(20, 0x00);
    RxBuffer rx{};
    EXPECT_EQ(extract(in, rx), static_cast<int>(r.size()));
    for (std::size_t i = 39; i < 39 + r.size(); ++i) EXPECT_EQ(in[i], 0) << i;
    RxBuffer again{};
    again.fill(0xAB);
    EXPECT_EQ(extract(in, again), 0);
    EXPECT_EQ(again[0], 0xAB) << "nothing found leaves RxBuf as it was";
}

TEST(ReplyExtraction, NeverWritesPastRxBufNorReadsPastTheInput) {
    // Fifteen 9-byte replies would need 135 cells; extraction stops at 101.
    Bytes in;
    for (int i = 0; i < 15; ++i) in = in + reply({0x04, 0x04, 0x01, 0x10, 0x20, static_cast<std::uint8_t>(i)});
    in = in + Bytes(10, 0);
    RxBuffer rx{};
    EXPECT_EQ(extract(in, rx), 101);
    // A long reply declared at the very end: the input ends first.
    Bytes tail = Bytes{0x04, 0x63, 0x01, 1, 2, 3, 4, 5};
    RxBuffer rx2{};
    EXPECT_LE(extractReplies(tail, 1000, rx2), static_cast<int>(tail.size()));
    // Inputs shorter than five bytes are not scanned at all.
    for (std::size_t len = 0; len < 5; ++len) {
        Bytes tiny(len, 0x04);
        RxBuffer r{};
        EXPECT_EQ(extractReplies(tiny, static_cast<int>(len), r), 0);
    }
}

TEST(ReplyExtraction, ExtraEchoForAnswersOutsideTheList) {
    const Bytes gain = reply({0x04, 0x02, 0x14, 0x02});
    Bytes in = gain + Bytes(20, 0);
    RxBuffer rx{};
    EXPECT_EQ(extractReplies(in, static_cast<int>(in.size()), rx, 0x14), static_cast<int>(gain.size()));
    EXPECT_EQ(rxFront(rx, gain.size()), gain);
}

TEST(ReplyExtraction, StreamedMarkerFramesAreSteppedOverWhole) {
    // A marker frame whose length, "Q" and time stamp read like a refusal
    // (5, then an echo code two bytes on) must not swallow the answer behind it.
    const Bytes marker = reply({0x07, 0x05, 0x51, 0x65, 0x10, 0x00, 0x00});
    const Bytes idle = reply({0x07, 0x02, 0x00, 0x00});
    const Bytes accepted = reply({0x04, 0x01, 0x11});
    Bytes in = idle + marker + accepted + Bytes(40, 0x80);
    const int count = static_cast<int>(in.size());
    EXPECT_EQ(missingReplyBytes(in, 0), 0);
    RxBuffer rx{};
    ASSERT_EQ(extractReplies(in, count + 2, rx), static_cast<int>(accepted.size()));
    EXPECT_EQ(rxFront(rx, accepted.size()), accepted);
    TxBuffer tx{};
    std::string wire;
    const ReplyScan s = scanReplies(rx, static_cast<int>(accepted.size()), 0x11, 97, tx, wire);
    EXPECT_EQ(s.kind, ReplyScan::Kind::Found);
    EXPECT_EQ(s.pos, 0);
}

// --- finding the answer among the extracted replies

struct ScanCase {
    const char* what;
    Bytes rx;  // extracted bytes (front of RxBuf)
    std::uint8_t echo;
    ReplyScan::Kind kind;
    int pos;
    std::uint8_t status;
    std::uint8_t reason;
};

TEST(ReplyScan, FindsTheAnswerOnlyInSoundFrames) {
    const Bytes accepted = reply({0x04, 0x01, 0x04});
    const Bytes refused = reply({0x05, 0x02, 0x04, 0x4F});
    const Bytes other = reply({0x04, 0x02, 0x0D, 0x7F});
    Bytes damaged = accepted;
    damaged[3] ^= 0xFF;
    // An acceptance hidden in another reply's data bytes is no answer.
    const Bytes hiding = reply({0x04, 0x05, 0x01, 0x04, 0x00, 0x04, 0x00});
    const std::vector<ScanCase> cases = {
        {"acceptance at 0", accepted, 4, ReplyScan::Kind::Found, 0, 4, 0},
        {"refusal with its reason", refused, 4, ReplyScan::Kind::Found, 0, 5, 79},
        {"the lowest frame decides", refused + accepted, 4, ReplyScan::Kind::Found, 0, 5, 79},
        {"answer behind another sound reply", other + accepted, 4, ReplyScan::Kind::Found, 7, 4, 0},
        {"nothing extracted", {}, 4, ReplyScan::Kind::BadCrc, -1, 0, 0},
        {"first frame damaged", damaged + accepted, 4, ReplyScan::Kind::BadCrc, -1, 0, 0},
        {"sound frame, other command", other, 4, ReplyScan::Kind::NotFound, -1, 0, 0},
        {"answer in a damaged later frame", other + damaged, 4, ReplyScan::Kind::BadCrc, -1, 0, 0},
        {"pattern inside data is not a frame start", hiding, 4, ReplyScan::Kind::NotFound, -1, 0, 0},
        {"frame cut short by the stop rule", Bytes(accepted.begin(), accepted.end() - 2), 4, ReplyScan::Kind::BadCrc,
         -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RxBuffer rx{};
        std::copy(c.rx.begin(), c.rx.end(), rx.begin());
        TxBuffer tx{};
        std::string wire;
        const ReplyScan s = scanReplies(rx, static_cast<int>(c.rx.size()), c.echo, 97, tx, wire);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.pos, c.pos);
        if (c.kind == ReplyScan::Kind::Found) {
            EXPECT_EQ(s.status, c.status);
            EXPECT_EQ(s.reason, c.reason);
        }
    }
}

TEST(ReplyScan, RespectsTheSendersLastStartAndTheBufferEnd) {
    // Sound 7-byte frames fill RxBuf; the answer is the frame at 91.
    RxBuffer rx{};
    const Bytes filler = reply({0x04, 0x02, 0x0D, 0x00});
    std::size_t at = 0;
    for (; at + 7 <= 91; at += 7) std::copy(filler.begin(), filler.end(), rx.begin() + static_cast<long>(at));
    ASSERT_EQ(at, 91u);
    const Bytes answer = reply({0x04, 0x01, 0x06});  // 6 bytes: 91..96
    std::copy(answer.begin(), answer.end(), rx.begin() + 91);
    TxBuffer tx{};
    std::string wire;
    EXPECT_EQ(scanReplies(rx, 97, 6, 90, tx, wire).kind, ReplyScan::Kind::NotFound);
    const ReplyScan wide = scanReplies(rx, 97, 6, 97, tx, wire);
    EXPECT_EQ(wide.kind, ReplyScan::Kind::Found);
    EXPECT_EQ(wide.pos, 91);
    // A frame whose CRC would fall beyond cell 100 fails.
    RxBuffer edge{};
    std::copy(filler.begin(), filler.end(), edge.begin());
    edge[7] = 0x04;
    edge[8] = 0x63;  // n = 99 at 7: CRC far outside
    edge[9] = 0x06;
    EXPECT_EQ(scanReplies(edge, 101, 6, 97, tx, wire).kind, ReplyScan::Kind::BadCrc);
}

// A run of a running program's statuses fills RxBuf ahead of the answer: the
// last frame is cut by the buffer's end, and the input beyond it was never
// looked at. The scan says so (the exchange reads on for the answer); a
// damaged frame before it, or a buffer that is not full, stays a damaged read.
TEST(ReplyScan, SaysWhenAFullBufferEndsInsideAFrame) {
    const Bytes status = reply({0x03, 0x02, 0x19, 0x30});  // 7 bytes
    Bytes damaged = status;
    damaged[3] ^= 0xFF;
    const auto fill = [&](const Bytes& first) {
        RxBuffer rx{};
        Bytes all = first;
        while (all.size() < rx.size()) all.insert(all.end(), status.begin(), status.end());
        std::copy(all.begin(), all.begin() + static_cast<long>(rx.size()), rx.begin());
        return rx;
    };
    TxBuffer tx{};
    std::string wire;
    const ReplyScan full = scanReplies(fill(status), 101, 0x0B, 97, tx, wire);
    EXPECT_EQ(full.kind, ReplyScan::Kind::BadCrc);
    EXPECT_TRUE(full.cutAtFullBuffer);
    const ReplyScan damagedFirst = scanReplies(fill(status + damaged), 101, 0x0B, 97, tx, wire);
    EXPECT_EQ(damagedFirst.kind, ReplyScan::Kind::BadCrc);
    EXPECT_FALSE(damagedFirst.cutAtFullBuffer);
    EXPECT_FALSE(scanReplies(fill(status), 99, 0x0B, 97, tx, wire).cutAtFullBuffer);
}

// Each sender takes the reply frames its rule names (status, and the length
// where it names one) and passes over the others, a frame still in progress
// ahead of the answer included, as the exchange runs the two: the raw input
// extracted, then scanned with the command's echo, bound and rule.
TEST(ReplyScan, EachSenderTakesOnlyTheShapeItsRuleNames) {
    using K = ReplyScan::Kind;
    const auto progress = [](std::uint8_t echo) { return wireReply({0x03, 0x01, echo}); };
    // In progress with data bytes, two of them escaped on the wire.
    const auto progressData = [](std::uint8_t echo) { return wireReply({0x03, 0x03, echo, 0x5C, 0xFF}); };
    const Bytes battery = wireReply({0x04, 0x02, 0x0D, 0x9F});
    const Bytes batteryLonger = wireReply({0x04, 0x03, 0x0D, 0x9F, 0x00});
    const Bytes version = wireReply({0x04, 0x05, 0x0E, 0x02, 0x05, 0x04, 0xD2});
    struct Case {
        const char* what;
        Command command;
        Bytes raw;  // as read, stream frames and escapes included
        K kind;
        int pos;
        std::uint8_t status;
        std::uint8_t reason;
        bool finalPassedOver;
    };
    const std::vector<Case> cases = {
        {"write: in progress, then accepted", Command::WriteParameters,
         stream(1) + progress(0x04) + wireReply({0x04, 0x01, 0x04}) + stream(1), K::Found, 6, 4, 0, false},
        {"write: in progress with data, then refused", Command::WriteParameters,
         progressData(0x04) + wireReply({0x05, 0x02, 0x04, 0x4E}), K::Found, 8, 5, 0x4E, false},
        {"write: only in progress", Command::WriteParameters, progress(0x04) + stream(2), K::NotFound, -1, 0, 0, false},
        {"read: in progress, then refused (N)", Command::ReadImage,
         progress(0x01) + wireReply({0x05, 0x02, 0x01, 0x4E}), K::Found, 6, 5, 0x4E, false},
        {"read: in progress, then accepted", Command::ReadImage,
         progress(0x01) + wireReply({0x04, 0x05, 0x01, 0x19, 0x0D, 0x3D, 0xAA}), K::Found, 6, 4, 0x19, false},
        {"identification: in progress with data, then accepted", Command::Identify,
         progressData(0x02) + wireReply({0x04, 0x04, 0x02, 0x19, 0x0D, 0x3D}), K::Found, 8, 4, 0x19, false},
        {"stop: in progress, then accepted", Command::Stop, progress(0x06) + wireReply({0x04, 0x01, 0x06}), K::Found, 6,
         4, 0, false},
        {"stop: a refusal is no answer", Command::StopAtDiscovery, wireReply({0x05, 0x02, 0x06, 0x4F}), K::NotFound, -1,
         0, 0, true},
        {"urgent: in progress, then accepted", Command::Urgent, progress(0x0B) + wireReply({0x04, 0x01, 0x0B}),
         K::Found, 6, 4, 0, false},
        {"clock read: in progress, then accepted", Command::ReadClock,
         progress(0x62) + wireReply({0x04, 0x07, 0x62, 40, 25, 8, 5, 12, 26}), K::Found, 6, 4, 40, false},
        {"gain down: in progress, then accepted", Command::GainDown,
         progress(0x15) + wireReply({0x04, 0x02, 0x15, 0x01}), K::Found, 6, 4, 1, false},
        {"battery: in progress, then 04 02 0D", Command::InterfaceBattery, progress(0x0D) + battery, K::Found, 6, 4,
         0x9F, false},
        {"battery: 04 03 0D is not taken", Command::InterfaceBattery, batteryLonger + stream(1), K::NotFound, -1, 0, 0,
         true},
        {"battery: 04 02 0D behind 04 03 0D", Command::InterfaceBattery, batteryLonger + battery, K::Found, 8, 4, 0x9F,
         true},
        {"battery: a refusal is passed over", Command::InterfaceBattery, wireReply({0x05, 0x02, 0x0D, 0x4F}) + battery,
         K::Found, 7, 4, 0x9F, true},
        {"version: 04 05 0E", Command::InterfaceVersion, progressData(0x0E) + version, K::Found, 8, 4, 0x02, false},
        {"version: 04 06 0E is not taken", Command::InterfaceVersion,
         wireReply({0x04, 0x06, 0x0E, 0x02, 0x05, 0x04, 0xD2, 0x00}), K::NotFound, -1, 0, 0, true},
        {"version: 04 04 0E is not taken", Command::InterfaceVersion, wireReply({0x04, 0x04, 0x0E, 0x02, 0x05, 0x04}),
         K::NotFound, -1, 0, 0, true},
        {"statistics: its data comes with status 3", Command::ReadStatistics,
         wireReply({0x03, 0x03, 0x07, 0x01, 0x02}) + wireReply({0x04, 0x02, 0x07, 0x03}), K::Found, 0, 3, 0x01, false},
        {"first frame damaged, in progress or not", Command::WriteParameters,
         Bytes{0x03, 0x01, 0x04, 0x00, 0x00, 0xFF} + wireReply({0x04, 0x01, 0x04}), K::BadCrc, -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandSpec& row = commandSpec(c.command);
        Bytes in = c.raw;
        RxBuffer rx{};
        const int size = static_cast<int>(in.size());
        const int k = extractReplies(in, size + 2, rx);
        TxBuffer tx{};
        std::string wire;
        const ReplyScan s = scanReplies(rx, k, row.replyEcho, row.scanLimit, tx, wire, replyRule(c.command));
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.pos, c.pos);
        EXPECT_EQ(s.finalPassedOver, c.finalPassedOver);
        if (c.kind == K::Found) {
            EXPECT_EQ(s.status, c.status);
            EXPECT_EQ(s.reason, c.reason);
        }
    }
}

}  // namespace

// How much of a reply frame is still to come when the read ends inside it.
TEST(ReplyExtraction, MissingBytesOfACutReply) {
    const Bytes reply = {0x04, 0x02, 0x0D, 0x7F, 0x75, 0xD9, 0xFF};
    const Bytes escaped = {0x04, 0x03, 0x0A, 0x5C, 0x5C, 0x01, 0xE4, 0x9F, 0xFF};
    struct Case {
        const char* what;
        Bytes input;
        int missing;
    };
    auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    const std::vector<Case> cases = {
        {"whole reply", stream(1) + reply, 0},
        {"no reply at all", stream(2), 0},
        {"reply lacks its end byte", stream(1) + cut(reply, 6), 1},
        {"reply lacks CRC and end", cut(reply, 4), 3},
        {"only status, length and echo", stream(1) + cut(reply, 3), 4},
        {"escape already read counts", cut(escaped, 6), 3},
        {"stream frame cut at the end holds no reply", stream(1) + cut(stream(1), 20), 0},
        {"length of 100 is no reply", Bytes{0x04, 0x64, 0x0D, 0x01}, 0},
        {"a status byte last may begin a reply", stream(1) + Bytes{0x04}, 2},
        {"status and length last", stream(1) + Bytes{0x05, 0x02}, 1},
        {"other bytes last", stream(1) + Bytes{0x00, 0x07}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(missingReplyBytes(c.input), c.missing) << c.what;
}

// The exchange's wait ends once the command's final answer lies whole in the input.
TEST(ReplyExtraction, FinalReplyEndsTheWaitOnlyWhenWholeAndSound) {
    const Bytes reply = {0x04, 0x02, 0x0D, 0x7F, 0x75, 0xD9, 0xFF};                // acceptance of 13
    const Bytes escaped = {0x04, 0x03, 0x0A, 0x5C, 0x5C, 0x01, 0xE4, 0x9F, 0xFF};  // data byte 5C escaped
    auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    auto withStatus = [](Bytes b, std::uint8_t status) {
        b[0] = status;
        return b;
    };
    Bytes badCrc = reply;
    badCrc[3] ^= 0x01;
    struct Case {
        const char* what;
        Bytes input;
        std::uint8_t echo;
        bool final;
    };
    const std::vector<Case> cases = {
        {"whole acceptance among the stream", stream(1) + reply + stream(1), 0x0D, true},
        {"acceptance last", stream(2) + reply, 0x0D, true},
        {"another command's answer", stream(1) + reply, 0x0E, false},
        {"stream only", stream(3), 0x0D, false},
        {"end byte still missing", stream(1) + cut(reply, 6), 0x0D, false},
        {"CRC wrong", badCrc, 0x0D, false},
        {"in progress is not final", withStatus(reply, 0x03), 0x0D, false},
        {"escaped data byte undone", escaped, 0x0A, true},
        {"escaped frame cut inside its escape", cut(escaped, 4), 0x0A, false},
    };
    for (const auto& c : cases) EXPECT_EQ(holdsFinalReply(c.input, c.echo), c.final) << c.what;
    // A refusal is final too; its CRC is that of its own bytes.
    const Bytes refusal = {0x05, 0x02, 0x04, 0x4F};
    const std::uint16_t crc = crc16(refusal);
    const Bytes whole =
        refusal + Bytes{static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8), 0xFF};
    EXPECT_TRUE(holdsFinalReply(stream(1) + whole, 0x04));
}

// A reply that echoes the command whole to its end byte but fails its CRC
// shows that the wand answered, though the answer came damaged; a sound one,
// a cut one, another command's, the stream's frames and silence show no
// damaged answer.
TEST(ReplyExtraction, ADamagedReplyIsOneWholeToItsEndWithAWrongCrc) {
    const Bytes reply = {0x04, 0x02, 0x0D, 0x7F, 0x75, 0xD9, 0xFF};                // acceptance of 13
    const Bytes escaped = {0x04, 0x03, 0x0A, 0x5C, 0x5C, 0x01, 0xE4, 0x9F, 0xFF};  // data byte 5C escaped
    auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    auto damaged = [](Bytes b, std::size_t at) {
        b[at] ^= 0x5A;
        return b;
    };
    auto withStatus = [](Bytes b, std::uint8_t status) {
        b[0] = status;
        return b;
    };
    struct Case {
        const char* what;
        Bytes input;
        std::uint8_t echo;
        bool damagedReply;
    };
    const std::vector<Case> cases = {
        {"CRC's low byte wrong, among the stream", stream(1) + damaged(reply, 4) + stream(1), 0x0D, true},
        {"CRC's high byte wrong, last", stream(2) + damaged(reply, 5), 0x0D, true},
        {"a data frame's CRC wrong", withStatus(damaged(reply, 4), 0x03), 0x0D, true},
        {"escaped data byte undone, CRC wrong", damaged(escaped, 6), 0x0A, true},
        {"sound", stream(1) + reply, 0x0D, false},
        {"another command's", damaged(reply, 4), 0x0E, false},
        {"end byte missing", cut(damaged(reply, 4), 6), 0x0D, false},
        {"stream only", stream(3), 0x0D, false},
        {"nothing", Bytes{}, 0x0D, false},
    };
    for (const auto& c : cases) EXPECT_EQ(holdsDamagedReply(c.input, c.echo), c.damagedReply) << c.what;
}
