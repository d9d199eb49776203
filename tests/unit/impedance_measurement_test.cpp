// Lead impedance measurement: the request per model, mode and bi-ventricular
// pacing byte for byte, the refusal in modes without output, the search of
// the received replies, and what every way the exchange ends shows and logs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link_bytes.h"
#include "services/impedance_measurement.h"

using namespace impedance;
using namespace linkbytes;

namespace {

// Reads pairs of hex digits and skips blanks, so "1B 27" becomes 27 and 39. The loop has no step
// of its own because it moves by one for a blank and by two for a pair. Its condition keeps a full
// pair in reach, so a single digit at the end is dropped; text that does not start as a number
// makes std::stoi throw and the test fail.
Bytes hex(const std::string& text) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return b;
}

// The frame with its CRC and end byte added, as it goes out. The script test below compares
// r.frame instead, which has neither.
std::string wire(const telemetry::Request& r) { return telemetry::wireForm(r.frame); }

// Model code, then the serial number with its high byte first: 0x04 and 0xBC are 4 * 256 + 188 =
// 1212.
const telemetry::PacerAddress kModel12{12, 0x04, 0xBC};  // serial 1212
const telemetry::PacerAddress kModel19{19, 0x07, 0x7F};  // serial 1919
const telemetry::PacerAddress kModel21{21, 0x08, 0x49};  // serial 2121

TEST(ImpedanceRequest, WorkedFramesByteForByte) {
    struct Case {
        const char* name;
        telemetry::PacerAddress pacer;
        std::int16_t model, mode;
        bool biv;
        std::string wire;  // with CRC and end byte
    };
    // The second byte counts what follows it up to the CRC: 0x1B is 27 for model 12. With
    // bi-ventricular pacing model 21 gets two more groups of three bytes for the LV, so its count
    // rises from 0x1B to 0x21 (27 to 33), and the last byte before the CRC goes from 2 to 3.
    const std::vector<Case> cases = {
        {"12 DDD", kModel12, 12, 8, false,
         "64 1B 27 03 03 05 03 0C 04 BC 01 01 01 F4 AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 02 C2 12 FF"},
        {"19 AAI", kModel19, 19, 4, false,
         "64 15 27 03 03 05 03 13 07 7F 01 01 01 F4 89 0D 10 89 0D 10 53 02 01 B8 16 FF"},
        {"21 DDD", kModel21, 21, 8, false,
         "64 1B 27 03 03 05 03 15 08 49 01 01 01 F4 8A 0D 10 8A 0D 10 89 0D 10 89 0D 10 53 02 02 19 E5 FF"},
        {"21 DDD biv", kModel21, 21, 8, true,
         "64 21 27 03 03 05 03 15 08 49 01 01 01 F4 8A 0D 10 8A 0D 10 89 0D 10 89 0D 10 88 0D 10 88 0D 10 53 02 03 "
         "07 93 FF"},
    };
    for (const auto& c : cases) {
        const auto r = impedanceRequest(c.pacer, c.model, c.mode, c.biv);
        EXPECT_EQ(r.command, telemetry::Command::Impedance) << c.name;
        const Bytes expected = hex(c.wire);
        // The string is built from the byte range and not from a C string, since the frames
        // contain zero bytes that would cut it short.
        EXPECT_EQ(wire(r), std::string(expected.begin(), expected.end())) << c.name;
    }
}

