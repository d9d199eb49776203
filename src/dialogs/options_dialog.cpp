/*
 * Turns the pending parameter set into the contents of a two-box dialog, and the two ticks back
 * into a new set. Neither direction keeps state, so a caller has to pass the same selector and
 * model to both, or the ticks are read as different parameters. For automatic measurement both
 * sort the mode in lmo into a group, which decides the box, flag and amplitude that count. Both
 * also look up the model's amplitude band, which the layout uses to announce a change and the
 * confirmation uses to make it.
 */
#include "dialogs/options_dialog.h"

#include "dialogs/picker_models.h"
#include "platform/text_table.h"

namespace {
constexpr int kTextLeadMonitor = 81;
constexpr int kTextMonitorOnly = 82;
constexpr int kTextVspOn = 138;
constexpr int kTextSafeAmplitude = 140;

// Amplitude indexes within which automatic measurement works, and the
// index from which an amplitude is safe without it.
struct Band {
    int low, high, safe;
};

// The first matching test wins. A model without a band still gets its flags stored, but its
// amplitudes are neither announced, clamped nor remarked on.
std::optional<Band> bandOf(std::int16_t model) {
    if (isDualRateWithAutoMeasure(model)) return Band{12, 27, 21};
    if (isNewerFamily(model)) return Band{8, 18, 15};
    return std::nullopt;
}

enum class ModeGroup { Ventricular, Atrial, DualWithAtrial, DualVentricular, None };

// Modes not listed here, such as VOO, DOO, ODO and OFF, end up in None: the dialog then shows no
// box, and confirming clears both measurement flags.
ModeGroup groupOf(int m) {
    using namespace mode;
    if (isAnyOf(m, {VVI, VVT, VVIR, VVTR})) return ModeGroup::Ventricular;
    if (isAnyOf(m, {AAI, AAT, AAIR, AATR})) return ModeGroup::Atrial;
    if (isAnyOf(m, {DDD, DDI, DDDR, DDIR})) return ModeGroup::DualWithAtrial;
    if (isAnyOf(m, {VDD, DVI, VDDR, DVIR})) return ModeGroup::DualVentricular;
    return ModeGroup::None;
}

// The announcement for one amplitude outside the band, or nothing.
std::string announce(const std::string& prefix, int amplitude, const Band& band, const char* end) {
    // The limits themselves count as inside. With the band 12 to 27, index 28 announces 4.4V, 11
    // announces 2.0V, and 12 or 27 gives an empty string. These conditions have to match those in
    // clamp, which makes the announced change.
    if (amplitude > band.high) return prefix + "Amplitude will be 4.4V " + end;
    if (amplitude < band.low) return prefix + "Amplitude will be 2.0V " + end;
    return {};
}

void clamp(std::int16_t& amplitude, const Band& band) {
    if (amplitude > band.high) amplitude = static_cast<std::int16_t>(band.high);
    if (amplitude < band.low) amplitude = static_cast<std::int16_t>(band.low);
}
}  // namespace

