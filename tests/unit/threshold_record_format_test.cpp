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

const OwedThresholdEnd kNewer{28, {28, 0x5C, 0xFF}, Tested::Amplitude, kVentricle, {}};
const OwedThresholdEnd kDual{
    6, {26, 0x04, 0xD2}, Tested::Sensing, kAtrium, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x93, 0xA4}};

OwedThresholdEndsRead decodeText(const std::string& text) {
    return decodeOwedThresholdEnds(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

TEST(ThresholdRecordFormat, WrittenAndReadBackWhole) {
    const std::vector ends{kNewer, kDual};
    const std::string text = encodeOwedThresholdEnds(ends);
    EXPECT_EQ(text.substr(0, text.rfind("check ")),
              "THRESHOLD TEST 1\nowed 28 28 23807 amplitude 1 -\nowed 6 26 1234 sensing 0 0A1B2C3D4E5F60718293A4\n");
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
