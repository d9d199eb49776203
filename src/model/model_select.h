#pragma once
// Choosing a model from the Models menu without a pacemaker: what changes in
// the parameter sets and the image. The window part (marker telemetry off,
// closing the threshold window, the serial and battery labels, the ECG strip,
// the command log of serial 65535) stays with the main window, which applies
// this result in between.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/param_image.h"
#include "model/param_set.h"

// The implant that model selection forgets.
inline constexpr std::uint8_t kNoSerialByte = 255;
inline constexpr std::uint32_t kNoSerial = 65535;
inline constexpr std::string_view kNoSerialLabel = "-----";
inline constexpr std::string_view kNoBatteryLabel = "---";

struct ModelSelection {
    std::int16_t menuIndex;                     // becomes ModelMenuIdx and the checked item
    std::optional<std::int16_t> modelCode;      // from the default set
    std::optional<std::uint8_t> telemetryCode;  // PacerType and PacerTypeByte
    ParamSet programmed;                        // the default set, saved
    ParamSet working;                           // after the cancel: the programmed set copied back
    ParamImage image{};                         // with the default bytes
    bool clearRateHysOn = false;                // single-chamber rate-responsive models
    bool mriChecked = false;                    // check mark of the "MRI Safe" menu item
    std::size_t logEntryLength = 149;           // entry length of the model's command log
};

// The data side of choosing item `menuIndex` (0 to 20) of the Models menu:
// the dual-chamber models first get their battery byte 30 (128 for models 5
// and 10, 52 for 6, 7 and 8), the default set is loaded, and the cancel
// copies the programmed set back into the working set. None for an index
// outside the menu.
std::optional<ModelSelection> selectModel(int menuIndex, const ParamSet& working, const ParamImage& image);