OptionsView layoutOptions(int selector, std::int16_t model, const ParamSet& w) {
    OptionsView v;
    if (selector == 0) {
        v.caption = numberedText(kTextLeadMonitor);
        v.chk1Caption = numberedText(kTextMonitorOnly);
        v.chk2Caption = "Auto Pol SW";
        v.chk1Ticked = w.butLdMon == 1;
        v.chk2Ticked = w.chkAutoPol == 1;
        return v;
    }
    // Any other selector gets the default view, with empty captions and no label.
    if (selector != 1) return v;
    const bool oneChamber = isNewerSingleChamber(model);
    v.caption = "Auto Measure (AM)";
    v.chk1Caption = oneChamber ? " AM ON" : "A AM ON";
    v.chk2Caption = oneChamber ? " AM ON" : "V AM ON";
    v.chk1Shown = v.chk2Shown = false;
    v.labelShown = true;
    const auto band = bandOf(model);
    auto say = [&](const std::string& prefix, int amplitude, const char* end) {
        if (band) v.label += announce(prefix, amplitude, *band, end);
    };
    auto showV = [&] {
        v.chk2Shown = true;
        v.chk2Ticked = w.btAMV == 1;
    };
    auto showA = [&] {
        v.chk1Shown = true;
        v.chk1Ticked = w.btAMA == 1;
    };
    switch (groupOf(w.lmo)) {
        case ModeGroup::Ventricular:
            say(hasAutoMeasureOptions(model) && isDualChamber(model) ? "V " : "", w.lvm, "\r");
            showV();
            break;
        case ModeGroup::Atrial:
            // One-chamber models keep their amplitude in lvm and their flag in btAMV even in
            // atrial modes, so the second box serves here. confirmOptions reads chk2 in the same
            // case, and the two must change together.
            if (oneChamber) {
                say(" ", w.lvm, "\r");
                showV();
            } else if (!isDualRateWithAutoMeasure(model)) {
                say("A ", w.lam, "");
                showA();
            }
            break;
        case ModeGroup::DualWithAtrial:
        case ModeGroup::DualVentricular:
            if (groupOf(w.lmo) == ModeGroup::DualWithAtrial && !isDualRateWithAutoMeasure(model)) {
                // The line break separates this from the V text that follows. With the band 8 to
                // 18, lam 20 and lvm 5 give a 4.4V line for A and then a 2.0V line for V.
                say("A ", w.lam, "\r");
                showA();
            }
            say("V ", w.lvm, "");
            showV();
            break;
        case ModeGroup::None:
            break;
    }
    return v;
}

OptionsOutcome confirmOptions(int selector, std::int16_t model, const ParamSet& working, bool chk1, bool chk2) {
    OptionsOutcome out;
    out.working = working;
    ParamSet& w = out.working;
    if (selector == 0) {
        w.butLdMon = chk1 ? 1 : 0;
        w.chkAutoPol = chk2 ? 1 : 0;
        return out;
    }
    if (selector != 1) return out;
    const auto band = bandOf(model);
    const std::string safe = numberedText(kTextSafeAmplitude);
    const bool oneChamber = isNewerSingleChamber(model);
    std::string message;
    // Both flags are cleared before the mode group is looked at, so a chamber the mode does not
    // use ends up off whatever it held before.
    w.btAMA = 0;
    w.btAMV = 0;
    // Switching measurement on keeps the amplitude in its band; leaving it
    // off below the safe amplitude is worth a word.
    auto chamber = [&](bool ticked, std::int16_t& flag, std::int16_t& amplitude, const std::string& note) {
        // With the band 12 to 27 and its third value 21, a ticked amplitude of 30 is stored as 27.
        // An unticked 20 adds the note and stays 20, while an unticked 21 adds nothing.
        if (ticked) {
            flag = 1;
            if (band) clamp(amplitude, *band);
        } else if (band && amplitude < band->safe) {
            message += note;
        }
    };
    switch (groupOf(w.lmo)) {
        case ModeGroup::Ventricular:
            chamber(chk2, w.btAMV, w.lvm, safe + (oneChamber ? "" : "(V)"));
            break;
        case ModeGroup::Atrial:
            if (oneChamber) {
                chamber(chk2, w.btAMV, w.lvm, safe);
            } else {
                chamber(chk1, w.btAMA, w.lam, safe + "(A)");
            }
            break;
        case ModeGroup::DualWithAtrial:
            chamber(chk1, w.btAMA, w.lam, safe + "(A)");
            chamber(chk2, w.btAMV, w.lvm, safe + "(V)\r\n");
            // This has to follow the chamber call for A, which sets btAMA. The message is added
            // only when chkVSP really changes from 0 to 1.
            if (w.btAMA == 1 && w.chkVSP == 0) {
                message += numberedText(kTextVspOn) + "\r\n";
                w.chkVSP = 1;
            }
            break;
        case ModeGroup::DualVentricular:
            chamber(chk2, w.btAMV, w.lvm, safe + "(V)");
            break;
        case ModeGroup::None:
            break;
    }
    if (!message.empty()) out.notice = PickNotice{message, "info"};
    return out;
}