TEST(ImpedanceRequest, ScriptAfterTheStepOpeningByModelModeAndBiv) {
    struct Case {
        std::int16_t model, mode;
        bool biv;
        std::string script;  // payload bytes from 14 on
    };
    // In the newer family each channel measured has its group of three bytes sent twice: 8A for A,
    // 89 for V and 88 for LV, in that order. The last byte then gives the number of channels. The
    // older models get a fixed script for their family, whatever the mode and the bi-ventricular
    // flag say.
    const std::vector<Case> cases = {
        {25, 19, false, "AA 03 01 05 01 06 01 01 01 F4 36 0D 10 8A 0D 10 8A 0D 10 53 02 02"},
        {13, 0, true, "AA 03 01 05 01 06 01 01 01 F4 36 0D 10 8A 0D 10 8A 0D 10 53 02 02"},
        {16, 22, false, "89 0D 10 89 0D 10 53 02 01"},                   // single-chamber atrial: V channel
        {28, 5, false, "8A 0D 10 8A 0D 10 53 02 01"},                    // dual-chamber atrial: A channel
        {28, 5, true, "8A 0D 10 8A 0D 10 53 02 01"},                     // biv plays no part in atrial modes
        {21, 9, false, "89 0D 10 89 0D 10 53 02 01"},                    // VDD
        {21, 15, true, "89 0D 10 89 0D 10 88 0D 10 88 0D 10 53 02 02"},  // VDDR with LV
        {19, 21, true, "89 0D 10 89 0D 10 88 0D 10 88 0D 10 53 02 02"},
        {28, 14, false, "8A 0D 10 8A 0D 10 89 0D 10 89 0D 10 53 02 02"},  // DDDR
        {28, 14, true, "8A 0D 10 8A 0D 10 89 0D 10 89 0D 10 88 0D 10 88 0D 10 53 02 03"},
        {6, 8, true, "AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 02"},
        {5, 0, false, "AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 02"},
        {24, 8, false, "AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 02"},
        {2, 0, false, "AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 01"},
        {11, 4, false, "AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 01"},
    };
    // The address stays the same while the model changes, which shows that the script follows the
    // model argument and not the code in the address.
    const telemetry::PacerAddress pacer{9, 1, 2};
    for (const auto& c : cases) {
        const auto r = impedanceRequest(pacer, c.model, c.mode, c.biv);
        const Bytes script = hex(c.script);
        // The count is 12 plus the script, because 12 of these 14 bytes follow the count byte. A
        // script of 9 bytes gives 21, the 0x15 of the worked frame for model 19. The cast is
        // needed because a braced list does not accept a narrowing from size_t.
        const Bytes head = {100, static_cast<std::uint8_t>(12 + script.size()), 39, 3, 3, 5, 3, 9, 1, 2, 1, 1, 1, 0xF4};
        EXPECT_EQ(r.frame, head + script) << "model " << c.model << " mode " << c.mode << " biv " << c.biv;
    }
}

TEST(ImpedanceMode, ModesWithoutOutputSendNothing) {
    for (const char* mode : {"OOO", "OFF", "ODO", "OAO", "OVO"}) EXPECT_TRUE(modeWithoutOutput(mode)) << mode;
    // The names are compared exactly: lower case, a trailing blank or an empty text does not count
    // as a mode without output.
    for (const char* mode : {"VVI", "DDD", "AAIR", "VDD", "", "off", "OOO "})
        EXPECT_FALSE(modeWithoutOutput(mode)) << mode;
    // No exchange takes place, so there is nothing to log and nothing to retry: a single OK ends
    // it, and the markers are to be switched on again.
    const ImpedanceOutcome o = noOutputModeOutcome();
    EXPECT_EQ(o.boxText, "Can not measure impedance in this mode");
    EXPECT_EQ(o.button1, "OK");
    EXPECT_EQ(o.button2, "");
    EXPECT_EQ(o.icon, "info");
    EXPECT_EQ(o.onFirst, FirstButton::Ends);
    EXPECT_FALSE(o.log.has_value());
    EXPECT_TRUE(o.markersBackOn);
}

// ---- The search

// An RxBuf holding `frames` back to back from index 0, behind them `tail`.
struct Received {
    telemetry::RxBuffer rx{};
    // How far the search may read. It can exceed the size of rx, as the last search test needs.
    int extracted = 0;
};
Received received(const std::vector<Bytes>& frames, const Bytes& tail = {}) {
    Received r;
    Bytes all;
    for (const auto& f : frames) all = all + f;
    // Taken before the tail is added, so the tail lies in the buffer but outside the extracted
    // bytes.
    r.extracted = static_cast<int>(all.size());
    all = all + tail;
    // Copying stops at the end of the buffer, while extracted keeps the full count. Bytes not
    // filled stay zero.
    for (std::size_t i = 0; i < all.size() && i < r.rx.size(); ++i) r.rx[i] = all[i];
    return r;
}

