#include "services/temporary_rate.h"

#include <array>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "model/model_catalogue.h"

namespace services {

namespace {

// The rate tables.
constexpr int kWideTableCount = 99;    // single-chamber rate-responsive family
constexpr int kPacingTableCount = 45;  // every other family: 80 + 5i bpm
constexpr int kPacingFirstBpm = 80;
constexpr int kPacingStepBpm = 5;

// The wide table in runs: from index `first` on, `base` + `step` x (i - `from`) bpm.
struct RateRun {
    int first;
    int base;
    int step;
    int from;
};
constexpr std::array<RateRun, 4> kWideRuns = {{{0, 32, 2, 0}, {75, 180, 5, 74}, {88, 245, 10, 87}, {94, 305, 15, 93}}};

// The interval T = 60000 / rate ms in 7.8125-ms and 15.625-ms steps, as exact
// whole quotients: 60000 / 7.8125 = 7680 and 60000 / 15.625 = 3840.
constexpr int kFineSteps = 7680;
constexpr int kCoarseSteps = 3840;
constexpr int kSingleOffset = 3;
constexpr int kScaleTop = 255;

// Picker height that shows all 99 rates.
constexpr int kWidePickerHeightTwips = 4425;

constexpr std::uint8_t kChamberVentricle = 0xA5;
constexpr std::uint8_t kChamberAtrium = 0xA4;

// The main window's mode captions temporary programming is refused for
// outside the newer family.
constexpr std::array<std::string_view, 9> kRefusedModeCaptions = {"OVO", "OAO", "AOOR", "AATR", "AAIR",
                                                                  "ODO", "AOO", "AAT",  "AAI"};

// The single-chamber rate-responsive layout offers the wide table and sends its index.
bool wideTable(std::int16_t modelCode) { return isSingleRate(modelCode); }

std::uint8_t rateCode(std::int16_t modelCode, int index, int bpm) {
    if (isSingleRate(modelCode)) return static_cast<std::uint8_t>(index);
    // Delays and periods on arithmetic scales: the dual-chamber rate-responsive and the newer family.
    if (isScaleFamily(modelCode)) return static_cast<std::uint8_t>(kScaleTop - kFineSteps / bpm);
    if (isOlderDual(modelCode)) return static_cast<std::uint8_t>(kCoarseSteps / bpm);
    // The older single-chamber family, and a code without a row, as it.
    return static_cast<std::uint8_t>(kFineSteps / bpm - kSingleOffset);
}

}  // namespace

int temporaryRateCount(std::int16_t modelCode) { return wideTable(modelCode) ? kWideTableCount : kPacingTableCount; }

std::optional<int> temporaryRateBpm(std::int16_t modelCode, int index) {
    if (index < 0 || index >= temporaryRateCount(modelCode)) return std::nullopt;
    if (!wideTable(modelCode)) return kPacingFirstBpm + kPacingStepBpm * index;
    const RateRun* run = &kWideRuns[0];
    for (const RateRun& r : kWideRuns)
        if (index >= r.first) run = &r;
    return run->base + run->step * (index - run->from);
}

std::optional<TemporaryRate> temporaryRate(std::int16_t modelCode, int index) {
    const std::optional<int> bpm = temporaryRateBpm(modelCode, index);
    if (!bpm) return std::nullopt;
    TemporaryRate r;
    r.TempRateIdx = index;
    r.TempRate = rateCode(modelCode, index, *bpm);
    r.caption = std::to_string(*bpm) + " BPM";
    return r;
}

TemporaryRate defaultTemporaryRate(std::int16_t modelCode) { return *temporaryRate(modelCode, kTempDefaultRateIndex); }

PickerLayout temporaryRatePicker(std::int16_t modelCode, int chosenIndex) {
    PickerLayout layout = designLayout(PickerId::Rate);
    const bool wide = wideTable(modelCode);
    if (wide) layout.outerHeightTwips = kWidePickerHeightTwips;
    for (int i = 0; i < static_cast<int>(layout.buttons.size()); ++i) {
        ButtonView& b = layout.buttons[static_cast<std::size_t>(i)];
        const std::optional<int> bpm = temporaryRateBpm(modelCode, i);
        b.pressed = false;
        b.marked = false;
        b.colour = CaptionColour::Blue;
        if (!bpm) {
            b.visible = false;
            continue;
        }
        // The wide table shows the number alone, the other the number after its sign blank.
        b.caption = (wide ? "" : " ") + std::to_string(*bpm);
        // The design tooltips give the intervals of the wide table only.
        if (!wide) b.tooltip.clear();
        b.pressed = i == chosenIndex;
    }
    return layout;
}

TemporaryModeRule temporaryModeRule(std::int16_t modelCode, int modeIndex, std::string_view modeCaption) {
    using namespace mode;
    TemporaryModeRule rule;
    if (!isNewerFamily(modelCode)) {
        rule.allowed = true;
        for (std::string_view refused : kRefusedModeCaptions)
            if (modeCaption == refused) rule.allowed = false;
        return rule;
    }
    if (isAnyOf(modeIndex, {VVI, VOO, VDD})) {
        rule.allowed = rule.ventricleShown = true;
    } else if (isAnyOf(modeIndex, {AAI, AOO})) {
        rule.allowed = rule.atriumShown = rule.atriumChosen = true;
    } else if (isAnyOf(modeIndex, {DDD, DOO, DDI, DVI})) {
        rule.allowed = rule.atriumShown = rule.ventricleShown = true;
    }
    return rule;
}

bool temporaryAtrium(std::int16_t modelCode, const TemporaryModeRule& rule, bool atriumChosen) {
    if (!isNewerFamily(modelCode) || !rule.atriumShown) return false;
    // A mode that offers the atrium alone paces it whatever the options held.
    return atriumChosen || !rule.ventricleShown;
}

telemetry::Request temporaryStartRequest(const telemetry::PacerAddress& pacer, std::uint8_t code, bool atrium) {
    const std::uint8_t chamber = atrium ? kChamberAtrium : kChamberVentricle;
    const std::uint8_t script[] = {1, 2, 1,  0xF4, chamber, code, 3, 1, 5, 1,  code, 1, 1, 1, 0xF4, 54, 3,  1, 5,
                                   1, 6, 16, 54,   3,       1,    5, 1, 6, 16, 54,   3, 1, 5, 1,    6,  13, 6, 36};
    return telemetry::addressedScriptRequest(telemetry::Command::TempStart, pacer, script);
}

telemetry::Request temporaryEndRequest(std::int16_t modelCode) {
    return telemetry::fixedRequest(isOlderDual(modelCode) ? telemetry::Command::TempEndDual
                                                          : telemetry::Command::TempEnd);
}

}  // namespace services
