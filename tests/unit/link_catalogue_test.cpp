// Request layouts: the catalogue rows and the exact bytes of every request
// builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link/request_catalogue.h"
#include "link_bytes.h"

using namespace telemetry;
using namespace linkbytes;

namespace {

// A parameter image whose byte i holds 100 + i, so every carried byte shows
// where it came from.
Bytes patternedImage() {
    // The last byte holds 100 + 146 = 246, so nothing wraps at 256, no two bytes are equal and
    // neither escaped value (0x5C = 92, 0xFF = 255) occurs. A longer image would lose the last of
    // these properties at index 155.
    Bytes image(147);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(100 + i);
    return image;
}
// Works out the expected slice from the same rule instead of copying it out of the image, so a
// builder that reads from the wrong offset shows up as shifted values: imageBytes(19, 7) is 119 to
// 125.
Bytes imageBytes(std::size_t from, std::size_t count) {
    Bytes b;
    for (std::size_t i = from; i < from + count; ++i) b.push_back(static_cast<std::uint8_t>(100 + i));
    return b;
}

// The serial goes high byte first: 0x0D * 256 + 0x3D = 3328 + 61 = 3389.
const PacerAddress kPacer{25, 0x0D, 0x3D};  // code 25, serial 3389
const PacerAddress kNobody{25, 255, 255};

// Rows are looked up by Command and not by code, because several commands share a code. Stop,
// StopAtDiscovery and ThresholdEnd are all code 6, yet wait for 101, 50 and 60 bytes and differ in
// their watchdog use.
TEST(RequestCatalogue, RowsGiveCodeWaitAndEcho) {
    struct Row {
        Command id;
        const char* name;
        int code;
        int wait;
        int echo;
        WatchdogUse watchdog;
    };
    using W = WatchdogUse;
    // The echo equals the code in every row but PrinterEnd, where wait and echo are both 0.
    const std::vector<Row> rows = {
        {Command::ReadImage, "cmd_read", 1, 101, 1, W::Restart},
        {Command::ReadImplantInfo, "cmd_read", 1, 100, 1, W::Restart},
        {Command::Identify, "cmd_identify", 2, 101, 2, W::Restart},
        {Command::WriteParameters, "cmd_write", 4, 60, 4, W::Restart},
        {Command::WriteBlock, "cmd_write", 4, 60, 4, W::Restart},
        {Command::Stop, "cmd_stop", 6, 101, 6, W::Restart},
        {Command::StopAtDiscovery, "cmd_stop", 6, 50, 6, W::Discovery},
        {Command::ThresholdEnd, "cmd_thr_end", 6, 60, 6, W::LeaveAlone},
        {Command::ReadStatistics, "cmd_read_stat", 7, 150, 7, W::Restart},
        {Command::ResetStatistics, "cmd_reset_stat", 8, 50, 8, W::Restart},
        {Command::Reset, "cmd_reset", 9, 60, 9, W::Restart},
        {Command::ResetCheck, "cmd_reset_check", 10, 60, 10, W::Restart},
        {Command::Urgent, "cmd_urgent", 11, 60, 11, W::Restart},
        {Command::InterfaceBattery, "cmd_iface_battery", 13, 60, 13, W::LeaveAlone},
        {Command::InterfaceVersion, "cmd_iface_version", 14, 60, 14, W::LeaveAlone},
        {Command::MarkerOn, "cmd_marker_on", 17, 60, 17, W::Restart},
        {Command::StopConfirm, "cmd_stop_confirm", 18, 101, 18, W::Restart},
        {Command::StopConfirmAtDiscovery, "cmd_stop_confirm", 18, 50, 18, W::Discovery},
        {Command::GainUp, "cmd_gain_up", 20, 60, 20, W::LeaveAlone},
        {Command::GainDown, "cmd_gain_down", 21, 60, 21, W::LeaveAlone},
        {Command::MarkerOff, "cmd_marker_off", 24, 60, 24, W::Restart},
        {Command::TempStart, "cmd_temp_start", 25, 70, 25, W::Restart},
        {Command::TempEnd, "cmd_temp_end", 26, 50, 26, W::Restart},
        {Command::ThresholdStep, "cmd_thr_step", 27, 60, 27, W::Restart},
        {Command::TempEndDual, "cmd_temp_end_dual", 29, 50, 29, W::Restart},
        {Command::SetClock, "cmd_set_clock", 97, 60, 97, W::Restart},
        {Command::ReadClock, "cmd_read_clock", 98, 60, 98, W::Restart},
        {Command::Impedance, "cmd_impedance", 100, 100, 100, W::Restart},
        {Command::Activity, "cmd_activity", 101, 60, 101, W::Restart},
        {Command::PrinterText, "cmd_prn_text", 0xF5, 6, 0xF5, W::LeaveAlone},
        {Command::PrinterGraph, "cmd_prn_graph", 0xF6, 6, 0xF6, W::LeaveAlone},
        {Command::PrinterEnd, "cmd_prn_end", 0xF7, 0, 0, W::LeaveAlone},
    };
    // The loop below looks up only the ids listed here, so a command added to the catalogue alone
    // would go unnoticed without this count.
    ASSERT_EQ(rows.size(), commandCatalogue().size());
    for (const auto& r : rows) {
        const CommandSpec& s = commandSpec(r.id);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(s.id, r.id);
        EXPECT_EQ(s.name, r.name);
        EXPECT_EQ(s.code, r.code);
        EXPECT_EQ(s.waitBytes, r.wait);
        EXPECT_EQ(s.replyEcho, r.echo);
        EXPECT_EQ(s.watchdog, r.watchdog);
        // scanLimit is the last index at which an answer may start, and the reason stands three
        // bytes after the start. With 101 cells the highest start is 97, which puts the reason in
        // cell 100, the last one.
        EXPECT_LE(s.scanLimit, kRxBufSize - 4) << "the reason byte of a found answer lies inside RxBuf";
    }
}

// A request's frame holds command code, length and payload, the length counting the bytes after
// itself. wireForm adds the two CRC bytes and the end byte 0xFF: Stop is 06 03 0C 00 00 in the
// frame and gains 34 32 FF on the wire.
TEST(RequestCatalogue, FixedRequestsHaveTheirWireBytes) {
    struct Case {
        Command id;
        Bytes wire;
    };
    const std::vector<Case> cases = {
        {Command::Stop, {0x06, 0x03, 0x0C, 0x00, 0x00, 0x34, 0x32, 0xFF}},
        {Command::StopAtDiscovery, {0x06, 0x03, 0x0C, 0x00, 0x00, 0x34, 0x32, 0xFF}},
        {Command::StopConfirm, {0x12, 0x01, 0x0B, 0xC5, 0x63, 0xFF}},
        {Command::StopConfirmAtDiscovery, {0x12, 0x01, 0x0B, 0xC5, 0x63, 0xFF}},
        {Command::InterfaceBattery, {0x0D, 0x01, 0x1C, 0x41, 0x6E, 0xFF}},
        {Command::InterfaceVersion, {0x0E, 0x01, 0x0B, 0xC7, 0x55, 0xFF}},
        {Command::GainUp, {0x14, 0x02, 0x2C, 0xF1, 0x43, 0x87, 0xFF}},
        {Command::GainDown, {0x15, 0x02, 0x2C, 0xF2, 0x94, 0xC1, 0xFF}},
        {Command::ThresholdEnd, {0x06, 0x03, 0x0D, 0x10, 0x00, 0x77, 0x06, 0xFF}},
        {Command::PrinterEnd, {0xF7, 0x01, 0x01, 0x4E, 0x89, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(commandSpec(c.id).name));
        const Request r = fixedRequest(c.id);
        // Stops this test before an unbuilt request is turned into wire bytes.
        ASSERT_TRUE(r.valid());
        const std::string wire = wireForm(r.frame);
        EXPECT_EQ(Bytes(wire.begin(), wire.end()), c.wire);
    }
    // The three frames of 12 0 0 with their own command codes.
    EXPECT_EQ(fixedRequest(Command::MarkerOff).frame, (Bytes{24, 3, 12, 0, 0}));
    EXPECT_EQ(fixedRequest(Command::TempEnd).frame, (Bytes{26, 3, 12, 0, 0}));
    EXPECT_EQ(fixedRequest(Command::TempEndDual).frame, (Bytes{29, 3, 12, 0, 0}));
    // A read needs a telemetry code, a block and a count, which readImageRequest supplies. Asked
    // for one here, fixedRequest gives an invalid request and not a partial frame.
    EXPECT_FALSE(fixedRequest(Command::ReadImage).valid()) << "a read has no fixed payload";
}

TEST(RequestCatalogue, InterrogationReadByTelemetryCode) {
    // Code 25 (0x19) stands at index 7, and the last three bytes are block 0x1C, 2 and count 14
    // (0x0E). The length 0x0D is 13, the 15 bytes of the frame less the code and the length
    // itself.
    EXPECT_EQ(readImageRequest(25, 0).frame,
              (Bytes{0x01, 0x0D, 0x27, 0x02, 0x03, 0x05, 0x01, 0x19, 0x01, 0x01, 0x01, 0xF4, 0x1C, 0x02, 0x0E}));
    struct Case {
        int code;
        // Count used by the attempt before; it matters only for a code without a row of its own.
        // Code 5 asks for 12 bytes after an attempt with 12, and for 0 when there was none.
        int previous;
        int block;
        int count;
    };
    const std::vector<Case> cases = {
        {14, 0, 0x9C, 9},
        {6, 0, 0x9C, 12},
        {7, 0, 0x9C, 12},
        {8, 0, 0x9C, 12},
        {9, 0, 0x9C, 12},
        {26, 0, 0x9C, 12},
        {46, 0, 0x9C, 14},
        {12, 0, 0x1C, 16},
        {24, 0, 0x1C, 16},
        {13, 0, 0x1C, 14},
        {25, 0, 0x1C, 14},
        {27, 0, 0x1C, 14},
        {29, 0, 0x1C, 14},
        {30, 0, 0x1C, 14},
        {16, 0, 0x1C, 25},
        {19, 0, 0x1C, 25},
        {21, 0, 0x1C, 25},
        {28, 0, 0x1C, 25},
        // Codes without a row read block 0x9C with the previous attempt's count.
        {5, 0, 0x9C, 0},
        {5, 12, 0x9C, 12},
        {3, 9, 0x9C, 9},
        {200, 0, 0x9C, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Request r = readImageRequest(static_cast<std::uint8_t>(c.code), static_cast<std::uint8_t>(c.previous));
        // The checks below index up to byte 14, so a shorter frame must end the test here.
        ASSERT_EQ(r.frame.size(), 15u);
        EXPECT_EQ(r.frame[1], 13);
        EXPECT_EQ(r.frame[7], c.code);
        EXPECT_EQ(r.frame[12], c.block);
        EXPECT_EQ(r.frame[13], 2);
        EXPECT_EQ(r.frame[14], c.count);
    }
}

TEST(RequestCatalogue, IdentificationIsAlwaysTheSame) {
    // The builder takes no arguments: the request goes out before a code or serial is known, so it
    // carries neither.
    EXPECT_EQ(identifyRequest().frame, (Bytes{0x02, 0x03, 0x27, 0x02, 0x03}));
    const std::string wire = wireForm(identifyRequest().frame);
    EXPECT_EQ(Bytes(wire.begin(), wire.end()), (Bytes{0x02, 0x03, 0x27, 0x02, 0x03, 0x04, 0x9B, 0xFF}));
}

TEST(RequestCatalogue, ProgrammingCarriesTheModelsParameterBytes) {
    // The model argument picks how many parameter bytes are sent, while the header takes its code
    // from the address. That is why the frame for model 2 still carries 25.
    const Bytes image = patternedImage();
    // Model code 2 spelled out in full.
    const Bytes model2 = Bytes{4, 39, 39, 3, 3, 5, 3, 25, 0x0D, 0x3D, 1, 1, 1, 0xF4, 99, 1, 7, 1, 0xF4} +
                         imageBytes(19, 7) + Bytes{3, 7, 4, 17, 7, 1, 1, 1, 0xF4, 54, 3, 1, 5, 1, 6};
    EXPECT_EQ(programmingRequest(kPacer, 2, image).frame, model2);
    struct Case {
        int model;
        int count;
    };
    // Models without a count of their own, such as 0, 1, 14 and 99, fall back to 7 bytes.
    const std::vector<Case> cases = {
        {2, 7},   {3, 7},   {4, 7},   {5, 11},  {6, 11},  {7, 11},  {8, 11},  {10, 11}, {9, 12},
        {11, 10}, {12, 15}, {24, 15}, {13, 11}, {25, 11}, {27, 11}, {29, 11}, {30, 11}, {16, 24},
        {19, 24}, {21, 24}, {28, 24}, {0, 7},   {1, 7},   {14, 7},  {99, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const Request r = programmingRequest(kPacer, c.model, image);
        ASSERT_TRUE(r.valid());
        // Around the parameter bytes stand 17 fixed bytes after the length and 15 behind the data,
        // hence 32 + count: model 2 gives 32 + 7 = 39.
        EXPECT_EQ(r.frame[1], 32 + c.count);
        EXPECT_EQ(r.frame.size(), 2u + 32u + c.count);
        // The two 19s are different things that happen to be equal: the data starts at index 19 of
        // the frame and is taken from offset 19 of the image.
        EXPECT_EQ(Bytes(r.frame.begin() + 19, r.frame.begin() + 19 + c.count), imageBytes(19, c.count));
        EXPECT_EQ(r.frame[19 + c.count + 3], 17) << "check code";
    }
    // An image too short for the model's bytes builds nothing rather than sending other bytes.
    EXPECT_FALSE(programmingRequest(kPacer, 16, Bytes(30, 0)).valid());
    // 43 is the shortest image that serves model 16: offset 19 plus its 24 bytes.
    EXPECT_TRUE(programmingRequest(kPacer, 16, Bytes(43, 0)).valid());
}

TEST(RequestCatalogue, AddressedHeaderCarriesTheSerialOrNone) {
    const Request r = readClockRequest(kNobody);
    // The length 15 counts the serial bytes before escaping, so the escapes added on the wire do
    // not change it.
    EXPECT_EQ(r.frame, (Bytes{98, 15, 39, 3, 3, 5, 3, 25, 255, 255, 1, 1, 1, 0xF4, 209, 2, 6}));
    const std::string wire = wireForm(r.frame);
    // Serial bytes 255 are escaped on the wire like any other 0xFF.
    EXPECT_NE(wire.find("\x5C\xFF\x5C\xFF"), std::string::npos);
}

TEST(RequestCatalogue, UrgentProgrammingByModel) {
    const Bytes image = patternedImage();
    // Urgent frames carry the telemetry code without a serial, so the data starts at index 17, two
    // earlier than in programming, though still from image offset 19. The length is 30 + count,
    // here 45.
    const Bytes model12 = Bytes{11, 45, 39, 3, 3, 5, 1, 12, 1, 1, 1, 0xF4, 99, 1, 15, 1, 0xF4} + imageBytes(19, 15) +
                          Bytes{3, 15, 4, 15, 15, 1, 1, 1, 0xF4, 54, 3, 1, 5, 1, 6};
    EXPECT_EQ(urgentRequest(12, 12, image).frame, model12);
    // For model 12 the parameter count and the check code are both 15 and could be swapped unseen.
    // These models send 11 bytes, so the check code 15 stands apart from the count.
    for (int model : {5, 6, 7, 8, 10}) {
        const Request r = urgentRequest(6, model, image);
        EXPECT_EQ(r.frame[1], 41) << model;
        EXPECT_EQ(r.frame[17 + 11 + 3], 15) << model;
    }
    EXPECT_EQ(urgentRequest(24, 24, image).frame[1], 45);
    // A fixed script with neither the telemetry code nor parameter bytes in it.
    const Bytes script = {11, 30, 16, 75, 1, 1, 1, 0xF4, 76, 1, 1, 1, 0xF4, 54, 3, 1,
                          37, 67, 22, 5,  1, 6, 6, 27,   30, 1, 5, 1, 6,    19, 0, 0};
    // Models 9, 13 and 16, among others here, have parameter counts in programmingRequest and
    // still get the script, so the two builders must not share one model table.
    for (int model : {0, 2, 9, 11, 13, 16, 21, 25, 30})
        EXPECT_EQ(urgentRequest(25, model, image).frame, script) << model;
}

TEST(RequestCatalogue, ResetCheckIsCompleteForEveryModel) {
    EXPECT_EQ(resetCheckRequest(25).frame,
              (Bytes{0x0A, 0x0D, 0x27, 0x02, 0x03, 0x05, 0x01, 0x19, 0x01, 0x01, 0x01, 0xF4, 0x1C, 0x02, 0x0E}));
    // Unlike readImageRequest, block 28 and count 14 do not depend on the type. Type 16 would read
    // 25 bytes there, and type 5 has no row there at all.
    for (int type : {5, 6, 7, 8, 9, 12, 13, 14, 16, 19, 21, 24, 25, 26, 27, 28, 29, 30, 46}) {
        const Request r = resetCheckRequest(static_cast<std::uint8_t>(type));
        EXPECT_EQ(r.frame, (Bytes{10, 13, 39, 2, 3, 5, 1, static_cast<std::uint8_t>(type), 1, 1, 1, 0xF4, 28, 2, 14}))
            << type;
    }
}

TEST(RequestCatalogue, ResetScript) {
    // The run 1, 1, 1, 0xF4, 151, 3, 1, 5, 1 is sent twice, joined by 151 and closed by 6.
    EXPECT_EQ(resetRequest(kPacer).frame, (Bytes{9, 28, 39, 3, 3,   5, 3, 25, 0x0D, 0x3D, 1, 1, 1, 0xF4, 151,
                                                 3, 1,  5,  1, 151, 1, 1, 1,  0xF4, 151,  3, 1, 5, 1,    6}));
}

TEST(RequestCatalogue, RequestsOfTheOtherWindows) {
    const Bytes info = imageBytes(0, 17);
    // The year is given in full but sent as its last two digits: 2026 becomes 26 in the clock set
    // frame.
    const PacerClock clock{5, 30, 14, 24, 12, 2026};
    struct Case {
        const char* what;
        Request request;
        Bytes frame;
    };
    // The eight header bytes shared by the addressed requests; they count towards the length, so
    // the clock read has 8 + 7 = 15.
    const Bytes hdr = {39, 3, 3, 5, 3, 25, 0x0D, 0x3D};
    // Activity takes its form from the model argument, not from the address, which has code 25 in
    // all three rows. An empty printer line is still a valid frame, with length 0.
    const std::vector<Case> cases = {
        {"implant information read", addressedReadRequest(Command::ReadImplantInfo, kPacer, 219, kImplantInfoCount),
         Bytes{1, 15} + hdr + Bytes{1, 1, 1, 0xF4, 219, 2, 17}},
        {"implant information write", addressedWriteRequest(Command::WriteBlock, kPacer, 220, info),
         Bytes{4, 49} + hdr + Bytes{1, 1, 1, 0xF4, 220, 1, 17, 1, 0xF4} + info +
             Bytes{3, 17, 4, 17, 17, 1, 1, 1, 0xF4, 54, 3, 1, 5, 1, 6}},
        {"clock set", setClockRequest(kPacer, clock),
         Bytes{97, 38} + hdr + Bytes{1, 1, 1, 0xF4, 210, 1, 6, 1, 0xF4, 5, 30, 14, 24, 12, 26} +
             Bytes{3, 6, 4, 17, 6, 1, 1, 1, 0xF4, 54, 3, 1, 5, 1, 6}},
        {"clock read", readClockRequest(kPacer), Bytes{98, 15} + hdr + Bytes{1, 1, 1, 0xF4, 209, 2, 6}},
        {"statistics reset", resetStatisticsRequest(kPacer), Bytes{8, 16} + hdr + Bytes{1, 1, 1, 0xF4, 85, 7, 0, 10}},
        {"activity, model 13", activityRequest(kPacer, 13), Bytes{101, 15} + hdr + Bytes{1, 1, 1, 0xF4, 122, 2, 2}},
        {"activity, model 25", activityRequest(kPacer, 25), Bytes{101, 15} + hdr + Bytes{1, 1, 1, 0xF4, 122, 2, 2}},
        {"activity, other models", activityRequest(kPacer, 12), Bytes{101, 12} + hdr + Bytes{16, 169, 2, 1}},
        {"printer line", makeRequest(Command::PrinterText, Bytes{'A', 'B', 10}), Bytes{0xF5, 3, 'A', 'B', 10}},
        {"empty printer line", makeRequest(Command::PrinterText, Bytes{}), Bytes{0xF5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.request.frame, c.frame);
    }
    // A payload longer than the transmit buffer holds builds nothing.
    EXPECT_TRUE(makeRequest(Command::PrinterText, Bytes(147, 'x')).valid());
    EXPECT_FALSE(makeRequest(Command::PrinterText, Bytes(148, 'x')).valid());
    // The limit of 147 covers the eight header bytes too: 8 + 140 = 148 is one too many, while 8 +
    // 139 = 147 just fits.
    EXPECT_FALSE(addressedScriptRequest(Command::ThresholdStep, kPacer, Bytes(140, 1)).valid());
    EXPECT_TRUE(addressedScriptRequest(Command::ThresholdStep, kPacer, Bytes(139, 1)).valid());
}

}  // namespace