ImpedanceAnswer search(const Received& r, std::int16_t model) { return findImpedanceAnswer(r.rx, r.extracted, model); }

TEST(ImpedanceSearch, FindsAcceptanceAndRefusal) {
    // The reply starts with its status (4 accepted, 5 refused), then the length and the command
    // code 100. Length 3 covers the code and two readings.
    auto a = search(received({reply({4, 3, 100, 140, 150})}), 21);
    EXPECT_EQ(a.kind, AnswerKind::Accepted);
    EXPECT_EQ(a.readings.length, 3);
    EXPECT_EQ(a.readings.d[0], 140);
    EXPECT_EQ(a.readings.d[1], 150);
    // A reading the reply did not carry stays 0.
    EXPECT_EQ(a.readings.d[2], 0);

    a = search(received({reply({4, 4, 100, 1, 2, 3})}), 28);
    EXPECT_EQ(a.kind, AnswerKind::Accepted);
    EXPECT_EQ(a.readings.d[2], 3);

    // In a refusal the byte after the command code is the reason, here 79, which later leads to
    // the question whether to interrogate.
    a = search(received({reply({5, 2, 100, 79})}), 12);
    EXPECT_EQ(a.kind, AnswerKind::Refused);
    EXPECT_EQ(a.reason, 79);

    // a sound reply of another command comes first
    a = search(received({reply({4, 1, 24}), reply({4, 2, 100, 180})}), 2);
    EXPECT_EQ(a.kind, AnswerKind::Accepted);
    EXPECT_EQ(a.readings.length, 2);
    EXPECT_EQ(a.readings.d[0], 180);
}

TEST(ImpedanceSearch, LengthsNoRuleReadsAreNoAnswer) {
    // the older families pass over an acceptance of another length and go on
    auto a = search(received({reply({4, 4, 100, 1, 2, 3}), reply({4, 3, 100, 40, 50})}), 5);
    EXPECT_EQ(a.kind, AnswerKind::Accepted);
    EXPECT_EQ(a.readings.d[0], 40);
    // The same acceptance with nothing behind it: passed over, it leaves no answer.
    EXPECT_EQ(search(received({reply({4, 4, 100, 1, 2, 3})}), 5).kind, AnswerKind::NoReply);
    // Length 1 is the command code alone, without a reading.
    EXPECT_EQ(search(received({reply({4, 1, 100})}), 12).kind, AnswerKind::NoReply);
    // the newer family takes the first acceptance, and one of a length it cannot read is an error
    EXPECT_EQ(search(received({reply({4, 5, 100, 1, 2, 3, 4})}), 21).kind, AnswerKind::NoReply);
    EXPECT_EQ(search(received({reply({4, 1, 100})}), 16).kind, AnswerKind::NoReply);
    // data (status 3) is no answer
    EXPECT_EQ(search(received({reply({3, 3, 100, 1, 2})}), 21).kind, AnswerKind::NoReply);
}

TEST(ImpedanceSearch, DamagedOrMissingFrames) {
    Bytes damaged = reply({4, 3, 100, 140, 150});
    // The five bytes are followed by two of CRC and an end byte, so index 5 is the first CRC byte.
    // Status and readings still look right, and only the check can tell that the frame is damaged.
    damaged[5] ^= 0x01;
    // BadCrc is reported for damage in the first frame. The same damage behind a sound reply ends
    // as NoReply below.
    EXPECT_EQ(search(received({damaged}), 21).kind, AnswerKind::BadCrc);
    // nothing extracted: the first frame's check fails
    EXPECT_EQ(search(received({}), 21).kind, AnswerKind::BadCrc);
    // a frame cut short by the end of what was extracted
    Bytes whole = reply({4, 3, 100, 140, 150});
    // Four of the eight bytes of the frame count as extracted, so its readings are not complete.
    Received cut = received({Bytes(whole.begin(), whole.begin() + 4)});
    EXPECT_EQ(search(cut, 21).kind, AnswerKind::BadCrc);
    // a later damaged answer is never taken
    EXPECT_EQ(search(received({reply({4, 1, 24}), damaged}), 21).kind, AnswerKind::NoReply);
}

