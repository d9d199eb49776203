// Start-up values of the shell: the start-up number, the constant tables,
// the closing frames and the command groups.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "shell/command_groups.h"
#include "model/value_tables.h"
#include "shell/startup_code.h"

namespace {

TEST(StartupCode, LeadingNumberOr65535) {
    struct Case {
        std::optional<std::string_view> answer;
        std::int32_t expected;
    };
    // Results other than 65535 lie in 1 to 65534; zero, negative, too large, empty and cancelled
    // answers all give 65535, so a typed 65535 cannot be told from a failure. Spaces are skipped
    // even between digits ("12 34" is 1234), while a letter ends the number ("12ab" is 12).
    const Case cases[] = {
        {std::nullopt, 65535}, {"", 65535},      {"0", 65535},     {"abc", 65535}, {" 1234 ", 1234},       {"12ab", 12},
        {"65535", 65535},      {"65534", 65534}, {"65536", 65535}, {"-5", 65535},  {"99999999999", 65535}, {"1", 1},
        {"12 34", 1234},       {"+7", 7},        {"   ", 65535},   {"007", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseCodeNumber(c.answer), c.expected) << (c.answer ? std::string(*c.answer) : "<cancel>");
}

TEST(ConstantTables, SizesAndTellingEntries) {
    EXPECT_EQ(SlopeCodes.size(), 16u);
    EXPECT_EQ(SlopeCodes.front(), 7);
    EXPECT_EQ(SlopeCodes.back(), 110);
    EXPECT_EQ(PwCodes.size(), 20u);
    EXPECT_EQ(PwCodes[7], 10);
    EXPECT_EQ(PwCodes.back(), 49);
    EXPECT_EQ(ImpTable.size(), 61u);
    // The values dip from 493 to 484 before 500, so code must not assume that the table is sorted.
    EXPECT_EQ(ImpTable[35], 493);
    EXPECT_EQ(ImpTable[36], 484);
    EXPECT_EQ(ImpTable[37], 500);
    EXPECT_EQ(ImpTable[60], 1500);
    EXPECT_EQ(AmpTable.size(), 32u);
    EXPECT_DOUBLE_EQ(AmpTable[9], 2.3);
    EXPECT_DOUBLE_EQ(AmpTable[10], 2.4);
    EXPECT_DOUBLE_EQ(AmpTable[31], 7.5);
    // An int, because the total of 33215 is beyond the 16-bit limit of 32767.
    int sum = 0;
    for (auto v : ImpTable) sum += v;
    EXPECT_EQ(sum, 33215);  // guards every entry
}

TEST(CommandGroups, ExactlyTheirMembers) {
    // Zeros in the button arrays count as empty slots and are dropped. Comparing whole sets
    // catches a missing button as well as an extra one, whatever the order.
    std::set<int> ena, inter;
    for (int b : kPacemakerCommands.toolbarButtons)
        if (b) ena.insert(b);
    for (int b : kInterrogationAndPanel.toolbarButtons)
        if (b) inter.insert(b);
    EXPECT_EQ(ena, (std::set<int>{3, 4, 5, 6, 7, 8, 9, 11}));
    EXPECT_EQ(inter, (std::set<int>{2}));
    // Nothing is filtered here, so an empty menu name would make the comparison fail.
    std::set<std::string_view> enaMenus(kPacemakerCommands.menuItems.begin(), kPacemakerCommands.menuItems.end());
    EXPECT_EQ(enaMenus,
              (std::set<std::string_view>{"tbprog", "tbimpd", "tbmark", "tbstat", "tbtemp", "tbthresh", "act"}));
}

}  // namespace

#include "shell/file_names.h"

namespace {
TEST(FileNames, OnlyNamesEndingInPdfOrJpg) {
    struct Case {
        const char* name;
        bool viewable;
    };
    // Case does not matter, and only the end of the name counts, dot included: "pdf" fails, ".pdf"
    // passes and "x.pdf.exe" is refused.
    const Case cases[] = {{"report.PDF", true},  {"strip.JPG", true},  {"a.pdf", true}, {"b.Jpg", true},
                          {"strip.jpeg", false}, {"x.pdf.exe", false}, {"pdf", false},  {"x.jpg.lnk", false},
                          {"", false},           {".pdf", true}};
    for (const Case& c : cases) EXPECT_EQ(isViewableReportName(c.name), c.viewable) << c.name;
}
}  // namespace
