// Texts of the interface's own commands and the thermal printer's frames.
#include <gtest/gtest.h>

#include <string>

#include "link/interface_texts.h"
#include "link/link_frame.h"
#include "link/printer_lines.h"
#include "link_bytes.h"

using namespace telemetry;
using namespace linkbytes;

namespace {

// The first character is the sign's place, a space for zero and above or a minus below, so 57
// gives " 57" and -4 gives "-4". A whole number such as 26.0 loses its point as well.
TEST(InterfaceTexts, NumbersHaveTheSignPlaceAndNoTrailingZeros) {
    const struct {
        double value;
        const char* text;
    } rows[] = {{3.2, " 3.2"}, {57, " 57"}, {1234, " 1234"}, {0, " 0"}, {-4, "-4"}, {26.0, " 26"}, {0.5, " 0.5"}};
    for (const auto& r : rows) EXPECT_EQ(numberText(r.value), r.text) << r.value;
}

// The expected volts follow 312 / (255 - b) to one decimal: 0x9F is 159, and 312 / 96 = 3.25, a
// tie that goes to the even 3.2. At 255 the divisor would be zero, so that byte has a text of its
// own.
TEST(InterfaceTexts, BatteryVoltsRoundHalvesToEven) {
    const struct {
        std::uint8_t b;
        const char* text;
    } rows[] = {
        {0x9F, "Interface Battery: 3.2 V"},  // 3.25 -> 3.2
        {0xF3, "Interface Battery: 26 V"},   // 312 / 12
        {95, "Interface Battery: 2 V"},      // 1.95 -> 2
        {223, "Interface Battery: 9.8 V"},   // 9.75 -> 9.8
        {0, "Interface Battery: 1.2 V"},     // 1.2235
        {254, "Interface Battery: 312 V"},  {255, "Interface Battery: invalid reading"},
    };
    for (const auto& r : rows) EXPECT_EQ(batteryText(r.b, "Interface Battery"), r.text) << int(r.b);
}

TEST(InterfaceTexts, VersionReply) {
    // The serial number is the last two bytes, high byte first: 0x04 * 256 + 0xD2 = 1234.
    EXPECT_EQ(versionText({2, 5, 0x04, 0xD2}, "Interface Model", "Version", "Serial No."),
              "Interface Model= 2\rVersion= 5,Serial No. 1234");
    // Serial bytes read as unsigned, so FF FF is 65535 and not -1.
    EXPECT_EQ(versionText({0, 255, 0xFF, 0xFF}, "Interface Model", "Version", "Serial No."),
              "Interface Model= 0\rVersion= 255,Serial No. 65535");
}

TEST(InterfaceTexts, GainSetsTheBeatThreshold) {
    EXPECT_EQ(ecgSensForGain(0), 20);
    EXPECT_EQ(ecgSensForGain(1), 50);
    EXPECT_EQ(ecgSensForGain(2), 80);
    // Gains on either side of 0 to 2 must yield no threshold, not the nearest one.
    EXPECT_FALSE(ecgSensForGain(3));
    EXPECT_FALSE(ecgSensForGain(-1));
}

TEST(InterfaceTexts, ActivityTexts) {
    // The second space after the equals sign is the number's sign place.
    EXPECT_EQ(activityLogText(57, "Activity"), "Activity =  57");
    EXPECT_EQ(activityBoxText(57, "Activity"), "         Activity =  57         ");
}

// An invalid request becomes an empty string, so it cannot match an expected frame.
std::string wireOf(const Request& r) { return r.valid() ? wireForm(r.frame) : std::string(); }
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(PrinterLines, FramesOfTextAndEnd) {
    const Bytes abc = {'A', 'B', 'C'};
    EXPECT_EQ(wireOf(printerLineRequest(abc)), str({0xF5, 0x03, 0x41, 0x42, 0x43, 0x45, 0xAF, 0xFF}));
    // 5C and FF inside the text each get a 5C before them, while the count byte stays 02, the
    // length before escaping.
    const std::string escaped = wireOf(printerLineRequest(Bytes{0x5C, 0xFF}));
    ASSERT_GE(escaped.size(), 6u);
    EXPECT_EQ(escaped.substr(0, 6), str({0xF5, 0x02, 0x5C, 0x5C, 0x5C, 0xFF}));
    EXPECT_EQ(wireOf(fixedRequest(Command::PrinterEnd)), str({0xF7, 0x01, 0x01, 0x4E, 0x89, 0xFF}));
    // The limit is inclusive: a chunk of exactly kMaxPrinterChunk bytes still fits.
    EXPECT_TRUE(printerLineRequest(Bytes(kMaxPrinterChunk, 'x')).valid());
    EXPECT_FALSE(printerLineRequest(Bytes(kMaxPrinterChunk + 1, 'x')).valid());
}

// The pair may start anywhere in the reply, as at offsets 2 and 4 in the second row; adjacent or
// three apart does not count.
TEST(PrinterLines, AcknowledgementIsTheTypeTwiceTwoApart) {
    const struct {
        Bytes bytes;
        bool ack;
    } rows[] = {
        {{0xF5, 0xF5, 0xF5}, true},  {{0x06, 0x22, 0xF5, 0x01, 0xF5, 0xFF}, true},
        {{0xF5, 0xF5}, false},       {{0xF5, 0x00, 0x00, 0xF5}, false},
        {{0xF6, 0x00, 0xF6}, false}, {{}, false},
    };
    for (const auto& r : rows) EXPECT_EQ(printerAcknowledged(r.bytes, 0xF5), r.ack);
}

}  // namespace
