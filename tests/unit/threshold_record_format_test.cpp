// The record of threshold tests whose end is owed: written and read back
// whole, the Dual group's with the values its end writes back; anything cut
// short, damaged or out of range is refused with a reason, never taken for a
// record (an end sent on its word goes to a pacemaker).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdlog/checked_lines.h"
#include "platform/workstation.h"
#include "threshold/threshold_frames.h"
#include "threshold/threshold_record_format.h"

using namespace threshold;

namespace {

const OwedThresholdEnd kNewer{28, {28, 0x5C, 0xFF}, Tested::Amplitude, kVentricle, {}, {}};
// Model 6's values as it leaves the factory, and a step's write of another sensitivity.
const std::vector<std::uint8_t> kDualValues{0x65, 0x65, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x30};
const std::vector<std::uint8_t> kDualStep{0x65, 0x65, 0x49, 0x33, 0xF5, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x30};
const OwedThresholdEnd kDual{6, {26, 0x04, 0xD2}, Tested::Sensing, kAtrium, kDualValues, {kDualValues, kDualStep}};

OwedThresholdEndsRead decodeText(const std::string& text) {
    return decodeOwedThresholdEnds(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

TEST(ThresholdRecordFormat, WrittenAndReadBackWhole) {
    const std::vector ends{kNewer, kDual};
    const std::string text = encodeOwedThresholdEnds(ends);
    EXPECT_EQ(text.substr(0, text.rfind("check ")),
              "THRESHOLD TEST 1\nowed 28 28 23807 amplitude 1 -\nowed 6 26 1234 sensing 0 65654933F630369F202030 "
              "65654933F630369F202030,65654933F530369F202030\n");
    const OwedThresholdEndsRead read = decodeText(text);
    ASSERT_TRUE(read.ends.has_value()) << read.damage;
    EXPECT_EQ(*read.ends, ends);
    EXPECT_EQ(thresholdRecordFileName("ws1"), "ThresholdTest.ws1.rec");
    EXPECT_EQ(thresholdRecordFileName("Ws/1.."), "ThresholdTest." + workstationFileName("Ws/1..") + ".rec");
}

TEST(ThresholdRecordFormat, AnythingButASoundRecordIsRefusedWithAReason) {
    const std::string good = encodeOwedThresholdEnds(std::vector{kNewer, kDual});
    std::string flipped = good;
    flipped[good.find("23807")] = '4';  // a serial changed by a bit of damage
    const auto oneTest = [](const std::string& line) { return withCheckLine("THRESHOLD TEST 1\n" + line + "\n"); };
    const std::string dualValues = hexOf(kDualValues);
    const std::string dualStep = hexOf(kDualStep);
    const std::string tooMany = [] {
        std::string body = "THRESHOLD TEST 1\n";
        for (std::size_t k = 0; k <= kOwedThresholdEndsMax; ++k)
            body += "owed 28 28 " + std::to_string(k) + " amplitude 1 -\n";
        return withCheckLine(body);
    }();
    const struct {
        const char* name;
        std::string text;
        const char* damage;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"cut short", good.substr(0, good.find("sensing")), "it is cut short"},
        {"no check line", good.substr(0, good.rfind("check ")), "its check line is missing"},
        {"a field damaged", flipped, "its check does not match"},
        {"too long", good + std::string(kThresholdRecordMaxBytes, 'x') + "\n", "it is too long"},
        {"another record", withCheckLine("PENDING ENTRIES 1\n"), "it is no record of a threshold test"},
        {"too many tests", tooMany, "it names too many tests"},
        {"a line of another kind", oneTest("entry 28 28 23807 amplitude 1 -"), "a line of it names no test"},
        // Fields the writer never writes, under a check that matches them.
        {"a model without a test", oneTest("owed 99 28 23807 amplitude 1 -"), "a field of it is out of range"},
        {"no serial", oneTest("owed 28 28 65535 amplitude 1 -"), "a field of it is out of range"},
        {"an unknown test", oneTest("owed 28 28 23807 rate 1 -"), "a field of it is out of range"},
        {"a chamber out of range", oneTest("owed 28 28 23807 amplitude 3 -"), "a field of it is out of range"},
        {"the Dual group without its values", oneTest("owed 6 26 1234 sensing 0 -"), "a field of it is out of range"},
        {"the Dual group's values cut", oneTest("owed 6 26 1234 sensing 0 0A1B2C"), "a field of it is out of range"},
        // Bytes that would go to the pacemaker: a set of its model, or no record.
        {"values no set of the model", oneTest("owed 6 26 1234 sensing 0 FFFFFFFFFFFFFFFFFFFFFF " + dualStep),
         "the values its end writes back are not valid for model 6"},
        {"the earlier version's line, FF written back", oneTest("owed 7 26 3000 amplitude 1 FFFFFFFFFFFFFFFFFFFFFF"),
         "the values its end writes back are not valid for model 7"},
        {"no step's writes", oneTest("owed 6 26 1234 sensing 0 " + dualValues),
         "it does not name the values its test's steps wrote"},
        {"a step's write cut", oneTest("owed 6 26 1234 sensing 0 " + dualValues + " " + dualStep + ",656549"),
         "a field of it is out of range"},
        {"too many steps' writes", oneTest("owed 6 26 1234 sensing 0 " + dualValues + " " + [&] {
             std::string steps = dualStep;
             for (std::size_t k = 0; k < kOwedStepsMax; ++k) steps += "," + dualStep;
             return steps;
         }()),
         "a field of it is out of range"},
        {"steps' writes for a fixed end", oneTest("owed 28 28 23807 amplitude 1 - " + dualStep),
         "a field of it is out of range"},
        {"values for a fixed end", oneTest("owed 28 28 23807 amplitude 1 0A1B2C3D4E5F60718293A4"),
         "a field of it is out of range"},
        {"a field missing", oneTest("owed 28 28 23807 amplitude -"), "a field of it is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwedThresholdEndsRead read = decodeText(c.text);
        EXPECT_FALSE(read.ends.has_value());
        EXPECT_EQ(read.damage, c.damage);
    }
    EXPECT_TRUE(decodeText(oneTest("owed 28 28 23807 amplitude 1 -")).ends.has_value());
}

// The bytes a Dual group's end writes back are judged as any set the
// program sends: each model's values as it leaves the factory are a set of
// it; bytes whose fields name no value, or a set that breaks a rule of the
// family, are not.
TEST(ThresholdRecordFormat, ValuesToWriteBackAreASetOfTheirModel) {
    const struct {
        std::int16_t model;
        std::vector<std::uint8_t> values;
    } factory[] = {
        {5, {0x65, 0x55, 0x49, 0xBB, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x00}},
        {6, kDualValues},
        {7, {0x65, 0x55, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x00}},
        {8, {0x65, 0x55, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x00}},
        {10, {0x65, 0x55, 0x49, 0xDD, 0xF6, 0x21, 0x36, 0x9F, 0x20, 0x20, 0x00}},
    };
    for (const auto& f : factory) {
        SCOPED_TRACE(f.model);
        EXPECT_EQ(restoreFault(f.model, 3000, f.values), std::nullopt);
        std::vector<std::uint8_t> unknownMode = f.values;
        unknownMode[5] = static_cast<std::uint8_t>((unknownMode[5] & 0xC0) | 63);  // byte 24: no mode has code 63
        EXPECT_TRUE(restoreFault(f.model, 3000, unknownMode).has_value());
        EXPECT_TRUE(restoreFault(f.model, 3000, std::vector<std::uint8_t>(kDualWriteCount, 0xFF)).has_value());
    }
    EXPECT_TRUE(restoreFault(6, 3000, std::vector<std::uint8_t>(kDualValues.begin(), kDualValues.end() - 1)));
}
