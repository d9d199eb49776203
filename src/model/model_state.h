#pragma once
// The codec applied to the application state: the interrogation, log
// opening, programming, threshold steps and model selection call these to
// run a pure codec step over AppState's model section and store its result.
// Widgets (the battery label, the hysteresis picker's tooltip, the "MRI
// Safe" check mark, message boxes) are left to the caller, which gets what
// it needs to update them.
#include <cstdint>
#include <optional>

#include "model/model_catalogue.h"
#include "model/model_select.h"
#include "model/param_codec_types.h"

struct AppState;

struct StateDecode {
    bool decoded = false;                                // the model has a decoder
    bool invalidMode = false;                            // show text 135 with "OK" and the icon "crit"
    std::optional<BatteryLabel> battLabel;               // new caption and colour of `bats`
    std::optional<HysteresisTooltip> hysteresisTooltip;  // tooltip of a `fhy.shp` button
};

// decodeParameters over ParaImage and WorkingParams of the current ModelCode;
// stores the working set, the image, BattCode, BattVolts, PacerStatus,
// RateHysOn and the undecoded fields, and model 11's mode in ProgrammedParams.
StateDecode decodeIntoState(AppState& s, std::uint32_t pacerSerial);

// The model's encoder over WorkingParams; on success ParaImage and
// WorkingParams take the result. A refusal changes nothing; the caller shows
// text 215.
EncodeResult encodeFromState(AppState& s, std::uint32_t pacerSerial, bool enatachyChecked);

// programmedFormOf: ProgrammedParams := WorkingParams in its programmed form.
void saveParaState(AppState& s);

// The data part of the Cancel command: WorkingParams := ProgrammedParams in
// its working form. Returns whether "MRI Safe" carries the check mark.
bool cancelEditsState(AppState& s);

// Loads a power-on default set (start-up, urgent programming, the
// elective-replacement fallback, a log without parameters).
void loadPowerOnDefaultsState(AppState& s, DefaultRoutine routine);

// Applies a model selection: menu index, model and telemetry codes, both
// sets, the image, RateHysOn and BattVolts 0.
void applyModelSelection(AppState& s, const ModelSelection& selection);

// The start-up model (code 25) with its power-on defaults.
void loadStartupModel(AppState& s);
