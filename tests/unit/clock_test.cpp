// The pacemaker clock: its requests byte for byte, the year byte of the PC's
// year, the clock texts, the clock in a reply, and what each reply of a Read
// and a Set leads to.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/link_frame.h"
#include "services/clock_block.h"
#include "services/clock_flow.h"

using namespace services;
using commands::Reply;
using Next = ExchangeStep::Next;

namespace {

// Turns wire bytes into text such as "62 0F 27", so a failed comparison shows readable hex. Taking
// each byte as unsigned char matters: a negative char would widen to more than two digits and
// overflow the meaning of the four-byte buffer, which holds two digits, a space and the
// terminator.
std::string hexOf(const std::string& wire) {
    std::string out;
    for (unsigned char c : wire) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    // Drops the space left after the last byte. The check is needed because pop_back on an empty
    // string is undefined.
    if (!out.empty()) out.pop_back();
    return out;
}

// Compares the output of wireForm rather than the stored frame, so the expected strings include
// escape bytes and the closing FF.
std::string wireOf(const telemetry::Request& r) { return hexOf(telemetry::wireForm(r.frame)); }

// The serial goes high byte first: 0x04 * 256 + 0xD2 = 1024 + 210 = 1234. The same three bytes, 21
// 04 D2, can be found in the expected requests below.
const telemetry::PacerAddress kPacer{0x21, 0x04, 0xD2};  // telemetry code 0x21, serial 1234
constexpr std::int16_t kNewerModel = 28;

}  // namespace

TEST(ClockRequests, ReadAndSetByteForByte) {
    const ClockRequest read = clockReadRequest(kNewerModel, kPacer);
    ASSERT_TRUE(read.valid());
    EXPECT_EQ(wireOf(read.request), "62 0F 27 03 03 05 03 21 04 D2 01 01 01 F4 D1 02 06 22 2F FF");

    const ClockRequest set = clockSetRequest(kNewerModel, kPacer, PcDateTime{2026, 12, 11, 8, 25, 40});
    ASSERT_TRUE(set.valid());
    // The PC time appears as binary bytes with seconds first: 28 19 08 is 40, 25, 8, then 0B 0C 1A
    // is 11, 12, 26. The last one is the year byte of 2026, not the full year.
    EXPECT_EQ(wireOf(set.request),
              "61 26 27 03 03 05 03 21 04 D2 01 01 01 F4 D2 01 06 01 F4 28 19 08 0B 0C 1A 03 06 04 11 06 "
              "01 01 01 F4 36 03 01 05 01 06 28 76 FF");
    EXPECT_EQ(set.request.command, telemetry::Command::SetClock);
}

// The address is chosen to hold both bytes that get a 5C put before them: 5C goes out as 5C 5C and
// FF as 5C FF, while 05 stays as it is. The closing FF is not escaped, which keeps it distinct
// from an FF in the data. The second byte is still 0F, as in the plain read, although two more
// bytes go out.
TEST(ClockRequests, AddressBytesThatNeedEscapesAreStuffed) {
    const ClockRequest read = clockReadRequest(kNewerModel, telemetry::PacerAddress{0x5C, 0x05, 0xFF});
    ASSERT_TRUE(read.valid());
    EXPECT_EQ(wireOf(read.request), "62 0F 27 03 03 05 03 5C 5C 05 5C FF 01 01 01 F4 D1 02 06 B7 BE FF");
}

TEST(ClockRequests, YearByteOfThePcYear) {
    // The cases sit at the edges of the accepted centuries. 1900 and 2000 both give 0, and 1999
    // and 2099 both give 99, so the byte alone does not tell the century. 3005 gives 5, while its
    // neighbours 2999 and 3100 give none.
    const struct {
        int year;
        std::optional<int> byte;
    } cases[] = {{1999, 99},
                 {2000, 0},
                 {2099, 99},
                 {3005, 5},
                 {1900, 0},
                 {2150, std::nullopt},
                 {1899, std::nullopt},
                 {3100, std::nullopt},
                 {2999, std::nullopt}};
    for (const auto& c : cases) {
        const auto byte = clockYearByte(c.year);
        // Must come before the values are compared: it ends the test on a mismatch, so *byte below
        // is read only when both sides hold a value.
        ASSERT_EQ(byte.has_value(), c.byte.has_value()) << c.year;
        if (c.byte) {
            EXPECT_EQ(*byte, *c.byte) << c.year;
        }
    }
}

