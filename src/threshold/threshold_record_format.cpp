#include "threshold/threshold_record_format.h"

#include <array>

#include "cmdlog/checked_lines.h"
#include "platform/workstation.h"
#include "threshold/threshold_frames.h"

namespace threshold {

namespace {

constexpr std::string_view kHeading = "THRESHOLD TEST 1";
constexpr std::string_view kOwedKey = "owed ";
constexpr std::string_view kNoRestore = "-";

struct TestedName {
    Tested tested;
    std::string_view name;
};
constexpr std::array<TestedName, 3> kTestedNames{
    {{Tested::Amplitude, "amplitude"}, {Tested::PulseWidth, "pulse-width"}, {Tested::Sensing, "sensing"}}};

std::optional<OwedThresholdEnd> owedOf(std::string_view line) {
    const std::vector<std::string_view> f = splitOn(line, ' ');
    if (f.size() != 6) return std::nullopt;
    const auto model = decimalIn(f[0], 1, 255);
    const auto code = decimalIn(f[1], 0, 255);
    const auto serial = decimalIn(f[2], 0, 65534);
    const auto chamber = decimalIn(f[4], kNoChamber, kLeftVentricle);
    std::optional<Tested> tested;
    for (const TestedName& t : kTestedNames)
        if (t.name == f[3]) tested = t.tested;
    if (!model || !code || !serial || !chamber || !tested) return std::nullopt;
    OwedThresholdEnd e;
    e.modelCode = static_cast<std::int16_t>(*model);
    e.pacer.type = static_cast<std::uint8_t>(*code);
    e.pacer.serHi = static_cast<std::uint8_t>(*serial / 256);
    e.pacer.serLo = static_cast<std::uint8_t>(*serial % 256);
    e.tested = *tested;
    e.chamber = static_cast<int>(*chamber);
    // The Dual group's end writes its bytes back; every other group's is a
    // fixed frame, and a code without a group has no test.
    const Group group = groupOf(e.modelCode);
    if (group == Group::Dual) {
        const auto restore = bytesOfHex(f[5]);
        if (!restore || restore->size() != kDualWriteCount) return std::nullopt;
        e.restore = *restore;
    } else if (f[5] != kNoRestore || group == Group::None) {
        return std::nullopt;
    }
    return e;
}

OwedThresholdEndsRead damaged(std::string why) {
    OwedThresholdEndsRead r;
    r.damage = std::move(why);
    return r;
}

}  // namespace

std::string encodeOwedThresholdEnds(std::span<const OwedThresholdEnd> ends) {
    std::string body(kHeading);
    body += '\n';
    for (const OwedThresholdEnd& e : ends) {
        std::string_view tested = kTestedNames[0].name;
        for (const TestedName& t : kTestedNames)
            if (t.tested == e.tested) tested = t.name;
        body += std::string(kOwedKey) + std::to_string(e.modelCode) + ' ' + std::to_string(e.pacer.type) + ' ' +
                std::to_string(256 * e.pacer.serHi + e.pacer.serLo) + ' ' + std::string(tested) + ' ' +
                std::to_string(e.chamber) + ' ' + (e.restore.empty() ? std::string(kNoRestore) : hexOf(e.restore)) +
                '\n';
    }
    return withCheckLine(std::move(body));
}

OwedThresholdEndsRead decodeOwedThresholdEnds(std::span<const std::uint8_t> bytes) {
    const CheckedLines checked = checkedLines(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kThresholdRecordMaxBytes);
    if (!checked.lines) return damaged(checked.damage);
    const std::vector<std::string_view>& lines = *checked.lines;
    if (lines.empty() || lines.front() != kHeading) return damaged("it is no record of a threshold test");
    if (lines.size() - 1 > kOwedThresholdEndsMax) return damaged("it names too many tests");
    std::vector<OwedThresholdEnd> ends;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (!lines[k].starts_with(kOwedKey)) return damaged("a line of it names no test");
        std::optional<OwedThresholdEnd> e = owedOf(lines[k].substr(kOwedKey.size()));
        if (!e) return damaged("a field of it is out of range");
        ends.push_back(std::move(*e));
    }
    OwedThresholdEndsRead r;
    r.ends = std::move(ends);
    return r;
}

std::string thresholdRecordFileName(std::string_view hostName) {
    return "ThresholdTest." + workstationFileName(hostName) + ".rec";
}

}  // namespace threshold
