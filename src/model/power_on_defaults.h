#pragma once
// The power-on default sets: the parameter values a pacemaker of each model
// holds when it leaves the factory or after a reset, with the image bytes
// that encode them. Loading one makes the model current without a pacemaker.
#include <cstdint>
#include <optional>

#include "model/model_catalogue.h"
#include "model/param_image.h"
#include "model/param_set.h"

struct PowerOnResult {
    std::optional<std::int16_t> modelCode;      // none: left as it was
    std::optional<std::uint8_t> telemetryCode;  // PacerType and PacerTypeByte; none: left as they were
    ParamSet working;                           // fields outside the model's set keep their values
    ParamSet programmed;                        // programmedFormOf of the default set
    ParamImage image{};                         // bytes outside the default range keep their values
};

// Runs a default routine over the current working set and image. The newer
// family's routine tells its four models apart by `modelMenuIdx` (14, 17, 18,
// 19); with another index it writes the fields and bytes but no model code.
PowerOnResult PowerOnDefaults(DefaultRoutine routine, std::int16_t modelMenuIdx, const ParamSet& working,
                              const ParamImage& image);

// The default set of a model code (its catalogue routine; the newer family
// through the model's menu index). None for a code without a default set.
std::optional<PowerOnResult> powerOnDefaultsForModel(std::int16_t modelCode, const ParamSet& working,
                                                     const ParamImage& image);
