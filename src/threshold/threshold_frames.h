#pragma once
// The frames a threshold test sends: the Dual group's write of its parameter
// block, the first-step frame that carries the encoded parameter image, the
// short step frame with the tested value and its check byte, the stop frame
// sent before a later step, and the fixed end frame; and the text of the
// value under test.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/request_catalogue.h"
#include "model/param_image.h"
#include "model/param_set.h"
#include "threshold/threshold_rules.h"

namespace threshold {

// Register codes of a step frame and the sum each value byte and its check
// byte make.
inline constexpr std::uint8_t kRegisterAmplitude = 45;
inline constexpr std::uint8_t kRegisterPulseWidth = 23;
inline constexpr std::uint8_t kRegisterSensitivity = 26;
inline constexpr int kCheckSumAmplitude = 211;
inline constexpr int kCheckSumPulseWidth = 233;
inline constexpr int kCheckSumSensitivity = 230;

// Chamber flags in value bytes (none for the atrium).
inline constexpr std::uint8_t kFlagVentricle = 0x80;
inline constexpr std::uint8_t kFlagLeftVentricle = 0x40;

// Everything a frame is built from.
struct FrameInputs {
    std::int16_t modelCode = 0;
    bool running = false;  // a step was accepted: later steps send the short step frame
    Tested tested = Tested::None;
    int chamber = kNoChamber;
    ParamSet working;
    ParamImage image{};  // the parameter image just encoded from `working`
    telemetry::PacerAddress pacer;
    std::string serialLabel;  // caption of the main window's serial label `sno`
};

// Parameter bytes the Dual group's write carries: 19 to 29 of the image.
inline constexpr std::uint8_t kDualWriteCount = 11;

// The Dual group's write of parameter bytes 19 to 29 to block 99.
telemetry::Request thrWriteFrame(const telemetry::PacerAddress& pacer, const ParamImage& image);

// The first-step frame of the DR, N, Single and SR groups; invalid for others.
telemetry::Request thrFirstFrame(const FrameInputs& in);

// Register code and value byte of a step frame.
struct StepValue {
    std::uint8_t registerCode = kRegisterAmplitude;
    std::uint8_t value = 0;
    // Check byte of the DR, N and Single groups: the register's sum minus the value.
    std::uint8_t checkByte() const;
};
// None when a value-table index has no entry (nothing can be sent).
std::optional<StepValue> stepValue(const FrameInputs& in);

// The byte the SR group's step frame carries from the image; for model 25
// with a serial label from 1000 to 1999 its top two bits carry the sum of its
// three two-bit fields, modulo 4.
std::uint8_t srImageByte(std::int16_t modelCode, std::string_view serialLabel, std::uint8_t imageByte, bool amplitude);

// The short step frame of the DR, N, Single and SR groups; invalid when the
// value cannot be formed or for other groups.
telemetry::Request thrStepFrame(const FrameInputs& in);

// The frame of one step: the write frame for the Dual group, else the
// first-step frame before any step was accepted and the step frame after.
telemetry::Request crcheck(const FrameInputs& in);

// The stop frame sent before each later step of the DR, N, Single and SR
// groups, and the fixed frame that ends their test.
telemetry::Request stopFrame();
telemetry::Request endFrame();

// Captions of the main window's parameter buttons the value text comes from.
struct ValueCaptions {
    std::string lam, lvm, Lv2a, lp, lvp, lv2pw, lstt, lstv;
};

// Text of the value under test (`ThrValText`), trimmed of blanks; none for
// the Dual group, which keeps the text it had.
std::optional<std::string> To_Show_Val(std::int16_t modelCode, Tested tested, int chamber, std::int16_t mode,
                                       const ValueCaptions& captions);

}  // namespace threshold
