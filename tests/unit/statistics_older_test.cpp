// Older-family statistics: requests, reply decoding, the type-9 log entry,
// the read and reset flows, the replay of logged readings.
#include <gtest/gtest.h>

#include "statistics/older_stat_log.h"
#include "statistics/older_statistics.h"
#include "statistics/stat_flows.h"
#include "statistics/stat_numbers.h"
#include "statistics_test_support.h"

using namespace statistics;
using namespace stattest;

namespace {

// Counters k = 1..9 set to the given values.
OlderCounters counters(std::initializer_list<std::int64_t> values) {
    // Values fill counters 1, 2, 3 and so on in list order, so a short list leaves the higher ones
    // unset. An unset counter differs from one set to 0: after a log round trip, counters({11})
    // comes back with 2 to 9 set to 0.
    OlderCounters c;
    int k = 1;
    for (auto v : values) c.set(k++, v);
    return c;
}

// The dual-chamber reply of the worked case: 258, 5, 6, 7, 8 | 9 (3 bytes) | 10.
const Bytes kDualData = {0, 0, 1, 2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 9, 0, 0, 0, 0x0A};

// Little-endian 4-byte counters.
Bytes le4(std::uint32_t v) {
    // Low byte first, as the single-chamber shapes carry their counters; kDualData above has the
    // high byte first.
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// The three frames of a single-chamber reply cut from its data bytes.
Bytes threeFrames(const Bytes& d, std::size_t a, std::size_t b, std::uint8_t lastStatus = 4) {
    // Here a and b are the data lengths of the first two frames and the third takes the remainder,
    // so a + b must not exceed d.size(). Each frame adds six bytes around its data: 36 data bytes
    // cut 12, 12, 12 become three frames of 18.
    return join({frame(3, 7, Bytes(d.begin(), d.begin() + a)), frame(3, 7, Bytes(d.begin() + a, d.begin() + a + b)),
                 frame(lastStatus, 7, Bytes(d.begin() + a + b, d.end()))});
}

}  // namespace

// Long and Short are read in three parts. The byte after 35 in each part matches the point where
// threeFrames cuts the reply in the tests below: 00, 11, 22 hex for 0, 17, 34 of 52 bytes, and 00,
// 0C, 18 for 0, 12, 24 of 36. The byte after 02 equals that part's data length, so requests and
// reply cuts have to change together.
TEST(OlderStatistics, RequestFramesOfEachShapeAndTheReset) {
    const struct {
        telemetry::Request request;
        const char* wire;
    } cases[] = {
        {olderStatReadRequest(kPacer, OlderShape::Dual), "07 0F 27 03 03 05 03 21 01 2C 01 01 01 F4 C9 02 1B 40 B5 FF"},
        {olderStatReadRequest(kPacer, OlderShape::Long),
         "07 38 27 03 03 05 03 21 01 2C 01 04 01 F4 35 00 10 F0 02 11 0D 27 03 03 05 03 21 01 2C 01 04 01 F4 35 "
         "11 10 DF 02 11 0D 27 03 03 05 03 21 01 2C 01 04 01 F4 35 22 11 CD 02 12 D4 EF FF"},
        {olderStatReadRequest(kPacer, OlderShape::Short),
         "07 38 27 03 03 05 03 21 01 2C 01 04 01 F4 35 00 0B F5 02 0C 0D 27 03 03 05 03 21 01 2C 01 04 01 F4 35 "
         "0C 0B E9 02 0C 0D 27 03 03 05 03 21 01 2C 01 04 01 F4 35 18 0B DD 02 0C BB 75 FF"},
        {statResetRequest(kPacer), "08 10 27 03 03 05 03 21 01 2C 01 01 01 F4 55 07 00 0A E5 41 FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(wireHex(c.request), c.wire);
}

// The last group gets no shape at all, and a read flow for such a model finishes at its start
// without sending. A code moved between groups changes both the request sent and the reply layout
// accepted.
TEST(OlderStatistics, ModelGroupsChooseTheShape) {
    for (int code : {5, 6, 7, 8, 10, 12, 24}) EXPECT_EQ(olderShape(code), OlderShape::Dual) << code;
    for (int code : {11, 13, 25, 27, 29, 30}) EXPECT_EQ(olderShape(code), OlderShape::Long) << code;
    for (int code : {1, 2, 3, 4, 9}) EXPECT_EQ(olderShape(code), OlderShape::Short) << code;
    for (int code : {16, 19, 21, 28}) EXPECT_FALSE(olderShape(code)) << code;
}

// The first argument is the highest byte, bits 32 to 39. With 0x80 in the second place the result
// is 2 to the 31st, one more than a signed 32-bit integer holds, and five bytes of 0xFF give 2 to
// the 40th less 1, so the bytes have to be widened before they are shifted.
TEST(OlderStatistics, StvalJoinsFiveBytesWithoutOverflow) {
    EXPECT_EQ(stval(0, 1, 0, 0, 0), 16777216);
    EXPECT_EQ(stval(0, 0, 0, 1, 2), 258);
    EXPECT_EQ(stval(0, 0x80, 0, 0, 0), 2147483648LL);
    EXPECT_EQ(stval(0xFF, 0xFF, 0xFF, 0xFF, 0xFF), 1099511627775LL);
    EXPECT_EQ(stval(0x12, 0, 0, 0, 0), 18LL << 32);
}

// The reply does not carry the counters in number order. Its seven values go to counters 1, 5, 6,
// 7, 4, 2 and 3 in turn: 258 to 1, then 5, 6, 7 to 5, 6, 7, then 8 to 4, the three-byte 9 to 2 and
// the final 10 to 3.
TEST(OlderStatistics, DualReplyDecodesByModel) {
    const auto r = replyOf(frame(4, 7, kDualData));
    // The ones must all be overwritten, while 77 and 99 show what happens to the two counters this
    // reply has no bytes for.
    const OlderCounters before = counters({1, 1, 1, 1, 1, 1, 1, 77, 99});
    const auto j12 = judgeOlderStatReply(12, r.rx, r.extracted, before);
    ASSERT_EQ(j12.verdict, OlderReadJudgement::Verdict::Decoded);
    EXPECT_EQ(j12.counters, counters({258, 9, 10, 8, 5, 6, 7, 77, 99}));  // 8 and 9 keep their values

    const auto j24 = judgeOlderStatReply(24, r.rx, r.extracted, before);
    ASSERT_EQ(j24.verdict, OlderReadJudgement::Verdict::Decoded);
    // Model 24 clears counter 9 where model 12 keeps the earlier 99, although both read the same
    // bytes.
    EXPECT_EQ(j24.counters.value(9), 0);
    EXPECT_EQ(j24.counters.value(4), 8);
}

// The 36 bytes are 5 for C1, 3 for C2 and 7 times 4 for the others. Cuts at 12 and 24 fall between
// counters: C1 to C3 come in the first frame, C4 to C6 in the second, C7 to C9 in the third.
TEST(OlderStatistics, ShortReplyReadsAllThreeFrames) {
    Bytes d = {10, 0, 0, 0, 0, 2, 0, 0};  // C1 (5 bytes), C2 (3 bytes)
    for (std::uint32_t v : {1u, 3u, 5u, 10u, 20u, 10u, 5u}) d = join({d, le4(v)});
    const auto r = replyOf(threeFrames(d, 12, 12));
    const auto j = judgeOlderStatReply(3, r.rx, r.extracted, {});
    ASSERT_EQ(j.verdict, OlderReadJudgement::Verdict::Decoded);
    EXPECT_EQ(j.counters, counters({10, 2, 1, 3, 5, 10, 20, 10, 5}));

    // A five-byte paced count beyond 32 bits.
    Bytes big = d;
    // Index 4 is the highest of C1's five bytes, so 1 there adds 2 to the 32nd to the 10 already
    // present, giving 4294967306.
    big[4] = 1;
    const auto rb = replyOf(threeFrames(big, 12, 12));
    EXPECT_EQ(judgeOlderStatReply(9, rb.rx, rb.extracted, {}).counters.value(1), (1LL << 32) + 10);
}

// C1 is sent as five separate four-byte terms, here 1 each, that the decoder adds up. The first
// cut, at 17, splits the fifth term (d[16..19]), and the second, at 34, splits C5, so frame data
// must be joined before any counter is read.
TEST(OlderStatistics, LongReplySumsFivePacedTermsAndJoinsAcrossFrames) {
    Bytes d;
    for (int i = 0; i < 5; ++i) d = join({d, le4(1)});                       // C1 = 5
    for (std::uint32_t v : {2u, 3u, 4u}) d = join({d, le4(v)});              // C2, C3, C4
    d = join({d, le4(67305985u)});                                           // C5 = 04 03 02 01, d[32..35]
    for (std::uint32_t v : {6u, 7u, 8u, 123456789u}) d = join({d, le4(v)});  // C6 .. C9
    ASSERT_EQ(d.size(), 52u);
    const auto r = replyOf(threeFrames(d, 17, 17));
    const auto j = judgeOlderStatReply(25, r.rx, r.extracted, {});
    ASSERT_EQ(j.verdict, OlderReadJudgement::Verdict::Decoded);
    EXPECT_EQ(j.counters, counters({5, 2, 3, 4, 67305985, 6, 7, 8, 123456789}));
    // The fifth term of C5 straddles the second and third frames.
    EXPECT_EQ(r.rx[41], 0x01);
    // Frames one and two take 17 + 6 = 23 bytes each, so the second frame's data starts at rx[26]
    // and d[32] stands at 26 + 15 = 41. The third frame begins at 46 with its data at 49, which is
    // d[34]. CRC, end byte and the next header lie between the two halves of C5.
    EXPECT_EQ(r.rx[49], 0x03);
}

// A frame still in progress (03 01 07, or with data bytes) ahead of the
// counters is passed over: each shape is read as if it were not there.
TEST(OlderStatistics, AFrameInProgressAheadOfTheCountersIsPassedOver) {
    Bytes shortData(36, 0);
    // A nonzero first byte makes C1 come out as 10, so a decoder that starts at the wrong place
    // cannot pass on zeros alone.
    shortData[0] = 10;
    Bytes longData(52, 0);
    longData[0] = 5;
    const struct {
        const char* name;
        int model;
        Bytes reply;
    } cases[] = {
        {"dual", 12, frame(4, 7, kDualData)},
        {"short", 3, threeFrames(shortData, 12, 12)},
        {"long", 25, threeFrames(longData, 17, 17)},
    };
    for (const auto& c : cases) {
        // The empty frame is six bytes long and the other eight, so passing over a fixed number of
        // bytes would not satisfy both; the length byte has to be followed.
        for (const Bytes& ahead : {frame(3, 7, {}), frame(3, 7, {0x01, 0x00})}) {
            SCOPED_TRACE(std::string(c.name) + (ahead.size() > 6 ? ", with data" : ""));
            const auto plain = replyOf(c.reply);
            const auto withProgress = replyOf(join({ahead, c.reply}));
            const auto expected = judgeOlderStatReply(c.model, plain.rx, plain.extracted, {});
            // Without this check two equally failed judgements would compare as equal.
            ASSERT_EQ(expected.verdict, OlderReadJudgement::Verdict::Decoded);
            const auto j = judgeOlderStatReply(c.model, withProgress.rx, withProgress.extracted, {});
            EXPECT_EQ(j.verdict, OlderReadJudgement::Verdict::Decoded);
            EXPECT_EQ(j.counters, expected.counters);
        }
    }
}

TEST(OlderStatistics, RepliesThatAreNotAReadingAreErrors) {
    using V = OlderReadJudgement::Verdict;
    using C = OlderReadJudgement::Cause;
    Bytes damaged = frame(4, 7, kDualData);
    // Byte 10 is data byte 7, the low byte of the second counter: 5 becomes 0x45 while the CRC
    // still belongs to the old value.
    damaged[10] ^= 0x40;
    Bytes shortData(36, 0);
    const Bytes shortReply = threeFrames(shortData, 12, 12);
    // A whole frame with status 5 means NotInterrogated for reason 79 and Refused for the other
    // reasons tried, even when data frames precede it. A third frame that is absent gives
    // Incomplete, but one that lacks its last two bytes gives BadCrc.
    const struct {
        const char* name;
        int model;
        Bytes rx;
        V verdict;
        C cause;
    } cases[] = {
        {"nothing at all", 12, {}, V::Error, C::BadCrc},
        {"damaged first frame", 12, damaged, V::Error, C::BadCrc},
        {"not interrogated", 12, frame(5, 7, {79}), V::NotInterrogated, C::None},
        {"refused, reposition", 12, frame(5, 7, {100}), V::Error, C::Refused},
        {"refused, other reason", 3, frame(5, 7, {78}), V::Error, C::Refused},
        {"refusal after data frames", 3, join({frame(3, 7, Bytes(12, 0)), frame(5, 7, {79})}), V::NotInterrogated,
         C::None},
        {"answer of another command", 12, frame(4, 1, {1, 2, 3}), V::Error, C::NoReply},
        {"short shape to a dual model", 12, shortReply, V::Error, C::UnknownShape},
        {"dual shape to a single model", 25, frame(4, 7, kDualData), V::Error, C::UnknownShape},
        {"unknown first frame", 12, frame(4, 7, {1, 2, 3}), V::Error, C::UnknownShape},
        {"two of three frames", 3, Bytes(shortReply.begin(), shortReply.begin() + 36), V::Error, C::Incomplete},
        {"third frame cut short", 3, Bytes(shortReply.begin(), shortReply.end() - 2), V::Error, C::BadCrc},
    };
    const OlderCounters before = counters({1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = replyOf(c.rx);
        const auto j = judgeOlderStatReply(c.model, r.rx, r.extracted, before);
        EXPECT_EQ(j.verdict, c.verdict);
        EXPECT_EQ(j.cause, c.cause);
        // A failed judgement hands back the earlier counters whole. With two of three short
        // frames, C1 to C6 have already arrived, yet none of them may be taken over.
        EXPECT_EQ(j.counters, before);
    }
}

// Log fields are eight characters wide, so a larger value is capped at 99999999 and not cut to its
// first digits. The cap belongs to the log only; decoding keeps 123456789 intact.
TEST(OlderStatistics, CounterFieldsSaturateAtEightDigits) {
    auto plain = [](const std::optional<std::int64_t>& v) { return unscrambleText(fieldText(counterField(v))); };
    EXPECT_EQ(plain(123456789), "99999999");
    EXPECT_EQ(plain(99999999), "99999999");
    EXPECT_EQ(plain(258), "258");
    EXPECT_EQ(plain(std::nullopt), "");
    EXPECT_EQ(fieldText(counterField(5)), std::string("\x94       ", 8));  // '5' ^ 0xA1, then blanks
}

// The entry is 60 text bytes, 16 parameter bytes, nine counter fields of 8 and one type byte: 60 +
// 16 + 72 + 1 = 149.
TEST(OlderStatistics, TypeNineEntryByteForByte) {
    const OlderCounters c = counters({258, 9, 10, 8, 5, 6, 7, 123456789, 0});
    std::vector<std::uint8_t> image(151, 0);
    // Each image byte holds its own index, so a value found in the entry names the place it was
    // copied from.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
    const LogClock when{2026, 12, 11, 14, 45, 10};
    const auto bytes = olderStatisticsEntry(c, when, image).bytes();
    ASSERT_EQ(bytes.size(), 149u);

    const std::string text = "Statistics Read OK:\r11/12/26-2:45:10 PM";
    // The text is 39 characters long, so bytes 39 to 59 are padding. Padding is a plain blank,
    // whereas blanks and the CR inside the text are XORed with 0xA1 like any other character.
    for (std::size_t i = 0; i < 60; ++i) {
        const std::uint8_t expected = i < text.size() ? static_cast<std::uint8_t>(text[i] ^ 0xA1) : ' ';
        EXPECT_EQ(bytes[i], expected) << "text byte " << i;
    }
    // The sixteen parameter bytes are image[19] to image[34].
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(bytes[60 + i], 19 + i) << "parameter byte " << i;
    const char* fields[] = {"258", "9", "10", "8", "5", "6", "7", "99999999", "0"};
    for (std::size_t k = 0; k < 9; ++k) {
        const std::string f = fields[k];
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint8_t expected = i < f.size() ? static_cast<std::uint8_t>(f[i] ^ 0xA1) : ' ';
            // Field k + 1 starts at 76 + 8k, so the ninth covers bytes 140 to 147 and the type
            // byte follows at 148. A counter of 0 is written as a digit, not left blank.
            EXPECT_EQ(bytes[76 + 8 * k + i], expected) << "field " << k + 1 << " byte " << i;
        }
    }
    EXPECT_EQ(bytes[148], 9);
}

TEST(OlderStatistics, ReplayTakesTypeNineEntriesInFileOrder) {
    auto entry = [](const OlderCounters& c, int minute, std::uint8_t type) {
        auto rec = olderStatisticsEntry(c, LogClock{2024, 3, 5, 15, minute, 9}, {});
        // Only the type is changed, so an entry with type 0 or 1 is otherwise a well-formed
        // reading and must be skipped for its type alone.
        rec.RecType = type;
        const auto b = rec.bytes();
        return std::vector<std::uint8_t>(b.begin(), b.end());
    };
    CmdLogRec noStamp;
    storeTextField(noStamp.Text, scrambleText("Statistics Read OK:"));
    storeTextField(noStamp.Cnt[0], scrambleText("x12"));
    noStamp.RecType = 9;
    const auto noStampBytes = noStamp.bytes();

    std::vector<std::vector<std::uint8_t>> records = {
        entry(counters({1, 2, 3, 4, 5, 6, 7, 8, 9}), 1, 9),
        entry({}, 2, 0),
        entry(counters({11}), 3, 9),
        entry({}, 4, 1),
        std::vector<std::uint8_t>(noStampBytes.begin(), noStampBytes.end()),
        std::vector<std::uint8_t>(100, 9),  // a last record cut short
    };
    const OlderHistory h = olderHistoryFromRecords(records);
    // Of six records the first, third and fifth count. The 100-byte one is filled with 9s but is
    // shorter than an entry, and it is dropped without setting an error.
    ASSERT_EQ(h.readings.size(), 3u);
    EXPECT_FALSE(h.error);
    EXPECT_EQ(h.readings[0].counters, counters({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(h.readings[0].stamp, "05/03/24-3:1:9 PM");
    EXPECT_EQ(h.readings[1].counters, counters({11, 0, 0, 0, 0, 0, 0, 0, 0}));  // empty fields read 0
    EXPECT_EQ(h.readings[2].stamp, " ");                                        // no CR in the text
    EXPECT_EQ(h.readings[2].counters.value(1), 0);                              // no leading number

    LogFileContents unreadable;
    unreadable.exists = true;
    unreadable.error = "Permission denied";
    const OlderHistory bad = olderHistory(unreadable);
    EXPECT_TRUE(bad.readings.empty());
    EXPECT_EQ(bad.error, "Permission denied");
}

// The caller drives the flow: start gives the request, onReply judges what came back, and the
// answer to the box goes to onRetryAnswer or onInterrogateAnswer, whichever the last action called
// for.
TEST(OlderStatisticsFlow, ReadSucceedsRetriesAndAsks) {
    OlderStatRead read(12, kPacer, {});
    FlowStep s = read.start();
    ASSERT_EQ(s.action, FlowAction::SendRequest);
    EXPECT_EQ(wireHex(s.request), "07 0F 27 03 03 05 03 21 01 2C 01 01 01 F4 C9 02 1B 40 B5 FF");

    s = read.onReply(replyOf(frame(5, 7, {100})));
    EXPECT_EQ(s.action, FlowAction::ShowError);
    EXPECT_EQ(s.logText, "Reading Statistics Error:");
    // Type 0 keeps the failed read out of the replay, which takes type 9 entries.
    EXPECT_EQ(s.logRecType, 0);
    EXPECT_EQ(s.boxTextId, 209);

    s = read.onRetryAnswer(true);
    ASSERT_EQ(s.action, FlowAction::SendRequest);
    s = read.onReply(replyOf(frame(4, 7, kDualData)));
    EXPECT_EQ(s.action, FlowAction::Succeeded);
    EXPECT_EQ(s.logText, "Statistics Read OK:");
    EXPECT_EQ(s.logRecType, 9);
    EXPECT_EQ(s.busyTextId, 165);
    EXPECT_EQ(read.counters().value(1), 258);

    OlderStatRead cancelled(12, kPacer, counters({3}));
    cancelled.start();
    EXPECT_EQ(cancelled.onReply(replyOf(frame(4, 7, {1, 2}))).action, FlowAction::ShowError);
    s = cancelled.onRetryAnswer(false);
    EXPECT_EQ(s.action, FlowAction::Finished);
    EXPECT_FALSE(cancelled.succeeded());
    // A cancelled read keeps the counters it was constructed with.
    EXPECT_EQ(cancelled.counters(), counters({3}));

    OlderStatRead asked(3, kPacer, {});
    asked.start();
    EXPECT_EQ(asked.onReply(replyOf(frame(5, 7, {79}))).action, FlowAction::AskInterrogate);
    s = asked.onInterrogateAnswer(true);
    EXPECT_EQ(s.action, FlowAction::Finished);
    // Agreeing to interrogate ends this flow; the flag passes the wish on to the caller, and the
    // read is not resumed here.
    EXPECT_TRUE(s.interrogate);

    OlderStatRead lost(3, kPacer, {});
    lost.start();
    ExchangeReply silent;
    silent.linkLost = true;
    EXPECT_EQ(lost.onReply(silent).action, FlowAction::LinkLost);

    OlderStatRead none(21, kPacer, {});  // not an older-family model: nothing to send
    EXPECT_EQ(none.start().action, FlowAction::Finished);
}

TEST(OlderStatisticsFlow, ResetConfirmsAndRetriesWithoutAskingAgain) {
    StatReset declined(kPacer);
    FlowStep s = declined.start();
    EXPECT_EQ(s.action, FlowAction::AskConfirm);
    EXPECT_EQ(s.boxTextId, 176);
    s = declined.onConfirmAnswer(false);
    EXPECT_EQ(s.action, FlowAction::Finished);
    // Declining leaves the step without a valid request, so nothing can go out.
    EXPECT_FALSE(s.request.valid());

    StatReset reset(kPacer);
    reset.start();
    s = reset.onConfirmAnswer(true);
    ASSERT_EQ(s.action, FlowAction::SendRequest);
    EXPECT_EQ(wireHex(s.request), "08 10 27 03 03 05 03 21 01 2C 01 01 01 F4 55 07 00 0A E5 41 FF");
    // Replies to the reset echo 8, where those to the read echo 7.
    s = reset.onReply(replyOf(frame(5, 8, {100})));
    EXPECT_EQ(s.action, FlowAction::ShowError);
    EXPECT_EQ(s.logText, "Statistics Reset Error:");
    EXPECT_EQ(s.boxTextId, 210);
    // The earlier confirmation still holds, so the retry leads straight to SendRequest and not
    // back to AskConfirm.
    s = reset.onRetryAnswer(true);
    EXPECT_EQ(s.action, FlowAction::SendRequest);
    // The frame in progress (status 3) is passed over and the closing status 4 makes the success.
    s = reset.onReply(replyOf(join({frame(3, 8, {0}), frame(4, 8, {})})));
    EXPECT_EQ(s.action, FlowAction::Succeeded);
    EXPECT_EQ(s.logText, "Statistics Reset OK:");
    EXPECT_EQ(s.logRecType, 0);
    EXPECT_EQ(s.busyTextId, 166);

    // A sound answer with another command's echo finishes the flow with no error box, unlike a
    // damaged one, but the reset does not count as done.
    const struct {
        const char* name;
        Bytes rx;
        FlowAction action;
    } cases[] = {
        {"not interrogated", frame(5, 8, {79}), FlowAction::AskInterrogate},
        {"damaged", {4, 1, 8, 0, 0, 0xFF}, FlowAction::ShowError},
        {"answer to another command", frame(4, 7, {1}), FlowAction::Finished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatReset r(kPacer);
        r.start();
        r.onConfirmAnswer(true);
        EXPECT_EQ(r.onReply(replyOf(c.rx)).action, c.action);
        EXPECT_FALSE(r.succeeded());
    }

    // A lost link: an entry of unknown result once the reset had gone out.
    for (const bool cutOff : {false, true}) {
        SCOPED_TRACE(cutOff ? "cut off" : "lost before sending");
        StatReset r(kPacer);
        r.start();
        r.onConfirmAnswer(true);
        ExchangeReply lost;
        lost.linkLost = true;
        // With cutOff set the pacemaker may already have acted on the reset, so the outcome is
        // logged as unknown; either way succeeded() stays false.
        lost.cutOff = cutOff;
        s = r.onReply(lost);
        EXPECT_EQ(s.action, FlowAction::LinkLost);
        EXPECT_EQ(s.logText, cutOff ? "Statistics Reset Result Unknown:" : "");
        EXPECT_FALSE(r.succeeded());
    }
}