TEST(ImpedanceSearch, ReadsOnlyWhatWasExtracted) {
    // an answer lying behind the extracted bytes (left from an earlier exchange) is not read
    const auto r = received({reply({4, 1, 24})}, reply({4, 3, 100, 140, 150}));
    // The 6 bytes extracted hold the other reply. The sound answer starts right at index 6, and
    // reading on would show old readings as new ones.
    EXPECT_EQ(search(r, 21).kind, AnswerKind::NoReply);
}

TEST(ImpedanceSearch, AnswerMustLieInsideTheReceiveBuffer) {
    // 90 bytes of other replies, then the answer: its CRC and end byte still fit
    std::vector<Bytes> frames(15, reply({4, 1, 24}));
    // A reply of three bytes takes 6 with CRC and end byte, so 15 of them fill 90. The answer
    // takes 7 and lies at 90 to 96.
    frames.push_back(reply({4, 2, 100, 150}));
    EXPECT_EQ(search(received(frames), 16).kind, AnswerKind::Accepted);
    // six bytes further on its CRC would lie past the buffer's end: not taken, nothing read past it
    frames.insert(frames.begin(), reply({4, 1, 24}));
    const Received r = received(frames);
    // The answer now starts at 96 and needs 7 bytes, so 103 are counted as extracted, more than
    // the buffer holds. This makes sure the case really tests the buffer's end and not the
    // extracted count.
    EXPECT_GT(r.extracted, static_cast<int>(r.rx.size()));
    EXPECT_EQ(search(r, 16).kind, AnswerKind::NoReply);
}

// ---- Outcomes

ImpedanceContext ctx(std::int16_t model, std::int16_t mode = 8) {
    // DDD is given in all three forms, as each rule reads the mode from its own field. Passing
    // another mode changes only the index.
    ImpedanceContext c;
    c.modelCode = model;
    c.modeIndex = mode;
    c.modeByte = 124;  // DDD of the DR family
    c.modeField = 48;  // DDD of the older dual family
    return c;
}

// Builds the answer directly, without frame or search, so that lengths which the search would pass
// over can be tried as well.
ImpedanceAnswer accepted(std::uint8_t n, std::uint8_t d1, std::uint8_t d2 = 0) {
    ImpedanceAnswer a;
    a.kind = AnswerKind::Accepted;
    a.readings.length = n;
    a.readings.d = {d1, d2, 0};
    return a;
}
ImpedanceAnswer answerOf(AnswerKind kind, std::uint8_t reason = 0) {
    ImpedanceAnswer a;
    a.kind = kind;
    a.reason = reason;
    return a;
}

TEST(ImpedanceOutcome, AcceptanceIsLoggedByFamilyAndOfferedAgain) {
    struct Case {
        const char* name;
        std::int16_t model;
        ImpedanceAnswer answer;
        std::string box;
        // Measured values of the newer family get their own entry type and the others the event
        // type. The last value is false for a measurement and true for the failures in the next
        // test.
        LogEntry log;
    };
    // Model 12 appears twice: with length 3 it is read by the per-model rule, with length 2 by the
    // one-value rule, where reading 100 gives 60 ohms and so "<< 250".
    const std::vector<Case> cases = {
        {"newer family",
         21,
         accepted(3, 140, 150),
         "AImpedance is 475 ohms \rVImpedance is 762 ohms ",
         {"AImpedance 475ohms\rVImpedance 762ohms", kEntryImpedanceNewer, false}},
        {"dual rate",
         12,
         accepted(3, 150, 200),
         "AImpedance is 358 ohms\"\r V Impedance is 819 ohms",
         {"AImpedance 358ohms\rVImpedance 819ohms:", kEntryEvent, false}},
        {"rate responsive",
         25,
         accepted(3, 100, 0),
         "Impedance is 274 ohms:",
         {"Impedance 274ohms", kEntryEvent, false}},
        // the one-value rule's own box text
        {"one value", 12, accepted(2, 100), "Impedance << 250 ohms ", {"Impedance << 250 ohms", kEntryEvent, false}},
    };
    for (const auto& c : cases) {
        const ImpedanceOutcome o = measurementOutcome(c.answer, ctx(c.model));
        EXPECT_EQ(o.boxText, c.box) << c.name;
        // A successful measurement offers Retry too, so it can be repeated at once.
        EXPECT_EQ(o.button1, "Retry") << c.name;
        EXPECT_EQ(o.button2, "Cancel") << c.name;
        EXPECT_EQ(o.icon, "info") << c.name;
        EXPECT_EQ(o.onFirst, FirstButton::Retry) << c.name;
        // Must hold before *o.log is read on the next line.
        ASSERT_TRUE(o.log.has_value()) << c.name;
        EXPECT_EQ(*o.log, c.log) << c.name;
        EXPECT_TRUE(o.markersBackOn) << c.name;
    }
    const ImpedanceOutcome o = measurementOutcome(accepted(3, 140, 150), ctx(21));
    EXPECT_EQ(o.results.a, " 475");
    EXPECT_EQ(o.results.v, " 762");
    EXPECT_EQ(o.results.lv, "NA");
}

