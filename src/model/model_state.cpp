/*
 * Runs the codec, default and cancel steps on the application state and stores what they return. A
 * step gives back a separate result, so a model without a decoder or a refused encoding leaves the
 * state as it was. Optional values overwrite their field only when present. The undecoded list
 * links the calls: decoding replaces it, encoding reads it, and loading defaults or choosing a
 * model empties it.
 */
#include "model/model_state.h"

#include "model/param_codec.h"
#include "model/power_on_defaults.h"
#include "model/app_state.h"

StateDecode decodeIntoState(AppState& s, std::uint32_t pacerSerial) {
    const DecodeResult r = decodeParameters(s.ModelCode, pacerSerial, s.ParaImage, s.WorkingParams);
    StateDecode out;
    out.decoded = r.decoded;
    if (!r.decoded) return out;
    s.WorkingParams = r.working;
    s.ParaImage = r.image;
    s.Undecoded = r.undecoded;
    if (r.battCode) s.BattCode = *r.battCode;
    if (r.battVolts) s.BattVolts = *r.battVolts;
    if (r.pacerStatus) s.PacerStatus = *r.pacerStatus;
    if (r.rateHysOn) s.RateHysOn = *r.rateHysOn;
    // This mode goes into the programmed set at once, without waiting for saveParaState.
    if (r.programmedLmo) s.ProgrammedParams.lmo = *r.programmedLmo;
    out.invalidMode = r.invalidMode;
    out.battLabel = r.battLabel;
    out.hysteresisTooltip = r.hysteresisTooltip;
    return out;
}

EncodeResult encodeFromState(AppState& s, std::uint32_t pacerSerial, bool enatachyChecked) {
    EncodeContext ctx;
    ctx.modelCode = s.ModelCode;
    ctx.pacerSerial = pacerSerial;
    ctx.battCode = s.BattCode;
    ctx.enatachyChecked = enatachyChecked;
    ctx.rateHysOn = s.RateHysOn;
    // Points into the state, so the list must stay in place until encodeParams returns.
    ctx.undecoded = &s.Undecoded;
    EncodeResult r = encodeParams(ctx, s.WorkingParams, s.ParaImage);
    if (r.ok) {
        s.ParaImage = r.image;
        s.WorkingParams = r.working;
    }
    return r;
}

void saveParaState(AppState& s) { s.ProgrammedParams = programmedFormOf(s.WorkingParams); }

bool cancelEditsState(AppState& s) {
    s.WorkingParams = cancelEdits(s.ProgrammedParams);
    return s.WorkingParams.MRI == kTrue;
}

void loadPowerOnDefaultsState(AppState& s, DefaultRoutine routine) {
    // ModelMenuIdx is an input here, so a caller that changes the menu item must store it first.
    const PowerOnResult r = PowerOnDefaults(routine, s.ModelMenuIdx, s.WorkingParams, s.ParaImage);
    if (r.modelCode) s.ModelCode = *r.modelCode;
    if (r.telemetryCode) s.PacerType = s.PacerTypeByte = *r.telemetryCode;
    s.WorkingParams = r.working;
    s.ProgrammedParams = r.programmed;
    s.ParaImage = r.image;
    s.Undecoded.clear();  // the image no longer holds what was last decoded
}

void applyModelSelection(AppState& s, const ModelSelection& m) {
    s.ModelMenuIdx = m.menuIndex;
    s.CheckedModelItem = m.menuIndex;
    if (m.modelCode) s.ModelCode = *m.modelCode;
    if (m.telemetryCode) s.PacerType = s.PacerTypeByte = *m.telemetryCode;
    // False means that RateHysOn keeps its value, not that it is switched on.
    if (m.clearRateHysOn) s.RateHysOn = kFalse;
    s.ProgrammedParams = m.programmed;
    s.WorkingParams = m.working;
    s.ParaImage = m.image;
    s.Undecoded.clear();
    s.BattVolts = 0;
}

void loadStartupModel(AppState& s) {
    // Set ahead of the defaults, so the code holds even if their result carries none.
    s.ModelCode = kStartupModelCode;
    if (const ModelInfo* info = modelInfo(kStartupModelCode)) loadPowerOnDefaultsState(s, info->defaults);
}
