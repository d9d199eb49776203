// Screens of the newer family: dual-chamber and resynchronisation (model
// codes 21, 28) and single-chamber (16, 19).
#include "model/model_catalogue.h"
#include "panel/panel_screens_common.h"
#include "panel/panel_text.h"

namespace panel {
namespace {

using F = ParamField;
using V = ValueTableId;

// Kept as a row of its own in the rule lists, placed ahead of each set that needs A-tachy therapy
// off.
constexpr Op kATachyOff[] = {op(Do::ATachyOff)};
constexpr Op kNightOff[] = {op(Do::NightOff)};

// ---- Dual-chamber and resynchronisation: the rules in their order.
constexpr Op kRule1[] = {hide("lam"),        hide("lp"),        hide("lstt"),    hide("lrpp"),      hide("lavi"),
                         hide("lav2"),       hide("lur1"),      hide("lbp"),     hide("lpvarp"),    hide("fpol(2)"),
                         hide("fdyavi"),     hide("ldyavi"),    hide("lurr"),    zero(F::ldyavi),   op(Do::RateHys),
                         zero(F::lbiv),      zero(F::lhyav),    zero(F::btAMA),  disable("chkVSP"), disable("chkAF"),
                         disable("chkNCAP"), disable("chkPVC"), zero(F::chkVSP), zero(F::chkAF),    zero(F::chkNCAP),
                         zero(F::chkPVC)};
constexpr Op kRule2[] = {hide("lvm"),        hide("lvp"),       hide("lstv"),    hide("lrvp"),      hide("lavi"),
                         hide("lav2"),       hide("lur1"),      hide("lbp"),     hide("lpvarp"),    hide("fpol(3)"),
                         hide("fdyavi"),     hide("ldyavi"),    hide("lurr"),    zero(F::ldyavi),   zero(F::lbiv),
                         op(Do::RateHys),    zero(F::lhyav),    zero(F::btAMV),  disable("chkVSP"), disable("chkAF"),
                         disable("chkNCAP"), disable("chkPVC"), zero(F::chkVSP), zero(F::chkAF),    zero(F::chkNCAP),
                         zero(F::chkPVC)};
// Follows kRule3 or kRule4 for the modes that pace without sensing. It must come after kRule1 or
// kRule2, which select rate hysteresis for these modes; here its codes and search fields are
// cleared again.
constexpr Op kAsyncTail[] = {zero(F::lhy),    zero(F::Hsrch),      zero(F::Hsrchav), uncheck("Hsrch"),
                             zero(F::lhyav),  disable("chkRtDrp"), zero(F::btrtdrp), disable("chkPVC"),
                             zero(F::chkPVC), zero(F::btAMA),      zero(F::btAMV)};
// Hides the ventricular sensing controls only, since kRule1 has already hidden the atrial ones.
// The single-chamber list uses this set for modes 5 and 23 as well, because kSingleGroup hides the
// atrial controls in all its modes.
constexpr Op kRule3[] = {hide("lhy"), hide("lsii"), hide("lstv"), hide("lrvp"), hide("fpol(1)"), hide("Hsrch")};
constexpr Op kRule4[] = {hide("lhy"), hide("lsii"), hide("lstt"), hide("fpol(1)"), hide("lrpp"), hide("Hsrch")};
// Brings back lurr, which kRule1 and kRule2 hide, because the triggered modes 2, 6, 21 and 24
// still need an upper rate. Placed before those sets, it would have no effect.
constexpr Op kTriggered[] = {show("lurr"), disable("chkRtDrp"), zero(F::btrtdrp)};
// Modes 8 and 14 keep both chambers' controls. The button lhy is shown for AV hysteresis, and the
// rate hysteresis code it would otherwise stand for is cleared. chkRtDrp is left alone here,
// though kRateResponsive disables it later for mode 14.
constexpr Op kRule7[] = {op(Do::Lav2ByDyn), hide("lsii"),  hide("fdyavi"), show("lhy"),  op(Do::AvHys),
                         zero(F::lhy),      show("frmAT"), zero(F::Hsrch), op(Do::VspOn)};
// The atrium is sensed but not paced in modes 9 and 15, so lam, lp, lavi and fpol(2) go while the
// atrial sensing controls stay. The atrial measurement flag btAMA and the NCAP box have nothing to
// act on and are cleared.
constexpr Op kRule8[] = {hide("lam"),      hide("lp"),    hide("lhy"),    hide("lsii"),    hide("lavi"),
                         hide("fpol(2)"),  hide("lbp"),   hide("fdyavi"), op(Do::Lav2Vdd), show("lhy"),
                         zero(F::Hsrch),   op(Do::AvHys), zero(F::lhy),   show("frmAT"),   disable("chkNCAP"),
                         zero(F::chkNCAP), zero(F::btAMA)};
// Modes 10 and 16 pace both chambers and sense neither, so what remains is outputs, rates and
// lavi. Unlike kRule1 and kRule2 this set does not clear lbiv, so biventricular pacing can stay
// on.
constexpr Op kRule9[] = {
    hide("lstt"),      hide("lrpp"),     hide("lav2"),       hide("lur1"),      hide("lbp"),         hide("lpvarp"),
    hide("ldyavi"),    hide("lurr"),     hide("lhy"),        hide("lsii"),      hide("lstv"),        hide("lrvp"),
    hide("fpol(1)"),   hide("fdyavi"),   hide("Hsrch"),      zero(F::lhy),      zero(F::ldyavi),     op(Do::NoHys),
    zero(F::Hsrch),    zero(F::Hsrchav), uncheck("Hsrch"),   zero(F::lhyav),    zero(F::btAMA),      zero(F::btAMV),
    disable("chkVSP"), disable("chkAF"), disable("chkNCAP"), disable("chkPVC"), disable("chkRtDrp"), zero(F::chkVSP),
    zero(F::chkAF),    zero(F::chkNCAP), zero(F::chkPVC),    zero(F::btrtdrp)};
// Modes 11 and 17 keep atrial sensing and lpvarp but lose lav2 and the upper rate. As in kRule9
// and kRule11, lbiv is left untouched.
constexpr Op kRule10[] = {
    hide("lhy"),      hide("lsii"),        hide("lav2"),     hide("ldyavi"),     hide("lurr"),      hide("lur1"),
    hide("fdyavi"),   zero(F::ldyavi),     op(Do::AvHys),    show("lhy"),        zero(F::lhy),      zero(F::Hsrch),
    op(Do::VspOn),    disable("chkRtDrp"), disable("chkAF"), disable("chkNCAP"), disable("chkPVC"), zero(F::btrtdrp),
    zero(F::chkNCAP), zero(F::chkAF),      zero(F::chkPVC)};
constexpr Op kRule11[] = {hide("lsii"),       hide("lav2"),      hide("ldyavi"),      hide("lurr"),   hide("lur1"),
                          hide("fdyavi"),     hide("lstt"),      hide("lrpp"),        hide("lpvarp"), zero(F::ldyavi),
                          zero(F::lhy),       op(Do::AvHys),     zero(F::Hsrch),      zero(F::btAMA), disable("chkAF"),
                          disable("chkNCAP"), disable("chkPVC"), disable("chkRtDrp"), zero(F::chkAF), zero(F::chkNCAP),
                          zero(F::chkPVC),    zero(F::btrtdrp)};
// Ends modes 3 and 7, which do not pace. Hysteresis, night and day rate, measurement and lead
// monitoring all lose their fields as well as their controls. It runs after kRule1 or kRule2, so
// RateHysOff undoes the RateHys set there.
constexpr Op kSensingTail[] = {hide("Hsrch"),         hide("lbiv"),          hide("btAM"),        hide("lhy"),
                               hide("lsii"),          zero(F::lbiv),         op(Do::RateHysOff),  hide("frmNitePara"),
                               uncheck("chkSwdayrt"), zero(F::chkSwdayrt),   zero(F::lhy),        zero(F::Hsrch),
                               zero(F::Hsrchav),      uncheck("Hsrch"),      zero(F::btAMA),      zero(F::btAMV),
                               zero(F::butLdMon),     zero(F::chkAutoPol),   disable("butLdMon"), disable("chkPVC"),
                               disable("chkRtDrp"),   disable("chkAutoPol"), zero(F::chkPVC),     zero(F::btrtdrp)};
// Completes kRule1 for mode 3 by removing the rate and the ventricular output; ventricular sensing
// is what remains. kRule13 does the same for mode 7 on top of kRule2.
constexpr Op kRule12[] = {hide("lrbpm"), hide("lrms"), hide("lvm"), hide("lvp"), hide("fpol(3)")};
constexpr Op kRule13[] = {hide("lrbpm"), hide("lrms"), hide("lam"), hide("lp"), hide("fpol(2)")};
// Modes 12 and 25 belong to neither kRule1Modes nor kRule2Modes, so this set must name every
// pacing control itself. The sensitivity, refractory and sensing polarity controls are left out on
// purpose for mode 12, and kRule15 hides them for mode 25 only.
constexpr Op kRule14[] = {
    hide("lrbpm"),         hide("lrms"),          hide("lam"),         hide("lp"),          hide("lavi"),
    hide("lav2"),          hide("lur1"),          hide("lbp"),         hide("lpvarp"),      hide("fpol(2)"),
    hide("fdyavi"),        hide("ldyavi"),        hide("lurr"),        hide("lvm"),         hide("lvp"),
    hide("lbiv"),          hide("fpol(3)"),       hide("btAM"),        hide("lhy"),         hide("lsii"),
    hide("Hsrch"),         zero(F::ldyavi),       zero(F::lbiv),       op(Do::NoHys),       zero(F::lhy),
    zero(F::Hsrch),        zero(F::Hsrchav),      zero(F::lhyav),      uncheck("Hsrch"),    hide("frmNitePara"),
    zero(F::btAMA),        zero(F::btAMV),        zero(F::butLdMon),   zero(F::chkAutoPol), disable("butLdMon"),
    disable("chkVSP"),     disable("chkAF"),      disable("chkNCAP"),  disable("chkPVC"),   disable("chkRtDrp"),
    disable("chkAutoPol"), uncheck("chkSwdayrt"), zero(F::chkSwdayrt), zero(F::chkVSP),     zero(F::chkAF),
    zero(F::chkNCAP),      zero(F::chkPVC),       zero(F::btrtdrp)};
constexpr Op kRule15[] = {hide("lstt"), hide("lstv"), hide("lrpp"), hide("lrvp"), hide("fpol(1)"), hide("frmFeatures")};
// newerFixedStates hides frmRR on each refresh, and this set shows it again for modes 14 to 24.
// Rate drop is switched off at the same time.
constexpr Op kRateResponsive[] = {show("frmRR"), show("act"), op(Do::ArcByRate), disable("chkRtDrp"), zero(F::btrtdrp)};
// For modes 19 to 24 only. It undoes the rate hysteresis that kRule1 or kRule2 set up, whereas
// modes 14 to 18 keep the button for AV hysteresis.
constexpr Op kNoHysInRate[] = {hide("Hsrch"), hide("lhy"), zero(F::Hsrchav), uncheck("Hsrch"), zero(F::lhyav)};
// Also turns the automatic day rate off, both the box and its field, so it does not remain set
// together with rate response.
constexpr Op kRateResponsiveTail[] = {op(Do::AvHys), zero(F::lhy), zero(F::Hsrch), uncheck("chkSwdayrt"),
                                      zero(F::chkSwdayrt)};

// This mask and the next do not overlap, so a mode takes kRule1 or kRule2 but not both. Modes 8 to
// 18, 12 included, and mode 25 are in neither and rely on sets of their own.
constexpr ModeMask kRule1Modes = modes({0, 1, 2, 3, 19, 20, 21});
constexpr ModeMask kRule2Modes = modes({4, 5, 6, 7, 22, 23, 24});

// Order matters, as later rows overrule earlier ones on the same control. Mode 21 takes kRule1,
// which hides lurr, then kTriggered, which shows it, then the rate-response rows, which hide lhy
// and clear its code. Moving the general rows below the specific ones would bring back hidden
// controls or lose shown ones.
constexpr ModeRule kDualRules[] = {
    {kRule1Modes, kATachyOff},
    {kRule1Modes, kRule1},
    {kRule2Modes, kATachyOff},
    {kRule2Modes, kRule2},
    {modes({1, 20}), kATachyOff},
    {modes({1, 20}), kRule3},
    {modes({1, 20}), kAsyncTail},
    {modes({5, 23}), kATachyOff},
    {modes({5, 23}), kRule4},
    {modes({5, 23}), kAsyncTail},
    {modes({2, 21, 6, 24}), kATachyOff},
    {modes({2, 21, 6, 24}), kTriggered},
    {modes({8, 14}), kRule7},
    {modes({9, 15}), kRule8},
    {modes({10, 16}), kATachyOff},
    {modes({10, 16}), kRule9},
    {modes({11, 17}), kATachyOff},
    {modes({11, 17}), kRule10},
    {modes({13, 18}), kATachyOff},
    {modes({13, 18}), kRule11},
    {modes({3}), kATachyOff},
    {modes({3}), kNightOff},
    {modes({3}), kRule12},
    {modes({3}), kSensingTail},
    {modes({7}), kATachyOff},
    {modes({7}), kNightOff},
    {modes({7}), kRule13},
    {modes({7}), kSensingTail},
    {modes({12, 25}), kATachyOff},
    {modes({12, 25}), kNightOff},
    {modes({12, 25}), kRule14},
    {modes({25}), kRule15},
    {modeRange(14, 24), kRateResponsive},
    {modeRange(19, 24), kNoHysInRate},
    {modeRange(14, 24), kRateResponsiveTail},
};

// ---- Single-chamber: the groups in their order.
constexpr Op kSingleGroup[] = {
    hide("lam"),       hide("lp"),       hide("lstt"),       hide("lrpp"),      hide("lavi"),    hide("lav2"),
    hide("lur1"),      hide("lbp"),      hide("lpvarp"),     hide("fpol(2)"),   hide("ldyavi"),  hide("lurr"),
    hide("fdyavi"),    zero(F::ldyavi),  zero(F::lbiv),      op(Do::RateHys),   zero(F::lhyav),  zero(F::btAMA),
    disable("chkVSP"), disable("chkAF"), disable("chkNCAP"), disable("chkPVC"), zero(F::chkVSP), zero(F::chkAF),
    zero(F::chkNCAP),  zero(F::chkPVC)};
// Added to kSingleGroup for modes 3 and 7. It carries the night-rate resets itself, so this list
// has no kNightOff row.
constexpr Op kSingleSensing[] = {hide("frmNight"),    hide("frmNitePara"),   uncheck("butNight"), uncheck("chkSwdayrt"),
                                 zero(F::chkNite),    zero(F::chkSwdayrt),   hide("lrbpm"),       hide("lrms"),
                                 hide("lvm"),         hide("lvp"),           hide("fpol(3)"),     hide("Hsrch"),
                                 hide("lbiv"),        hide("btAM"),          hide("lhy"),         hide("lsii"),
                                 zero(F::lbiv),       op(Do::RateHysOff),    zero(F::lhy),        zero(F::Hsrch),
                                 zero(F::Hsrchav),    uncheck("Hsrch"),      zero(F::btAMA),      zero(F::btAMV),
                                 zero(F::butLdMon),   zero(F::chkAutoPol),   disable("butLdMon"), disable("chkPVC"),
                                 disable("chkRtDrp"), disable("chkAutoPol"), zero(F::chkPVC),     zero(F::btrtdrp)};
// Mode 25 is not in kSingleModes and gets nothing from kSingleGroup, so this set has to be
// complete on its own. A control added to this screen must be listed here too, or it may stay
// visible when pacing is off.
constexpr Op kSingleOff[] = {
    hide("frmNight"),    hide("frmNitePara"),   uncheck("butNight"), uncheck("chkSwdayrt"), zero(F::chkNite),
    zero(F::chkSwdayrt), hide("lrbpm"),         hide("lrms"),        hide("lam"),           hide("lp"),
    hide("lavi"),        hide("lav2"),          hide("lur1"),        hide("lbp"),           hide("lpvarp"),
    hide("ldyavi"),      hide("lurr"),          hide("lvm"),         hide("lvp"),           hide("lbiv"),
    hide("btAM"),        hide("lhy"),           hide("lsii"),        hide("lstt"),          hide("lstv"),
    hide("lrpp"),        hide("lrvp"),          hide("fpol(1)"),     hide("fpol(2)"),       hide("fpol(3)"),
    hide("Hsrch"),       hide("fdyavi"),        hide("frmFeatures"), zero(F::ldyavi),       zero(F::lbiv),
    op(Do::NoHys),       zero(F::lhy),          zero(F::Hsrch),      zero(F::Hsrchav),      zero(F::lhyav),
    uncheck("Hsrch"),    zero(F::btAMA),        zero(F::btAMV),      zero(F::butLdMon),     zero(F::chkAutoPol),
    disable("butLdMon"), disable("chkVSP"),     disable("chkAF"),    disable("chkNCAP"),    disable("chkPVC"),
    disable("chkRtDrp"), disable("chkAutoPol"), zero(F::chkVSP),     zero(F::chkAF),        zero(F::chkNCAP),
    zero(F::chkPVC),     zero(F::btrtdrp)};
// Ends with NoHys where the dual-chamber tail has AvHys, since a single-chamber pacemaker has no
// AV interval to lengthen.
constexpr Op kRateResponsiveSingleTail[] = {op(Do::NoHys), zero(F::lhy), zero(F::Hsrch), uncheck("chkSwdayrt"),
                                            zero(F::chkSwdayrt)};

// Only modes with one chamber: 0 to 7 and their rate-responsive forms 19 to 24. Modes 8 to 18 are
// outside it, and the wider range 14 to 24 in the later rows has practical use here only from 19
// on.
constexpr ModeMask kSingleModes = modeRange(0, 7) | modeRange(19, 24);
constexpr ModeMask kAsyncModes = modes({1, 5, 20, 23});
constexpr ModeMask kTriggeredModes = modes({2, 6, 21, 24});

// Same principle as kDualRules: general group first, exceptions after it. Mode 23 takes
// kSingleGroup, kRule3 and kAsyncTail, then the three rate-response rows, and the hysteresis
// button stays hidden because none of the later ones shows it.
constexpr ModeRule kSingleRules[] = {
    {kSingleModes, kATachyOff},        {kSingleModes, kSingleGroup},
    {kAsyncModes, kATachyOff},         {kAsyncModes, kRule3},
    {kAsyncModes, kAsyncTail},         {kTriggeredModes, kATachyOff},
    {kTriggeredModes, kTriggered},     {modes({3, 7}), kATachyOff},
    {modes({3, 7}), kSingleSensing},   {modes({25}), kATachyOff},
    {modes({25}), kSingleOff},         {modeRange(14, 24), kRateResponsive},
    {modeRange(19, 24), kNoHysInRate}, {modeRange(14, 24), kRateResponsiveSingleTail},
};

void newerCaptions(const Ctx& c) {
    // Shared by both screens of this family. lrbpm and lrms read the same field and must keep the
    // same base and step. lur1 is a fixed text, matching the button that newerModeStart disables.
    static constexpr CaptionRule kCaptions[] = {
        {"lp", F::lp, Fmt::NewerPw, 0, 0, {}, " ms", Long::Pw},
        {"lvp", F::lvp, Fmt::NewerPw, 0, 0, {}, " ms", Long::Vpw},
        {"lam", F::lam, Fmt::AmpTableNum, 0, 0, {}, " V", Long::Amp},
        {"lvm", F::lvm, Fmt::AmpTableNum, 0, 0, {}, " V", Long::Vamp},
        {"lbp", F::lbp, Fmt::TagNum, 0, 0, V::Fbl_sbl, "ms"},
        {"lrvp", F::lrvp, Fmt::Lin, 200, 25, {}, " ms"},
        {"lpvarp", F::lpvarp, Fmt::Lin, 200, 25, {}, " ms"},
        {"lrpp", F::lrpp, Fmt::Lin, 200, 25, {}, " ms"},
        {"lur1", F::lur1, Fmt::Fixed, 0, 0, {}, "Wenkebk"},
        {"lurr", F::lurr, Fmt::Lin, 80, 2, {}, " BPM"},
        {"lrbpm", F::lrbpm, Fmt::Lin, 30, 2, {}, " BPM", Long::Rate},
        {"lrms", F::lrbpm, Fmt::Interval, 30, 2, {}, " ms"},
        {"lavi", F::lavi, Fmt::Lin, 20, 15, {}, " ms"},
        {"lav2", F::lav2, Fmt::Lin, 20, 15, {}, " ms"},
    };
    applyCaptions(c, kCaptions);
    // The two sensitivities stay out of the table because their last code, 15, does not follow a
    // plain base and step; the helpers deal with that.
    c.at("lstt").caption = newerAtrialSens(c.run.working.lstt) + " mV";
    c.at("lstv").caption = newerVentricularSens(c.run.working.lstv) + " mV";
}

// Reports the top bit of pacerStatus once and clears it. The mask 127 keeps bits 1 and 2, which
// newerNoise reads later in the same refresh.
void magnetStatus(const Ctx& c) {
    if (c.run.pacerStatus & 128) statusNote(c, res(136), "(" + res(136) + ")", false);
    c.run.pacerStatus &= 127;
}

// Both bi-ventricular pacing and rate drop cannot be on: the box checked
// when the refresh begins switches the other off.
void bivRateDropExclusion(const Ctx& c, bool bivChecked) {
    // Must run before the mode rules. It enables chkRtDrp whenever biventricular pacing is
    // unchecked, and several rule sets then disable that box for their modes; run afterwards, it
    // would enable the box again. The tests read the check boxes as last drawn, while the results
    // go to the working fields.
    if (bivChecked) {
        c.at("chkRtDrp").enabled = false;
        c.run.working.btrtdrp = 0;
    } else {
        c.at("chkRtDrp").enabled = true;
    }
    if (c.at("chkRtDrp").checked) {
        c.at("chkBiv").enabled = false;
        c.run.working.lbiv = kFalse;
    } else {
        c.at("chkBiv").enabled = true;
    }
}

// Common starting point of both screens. The rules mostly hide and disable, so without this reset
// a box disabled for one mode would stay disabled after a change to another. chkRtDrp is not
// listed because bivRateDropExclusion sets it.
void newerFixedStates(const Ctx& c) {
    apply(c, {disable("lrms"), show("chkAutoPol"), show("FrmAM"), show("btAM"), show("frmFeatures"), enable("butLdMon"),
              hide("frmRR"), enable("chkVSP"), enable("chkAF"), enable("chkNCAP"), enable("chkPVC"),
              enable("chkAutoPol"), enable("btAM")});
}

// Shows Hsrch for the rules to hide again where it does not apply, so it belongs before
// applyModeRules. Modes 0 to 13 have no rate response, hence the cleared butRR.
void newerModeStart(const Ctx& c) {
    const ParamSet& w = c.run.working;
    c.at("lmo").caption = modeName(ModeNames, w.lmo);
    apply(c, {hide("lsii"), show("Hsrch"), disable("lur1"), disable("chkarc")});
    if (w.lmo >= 0 && w.lmo <= 13) c.setCheck("butRR", false);
}

// With a single chamber the letters are dropped and both flags give the same text. The mask 252
// then clears just these two flags, so a later refresh does not repeat the notes.
void newerNoise(const Ctx& c, bool chamberLetters) {
    const std::string v = chamberLetters ? "V " : "", a = chamberLetters ? "A " : "";
    const std::string vNote = chamberLetters ? "(V " + res(186) + ")" : "( " + res(186) + ")";
    const std::string aNote = chamberLetters ? "(A " + res(186) + ")" : vNote;
    if (c.run.pacerStatus & 1) statusNote(c, v + res(137), vNote, false);
    if (c.run.pacerStatus & 2) statusNote(c, a + res(137), aNote, true);
    c.run.pacerStatus &= 252;
}

// The code comes from battCode, not from an image byte as in HalvorDR_screen. startupEri runs for
// an unidentified pacemaker too, after the caption is set.
void newerBattery(const Ctx& c) {
    if (c.facts.identified)
        voltageBattery(c, c.run.battCode);
    else
        c.at("bats").caption = "---";
    startupEri(c);
}

}  // namespace

// Sets the fixed states, settles biventricular pacing against rate drop, applies the mode rules
// and then writes captions. The left-ventricular part comes after the rules and the general
// captions because it reads the lbiv they leave and overrides the ldyavi button. Other models have
// lbiv cleared at the start.
void HalvorDR_N_screen(const Ctx& c) {
    PanelRun& run = c.run;
    ParamSet& w = run.working;
    const bool resync = isNewerBiventricular(c.facts.modelCode);

    if (resync) {
        c.at("chkBiv").visible = true;
    } else {
        c.at("chkBiv").visible = false;
        w.lbiv = kFalse;
    }
    newerFixedStates(c);
    // Reads the box as the previous refresh left it, for resynchronisation models only; the check
    // is set again from lbiv further down.
    bivRateDropExclusion(c, resync && c.at("chkBiv").checked);
    newerModeStart(c);
    applyModeRules(c, kDualRules, w.lmo, 80);

    chamberFrameCaptions(c);
    newerCaptions(c);
    polarity(c, "V");
    magnetStatus(c);
    rateHysteresisStep(c, 4);
    avHysteresisStep(c);
    nightRateStep(c);
    featuresAndRateDrop(c);

    if (resync) {
        if (w.lbiv == kTrue) {
            // Amplitude and polarity share the place of one button. The amplitude width must be
            // halved first, because the position of the polarity button is computed from it: with
            // a button width of 80, left 10 and gapX 3, it starts at 10 + 40 + 3 + 1 = 54.
            ControlState& amp = c.at("Lv2a");
            ControlState& pol = c.at("btlvPol");
            amp.width = c.facts.btnWidth / 2;
            pol.width = c.facts.btnWidth / 2;
            pol.height = c.facts.btnHeight;
            pol.visible = true;
            pol.left = amp.left + amp.width + c.facts.gapX + 1;
            apply(c, {show("v2a"), show("FV2PW")});
            c.setCheck("chkBiv", true);
            c.at("Fravd").caption = "AVI (P/S/V-V Del)";
            // Needed after the rules: modes 10, 11, 13, 16, 17 and 18 hide ldyavi but leave lbiv
            // on, and the button is used here for another value, the delay held in lalvi.
            c.at("ldyavi").visible = true;
            static constexpr std::string_view kLvPolarity[] = {"Uni", "Bi", "LtR"};
            // Codes 0 to 2 index the array; every other value, negative ones included, reads
            // "LrR", so the array is not read out of range.
            pol.caption = (w.btlvPol >= 0 && w.btlvPol <= 2) ? std::string(kLvPolarity[w.btlvPol]) : "LrR";
            static constexpr CaptionRule kLv[] = {
                {"lv2pw", F::lv2pw, Fmt::NewerPw, 0, 0, {}, " ms", Long::LVpw},
                {"Lv2a", F::Lv2a, Fmt::AmpTableNum, 0, 0, {}, "V"},
                {"ldyavi", F::lalvi, Fmt::Lin, 0, 10, {}, "ms"},
            };
            c.setCheck("Fav.chkLVOnly", w.chkLVOnly != 0);
            c.setCheck("Fav.chkLvFst", w.chkLvFst != 0);
            applyCaptions(c, kLv);
            // Copies the finished caption with its unit, so it has to follow applyCaptions; the
            // Lv2a row names no long text of its own.
            run.longTexts.lvamp = c.at("Lv2a").caption;
        } else {
            apply(c, {hide("v2a"), hide("FV2PW")});
            c.setCheck("chkBiv", false);
            c.at("Fravd").caption = "AVI (Pace/Sen)";
            c.at("ldyavi").visible = false;
        }
    }

    newerBattery(c);
    atachyValues(c);
    newerNoise(c, true);
    rateResponseValues(c, 80);
    c.setCheck("chkarc", w.chkarc == kTrue);
    mriItem(c, true);
}

// Follows the order of HalvorDR_N_screen with the single-chamber rules and without the
// left-ventricular part. lbiv is cleared first, and passing false below means the biventricular
// box cannot block rate drop here.
void SSIR_N_screen(const Ctx& c) {
    ParamSet& w = c.run.working;

    c.at("chkBiv").visible = false;
    w.lbiv = kFalse;
    newerFixedStates(c);
    c.at("Frblk").visible = false;
    bivRateDropExclusion(c, false);
    newerModeStart(c);
    applyModeRules(c, kSingleRules, w.lmo, 80);

    // Writes the frame captions itself because chamberFrameCaptions would add chamber letters. The
    // atrial frames are hidden yet still captioned, and the ventricular ones go without a letter,
    // as there is only one chamber.
    apply(c, {hide("Frpw"), hide("Fram"), hide("Frref"), hide("Frsen")});
    c.at("Frpw").caption = res(7);
    c.at("Frvpw").caption = res(7);
    c.at("Fram").caption = "A " + res(6);
    c.at("frvm").caption = res(6);
    c.at("Frvref").caption = res(10);
    c.at("Frref").caption = "A " + res(10);
    c.at("Frsen").caption = "A " + res(8);
    c.at("Frvsen").caption = res(8);
    newerCaptions(c);
    polarity(c, "P");
    magnetStatus(c);
    rateHysteresisStep(c, 4);
    // No row of kSingleRules selects AvHys, and the sets used here clear lhyav, so AV hysteresis
    // does not come into play on this screen.
    avHysteresisStep(c);
    nightRateStep(c);
    featuresAndRateDrop(c);
    newerBattery(c);
    atachyValues(c);
    // Passing false drops the chamber letters, in line with the frame captions above.
    newerNoise(c, false);
    rateResponseValues(c, 80);
    c.setCheck("chkarc", w.chkarc == kTrue);
    mriItem(c, true);
}

}  // namespace panel
