// The strip's controls and ECG recording: gain and sensitivity sliders, the
// two strip sizes, the serial-number box and the recording switch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ecg/ecg_recording.h"
#include "ecg/strip_controls.h"
#include "link/link_frame.h"

namespace {

std::string wireHex(telemetry::Command c) {
    const std::string w = telemetry::wireForm(telemetry::fixedRequest(c).frame);
    std::string out;
    char cell[4];
    for (unsigned char b : w) {
        std::snprintf(cell, sizeof cell, "%s%02X", out.empty() ? "" : " ", b);
        out += cell;
    }
    return out;
}

}  // namespace

TEST(GainSlider, MovesBecomeGainCommands) {
    const std::string up = "14 02 2C F1 43 87 FF";
    const std::string down = "15 02 2C F2 94 C1 FF";
    const struct {
        int last, position;
        std::vector<std::string> frames;
    } cases[] = {
        {0, 2, {up, up}}, {2, 1, {down}}, {1, 2, {up}}, {2, 0, {down, down}}, {1, 1, {}}, {0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + "->" + std::to_string(c.position));
        std::vector<std::string> frames;
        for (telemetry::Command cmd : gainSliderCommands(c.last, c.position)) frames.push_back(wireHex(cmd));
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(SensitivitySlider, StepFollowsTheReportedGain) {
    EXPECT_EQ(sensitivityStep(0), 2);
    EXPECT_EQ(sensitivityStep(1), 4);
    EXPECT_EQ(sensitivityStep(2), 6);
    EXPECT_EQ(sensitivityStep(-1), 0);  // no gain reported yet
    // Gain 1: 0 -> 3 lowers the threshold by 12, back to 1 raises it by 8.
    const int lowered = sensitivityAfterSlider(50, 1, 0, 3);
    EXPECT_EQ(lowered, 38);
    EXPECT_EQ(sensitivityAfterSlider(lowered, 1, 3, 1), 46);
    EXPECT_EQ(sensitivityAfterSlider(80, 2, 12, 12), 80);
}

TEST(StripSize, TwoTogglesComeBack) {
    const StripPlacement small = stripPlacement(false, 40, 500, 900, 700);
    EXPECT_EQ(small.top, 543);
    EXPECT_EQ(small.height, 354);
    EXPECT_EQ(small.sizeButtonLeft, 697);
    EXPECT_EQ(small.sizeButtonTop, 543);
    const StripPlacement large = stripPlacement(true, 40, 500, 900, 700);
    EXPECT_EQ(large.top, 290);
    EXPECT_EQ(large.height, 607);
}

TEST(RecordingSerial, PrefixLettersAndNumbers) {
    using K = SerialAnswer::Kind;
    const struct {
        std::optional<std::string_view> answer;
        K kind;
        std::uint16_t serial;
    } cases[] = {
        {"C501", K::Accepted, 501},
        {"c501", K::Accepted, 501},
        {"RPCT7", K::Accepted, 7},
        {"12R5", K::Accepted, 5},
        {" 77", K::Accepted, 77},
        {"501C", K::Accepted, 0},
        {"abc", K::Accepted, 0},
        {"65535", K::Accepted, 65535},
        {"0", K::Accepted, 0},
        {"t 42 x", K::Accepted, 42},
        {"", K::Cancel, 0},
        {std::nullopt, K::Cancel, 0},
        {"70000", K::Refused, 0},
        {"65536", K::Refused, 0},
        {"-5", K::Refused, 0},
        {"12.5", K::Refused, 0},
        {"99999999999999999999999", K::Refused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer.value_or("(cancel)")));
        const SerialAnswer a = parseRecordingSerial(c.answer);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.serial, c.serial);
    }
    EXPECT_EQ(afterSerialPrefix("xRyPzCwTv"), "v");
    EXPECT_DOUBLE_EQ(leadingValue("  -3.25kg"), -3.25);
    EXPECT_DOUBLE_EQ(leadingValue("kg"), 0);
}

