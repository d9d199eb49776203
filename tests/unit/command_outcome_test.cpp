// What the pacemaker commands make of each answer: the interrogation's road
// through identification and stop, the failures with their texts, the write
// and reset outcomes, the read reply taken into the image, and the serial
// ranges of the elective-replacement fallback.
#include <gtest/gtest.h>

#include <vector>

#include "commands/command_outcome.h"
#include "link/request_catalogue.h"

using namespace commands;

namespace {

constexpr ReplySeen accepted{Reply::Accepted, 0};
constexpr ReplySeen refused(std::uint8_t reason) { return {Reply::Refused, reason}; }
constexpr ReplySeen badCrc{Reply::BadCrc, 0};
constexpr ReplySeen noReply{Reply::NoReply, 0};
constexpr ReplySeen linkLost{Reply::LinkLost, 0};

TEST(InterrogationStep, EachAnswerToEachRequestLeadsToItsNextStep) {
    using S = InterrogationStep;
    using T = InterrogationSent;
    struct Case {
        T sent;
        ReplySeen reply;
        S step;
    };
    const Case cases[] = {
        // the road of a fresh pacemaker
        {T::Read, refused(79), S::SendIdentify},
        {T::Identify, accepted, S::TakeIdentity},
        {T::Stop, accepted, S::SendStopConfirm},
        {T::StopConfirm, accepted, S::NewAttempt},
        {T::Read, accepted, S::TakeImage},
        // refusals of the read and the identification
        {T::Read, refused(100), S::RepositionWand},
        {T::Identify, refused(100), S::RepositionWand},
        {T::Read, refused(69), S::InterrogationError},
        {T::Identify, refused(79), S::InterrogationError},  // only the read asks for identification
        // a refused stop or confirmation is no answer the road knows
        {T::Stop, refused(100), S::TelemetryError},
        {T::StopConfirm, refused(79), S::TelemetryError},
        // damaged, unanswered, lost
        {T::Read, badCrc, S::InterrogationError},
        {T::Stop, badCrc, S::InterrogationError},
        {T::Read, noReply, S::TelemetryError},
        {T::Identify, noReply, S::TelemetryError},
        {T::Read, linkLost, S::LinkLost},
        {T::StopConfirm, linkLost, S::LinkLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "sent " << int(c.sent) << " reply " << int(c.reply.kind) << " reason " << int(c.reply.reason));
        EXPECT_EQ(interrogationStep(c.sent, c.reply), c.step);
    }
}

TEST(InterrogationStep, ReadStillRefusedAfterAnIdentificationIsAnErrorNotAnotherRound) {
    using S = InterrogationStep;
    using T = InterrogationSent;
    EXPECT_EQ(interrogationStep(T::Read, refused(79), true), S::InterrogationError);
    EXPECT_EQ(interrogationStep(T::Read, accepted, true), S::TakeImage);
    EXPECT_EQ(interrogationStep(T::Read, refused(100), true), S::RepositionWand);
}

TEST(CommandFailures, TextsAndColonsOfEachCommand) {
    struct Case {
        FailureText failure;
        int textId;
        bool colon;
    };
    const Case cases[] = {
        {*interrogationFailure(InterrogationStep::InterrogationError), 201, false},
        {*interrogationFailure(InterrogationStep::RepositionWand), 216, false},
        {*interrogationFailure(InterrogationStep::TelemetryError), 199, false},
        {commandFailure(CommandKind::Programming), 200, true},
        {commandFailure(CommandKind::Urgent), 202, true},
        {commandFailure(CommandKind::Reset), 190, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.failure.textId, c.textId);
        EXPECT_EQ(c.failure.logColon, c.colon) << c.textId;
    }
    for (InterrogationStep s : {InterrogationStep::TakeImage, InterrogationStep::SendIdentify,
                                InterrogationStep::NewAttempt, InterrogationStep::LinkLost})
        EXPECT_FALSE(interrogationFailure(s).has_value());
}

TEST(CommandStep, WritesAskToInterrogateOnlyForReason79AndResetsFailWithoutAnAnswer) {
    struct Case {
        ReplySeen reply;
        CommandStep write;
        CommandStep reset;
    };
    using C = CommandStep;
    const Case cases[] = {
        {accepted, C::Succeeded, C::Succeeded}, {refused(79), C::AskInterrogate, C::Failed},
        {refused(100), C::Failed, C::Failed},   {refused(0), C::Failed, C::Failed},
        {badCrc, C::Failed, C::Failed},         {noReply, C::ResultUnknown, C::Failed},
        {linkLost, C::LinkLost, C::LinkLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reply " << int(c.reply.kind) << " reason " << int(c.reply.reason));
        EXPECT_EQ(writeStep(c.reply), c.write);
        EXPECT_EQ(resetStep(c.reply), c.reset);
    }
}

// A read acceptance placed at `pos`: 04 n 01 code hi lo data..., CRC, FF.
telemetry::RxBuffer readReplyAt(int pos, std::uint8_t code, std::uint16_t serial, std::vector<std::uint8_t> data) {
    telemetry::RxBuffer rx{};
    std::vector<std::uint8_t> f = {
        4,    static_cast<std::uint8_t>(4 + data.size()), 1,
        code, static_cast<std::uint8_t>(serial >> 8),     static_cast<std::uint8_t>(serial & 0xFF)};
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), {0xAB, 0xCD, 0xFF});  // CRC and end byte: never image bytes
    for (std::size_t i = 0; i < f.size() && pos + i < rx.size(); ++i) rx[pos + i] = f[i];
    return rx;
}