TEST(ClockRequests, RefusedBeforeAnythingIsSent) {
    // A year without a year byte.
    const ClockRequest farYear = clockSetRequest(kNewerModel, kPacer, PcDateTime{2150, 1, 2, 3, 4, 5});
    EXPECT_FALSE(farYear.valid());
    // A refused request carries an empty frame besides its refusal, so there are no bytes to send.
    EXPECT_TRUE(farYear.request.frame.empty());
    ASSERT_TRUE(farYear.refusal);
    EXPECT_EQ(farYear.refusal->text, kClockYearRefusal);
    EXPECT_EQ(farYear.refusal->firstButton, "OK");
    EXPECT_EQ(farYear.refusal->secondButton, "");

    // Models outside the newer family keep no clock: neither read nor set goes out.
    for (std::int16_t model : {0, 2, 6, 12, 25}) {
        const ClockRequest read = clockReadRequest(model, kPacer);
        const ClockRequest set = clockSetRequest(model, kPacer, PcDateTime{2026, 12, 11, 8, 25, 40});
        EXPECT_FALSE(read.valid()) << model;
        EXPECT_FALSE(set.valid()) << model;
        ASSERT_TRUE(read.refusal && set.refusal);
        EXPECT_EQ(read.refusal->text, kClockModelRefusal);
    }
    for (std::int16_t model : {16, 19, 21, 28}) EXPECT_TRUE(clockReadRequest(model, kPacer).valid()) << model;
}

TEST(ClockTexts, PacerClockAndPcClock) {
    // The block keeps the order of the reply bytes, seconds first, while the text puts the date
    // before the time: 40, 25, 8, 5, 12, 26 reads as 5/12/26, then 8:25:40.
    const ClockBlock clock{40, 25, 8, 5, 12, 26};
    // Each number has one space before it and no zero fill, unlike the PC clock text below, which
    // pads to two digits.
    EXPECT_EQ(pacerClockText(clock), " 5/ 12/ 26-- 8: 25: 40");
    EXPECT_EQ(clockReadLogText(clock), "Date & Time  Reading OK( 5/ 12/ 26-- 8: 25: 40)");
    EXPECT_EQ(pcClockText(PcDateTime{2026, 12, 11, 8, 25, 40}, "08:25:40"), "11/12/26--08:25:40");
    // Small values show the zero fill and the order: the third value, 4, comes first as 04, then 3
    // as 03, and 2005 is cut to 05.
    EXPECT_EQ(pcClockText(PcDateTime{2005, 3, 4, 0, 0, 0}, "00:00:00"), "04/03/05--00:00:00");
}

TEST(ClockTexts, ClockFromAReply) {
    telemetry::RxBuffer rx{};
    // The six clock bytes follow three leading bytes, so the reply takes nine in total. The second
    // byte, 7, is also the length passed to clockBlockFromReply, and it covers the 98 and the six
    // clock bytes.
    const std::uint8_t reply[] = {4, 7, 98, 40, 25, 8, 5, 12, 26};
    std::copy(std::begin(reply), std::end(reply), rx.begin() + 10);
    const auto clock = clockBlockFromReply(rx, 10, 7);
    ASSERT_TRUE(clock);
    EXPECT_EQ(*clock, (ClockBlock{40, 25, 8, 5, 12, 26}));
    // Too short for six bytes, and a reply whose bytes would reach past RxBuf.
    EXPECT_FALSE(clockBlockFromReply(rx, 10, 6));
    // Nine bytes starting at size - 8 would end one past the buffer. Starting at size - 9, as in
    // the next check, they end exactly at its last byte and are accepted.
    EXPECT_FALSE(clockBlockFromReply(rx, static_cast<int>(rx.size()) - 8, 7));
    EXPECT_TRUE(clockBlockFromReply(rx, static_cast<int>(rx.size()) - 9, 7));
    EXPECT_FALSE(clockBlockFromReply(rx, -1, 7));
}