TEST(RecordingSwitch, OnWithATypedSerial) {
    RecordingSwitch sw;
    RecordingStep s = sw.toggle(false, false);
    EXPECT_TRUE(s.askSerial);
    EXPECT_TRUE(s.buttonPressed);
    EXPECT_FALSE(s.recordingOn);
    s = sw.answered("C501");
    ASSERT_TRUE(s.writeHeaderFor);
    EXPECT_EQ(*s.writeHeaderFor, 501);
    EXPECT_FALSE(s.adoptSerial);  // nothing changes before the log is open
    EXPECT_FALSE(s.recordingOn);
    s = sw.headerWritten(true);
    // The serial's ECG log is opened before anything starts.
    ASSERT_TRUE(s.openEcgLogFor);
    EXPECT_EQ(*s.openEcgLogFor, 501);
    EXPECT_TRUE(s.buttonPressed);
    EXPECT_FALSE(s.recordingOn);
    EXPECT_FALSE(s.adoptSerial);
    EXPECT_FALSE(s.stateText);
    EXPECT_FALSE(s.done);
    s = sw.ecgLogOpened(true);
    EXPECT_TRUE(s.recordingOn);
    EXPECT_TRUE(s.buttonPressed);
    EXPECT_EQ(s.adoptSerial.value_or(0), 501);
    EXPECT_TRUE(s.prepareEcgLog);
    EXPECT_EQ(s.stateText.value_or(0), kTextRecordingOn);
    EXPECT_TRUE(s.done);
}

TEST(RecordingSwitch, EveryOtherWay) {
    RecordingSwitch sw;
    // Off: raised, unchecked, "ECG Recording OFF" shown and logged.
    RecordingStep s = sw.toggle(true, false);
    EXPECT_FALSE(s.recordingOn);
    EXPECT_FALSE(s.buttonPressed);
    EXPECT_EQ(s.stateText.value_or(0), kTextRecordingOff);
    // Marker telemetry on: a press does nothing.
    s = sw.toggle(false, true);
    EXPECT_TRUE(s.done);
    EXPECT_FALSE(s.askSerial);
    EXPECT_FALSE(s.stateText);
    // Cancel and an empty answer: button raised, nothing written.
    for (std::optional<std::string_view> answer :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{""}}) {
        sw.toggle(false, false);
        s = sw.answered(answer);
        EXPECT_TRUE(s.done);
        EXPECT_FALSE(s.buttonPressed);
        EXPECT_FALSE(s.writeHeaderFor);
        EXPECT_FALSE(s.notice);
    }
    // A number that is no serial: refused with a message, nothing written.
    sw.toggle(false, false);
    s = sw.answered("70000");
    ASSERT_TRUE(s.notice);
    EXPECT_EQ(*s.notice, kSerialRefusedText);
    EXPECT_FALSE(s.buttonPressed);
    EXPECT_FALSE(s.writeHeaderFor);
    // The command log cannot be opened: reported, recording stays off and
    // the serial stays as it was.
    // The command log or the ECG log cannot be opened: reported, recording
    // stays off (unchecked, no "ON" logged) and the serial stays as it was.
    for (const bool headerWritten : {false, true}) {
        SCOPED_TRACE(headerWritten ? "ECG log" : "command log");
        sw.toggle(false, false);
        sw.answered("501");
        s = sw.headerWritten(headerWritten);
        if (headerWritten) s = sw.ecgLogOpened(false);
        EXPECT_TRUE(s.done);
        EXPECT_TRUE(s.reportLogOpenFailure);
        EXPECT_FALSE(s.recordingOn);
        EXPECT_FALSE(s.buttonPressed);
        EXPECT_FALSE(s.adoptSerial);
        EXPECT_FALSE(s.prepareEcgLog);
        EXPECT_FALSE(s.stateText);
    }
}