TEST(ImpedanceOutcome, FailuresAndRefusals) {
    struct Case {
        const char* name;
        ImpedanceAnswer answer;
        std::string box;
        std::string button1, button2, icon;
        FirstButton onFirst;
        // Empty for the refusal that asks to interrogate: it is a question to the user and not a
        // failed measurement to be logged.
        std::optional<LogEntry> log;
        // False for both refusals, true for the other ways to fail.
        bool markersBackOn;
    };
    // The damaged reply and the missing one show the same box. Only the log tells them apart, by
    // the colon at the end of "Impedance Error:".
    const std::vector<Case> cases = {
        {"not interrogated", answerOf(AnswerKind::Refused, 79), "Pacemaker is not Interrogated, Interrogate?", "Yes",
         "No", "crit", FirstButton::Interrogate, std::nullopt, false},
        {"other refusal", answerOf(AnswerKind::Refused, 69), "Impedance Error", "Retry", "Cancel", "info",
         FirstButton::Retry, LogEntry{"Impedance Error", kEntryEvent, true}, false},
        {"damaged reply", answerOf(AnswerKind::BadCrc), "Impedance Error", "Retry", "Cancel", "info",
         FirstButton::Retry, LogEntry{"Impedance Error:", kEntryEvent, true}, true},
        {"no reply", answerOf(AnswerKind::NoReply), "Impedance Error", "Retry", "Cancel", "info", FirstButton::Retry,
         LogEntry{"Impedance Error", kEntryEvent, true}, true},
        {"timeout", answerOf(AnswerKind::Timeout), "Impedance Error, Timeout", "Retry", "Cancel", "info",
         FirstButton::Retry, LogEntry{"Impedance Error, Timeout", kEntryEvent, true}, true},
        // an acceptance no rule reads is an error too
        {"unreadable acceptance", accepted(5, 1, 2), "Impedance Error", "Retry", "Cancel", "info", FirstButton::Retry,
         LogEntry{"Impedance Error", kEntryEvent, true}, true},
    };
    // One model of the newer family and one older: failures are logged with the event type for
    // both, although their measurements are logged differently.
    for (std::int16_t model : {21, 12}) {
        for (const auto& c : cases) {
            const ImpedanceOutcome o = measurementOutcome(c.answer, ctx(model));
            EXPECT_EQ(o.boxText, c.box) << c.name;
            EXPECT_EQ(o.button1, c.button1) << c.name;
            EXPECT_EQ(o.button2, c.button2) << c.name;
            EXPECT_EQ(o.icon, c.icon) << c.name;
            EXPECT_EQ(o.onFirst, c.onFirst) << c.name;
            EXPECT_EQ(o.log, c.log) << c.name << " model " << model;
            EXPECT_EQ(o.markersBackOn, c.markersBackOn) << c.name;
            // A failed measurement must not leave a value behind for any channel.
            EXPECT_EQ(o.results, ChannelResults{}) << c.name;
        }
    }
}

}  // namespace