TEST(ClockRead, EachReply) {
    const ClockBlock clock{40, 25, 8, 5, 12, 26};
    const struct {
        const char* what;
        commands::ReplySeen seen;
        // The clock is handed to the run apart from the reply status, so an accepted reply can
        // still come without one. That case is asked about like a damaged reply. Codes 69 and 79
        // lead to the same result here, unlike in a Set.
        std::optional<ClockBlock> clock;
        Next next;
        std::string log;  // "" for none
        std::string asked;
    } cases[] = {
        {"accepted",
         {Reply::Accepted, 0},
         clock,
         Next::Finished,
         "Date & Time  Reading OK( 5/ 12/ 26-- 8: 25: 40)",
         ""},
        {"damaged", {Reply::BadCrc, 0}, std::nullopt, Next::Ask, "", "Date & Time Read Error"},
        {"acceptance without its clock", {Reply::Accepted, 0}, std::nullopt, Next::Ask, "", "Date & Time Read Error"},
        {"refused", {Reply::Refused, 69}, std::nullopt, Next::Ask, "Date & Time Read Error", "Date & Time Read Error"},
        {"refused, not interrogated",
         {Reply::Refused, 79},
         std::nullopt,
         Next::Ask,
         "Date & Time Read Error",
         "Date & Time Read Error"},
        {"answering nothing", {Reply::NoReply, 0}, std::nullopt, Next::Stopped, "", ""},
        {"link lost", {Reply::LinkLost, 0}, std::nullopt, Next::LinkLost, "", ""},
    };
    for (const auto& c : cases) {
        // A new run for each case, since a run remembers its last reply and would carry it into
        // the next case.
        ClockReadRun run;
        const ExchangeStep s = run.reply(c.seen, c.clock);
        EXPECT_EQ(s.next, c.next) << c.what;
        EXPECT_EQ(s.log ? s.log->text : "", c.log) << c.what;
        if (s.log) {
            EXPECT_EQ(s.log->recType, 0) << c.what;
            // Failures leave the log's header alone; the success rewrites it.
            EXPECT_EQ(s.log->skipHeader, c.next != Next::Finished) << c.what;
        }
        EXPECT_EQ(s.question ? s.question->text : "", c.asked) << c.what;
        if (s.question) {
            EXPECT_EQ(s.question->firstButton, "Retry");
            EXPECT_EQ(s.question->secondButton, "Cancel");
            EXPECT_EQ(s.question->icon, "info");
        }
        EXPECT_FALSE(s.busyText) << c.what;
    }
}

// For a damaged reply the log entry waits for the answer: reply() gives only the question, Retry
// then brings the entry together with the resend, and Cancel leaves no entry at all.
TEST(ClockRead, DamagedReplyIsLoggedOnlyWhenRetried) {
    ClockReadRun retried;
    retried.reply({Reply::BadCrc, 0}, std::nullopt);
    const ExchangeStep again = retried.answer(kAnswerFirst);
    EXPECT_EQ(again.next, Next::Send);
    ASSERT_TRUE(again.log);
    EXPECT_EQ(again.log->text, "Date & Time Read Error");
    EXPECT_TRUE(again.log->skipHeader);

    ClockReadRun cancelled;
    cancelled.reply({Reply::BadCrc, 0}, std::nullopt);
    const ExchangeStep end = cancelled.answer(kAnswerSecond);
    EXPECT_EQ(end.next, Next::Stopped);
    EXPECT_FALSE(end.log);
    // Stopping after a cancelled question still hands the commands back, so the caller must act on
    // this field even when there is nothing to log.
    EXPECT_EQ(end.commands, CommandsAfter::Restore);

    // A refusal was logged before the question: Retry sends again without another entry.
    ClockReadRun refused;
    refused.reply({Reply::Refused, 69}, std::nullopt);
    const ExchangeStep retry = refused.answer(kAnswerFirst);
    EXPECT_EQ(retry.next, Next::Send);
    EXPECT_FALSE(retry.log);
}