TEST(ReadReply, CopiesIdentityAndExactlyTheCarriedParameterBytes) {
    struct Case {
        int pos;
        std::size_t count;   // parameter bytes in the reply
        std::size_t copied;  // of which the image takes
    };
    const Case cases[] = {{0, 14, 14}, {0, 9, 9}, {37, 25, 25}, {0, 30, 25}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pos " << c.pos << " count " << c.count);
        std::vector<std::uint8_t> data(c.count);
        for (std::size_t i = 0; i < c.count; ++i) data[i] = static_cast<std::uint8_t>(0x40 + i);
        const auto rx = readReplyAt(c.pos, 25, 3389, data);
        ParamImage image{};
        image.fill(0xEE);
        const auto id = takeReadReply(rx, c.pos, static_cast<std::uint8_t>(4 + c.count), image);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(id->code, 25);
        EXPECT_EQ(id->serial(), 3389);
        EXPECT_EQ(image[7], 25);
        EXPECT_EQ(image[8], 3389 >> 8);
        EXPECT_EQ(image[9], 3389 & 0xFF);
        for (std::size_t k = 0; k < kImageReadBytes; ++k) {
            const std::uint8_t want = k < c.copied ? static_cast<std::uint8_t>(0x40 + k) : 0xEE;
            EXPECT_EQ(image[19 + k], want) << "element " << 19 + k;
        }
        EXPECT_EQ(image[18], 0xEE);
        EXPECT_EQ(image[44], 0xEE);
    }
}

TEST(ReadReply, RefusesRepliesWithoutIdentityOrPastTheBuffer) {
    const auto rx = readReplyAt(0, 25, 1, {1, 2});
    ParamImage image{};
    const ParamImage before = image;
    EXPECT_FALSE(takeReadReply(rx, 0, 3, image).has_value());    // echo and code only
    EXPECT_FALSE(takeReadReply(rx, -1, 6, image).has_value());   // no position
    EXPECT_FALSE(takeReadReply(rx, 90, 14, image).has_value());  // would reach past cell 100
    EXPECT_FALSE(replyIdentity(rx, 98, 4).has_value());
    EXPECT_TRUE(replyIdentity(rx, 95, 4).has_value());  // ends exactly at cell 100
    EXPECT_EQ(image, before);
}

TEST(EriFallback, SerialRangesPickModelAndDefaults) {
    using R = DefaultRoutine;
    struct Case {
        std::int32_t serial;
        std::vector<std::int16_t> models;
        std::vector<R> routines;
    };
    const Case cases[] = {
        {41500, {10}, {R::POR_quelo}},
        {41000, {10}, {R::POR_quelo}},
        {42000, {}, {}},
        {40000, {5}, {R::POR_halvor}},
        {40999, {5}, {R::POR_halvor}},
        {8000, {}, {}},
        {8001, {9}, {R::POR_trvAM}},
        {9999, {}, {}},
        {10000, {}, {}},
        {15000, {11}, {R::POR_trvM}},
        {12000, {11}, {R::POR_trvM}},
        {20000, {}, {}},
        {7999, {2}, {R::POR_trv_4472}},
        {300, {2}, {R::POR_trv_4472}},
        {250, {2, 6}, {R::POR_trv_4472, R::POR_dadeza}},  // the later range overrides
        {0, {2, 6}, {R::POR_trv_4472, R::POR_dadeza}},
        {25000, {3}, {R::POR_trv_4172}},
        {30000, {}, {}},
        {35000, {4}, {R::POR_miroka}},
        {65534, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        const auto steps = eriFallbackSteps(c.serial);
        ASSERT_EQ(steps.size(), c.models.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].modelCode, c.models[i]);
            EXPECT_EQ(steps[i].routine, c.routines[i]);
        }
    }
    EXPECT_FALSE(eriSerialEntered(65535));
    EXPECT_TRUE(eriSerialEntered(12000));
}

}  // namespace
