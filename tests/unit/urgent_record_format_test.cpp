// The record of urgent programmings whose entry the stream has not placed
// yet: written and read back whole, with and without a pacemaker identified
// before; anything cut short, damaged or out of range is refused with a
// reason, never taken for a record (the next start writes an entry into a
// patient's log on its word).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdlog/checked_lines.h"
#include "commands/urgent_record_format.h"
#include "platform/workstation.h"

using namespace commands;

namespace {

// In the file this reads "28 28 23807 clear": the model, the first byte as a number of its own,
// then the other two bytes joined high byte first, 0x5C * 256 + 0xFF = 23807. The closing false
// becomes the word clear.
const UrgentAcceptance kNamedClear{{2024, 3, 5, 15, 7, 9}, UrgentNamedBefore{28, {28, 0x5C, 0xFF}, false}};
// The true at the end becomes the word statuses, and 0x04D2 is 1234. Model 6 and first byte 26
// differ, so swapping those two fields would show here, which the equal 28s of kNamedClear cannot
// reveal.
const UrgentAcceptance kNamedStatuses{{2024, 12, 31, 23, 59, 0}, UrgentNamedBefore{6, {26, 0x04, 0xD2}, true}};
// Without a pacemaker the four fields after the time are written as dashes.
const UrgentAcceptance kUnnamed{{2025, 1, 1, 0, 0, 1}, std::nullopt};

UrgentAcceptancesRead decodeText(const std::string& text) {
    // The span looks at the string's own bytes without copying them, so the text has to outlive
    // the call.
    return decodeUrgentAcceptances(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

TEST(UrgentRecordFormat, WrittenAndReadBackWhole) {
    const std::vector accepted{kNamedClear, kNamedStatuses, kUnnamed};
    const std::string text = encodeUrgentAcceptances(accepted);
    // Cutting at the last "check " keeps the value of the check out of the comparison; only the
    // title and the layout of the lines are pinned here.
    EXPECT_EQ(text.substr(0, text.rfind("check ")),
              "URGENT PROGRAMMING 1\naccepted 2024-03-05 15:07:09 28 28 23807 clear\n"
              "accepted 2024-12-31 23:59:00 6 26 1234 statuses\naccepted 2025-01-01 00:00:01 - - - -\n");
    const UrgentAcceptancesRead read = decodeText(text);
    // The next line dereferences the optional, so a refused record has to end the test here, with
    // its reason printed.
    ASSERT_TRUE(read.accepted.has_value()) << read.damage;
    EXPECT_EQ(*read.accepted, accepted);
    // An empty list still makes a record that reads back, unlike the empty text refused in the
    // next test.
    EXPECT_TRUE(decodeText(encodeUrgentAcceptances({})).accepted.has_value());
    EXPECT_EQ(urgentRecordFileName("ws1"), "UrgentProgramming.ws1.rec");
    EXPECT_EQ(urgentRecordFileName("Ws/1.."), "UrgentProgramming." + workstationFileName("Ws/1..") + ".rec");
    // On screen the day comes first and the year has two digits, unlike the 2024-03-05 of the
    // record.
    EXPECT_EQ(acceptedAtText(kNamedClear.acceptedAt), "05/03/24 15:07:09");
}

TEST(UrgentRecordFormat, AnythingButASoundRecordIsRefusedWithAReason) {
    const std::string good = encodeUrgentAcceptances(std::vector{kNamedClear, kUnnamed});
    std::string flipped = good;
    // 43807 is still a number below 65535, so no range rule would catch it; only the check can.
    flipped[good.find("23807")] = '4';  // a serial changed by a bit of damage
    // The check line is computed over the altered line, so the refusal must come from the line
    // itself and not from the check.
    const auto one = [](const std::string& line) { return withCheckLine("URGENT PROGRAMMING 1\n" + line + "\n"); };
    const std::string tooMany = [] {
        std::string body = "URGENT PROGRAMMING 1\n";
        // The <= writes one line more than the limit allows, each of them sound by itself.
        for (std::size_t k = 0; k <= kUrgentAcceptancesMax; ++k) body += "accepted 2024-03-05 15:07:09 - - - -\n";
        return withCheckLine(body);
    }();
    // Each case expects one exact reason. "cut short" stops in the middle of a line, while "no
    // check line" ends on a whole one; "too long" keeps a final line break, so it is not taken for
    // a cut.
    const struct {
        const char* name;
        std::string text;
        const char* damage;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"cut short", good.substr(0, good.find("clear")), "it is cut short"},
        {"no check line", good.substr(0, good.rfind("check ")), "its check line is missing"},
        {"a field damaged", flipped, "its check does not match"},
        {"too long", good + std::string(kUrgentRecordMaxBytes, 'x') + "\n", "it is too long"},
        {"another record", withCheckLine("THRESHOLD TEST 1\n"), "it is no record of urgent programming"},
        {"too many", tooMany, "it names too many urgent programmings"},
        {"a line of another kind", one("owed 2024-03-05 15:07:09 28 28 23807 clear"),
         "a line of it names no urgent programming"},
        // Fields the writer never writes, under a check that matches them.
        {"no month 13", one("accepted 2024-13-05 15:07:09 28 28 23807 clear"), "a field of it is out of range"},
        {"no hour 24", one("accepted 2024-03-05 24:07:09 28 28 23807 clear"), "a field of it is out of range"},
        {"a date without its zeros", one("accepted 2024-3-5 15:07:09 28 28 23807 clear"),
         "a field of it is out of range"},
        {"no model", one("accepted 2024-03-05 15:07:09 0 28 23807 clear"), "a field of it is out of range"},
        {"no serial", one("accepted 2024-03-05 15:07:09 28 28 65535 clear"), "a field of it is out of range"},
        {"an unknown word", one("accepted 2024-03-05 15:07:09 28 28 23807 maybe"), "a field of it is out of range"},
        {"statuses without a pacemaker", one("accepted 2024-03-05 15:07:09 - - - statuses"),
         "a field of it is out of range"},
        {"half a pacemaker", one("accepted 2024-03-05 15:07:09 28 - - -"), "a field of it is out of range"},
        {"a field missing", one("accepted 2024-03-05 15:07:09 28 28 23807"), "a field of it is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UrgentAcceptancesRead read = decodeText(c.text);
        EXPECT_FALSE(read.accepted.has_value());
        EXPECT_EQ(read.damage, c.damage);
    }
    // The same helper with an unaltered line is accepted, which shows that the refusals above come
    // from the changed fields.
    EXPECT_TRUE(decodeText(one("accepted 2024-03-05 15:07:09 28 28 23807 clear")).accepted.has_value());
}
