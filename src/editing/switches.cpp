#include "editing/switches.h"

#include "dialogs/picker_models.h"

namespace {
using namespace mode;
constexpr int kTextAmplitudeSafe = 140;
constexpr int kTextAmOffAbove45 = 142;
constexpr int kTextAmOnBetween = 143;
constexpr int kTextAmOffInMode = 144;
constexpr int kTextVspForAm = 145;

// Amplitude indexes of 2.5 V and 4.5 V, between which automatic measurement
// of the single-chamber rate-responsive family works.
constexpr int kAmpIndex25V = 16;
constexpr int kAmpIndex45V = 28;

enum class Coding : std::uint8_t { Value, MinusOne };

// The check boxes that store their state in one field.
struct PlainBox {
    std::string_view name;
    std::int16_t ParamSet::*field;
    Coding coding;
};
constexpr PlainBox kPlainBoxes[] = {
    {"chkPVC", &ParamSet::chkPVC, Coding::Value},         {"chkNCAP", &ParamSet::chkNCAP, Coding::Value},
    {"chkAF", &ParamSet::chkAF, Coding::Value},           {"AFCNT", &ParamSet::chkAF, Coding::Value},
    {"chkarc", &ParamSet::chkarc, Coding::MinusOne},      {"chkRtDrp", &ParamSet::btrtdrp, Coding::Value},
    {"enatachy", &ParamSet::enatachy, Coding::Value},     {"chkNite", &ParamSet::chkNite, Coding::Value},
    {"chkSwdayrt", &ParamSet::chkSwdayrt, Coding::Value},
};

std::int16_t coded(bool ticked, Coding coding) {
    if (!ticked) return 0;
    return coding == Coding::MinusOne ? kTrue : 1;
}

// Switches a 0/1 field: 0 becomes 1, anything else 0.
std::int16_t flipped(std::int16_t value) { return value == 0 ? 1 : 0; }

void switchAutoMeasurement(const SwitchInput& in, SwitchOutcome& out) {
    ParamSet& w = out.working;
    if (w.btAM == kTrue) {
        w.btAM = 0;
        out.texts.push_back(kTextAmplitudeSafe);
    } else {
        w.btAM = kTrue;
    }
    const std::int16_t m = in.modelCode;
    if (isSingleWithAutoMeasure(m) && w.lam > kAmpIndex45V) {
        w.btAM = 0;
        out.texts.push_back(kTextAmOffAbove45);
    }
    if (isSingleRate(m) && w.btAM == kTrue) {
        if (w.lam > kAmpIndex45V || w.lam < kAmpIndex25V) {
            w.btAM = 0;
            out.texts.push_back(kTextAmOnBetween);
        }
        // Modes without sensing leave nothing to measure against.
        if (isAnyOf(w.lmo, {VOO, OVO, AOO, OAO, VOOR, AOOR, OFF})) {
            w.btAM = 0;
            out.texts.push_back(kTextAmOffInMode);
        }
    }
}
}  // namespace

SwitchOutcome checkBoxClicked(std::string_view name, bool ticked, const SwitchInput& in) {
    SwitchOutcome out{in.working, {}, true};
    ParamSet& w = out.working;
    for (const PlainBox& box : kPlainBoxes) {
        if (box.name == name) {
            w.*box.field = coded(ticked, box.coding);
            return out;
        }
    }
    if (name == "chkVSP") {
        w.chkVSP = ticked ? 1 : 0;
        // Atrial automatic measurement paces against the ventricular safety
        // pacing in the dual-chamber modes.
        if (w.btAMA == 1 && w.chkVSP == 0 && isAnyOf(w.lmo, {DDD, DDI, DDDR, DDIR})) {
            w.chkVSP = 1;
            out.texts.push_back(kTextVspForAm);
        }
    } else if (name == "chkBiv") {
        w.lbiv = ticked ? kTrue : 0;
        if (!ticked) {
            w.chkLVOnly = 0;
            w.chkLvFst = 0;
        }
    } else if (name == "chkAutoPol") {
        if (isScaleFamily(in.modelCode)) w.chkAutoPol = ticked ? 1 : 0;
    } else if (name == "Hsrch") {
        w.Hsrch = 0;
        w.Hsrchav = 0;
        if (ticked && in.rateHysOn == kTrue) {
            w.Hsrch = 1;
        } else if (ticked && in.avHysOn == kTrue) {
            w.Hsrchav = 1;
        }
    } else {
        out.refresh = false;
    }
    return out;
}

SwitchOutcome toggleClicked(std::string_view name, const SwitchInput& in) {
    SwitchOutcome out{in.working, {}, true};
    ParamSet& w = out.working;
    if (name == "fpol(1)") {
        w.fpol1 = flipped(w.fpol1);
    } else if (name == "fpol(2)") {
        w.fpol2 = flipped(w.fpol2);
    } else if (name == "fpol(3)") {
        w.fpol3 = flipped(w.fpol3);
    } else if (name == "lbiv") {
        w.lbiv = static_cast<std::int16_t>(~w.lbiv);
    } else if (name == "ldyavi") {
        w.ldyavi = static_cast<std::int16_t>(~w.ldyavi);
    } else if (name == "btrtdrp") {
        // The models with the MRI safe mode (25, 27) keep the flag on a click.
        if (!hasMriMode(in.modelCode)) w.btrtdrp = w.btrtdrp == 1 ? 0 : 1;
    } else if (name == "btAM") {
        switchAutoMeasurement(in, out);
    } else {
        out.refresh = false;
    }
    return out;
}
