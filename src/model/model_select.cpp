/*
 * Works out what choosing a menu item yields, without storing anything in the application state.
 * The index gives a model code, the code a catalogue row, and the row a default set, which is
 * loaded over a copy of the image and then turned back into its working form.
 */
#include "model/model_select.h"

#include "model/model_catalogue.h"
#include "model/power_on_defaults.h"

namespace {
// Battery byte the dual-chamber models are given before their default set.
std::optional<std::uint8_t> presetBatteryByte(std::int16_t model) {
    if (isFirstDualGeneration(model)) return 128;
    if (isOlderDual(model)) return 52;
    return std::nullopt;
}

constexpr std::size_t kDualChamberBatteryByte = 30;
}  // namespace

std::optional<ModelSelection> selectModel(int menuIndex, const ParamSet& working, const ParamImage& image) {
    if (menuIndex < 0 || static_cast<std::size_t>(menuIndex) >= ModelMenu.size()) return std::nullopt;
    const std::int16_t model = ModelMenu[static_cast<std::size_t>(menuIndex)].modelCode;
    const ModelInfo* row = modelInfo(model);

    ModelSelection s;
    s.menuIndex = static_cast<std::int16_t>(menuIndex);
    ParamImage img = image;
    // The byte goes in before PowerOnDefaults, which takes this copy as its input. Model 6 gets
    // 52; a model outside both dual groups keeps the byte it had.
    if (const auto preset = presetBatteryByte(model)) img[kDualChamberBatteryByte] = *preset;
    s.clearRateHysOn = row->family == ModelFamily::SR;

    const PowerOnResult defaults = PowerOnDefaults(row->defaults, s.menuIndex, working, img);
    s.modelCode = defaults.modelCode;
    s.telemetryCode = defaults.telemetryCode;
    s.programmed = defaults.programmed;
    s.image = defaults.image;
    s.working = cancelEdits(defaults.programmed);
    // cancelEdits has already turned the flag into kTrue or kFalse, so the test is against kTrue
    // and not the programmed 1.
    s.mriChecked = s.working.MRI == kTrue;
    s.logEntryLength = logEntryLength(model);
    return s;
}
