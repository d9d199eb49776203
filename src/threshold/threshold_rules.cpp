/*
 * Maps a model code with the working mode and chamber to the fixed choices of a threshold test,
 * without state or side effects. The chamber list, the lowered field, the test mode and the
 * pickers all branch on the model's group. loweredField is the one table of which field a step
 * lowers, and sensingStart goes through it, so a sensing test starts in the same field its steps
 * then lower. A missing value means there is nothing to lower, no mode to set or no picker to
 * open.
 */
#include "threshold/threshold_rules.h"

#include "model/model_catalogue.h"

namespace threshold {

namespace {

using F = ParamField;

// Top index of the sensitivity tables: 16 entries in the newer family, 8 in
// the older families.
constexpr std::int16_t kTopSensNewer = 15;
constexpr std::int16_t kTopSensOlder = 7;

// The rate picker of the older dual-chamber family is made this tall when
// the strip opens it.
constexpr int kDualRatePickerHeightTwips = 3705;
constexpr std::int16_t kRateSelBpm = 0;
constexpr std::int16_t kRateSelNewerBpm = 20;
constexpr double kPickerDropTwips = 200;

constexpr std::int16_t kModelWithLeftVentricle = 21;
constexpr std::int16_t kModelWithAutoMeasure = 9;

}  // namespace

// A code without a family yields None, and the group-based choices below then give no chamber
// list, no lowered field and no test mode.
Group groupOf(std::int16_t modelCode) {
    const std::optional<ModelFamily> family = modelFamily(modelCode);
    if (!family) return Group::None;
    switch (*family) {
        case ModelFamily::D:
            return Group::Dual;
        case ModelFamily::DR:
            return Group::DR;
        case ModelFamily::N:
            return Group::N;
        case ModelFamily::S:
            return Group::Single;
        case ModelFamily::SR:
            return Group::SR;
    }
    return Group::None;
}

bool isNewerSingleChamber(std::int16_t modelCode) { return modelCode == 16 || modelCode == 19; }

bool isNewerDualChamber(std::int16_t modelCode) { return modelCode == 21 || modelCode == 28; }

bool hasLeftVentricleChamber(std::int16_t modelCode) { return modelCode == kModelWithLeftVentricle; }

bool hasAutoThresholdMeasure(std::int16_t modelCode) { return modelCode == kModelWithAutoMeasure; }

// The entries stand in the order of kAtrium, kVentricle and kLeftVentricle, since the chosen index
// is used as the chamber. Groups outside Dual, DR and N keep the defaults: a hidden, empty list
// with index -1.
ChamberList chamberListFor(std::int16_t modelCode, bool biv) {
    ChamberList list;
    const Group g = groupOf(modelCode);
    if (g != Group::Dual && g != Group::DR && g != Group::N) return list;
    list.visible = true;
    list.entries = {"Atrium", "Ventricle"};
    if (hasLeftVentricleChamber(modelCode) && biv) list.entries.emplace_back("Left Ventricle");
    list.index = kVentricle;
    list.clearLvOnly = true;
    return list;
}

// In DR and N the amplitude goes by the chosen chamber and falls back on the mode when none is
// chosen: chamber -1 in mode 4 gives lam. Pulse width and sensing weigh the mode beside the
// chamber, ventricle first, so the order of the checks decides when the two differ: chamber 0 in
// mode 0 gives lvp.
std::optional<ParamField> loweredField(Group group, Tested tested, int chamber, std::int16_t mode) {
    switch (group) {
        case Group::DR:
        case Group::N:
            switch (tested) {
                case Tested::Amplitude:
                    if (chamber == kAtrium) return F::lam;
                    if (chamber == kVentricle) return F::lvm;
                    if (chamber == kLeftVentricle) return F::Lv2a;
                    if (mode == kModeAAI) return F::lam;
                    if (mode == kModeVVI) return F::lvm;
                    return std::nullopt;
                case Tested::PulseWidth:
                    if (chamber == kVentricle || mode == kModeVVI) return F::lvp;
                    if (chamber == kAtrium || mode == kModeAAI) return F::lp;
                    if (chamber == kLeftVentricle) return F::lv2pw;
                    return std::nullopt;
                // The left ventricle has no sensitivity field of its own; in the DDD and VDD test
                // modes it yields none.
                case Tested::Sensing:
                    if (chamber == kVentricle || mode == kModeVVI) return F::lstv;
                    if (chamber == kAtrium || mode == kModeAAI) return F::lstt;
                    return std::nullopt;
                case Tested::None:
                    return std::nullopt;
            }
            return std::nullopt;
        case Group::Dual:
            // Any chamber but the atrium, -1 included, counts as the ventricle here.
            if (tested == Tested::PulseWidth) return chamber == kAtrium ? F::lp : F::lvp;
            if (tested == Tested::Sensing) return chamber == kAtrium ? F::lstt : F::lstv;
            return std::nullopt;
        // These groups have one field per parameter, so chamber and mode do not matter.
        case Group::Single:
        case Group::SR:
            if (tested == Tested::Amplitude) return F::lam;
            if (tested == Tested::PulseWidth) return F::lp;
            if (tested == Tested::Sensing) return F::lstt;
            return std::nullopt;
        case Group::None:
            break;
    }
    return std::nullopt;
}

bool isAtrialMode(std::int16_t mode) { return (mode >= 4 && mode <= 7) || (mode >= 22 && mode <= 24); }

// For DR and N, modes 8 to 18 become DDD except 9 and 15, which become VDD; whatever is neither
// atrial nor in that range becomes VVI. So 12 gives 8, 15 gives 9, 23 gives 4 and 20 gives 0.
std::optional<std::int16_t> testModeFor(Group group, std::int16_t mode) {
    switch (group) {
        case Group::DR:
        case Group::N:
            if (isAtrialMode(mode)) return kModeAAI;
            if (mode >= 8 && mode <= 18) return (mode == 9 || mode == 15) ? kModeVDD : kModeDDD;
            return kModeVVI;
        case Group::Single:
        case Group::SR:
            return isAtrialMode(mode) ? kModeAAI : kModeVVI;
        case Group::Dual:
        case Group::None:
            break;
    }
    return std::nullopt;
}

// The start is the top index, 15 for group N and 7 otherwise; the first step sends it as it stands
// and the later ones lower it by one.
std::optional<FieldValue> sensingStart(std::int16_t modelCode, int chamber, std::int16_t mode) {
    const Group g = groupOf(modelCode);
    const std::optional<ParamField> field = loweredField(g, Tested::Sensing, chamber, mode);
    if (!field) return std::nullopt;
    return FieldValue{*field, g == Group::N ? kTopSensNewer : kTopSensOlder};
}

std::optional<PickerChoice> pickerForStripButton(StripButton button, std::int16_t modelCode, int chamber,
                                                 std::int16_t mode, std::string_view modeCaption,
                                                 const ShownChambers& shown) {
    const Group g = groupOf(modelCode);
    // Selectors: the chamber under test for the DR group and the newer dual
    // models, the ventricle for the newer single-chamber models, the chamber
    // the strip shows for the Dual group, the first chamber otherwise.
    std::int16_t amp = 0, pw = 0, sens = 0;
    // Without a chosen chamber (-1) the selector falls to 0, and mode AAI forces 0 whatever the
    // list says: chamber 1 in mode 4 still gives 0.
    if (g == Group::DR || isNewerDualChamber(modelCode)) {
        const auto c = static_cast<std::int16_t>(chamber < 0 ? 0 : chamber);
        amp = mode == kModeAAI ? 0 : c;
        pw = mode == kModeAAI ? 0 : c;
        sens = mode == kModeAAI ? 0 : c;
    } else if (isNewerSingleChamber(modelCode)) {
        amp = pw = sens = 1;
    } else if (g == Group::Dual) {
        // The Dual strip can show different chambers for its three parameters, so each selector
        // follows its own button.
        amp = static_cast<std::int16_t>(shown.amplitude);
        pw = static_cast<std::int16_t>(shown.pulseWidth);
        sens = static_cast<std::int16_t>(shown.sensitivity);
    }

    PickerChoice p;
    switch (button) {
        case StripButton::Mode:
            return std::nullopt;
        case StripButton::Amplitude:
            p.picker = "Fam";
            p.AmpSel = amp;
            p.layout = "set_Amp";
            return p;
        case StripButton::PulseWidth:
            p.picker = "Fp";
            p.PwSel = pw;
            p.bringToFront = false;
            p.pickFromThrFirst = false;
            return p;
        case StripButton::Sensing:
            p.picker = "Fsn";
            p.SensSel = sens;
            p.layout = "set_sens";
            return p;
        case StripButton::Rate:
            // The groups share the BPM caption; the picker, its height and, for N, the selector
            // differ.
            p.RateSel = kRateSelBpm;
            p.rateCaptionBpm = true;
            switch (g) {
                case Group::Dual:
                    p.picker = "Frtms";
                    p.heightTwips = kDualRatePickerHeightTwips;
                    break;
                case Group::DR:
                case Group::SR:
                    p.picker = "Frtms";
                    break;
                case Group::N:
                    p.picker = "Frt";
                    p.RateSel = kRateSelNewerBpm;
                    break;
                case Group::Single:
                case Group::None:
                    p.picker = "Frt";
                    break;
            }
            return p;
        case StripButton::PacedAv:
            p.picker = "Fav";
            p.AviSel = 0;
            p.layout = "Set_PAVI";
            p.ownedByMainWindow = true;
            return p;
        case StripButton::SensedAv:
            // This goes by the caption of the main window's button, not by `mode`; any other
            // caption opens no picker.
            if (modeCaption != "VDD") return std::nullopt;
            p.picker = "Fav";
            p.AviSel = 1;
            p.layout = "Set_SAVI";
            p.ownedByMainWindow = true;
            return p;
        case StripButton::UpperRate:
            p.picker = "lurr";
            p.ownedByMainWindow = true;
            return p;
    }
    // Reached only by a value outside the enumeration.
    return std::nullopt;
}

PickerPosition stripPickerPosition(const PickerPlacement& p) {
    return PickerPosition{p.windowLeft + p.twipsPerPixelX * p.panelLeft + p.buttonLeft + p.clickX,
                          p.windowTop + p.panelTop + p.toolbarHeight + p.buttonTop + p.clickY + kPickerDropTwips};
}

}  // namespace threshold