TEST(ClockRead, KeepsTheClockRead) {
    ClockReadRun run;
    run.reply({Reply::Accepted, 0}, ClockBlock{1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(run.clock());
    // The year is the last of the six values, matching the order of the bytes in the reply.
    EXPECT_EQ(run.clock()->year, 6);
}

// Unlike a Read, a Set logs a damaged reply at once, and its log text ends in a colon that the
// question lacks. Refusal code 79 gets its own question with Yes/No, and in this table the marker
// flag is cleared for the two refusals alone.
TEST(ClockSet, EachReply) {
    const struct {
        const char* what;
        commands::ReplySeen seen;
        Next next;
        std::string log;
        std::string asked;
        std::string buttons;
        bool clearsMarkerWasOn;
    } cases[] = {
        {"accepted", {Reply::Accepted, 0}, Next::Finished, "Set Date/timeOK", "", "", false},
        {"damaged",
         {Reply::BadCrc, 0},
         Next::Ask,
         "Setting Date and Time Error:",
         "Setting Date and Time Error",
         "Retry/Cancel",
         false},
        {"refused",
         {Reply::Refused, 69},
         Next::Ask,
         "Setting Date and Time Error",
         "Setting Date and Time Error",
         "Retry/Cancel",
         true},
        {"not interrogated",
         {Reply::Refused, 79},
         Next::Ask,
         "Pacemaker is not Interrogated",
         "Pacemaker is not Interrogated, Interrogate?",
         "Yes/No",
         true},
        {"answering nothing", {Reply::NoReply, 0}, Next::Stopped, "", "", "", false},
        {"link lost", {Reply::LinkLost, 0}, Next::LinkLost, "", "", "", false},
    };
    for (const auto& c : cases) {
        ClockSetRun run;
        const ExchangeStep s = run.reply(c.seen);
        EXPECT_EQ(s.next, c.next) << c.what;
        EXPECT_EQ(s.log ? s.log->text : "", c.log) << c.what;
        if (s.log) {
            EXPECT_EQ(s.log->recType, 0) << c.what;
            EXPECT_FALSE(s.log->skipHeader) << c.what;
        }
        EXPECT_EQ(s.question ? s.question->text : "", c.asked) << c.what;
        // Joins both button texts, so one string checks the pair, and an empty string means no
        // question was asked.
        EXPECT_EQ(s.question ? s.question->firstButton + "/" + s.question->secondButton : "", c.buttons) << c.what;
        EXPECT_EQ(s.clearMarkerWasOn, c.clearsMarkerWasOn) << c.what;
    }
    ClockSetRun lost;
    // A lost link leaves the commands as they were, whereas a finished Set restores them, as
    // checked at the end of this test.
    EXPECT_EQ(lost.reply({Reply::LinkLost, 0}).commands, CommandsAfter::Unchanged);
    // Lost after the Set went out: whether the clock was set is unknown.
    ClockSetRun cut;
    // The third value says that the Set had already gone out. Without it, as in the table above, a
    // lost link leaves no log entry; with it the doubtful result is logged, still without a
    // question.
    const ExchangeStep unknown = cut.reply({Reply::LinkLost, 0, true});
    EXPECT_EQ(unknown.next, Next::LinkLost);
    ASSERT_TRUE(unknown.log);
    EXPECT_EQ(*unknown.log, (LogEntry{"Set Date/time Result Unknown:", 0, true}));
    EXPECT_FALSE(unknown.question);
    ClockSetRun ok;
    const ExchangeStep done = ok.reply({Reply::Accepted, 0});
    EXPECT_EQ(done.busyText.value_or(""), "Set Date/timeOK");
    EXPECT_EQ(done.commands, CommandsAfter::Restore);
}

// The same answer means different things depending on the reply before it, so reply() has to come
// first: the first button sends again after code 69, but asks for an interrogation after code 79.
TEST(ClockSet, Answers) {
    ClockSetRun retry;
    retry.reply({Reply::Refused, 69});
    EXPECT_EQ(retry.answer(kAnswerFirst).next, Next::Send);

    ClockSetRun cancel;
    cancel.reply({Reply::BadCrc, 0});
    const ExchangeStep c = cancel.answer(kAnswerSecond);
    EXPECT_EQ(c.next, Next::Stopped);
    EXPECT_FALSE(c.interrogate);

    ClockSetRun yes;
    yes.reply({Reply::Refused, 79});
    const ExchangeStep y = yes.answer(kAnswerFirst);
    // Yes ends the Set instead of sending it again. The caller learns from the interrogate flag
    // that an interrogation is wanted.
    EXPECT_EQ(y.next, Next::Stopped);
    EXPECT_TRUE(y.interrogate);
    EXPECT_EQ(y.commands, CommandsAfter::Restore);

    ClockSetRun no;
    no.reply({Reply::Refused, 79});
    const ExchangeStep n = no.answer(kAnswerSecond);
    // No differs from Yes in this flag, so a caller that looked at it alone would start nothing
    // here.
    EXPECT_FALSE(n.interrogate);
    // The box closed by its close box counts as Cancel.
    ClockSetRun closed;
    closed.reply({Reply::Refused, 69});
    EXPECT_EQ(closed.answer(kAnswerClosed).next, Next::Stopped);
}
