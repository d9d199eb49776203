// The printed forms of the command log: range answers, thermal printer lines
// and the page of the system's printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdlog/cmdlog_print.h"

namespace {

TEST(CmdLogPrint, PrinterChoice) {
    EXPECT_EQ(parsePrinterChoice("1"), LogPrinter::Thermal);
    EXPECT_EQ(parsePrinterChoice(" 2 "), LogPrinter::System);
    for (const char* other : {"", "3", "12", "one", "0"}) EXPECT_EQ(parsePrinterChoice(other), LogPrinter::None);
    EXPECT_EQ(printerChoicePrompt(), "Enter  '1'  or  '2'  to Select Printer\r1. Thermal Printer\r2. USB Printer ");
}

TEST(CmdLogPrint, RangeAnswersAgainstFiveRows) {
    using S = RecordRange::Status;
    EXPECT_EQ(recordRangePrompt(5),
              "Total no of Records =4\rPlease Enter From and To separated by '-' (e.g. 3-12) or Press Enter "
              "for ALL");
    const struct {
        const char* answer;
        S status;
        int from, to;
    } cases[] = {
        {"", S::Cancelled, 0, -1},  {"ALL", S::Ok, 0, 4},       {"all", S::Ok, 0, 4},
        {"0-4", S::Ok, 0, 4},       {" 1 - 3 ", S::Ok, 1, 3},   {"2-2", S::Ok, 2, 2},
        {"3-12", S::Refused, 0, 0}, {"4-2", S::Refused, 0, 0},  {"5-5", S::Refused, 0, 0},
        {"-3", S::Ok, 0, 3},        {"1--2", S::Refused, 0, 0}, {"3", S::Refused, 0, 0},
        {"x-y", S::Ok, 0, 0},       {"2abc-4x", S::Ok, 2, 4},   {"99999999999999-1", S::Refused, 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = parseRecordRange(c.answer, 5);
        EXPECT_EQ(r.status, c.status) << c.answer;
        if (c.status == S::Ok) {
            EXPECT_EQ(r.from, c.from) << c.answer;
            EXPECT_EQ(r.to, c.to) << c.answer;
        }
    }
    EXPECT_EQ(parseRecordRange("0-0", 0).status, S::Refused);
}

TEST(CmdLogPrint, ThermalLines) {
    const struct {
        std::string row;
        std::vector<std::string> lines;
    } cases[] = {
        // 7 + CR + 17 = 25: one line, the line break inside.
        {"Mark On\r05/03/24-3:7:9 PM", {"Mark On\r05/03/24-3:7:9 PM\n"}},
        // Padded grid rows count without their blanks.
        {"Mark On\r05/03/24-3:7:9 PM" + std::string(35, ' '), {"Mark On\r05/03/24-3:7:9 PM\n"}},
        // 16 + CR + 17: two lines.
        {"Interrogation OK\r05/03/24-3:7:9 PM", {"Interrogation OK\n", "05/03/24-3:7:9 PM\n"}},
        // A message over 25 characters: first three letters, then from its first blank.
        {"Interface connection lost here\r05/03/24-15:7:9", {"Int connection lost here\n", "05/03/24-15:7:9\n"}},
        // No blank in a long message, no line break in a long row.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r1/1", {"ABCDEFGHIJKLMNOPQRSTUVWXY\n", "1/1\n"}},
        {std::string(30, 'a') + " b", {"aaa b\n"}},
        {"", {"\n"}},
    };
    for (const auto& c : cases) EXPECT_EQ(thermalRowLines(c.row), c.lines) << c.row;

    EXPECT_EQ(thermalHeadingLines("Halvor-DR+", "C 1234", "OK"),
              (std::vector<std::string>{"MODEL - Halvor-DR+\n", "Sr No. - C 1234\n", "Bat - OK\n"}));
    EXPECT_EQ(noReplyText(0), "No Reply 1");
    EXPECT_EQ(noReplyText(2), "No Reply 3");
    EXPECT_EQ(noReplyText(-1), "No Reply");
}

TEST(CmdLogPrint, SystemPrinterPage) {
    const std::string thirty = "Interrogation OK\r05/03/24-15:7";  // 30 characters
    ASSERT_EQ(thirty.size(), 30u);
    const std::string long45 = std::string(30, 'm') + "\r" + std::string(14, 'd');
    const auto lines = printerPageLines("Halvor", " 1234", "Battery OK", {thirty + "   ", long45, " x "});
    const std::vector<std::string> expected = {
        "",
        // "Sr No. - " at column 6 + 15 = 21, the line starting at column 5.
        "MODEL - Halvor  Sr No. -  1234",
        "Battery OK",
        "",
        "Interrogation OK" + std::string(15, ' ') + "05/03/24-15:7",
        std::string(30, 'm') + "   " + std::string(14, 'd'),
        "x",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(expected[1].find("Sr No."), 21u - 5u);
}

}  // namespace
