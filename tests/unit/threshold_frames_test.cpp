// The frames of the threshold test byte for byte, with the pacemaker
// 21 01 2C (telemetry code, serial high, serial low) and the image bytes
// 10 11 12 ... from element 19 on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "link/link_frame.h"
#include "threshold/threshold_frames.h"

namespace {

using namespace threshold;

// Renders raw frame bytes as text such as "06 03 0C", so a mismatch can be read off the test
// output. The loop variable is unsigned because a negative char would be widened and print as
// FFFFFFxx. The buffer holds exactly two digits, a space and the terminator.
std::string hex(const std::string& wire) {
    std::string s;
    char b[4];
    for (unsigned char c : wire) {
        std::snprintf(b, sizeof b, "%02X ", c);
        s += b;
    }
    // Drops the separator after the last byte; the guard is needed because pop_back on an empty
    // string is undefined.
    if (!s.empty()) s.pop_back();
    return s;
}

std::string wireOf(const telemetry::Request& r) { return hex(telemetry::wireForm(r.frame)); }

// The size test must come first: with a tail longer than s the subtraction would wrap and compare
// would throw.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Common starting point for the cases. The image bytes differ from one another (element 20 is
// 0x11, element 21 is 0x12), so a frame that picks the wrong element shows up. Elements below 19
// keep their default.
FrameInputs inputs(std::int16_t model) {
    FrameInputs in;
    in.modelCode = model;
    in.pacer = {0x21, 0x01, 0x2C};
    for (std::size_t i = 19; i < in.image.size(); ++i) in.image[i] = static_cast<std::uint8_t>(0x10 + (i - 19));
    in.serialLabel = " 3389";
    return in;
}

TEST(ThresholdFrames, DualWriteFrameIsTheSameForEveryStep) {
    FrameInputs in = inputs(6);
    in.tested = Tested::PulseWidth;
    const std::string first = wireOf(crcheck(in));
    // Only the running flag changes between the two calls, so this model must get the same bytes
    // for the first step and for later ones.
    in.running = true;
    EXPECT_EQ(wireOf(crcheck(in)), first);
    EXPECT_EQ(first,
              "04 2B 27 03 03 05 03 21 01 2C 01 01 01 F4 63 01 0B 01 F4 "
              "10 11 12 13 14 15 16 17 18 19 1A 03 0B 04 11 0B 01 01 01 F4 36 03 01 05 01 06 B0 BA FF");
}

TEST(ThresholdFrames, FirstStepFramesByGroup) {
    struct Case {
        std::int16_t model;
        int chamber;
        // Expected end of the wire form, closing bytes included; an empty string skips that check.
        std::size_t n;
        std::string tail;
    };
    const Case cases[] = {
        {12, kVentricle, 57, "06 30 EB 5C FF FF"},  // DR
        {28, kVentricle, 60, "01 06 36 36 D1 FF"},  // N, ventricle: chamber byte 54
        {2, kNoChamber, 56, ""},                    // Single, code below 5
        {9, kNoChamber, 61, ""},
        {11, kNoChamber, 59, ""},
        {25, kNoChamber, 54, ""},  // SR
    };
    for (const Case& c : cases) {
        FrameInputs in = inputs(c.model);
        in.tested = Tested::Amplitude;
        in.chamber = c.chamber;
        const telemetry::Request r = thrFirstFrame(in);
        ASSERT_TRUE(r.valid()) << c.model;
        EXPECT_EQ(r.frame[0], 27);
        EXPECT_EQ(r.frame[1], c.n) << c.model;
        // Element 1 counts the bytes after itself, hence the two extra for elements 0 and 1. The
        // closing bytes are added by wireForm and are not in frame.
        EXPECT_EQ(r.frame.size(), c.n + 2) << c.model;
        EXPECT_EQ(r.frame[14], c.model == 25 ? 90 : 116) << "block of " << c.model;
        // The last byte repeats the position of the script's last 40, less one.
        const auto mark = std::find(r.frame.rbegin(), r.frame.rend(), 40);
        // Turns the reverse iterator into a forward index: rend minus mark is the index plus one.
        // If no 40 is present this gives -1, and the comparison below fails because a byte cannot
        // equal -2.
        const auto markAt = static_cast<int>(r.frame.rend() - mark) - 1;
        EXPECT_EQ(r.frame.back(), markAt - 1) << c.model;
        if (!c.tail.empty()) {
            EXPECT_TRUE(endsWith(wireOf(r), c.tail)) << wireOf(r);
        }
    }
}

TEST(ThresholdFrames, NewerFirstStepChamberByte) {
    struct Case {
        int chamber;
        std::int16_t mode;
        Tested tested;
        std::uint8_t byte;
    };
    // The mode outranks the chamber: VVI gives the ventricle's 54 even for the atrium, and AAI
    // gives 53 even for the left ventricle. Only in DDD does the chamber decide, and with nothing
    // tested the byte is 1.
    const Case cases[] = {
        {kVentricle, kModeDDD, Tested::Amplitude, 54},     {kAtrium, kModeVVI, Tested::Amplitude, 54},
        {kAtrium, kModeDDD, Tested::Amplitude, 53},        {kLeftVentricle, kModeAAI, Tested::Amplitude, 53},
        {kLeftVentricle, kModeDDD, Tested::Amplitude, 55}, {kVentricle, kModeDDD, Tested::None, 1},
    };
    for (const Case& c : cases) {
        FrameInputs in = inputs(21);
        in.chamber = c.chamber;
        in.working.lmo = c.mode;
        in.tested = c.tested;
        const telemetry::Request r = thrFirstFrame(in);
        EXPECT_EQ(r.frame[49], c.byte) << "chamber " << c.chamber << " mode " << c.mode;
    }
}

TEST(ThresholdFrames, StepFramesOfTheIssue) {
    // DR, ventricle, amplitude index 11 (tag 204, low six bits 12).
    FrameInputs dr = inputs(12);
    dr.running = true;
    dr.tested = Tested::Amplitude;
    dr.chamber = kVentricle;
    // Index 11 gives 204 & 63 = 12, and the ventricle flag 128 makes it 0x8C, element 8 of the
    // frame. Its check byte is 211 - 140 = 71, the 0x47 at element 13. The last 0x28 stands at
    // element 19, so the frame ends in 0x12, which is 18.
    dr.working.lvm = 11;
    const std::string drWire = wireOf(crcheck(dr));
    EXPECT_EQ(drWire,
              "1B 1B 10 2D 01 01 01 F4 8C 01 01 01 F4 47 03 01 05 01 06 28 10 8B 03 01 05 01 06 06 12 89 17 FF");

    // N, sensitivity, ventricle, from the top of the table.
    FrameInputs n = inputs(28);
    n.running = true;
    n.tested = Tested::Sensing;
    n.chamber = kVentricle;
    n.working.lmo = kModeDDD;
    n.working.lstv = 15;
    const telemetry::Request nr = crcheck(n);
    EXPECT_EQ(nr.frame[1], 24);
    EXPECT_EQ(nr.frame[3], kRegisterSensitivity);
    // 15 with the ventricle flag 0x80.
    EXPECT_EQ(nr.frame[8], 0x8F);
    EXPECT_TRUE(endsWith(wireOf(nr), "51 41 FF")) << wireOf(nr);

    // SR, pulse width: the image byte itself (code 5 of pulse-width index 3).
    FrameInputs sr = inputs(25);
    sr.running = true;
    sr.tested = Tested::PulseWidth;
    // Replaces the 0x11 set by inputs(). The byte reappears at element 11 of the frame, behind
    // register code 0x17 at element 4.
    sr.image[20] = 0x05;
    const std::string srWire = wireOf(crcheck(sr));
    EXPECT_EQ(srWire, "1B 11 0D 10 17 02 01 01 01 01 F4 05 28 10 5B 02 01 06 0B C6 BA FF");
}

// For model 25 with labels 1500 and 1999 the top two bits are recomputed as the sum of the three
// lower two-bit fields, modulo 4. For 0xC5 the fields are 1 + 1 + 0 = 2, giving 0x80 | 0x05 =
// 0x85. Otherwise the last argument decides: true clears the top two bits, false leaves the byte
// as it was.
TEST(ThresholdFrames, SrImageByteOfModel25DependsOnTheSerialLabel) {
    EXPECT_EQ(srImageByte(25, " 1500", 0xC5, true), 0x85);
    EXPECT_EQ(srImageByte(25, " 1500", 0xC5, false), 0x85);
    EXPECT_EQ(srImageByte(25, " 2000", 0xC5, true), 0x05);
    EXPECT_EQ(srImageByte(25, " 2000", 0xC5, false), 0xC5);
    EXPECT_EQ(srImageByte(25, " 999", 0xC5, false), 0xC5);
    EXPECT_EQ(srImageByte(13, " 1500", 0xC5, true), 0x05);  // other SR models never
    // 0x3F: fields 3 + 3 + 3 = 9, modulo 4 = 1.
    EXPECT_EQ(srImageByte(25, " 1999", 0x3F, true), 0x7F);

    FrameInputs sr = inputs(25);
    sr.running = true;
    sr.tested = Tested::Amplitude;
    sr.serialLabel = " 1500";
    // Amplitude takes image element 21, where pulse width takes element 20. The 0x05 expected for
    // label 2000 shows that crcheck asks for the top bits to be cleared here.
    sr.image[21] = 0xC5;
    EXPECT_EQ(crcheck(sr).frame[11], 0x85);
    sr.serialLabel = " 2000";
    EXPECT_EQ(crcheck(sr).frame[11], 0x05);
}

TEST(ThresholdFrames, ValueBytesAndRegisters) {
    struct Case {
        const char* what;
        std::int16_t model;
        Tested tested;
        int chamber;
        std::int16_t mode;
        ParamSet w;
        std::uint8_t reg;
        std::uint8_t value;
    };
    // Builds a ParamSet with one field changed, so each row names just the parameter it is about.
    auto set = [](auto f) {
        ParamSet p;
        f(p);
        return p;
    };
    // DR keeps six bits of the table entry and N five bits of the index for amplitude; the chamber
    // is then added as 128 for the ventricle, 64 for the left ventricle and nothing for the
    // atrium. So entry 228 becomes 36 + 128 = 164, and index 35 in the left ventricle becomes 3 +
    // 64 = 67.
    const Case cases[] = {
        {"DR V amp 32 uses entry 35", 12, Tested::Amplitude, kVentricle, kModeDDD, set([](ParamSet& p) { p.lvm = 32; }),
         45, (228 & 63) | 128},
        {"DR V amp 35 uses entry 47", 12, Tested::Amplitude, kVentricle, kModeDDD, set([](ParamSet& p) { p.lvm = 35; }),
         45, (224 & 63) | 128},
        {"DR A amp without flag", 24, Tested::Amplitude, kAtrium, kModeDDD, set([](ParamSet& p) { p.lam = 11; }), 45,
         12},
        {"DR A pw without flag", 12, Tested::PulseWidth, kAtrium, kModeDDD, set([](ParamSet& p) { p.lp = 6; }), 23, 6},
        {"DR V pw", 12, Tested::PulseWidth, kVentricle, kModeDDD, set([](ParamSet& p) { p.lvp = 6; }), 23, 0x86},
        {"DR V sens", 12, Tested::Sensing, kVentricle, kModeDDD, set([](ParamSet& p) { p.lstv = 5; }), 26, 0x85},
        {"N LV amp", 21, Tested::Amplitude, kLeftVentricle, kModeDDD, set([](ParamSet& p) { p.Lv2a = 35; }), 45,
         (35 & 31) | 64},
        {"N LV pw", 21, Tested::PulseWidth, kLeftVentricle, kModeDDD, set([](ParamSet& p) { p.lv2pw = 4; }), 23,
         4 | 64},
        {"N VVI amp goes to the ventricle", 16, Tested::Amplitude, kAtrium, kModeVVI,
         set([](ParamSet& p) { p.lvm = 9; }), 45, 9 | 128},
        {"N atrial amp", 28, Tested::Amplitude, kAtrium, kModeAAI, set([](ParamSet& p) { p.lam = 40; }), 45, 40 & 31},
        {"N sens in LV: amplitude stays", 21, Tested::Sensing, kLeftVentricle, kModeDDD,
         set([](ParamSet& p) { p.Lv2a = 3; }), 45, 3 | 64},
        {"Single amp", 2, Tested::Amplitude, kNoChamber, kModeVVI, set([](ParamSet& p) { p.lam = 15; }), 45, 192 & 63},
        {"Single pw", 3, Tested::PulseWidth, kNoChamber, kModeVVI, set([](ParamSet& p) { p.lp = 9; }), 23, 15},
        {"Single sens", 4, Tested::Sensing, kNoChamber, kModeVVI, set([](ParamSet& p) { p.lstt = 2; }), 26, 160 / 32},
    };
    for (const Case& c : cases) {
        FrameInputs in = inputs(c.model);
        in.tested = c.tested;
        in.chamber = c.chamber;
        in.working = c.w;
        // Must follow the assignment of working, which would otherwise overwrite the mode with the
        // row's default.
        in.working.lmo = c.mode;
        const std::optional<StepValue> v = stepValue(in);
        // Has to be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(v) << c.what;
        EXPECT_EQ(v->registerCode, c.reg) << c.what;
        EXPECT_EQ(v->value, c.value) << c.what;
        // Each constant is 256 minus the register code (45, 23, 26), so register, value and check
        // byte add up to zero modulo 256.
        const int k = c.reg == 45 ? 211 : c.reg == 23 ? 233 : 230;
        EXPECT_EQ((v->value + v->checkByte()) & 0xFF, k) << c.what;
    }
}

TEST(ThresholdFrames, ValueOutsideItsTableSendsNothing) {
    FrameInputs in = inputs(12);
    in.running = true;
    in.tested = Tested::Amplitude;
    in.chamber = kVentricle;
    in.working.lvm = 36;  // entry 51 does not exist
    EXPECT_FALSE(stepValue(in));
    // An out-of-range index must yield an invalid request, not a frame with a clipped value.
    EXPECT_FALSE(crcheck(in).valid());
    in.tested = Tested::PulseWidth;
    in.working.lvp = 200;  // would spill into the flag bit
    EXPECT_FALSE(crcheck(in).valid());
}

// Neither frame takes any inputs, so model, chamber and serial bytes cannot alter them.
TEST(ThresholdFrames, StopAndEndFrames) {
    EXPECT_EQ(wireOf(stopFrame()), "06 03 0C 00 00 34 32 FF");
    EXPECT_EQ(wireOf(endFrame()), "06 03 0D 10 00 77 06 FF");
}

TEST(ThresholdFrames, ValueTextFollowsTheTestedButton) {
    // All captions differ, so a wrong pick is visible. The leading space is absent from the
    // expected texts.
    ValueCaptions c{" 2.5 V", " 3.5 V", " 4.0 V", " 0.4 ms", " 0.5 ms", " 0.6 ms", " 1.5 mV", " 2.5 mV"};
    struct Case {
        std::int16_t model;
        Tested tested;
        int chamber;
        std::int16_t mode;
        std::optional<std::string> text;
    };
    // Sensing in the left ventricle shows the amplitude caption, matching stepValue, which keeps
    // writing the amplitude register in that case.
    const Case cases[] = {
        {25, Tested::Sensing, kNoChamber, kModeVVI, "1.5 mV"},
        {2, Tested::PulseWidth, kNoChamber, kModeVVI, "0.4 ms"},
        {13, Tested::Amplitude, kNoChamber, kModeVVI, "2.5 V"},
        {12, Tested::Amplitude, kAtrium, kModeDDD, "2.5 V"},
        {12, Tested::Sensing, kVentricle, kModeDDD, "2.5 mV"},
        {16, Tested::PulseWidth, kVentricle, kModeAAI, "0.4 ms"},  // mode AAI wins before the chamber
        {21, Tested::PulseWidth, kLeftVentricle, kModeDDD, "0.6 ms"},
        {21, Tested::Sensing, kLeftVentricle, kModeDDD, "4.0 V"},
        {6, Tested::Amplitude, kVentricle, kModeDDD, std::nullopt},  // the Dual group keeps its text
    };
    for (const Case& k : cases) EXPECT_EQ(To_Show_Val(k.model, k.tested, k.chamber, k.mode, c), k.text) << k.model;
    // Chamber 5 yields a present but empty text, which is distinct from the nullopt that tells the
    // caller to keep the old one.
    EXPECT_EQ(To_Show_Val(28, Tested::Amplitude, 5, kModeDDD, c), std::string());
}

}  // namespace
