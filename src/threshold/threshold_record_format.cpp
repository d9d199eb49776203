/*
 * Converts the list of threshold tests whose end is still owed to and from a checked text record.
 * encodeOwedThresholdEnds writes a heading, one keyed line per test and a check line;
 * decodeOwedThresholdEnds takes them apart and has owedOf judge each line's fields. For the Dual
 * group, owedOf also asks restoreFault whether the bytes to write back form a valid parameter set.
 * One bad line rejects the whole record, so a caller gets either the full list or a damage text.
 */
#include "threshold/threshold_record_format.h"

#include <algorithm>
#include <array>

#include "cmdlog/checked_lines.h"
#include "model/param_codec.h"
#include "model/validation.h"
#include "panel/panel_engine.h"
#include "platform/workstation.h"
#include "threshold/threshold_frames.h"

namespace threshold {

namespace {

constexpr std::string_view kHeading = "THRESHOLD TEST 1";
constexpr std::string_view kOwedKey = "owed ";
// Stands in for the restore bytes so that the line keeps its sixth field and the field count stays
// meaningful.
constexpr std::string_view kNoRestore = "-";
constexpr char kStepsApart = ',';
constexpr std::string_view kOutOfRange = "a field of it is out of range";

struct TestedName {
    Tested tested;
    std::string_view name;
};
// These names are stored in the record and matched exactly on reading, so renaming one makes lines
// already written with it unreadable.
constexpr std::array<TestedName, 3> kTestedNames{
    {{Tested::Amplitude, "amplitude"}, {Tested::PulseWidth, "pulse-width"}, {Tested::Sensing, "sensing"}}};

// One owed test's line (after its key), or why it is none.
struct OwedLine {
    // Decides the outcome: damage has a meaning only while this is empty.
    std::optional<OwedThresholdEnd> end;
    std::string damage;
};

OwedLine outOfRange() { return {std::nullopt, std::string(kOutOfRange)}; }

OwedLine owedOf(std::string_view line) {
    const std::vector<std::string_view> f = splitOn(line, ' ');
    if (f.size() != 6 && f.size() != 7) return outOfRange();
    const auto model = decimalIn(f[0], 1, 255);
    const auto code = decimalIn(f[1], 0, 255);
    const auto serial = decimalIn(f[2], 0, 65534);
    const auto chamber = decimalIn(f[4], kNoChamber, kLeftVentricle);
    std::optional<Tested> tested;
    for (const TestedName& t : kTestedNames)
        if (t.name == f[3]) tested = t.tested;
    if (!model || !code || !serial || !chamber || !tested) return outOfRange();
    OwedThresholdEnd e;
    e.modelCode = static_cast<std::int16_t>(*model);
    e.pacer.type = static_cast<std::uint8_t>(*code);
    // Splits the serial into the two address bytes, 1500 into 5 and 220; the encoder joins them
    // again as 256 * 5 + 220.
    e.pacer.serHi = static_cast<std::uint8_t>(*serial / 256);
    e.pacer.serLo = static_cast<std::uint8_t>(*serial % 256);
    e.tested = *tested;
    e.chamber = static_cast<int>(*chamber);
    // The Dual group's end writes its bytes back; every other group's is a
    // fixed frame, and a code without a group has no test.
    const Group group = groupOf(e.modelCode);
    if (group != Group::Dual) {
        // The dash is mandatory and a seventh field is refused, because only a Dual line carries
        // restore bytes and steps.
        if (f.size() != 6 || f[5] != kNoRestore || group == Group::None) return outOfRange();
        return {std::move(e), {}};
    }
    const auto restore = bytesOfHex(f[5]);
    if (!restore || restore->size() != kDualWriteCount) return outOfRange();
    e.restore = *restore;
    // Bytes that would reach the pacemaker are judged as any set the program sends.
    if (const std::optional<std::string> fault =
            restoreFault(e.modelCode, static_cast<std::uint16_t>(*serial), e.restore))
        return {std::nullopt, *fault};
    // A record that does not say what its test's steps wrote cannot tell a
    // step's values from a programming made since.
    if (f.size() != 7) return {std::nullopt, "it does not name the values its test's steps wrote"};
    // The steps share one field, parted by commas. Each must be a full block of 11 bytes, and a
    // single misfit rejects the line.
    const std::vector<std::string_view> steps = splitOn(f[6], kStepsApart);
    if (steps.size() > kOwedStepsMax) return outOfRange();
    for (const std::string_view step : steps) {
        const auto bytes = bytesOfHex(step);
        if (!bytes || bytes->size() != kDualWriteCount) return outOfRange();
        e.steps.push_back(*bytes);
    }
    return {std::move(e), {}};
}

OwedThresholdEndsRead damaged(std::string why) {
    OwedThresholdEndsRead r;
    r.damage = std::move(why);
    return r;
}

}  // namespace

// The entries must keep to what owedOf accepts, as nothing is checked here: a Dual entry needs 11
// restore bytes and at least one step, other groups need both lists empty.
std::string encodeOwedThresholdEnds(std::span<const OwedThresholdEnd> ends) {
    std::string body(kHeading);
    body += '\n';
    for (const OwedThresholdEnd& e : ends) {
        std::string_view tested = kTestedNames[0].name;
        for (const TestedName& t : kTestedNames)
            if (t.tested == e.tested) tested = t.name;
        body += std::string(kOwedKey) + std::to_string(e.modelCode) + ' ' + std::to_string(e.pacer.type) + ' ' +
                std::to_string(256 * e.pacer.serHi + e.pacer.serLo) + ' ' + std::string(tested) + ' ' +
                std::to_string(e.chamber) + ' ' + (e.restore.empty() ? std::string(kNoRestore) : hexOf(e.restore));
        // A blank opens the seventh field before the first step and commas join the rest, so the
        // line still splits into seven fields however many steps there are.
        for (std::size_t k = 0; k < e.steps.size(); ++k) body += (k == 0 ? ' ' : kStepsApart) + hexOf(e.steps[k]);
        body += '\n';
    }
    return withCheckLine(std::move(body));
}

OwedThresholdEndsRead decodeOwedThresholdEnds(std::span<const std::uint8_t> bytes) {
    static constexpr KeyedRecord kRecord{kHeading,
                                         kOwedKey,
                                         kOwedThresholdEndsMax,
                                         kThresholdRecordMaxBytes,
                                         "it is no record of a threshold test",
                                         "it names too many tests",
                                         "a line of it names no test"};
    std::vector<OwedThresholdEnd> ends;
    // The callback answers with an empty text for a line it took and with the damage text
    // otherwise.
    std::string damage = takeKeyedLines(bytes, kRecord, [&ends](std::string_view line) -> std::string {
        OwedLine e = owedOf(line);
        if (!e.end) return std::move(e.damage);
        ends.push_back(std::move(*e.end));
        return {};
    });
    // Entries gathered before the bad line are dropped here, since they reach the result only
    // after the whole record has passed.
    if (!damage.empty()) return damaged(std::move(damage));
    OwedThresholdEndsRead r;
    r.ends = std::move(ends);
    return r;
}

// Returns nothing when the bytes are valid. They are decoded into a parameter set, shown on a
// panel built just for this check, and judged by validateParams from the captions that panel
// yields.
std::optional<std::string> restoreFault(std::int16_t modelCode, std::uint16_t serial,
                                        std::span<const std::uint8_t> restore) {
    const std::string notValid = "the values its end writes back are not valid for model " + std::to_string(modelCode);
    // Must come before the copy, which would otherwise place a wrong number of bytes in the image.
    if (restore.size() != kDualWriteCount) return notValid;
    ParamImage image{};
    std::copy(restore.begin(), restore.end(), image.begin() + kImageFirstParamByte);
    const DecodeResult decoded = decodeParameters(modelCode, serial, image, ParamSet{});
    if (!decoded.decoded || !decoded.undecoded.empty() || decoded.invalidMode) return notValid;
    // The rules read the captions the panel would show for the set.
    PanelRun run;
    run.working = decoded.working;
    run.programmed = decoded.working;
    run.image = decoded.image;
    run.rateHysOn = decoded.rateHysOn.value_or(0) != 0;
    RefreshFacts refresh;
    refresh.modelCode = modelCode;
    refresh.pacerSerial = serial;
    refresh.identified = true;
    // Has to run after the run and refresh fields are filled and before the lookups below, which
    // read the captions from run.view.
    refreshPanel(run, refresh);
    PanelFacts facts;
    for (const std::string_view name : validationCaptionNames())
        if (const ControlState* control = run.view.find(name)) facts.captions[std::string(name)] = control->caption;
    if (const ControlState* night = run.view.find("chkNite")) facts.chkNiteTicked = night->checked;
    facts.RateHysOn = run.rateHysOn;
    facts.PacerSerial = serial;
    if (!validateParams(modelCode, run.working, facts).fired.empty()) return notValid;
    return std::nullopt;
}

// The host part keeps the records of different workstations in separate files, as far as
// workstationFileName yields different names for them.
std::string thresholdRecordFileName(std::string_view hostName) {
    return "ThresholdTest." + workstationFileName(hostName) + ".rec";
}

}  // namespace threshold
