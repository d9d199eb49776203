/*
 * Turns the state of the threshold test into the requests sent to the pacemaker, and picks the
 * caption of the value under test. crcheck is the entry for a step: the model's group decides
 * whether the parameter block is written again, or a first-step frame opens the test and shorter
 * step frames follow while it runs. stepValue chooses the register and value byte of a step frame
 * from the tested option, chamber and mode, and the frame builders wrap them in the byte sequence
 * of the group. Where no value or frame can be formed, the step builders return a ThresholdStep
 * request with an empty payload, so a caller has to look for that before sending. No state is kept
 * between calls; everything comes in through FrameInputs.
 */
#include "threshold/threshold_frames.h"

#include <array>
#include <span>
#include <vector>

#include "dialogs/picker_text.h"
#include "model/value_tables.h"

namespace threshold {

namespace {

using telemetry::Command;
using telemetry::Request;
using Bytes = std::vector<std::uint8_t>;

// Blocks the first-step frame writes the image to.
constexpr std::uint8_t kBlockFirstStep = 116;
constexpr std::uint8_t kBlockFirstStepSR = 90;

// The script byte whose position, less one, the last byte of the first-step
// and step frames repeats.
constexpr std::uint8_t kScriptMark = 40;

// Chamber byte of the newer family's first-step frame.
constexpr std::uint8_t kFirstStepVentricle = 54;
constexpr std::uint8_t kFirstStepAtrium = 53;
constexpr std::uint8_t kFirstStepOther = 55;
constexpr std::uint8_t kFirstStepNoOption = 1;

// A sensitivity code of the single-chamber picker holds its value in the top three bits.
constexpr int kSensCodeStep = 32;
// Value indexes that fit below the left-ventricle flag.
constexpr int kLargestIndex = 63;
constexpr int kAmpLowBits = 63;
// The newer family sends its amplitude index in five bits, not six, below the chamber flags.
constexpr int kNewerAmpBits = 31;
// Above this index the dual-chamber rate-responsive amplitude skips entries
// of the amplitude table.
constexpr int kAmpDenseTop = 31;

constexpr std::int16_t kSerialRuleModel = 25;
// The range is half open: 1000 falls under the rule, 2000 does not.
constexpr double kSerialRuleFrom = 1000;
constexpr double kSerialRuleTo = 2000;

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

// Appends the script mark and the bytes after it; the frame's last byte is
// the position of the mark less one.
void appendMarkedTail(Bytes& frame, std::initializer_list<std::uint8_t> afterMark) {
    // The position counts from the start of the frame, its two head bytes included, so those must
    // already be in place. After the 19 bytes of stepFrameHead the mark stands at 19 and the frame
    // ends in 18.
    const auto markAt = static_cast<std::uint8_t>(frame.size());
    frame.push_back(kScriptMark);
    frame.insert(frame.end(), afterMark);
    frame.push_back(static_cast<std::uint8_t>(markAt - 1));
}

// The logical frame (type, n, payload) as a request of `id`.
Request requestOf(Command id, Bytes frame) {
    // Guards the write to frame[1] below; a frame without its two head bytes becomes an empty
    // request.
    if (frame.size() < 2) return Request{id, {}};
    frame[1] = static_cast<std::uint8_t>(frame.size() - 2);
    // Type and length bytes are left off here; makeRequest gets the payload alone.
    return telemetry::makeRequest(id, std::span<const std::uint8_t>(frame).subspan(2));
}

std::optional<int> tagOf(ValueTableId table, int index) { return entryTag(table, index); }

// Joins a value index and its chamber flag in one byte. An index outside 0 to 63 would run into
// the flag bits, so it gives no value and the step ends as an empty request.
std::optional<std::uint8_t> flagged(int index, std::uint8_t flag) {
    if (index < 0 || index > kLargestIndex) return std::nullopt;
    return static_cast<std::uint8_t>(index | flag);
}

// Forms the amplitude byte from the working set: a table tag for DR and Single, the index itself
// for N. A missing table entry gives no value.
std::optional<std::uint8_t> amplitudeValue(const FrameInputs& in, Group g) {
    const ParamSet& w = in.working;
    const std::int16_t mode = w.lmo;
    switch (g) {
        case Group::DR: {
            int i = in.chamber == kAtrium ? w.lam : w.lvm;
            // Past index 31 each step moves four table entries: 31 stays 31, 32 becomes 35 and 33
            // becomes 39.
            if (i > kAmpDenseTop) i += 3 * (i - kAmpDenseTop);
            const std::optional<int> tag = tagOf(ValueTableId::Fam_sa, i);
            if (!tag) return std::nullopt;
            return static_cast<std::uint8_t>((*tag & kAmpLowBits) | (in.chamber == kAtrium ? 0 : kFlagVentricle));
        }
        case Group::N:
            // The left ventricle is asked first, so it keeps its own amplitude even in mode VVI;
            // after that VVI takes the ventricular value whatever the chamber.
            if (in.chamber == kLeftVentricle)
                return static_cast<std::uint8_t>((w.Lv2a & kNewerAmpBits) | kFlagLeftVentricle);
            if (mode == kModeVVI || in.chamber == kVentricle)
                return static_cast<std::uint8_t>((w.lvm & kNewerAmpBits) | kFlagVentricle);
            return static_cast<std::uint8_t>(w.lam & kNewerAmpBits);
        case Group::Single: {
            const std::optional<int> tag = tagOf(ValueTableId::Fam_sa, w.lam);
            if (!tag) return std::nullopt;
            return static_cast<std::uint8_t>(*tag & kAmpLowBits);
        }
        // SR has no amplitude here because stepValue reads it from the encoded image.
        default:
            return std::nullopt;
    }
}

Bytes stepFrameHead(std::uint8_t registerCode, const StepValue& v) {
    Bytes f = {27, 0, 16, registerCode, 1, 1, 1, 0xF4, v.value, 1, 1, 1, 0xF4, v.checkByte(), 3, 1, 5, 1, 6};
    return f;
}

}  // namespace

// Value and check byte add up to the register's constant, modulo 256; the cast wraps a negative
// difference. A register that is neither pulse width nor sensitivity counts as amplitude.
std::uint8_t StepValue::checkByte() const {
    int sum = kCheckSumAmplitude;
    if (registerCode == kRegisterPulseWidth) sum = kCheckSumPulseWidth;
    if (registerCode == kRegisterSensitivity) sum = kCheckSumSensitivity;
    return static_cast<std::uint8_t>(sum - value);
}

Request thrWriteFrame(const telemetry::PacerAddress& pacer, const ParamImage& image) {
    return telemetry::addressedWriteRequest(
        Command::WriteBlock, pacer, telemetry::kBlockParameters,
        std::span<const std::uint8_t>(image).subspan(kImageFirstParamByte, kDualWriteCount));
}

// Builds the frame that opens the test. It carries the pacemaker's address and the parameter bytes
// of the image, so the image must be encoded before the call.
Request thrFirstFrame(const FrameInputs& in) {
    const Group g = groupOf(in.modelCode);
    if (g != Group::DR && g != Group::N && g != Group::Single && g != Group::SR)
        return Request{Command::ThresholdStep, {}};
    // The model sets how many bytes go. The slice and the count bytes of the N frame use the same
    // number and must stay equal.
    const std::uint8_t count = telemetry::programmingCount(in.modelCode);
    const std::span<const std::uint8_t> data =
        std::span<const std::uint8_t>(in.image).subspan(kImageFirstParamByte, count);
    const std::uint8_t block = g == Group::SR ? kBlockFirstStepSR : kBlockFirstStep;

    Bytes f = {27, 0};
    std::vector<std::uint8_t> payload;
    // The address goes in ahead of the data, so the mark position worked out at the end of the
    // frame includes its length.
    telemetry::ReqHeader::addressed(payload, in.pacer);
    f.insert(f.end(), payload.begin(), payload.end());
    if (g == Group::N) {
        append(f, {1, 1, 1, 0xF4, block, 1, count, 1, 0xF4});
        f.insert(f.end(), data.begin(), data.end());
        std::uint8_t chamber = kFirstStepOther;
        // The order matters: without a tested option the chamber is ignored, then VVI or the
        // ventricle wins over AAI or the atrium. 55 is left for a chamber that is neither, in a
        // mode that is neither.
        if (in.tested == Tested::None) {
            chamber = kFirstStepNoOption;
        } else if (in.working.lmo == kModeVVI || in.chamber == kVentricle) {
            chamber = kFirstStepVentricle;
        } else if (in.working.lmo == kModeAAI || in.chamber == kAtrium) {
            chamber = kFirstStepAtrium;
        }
        append(f, {3, count, 4, telemetry::kCheckCodeWrite, count, 16, chamber, 3, 1, 5, 1, 6});
        appendMarkedTail(f, {16, 139, 2, 1, 6});
        return requestOf(Command::ThresholdStep, f);
    }
    telemetry::BlockWrite(f, block, data);
    switch (g) {
        // Single sends one unmarked sequence before the marked tail, where DR has the marked tail
        // alone; the mark position moves with it.
        case Group::Single:
            append(f, {16, 139, 3, 1, 5, 1, 6});
            appendMarkedTail(f, {16, 139, 3, 1, 5, 1, 6, 6});
            break;
        case Group::DR:
            appendMarkedTail(f, {16, 139, 3, 1, 5, 1, 6, 6});
            break;
        default:  // SR
            append(f, {16, 91, 2, 1});
            appendMarkedTail(f, {16, 91, 2, 1, 6});
            break;
    }
    return requestOf(Command::ThresholdStep, f);
}

// Chooses register and value for one step. A tested option without a rule for the chamber falls
// through to the amplitude, in DR and N alike, except for the N pulse width, which keeps its own
// register.
std::optional<StepValue> stepValue(const FrameInputs& in) {
    const Group g = groupOf(in.modelCode);
    const ParamSet& w = in.working;
    const std::int16_t mode = w.lmo;
    StepValue v;
    // The amplitude is the value unless a pulse width or sensitivity rule
    // takes its place; it is formed only where it is sent.
    auto amplitude = [&]() -> std::optional<StepValue> {
        const std::optional<std::uint8_t> a = amplitudeValue(in, g);
        if (!a) return std::nullopt;
        return StepValue{kRegisterAmplitude, *a};
    };
    // Passes a missing value on as a missing step, so an index out of range never reaches a frame.
    auto with = [](std::uint8_t reg, std::optional<std::uint8_t> value) -> std::optional<StepValue> {
        if (!value) return std::nullopt;
        return StepValue{reg, *value};
    };

    switch (g) {
        case Group::DR:
            if (in.tested == Tested::PulseWidth) {
                if (in.chamber == kAtrium) return with(kRegisterPulseWidth, flagged(w.lp, 0));
                if (in.chamber == kVentricle) return with(kRegisterPulseWidth, flagged(w.lvp, kFlagVentricle));
            }
            if (in.tested == Tested::Sensing) {
                if (in.chamber == kAtrium) return with(kRegisterSensitivity, flagged(w.lstt, 0));
                if (in.chamber == kVentricle) return with(kRegisterSensitivity, flagged(w.lstv, kFlagVentricle));
            }
            return amplitude();
        case Group::N:
            if (in.tested == Tested::PulseWidth) {
                // Mode VVI decides before the chamber, so the ventricular width goes even if
                // another chamber is selected; AAI then does the same for the atrium.
                if (mode == kModeVVI || in.chamber == kVentricle)
                    return with(kRegisterPulseWidth, flagged(w.lvp, kFlagVentricle));
                if (mode == kModeAAI || in.chamber == kAtrium) return with(kRegisterPulseWidth, flagged(w.lp, 0));
                if (in.chamber == kLeftVentricle)
                    return with(kRegisterPulseWidth, flagged(w.lv2pw, kFlagLeftVentricle));
                // No pulse-width rule applies: the amplitude value goes with the pulse-width register.
                const std::optional<StepValue> a = amplitude();
                if (!a) return std::nullopt;
                return StepValue{kRegisterPulseWidth, a->value};
            }
            // There is no left-ventricular sensitivity rule: outside VVI and AAI that chamber
            // sends its amplitude instead.
            if (in.tested == Tested::Sensing) {
                if (mode == kModeVVI || in.chamber == kVentricle)
                    return with(kRegisterSensitivity, flagged(w.lstv, kFlagVentricle));
                if (mode == kModeAAI || in.chamber == kAtrium) return with(kRegisterSensitivity, flagged(w.lstt, 0));
            }
            return amplitude();
        case Group::Single:
            if (in.tested == Tested::PulseWidth) {
                // Single sends the table's tag, not the index, and only if it fits in one byte.
                const std::optional<int> tag = tagOf(ValueTableId::Fp_pw, w.lp);
                if (!tag || *tag < 0 || *tag > 0xFF) return std::nullopt;
                return StepValue{kRegisterPulseWidth, static_cast<std::uint8_t>(*tag)};
            }
            if (in.tested == Tested::Sensing) {
                const std::optional<int> tag = tagOf(ValueTableId::Fsn_ss, w.lstt);
                if (!tag) return std::nullopt;
                // Dividing by 32 moves the top three bits down: a tag of 96 is sent as 3.
                return StepValue{kRegisterSensitivity, static_cast<std::uint8_t>(*tag / kSensCodeStep)};
            }
            return amplitude();
        case Group::SR: {
            // The value is the byte of the image just encoded.
            if (in.tested == Tested::PulseWidth) {
                // SR reads the image and not the working set, so a changed value reaches the frame
                // only once the image has been encoded again.
                v = {kRegisterPulseWidth, srImageByte(in.modelCode, in.serialLabel, in.image[20], false)};
            } else if (in.tested == Tested::Sensing) {
                v = {kRegisterSensitivity, srImageByte(in.modelCode, in.serialLabel, in.image[24], false)};
            } else {
                v = {kRegisterAmplitude, srImageByte(in.modelCode, in.serialLabel, in.image[21], true)};
            }
            return v;
        }
        default:
            return std::nullopt;
    }
}

// Under the serial rule the top two bits are replaced by the sum, modulo 4, of the three two-bit
// fields below them. For 38 the fields are 2, 1 and 2, their sum 5 leaves 1, and the byte becomes
// 38 + 64 = 102.
std::uint8_t srImageByte(std::int16_t modelCode, std::string_view serialLabel, std::uint8_t imageByte, bool amplitude) {
    const double serial = leadingValue(serialLabel);
    if (modelCode == kSerialRuleModel && serial >= kSerialRuleFrom && serial < kSerialRuleTo) {
        const int b = imageByte;
        const int fields = ((b & 3) + (b & 12) / 4 + (b & 48) / 16) & 3;
        return static_cast<std::uint8_t>((b & kAmpLowBits) + 64 * fields);
    }
    // Outside the rule an amplitude loses its top two bits, while pulse width and sensitivity go
    // unchanged.
    return amplitude ? static_cast<std::uint8_t>(imageByte & kAmpLowBits) : imageByte;
}

// Builds a later step, which sends the one value under test. Unlike the first frame it holds no
// pacemaker address, so nothing in it ties it to the pacemaker the test began with.
Request thrStepFrame(const FrameInputs& in) {
    const Group g = groupOf(in.modelCode);
    const std::optional<StepValue> v = stepValue(in);
    if (!v) return Request{Command::ThresholdStep, {}};
    Bytes f;
    switch (g) {
        case Group::DR:
        case Group::Single:
            f = stepFrameHead(v->registerCode, *v);
            appendMarkedTail(f, {16, 139, 3, 1, 5, 1, 6, 6});
            break;
        case Group::N:
            f = stepFrameHead(v->registerCode, *v);
            appendMarkedTail(f, {16, 139, 2, 1, 6});
            break;
        case Group::SR:
            // The SR frame has its own layout, without a check byte: 12 bytes stand before the
            // mark, so it ends in 11.
            f = {27, 0, 13, 16, v->registerCode, 2, 1, 1, 1, 1, 0xF4, v->value};
            appendMarkedTail(f, {16, 91, 2, 1, 6});
            break;
        default:
            return Request{Command::ThresholdStep, {}};
    }
    return requestOf(Command::ThresholdStep, f);
}

// Dual ignores in.running, as each of its steps writes the parameter block again with the address.
Request crcheck(const FrameInputs& in) {
    const Group g = groupOf(in.modelCode);
    if (g == Group::Dual) return thrWriteFrame(in.pacer, in.image);
    return in.running ? thrStepFrame(in) : thrFirstFrame(in);
}

Request stopFrame() { return telemetry::fixedRequest(Command::Stop); }

Request endFrame() { return telemetry::fixedRequest(Command::ThresholdEnd); }

// Picks the caption for the tested option, with amplitude standing in when no option is set. Dual
// and None have no caption at all (nullopt), which differs from the empty string of an unmatched
// chamber.
std::optional<std::string> To_Show_Val(std::int16_t modelCode, Tested tested, int chamber, std::int16_t mode,
                                       const ValueCaptions& c) {
    auto trimmed = [](const std::string& s) {
        const std::size_t first = s.find_first_not_of(' ');
        // A caption of blanks alone must return here, as substr would throw on npos. Otherwise "
        // 1.5 V " has its first character at 2 and its last at 6, which gives the five of "1.5 V".
        if (first == std::string::npos) return std::string();
        return s.substr(first, s.find_last_not_of(' ') - first + 1);
    };
    auto pick = [&](const std::string& sens, const std::string& pw, const std::string& amp) {
        if (tested == Tested::Sensing) return trimmed(sens);
        if (tested == Tested::PulseWidth) return trimmed(pw);
        return trimmed(amp);
    };
    switch (groupOf(modelCode)) {
        case Group::Single:
        case Group::SR:
            return pick(c.lstt, c.lp, c.lam);
        case Group::DR:
        case Group::N:
            if (chamber == kAtrium || mode == kModeAAI) return pick(c.lstt, c.lp, c.lam);
            if (chamber == kVentricle || mode == kModeVVI) return pick(c.lstv, c.lvp, c.lvm);
            // The left ventricle has captions for pulse width and amplitude only, so sensing shows
            // the amplitude, as the step frame sends it.
            if (chamber == kLeftVentricle) return tested == Tested::PulseWidth ? trimmed(c.lv2pw) : trimmed(c.Lv2a);
            return std::string();
        case Group::Dual:
        case Group::None:
            break;
    }
    return std::nullopt;
}

}  // namespace threshold
