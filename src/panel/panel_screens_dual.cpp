// Screens of the older dual-chamber family (model codes 5, 6, 7, 8, 10) and
// of the dual-chamber rate-responsive family (12, 24).
#include <cmath>

#include "model/battery.h"
#include "model/model_catalogue.h"
#include "panel/panel_screens_common.h"
#include "panel/panel_text.h"

namespace panel {
namespace {

using F = ParamField;
using V = ValueTableId;

// ---- Older dual-chamber family

// Mode names: models 5, 6, 7 call mode 7 "ODO"; models 8 and 10 call mode 3 "ODO".
constexpr std::array<std::string_view, kModeCount> kDualModes = {
    "VVI", "VOO",  "VVT",  "OVO",  "AAI",  "AOO",  "AAT",  "ODO",  "DDD",  "VDD",  "DOO",  "DDI",  "ODO",
    "DVI", "DDDR", "VDDR", "DOOR", "DDIR", "DVIR", "VVIR", "VOOR", "VVTR", "AAIR", "AOOR", "AATR", "OFF"};
// Differs from kDualModes only at index 3 ("ODO" instead of "OVO") and index 7 ("OAO" instead of
// "ODO"); index 12 reads "ODO" in both. The index is the mode code that the rule masks test, so
// entries must not be reordered.
constexpr std::array<std::string_view, kModeCount> kVddModes = {
    "VVI", "VOO",  "VVT",  "ODO",  "AAI",  "AOO",  "AAT",  "OAO",  "DDD",  "VDD",  "DOO",  "DDI",  "ODO",
    "DVI", "DDDR", "VDDR", "DOOR", "DDIR", "DVIR", "VVIR", "VOOR", "VVTR", "AAIR", "AOOR", "AATR", "OFF"};

// Base set for modes 0, 1 and 2, which pace one chamber: the atrial outputs, atrial sensing and AV
// timing go. lurr is not in it, because mode 2 keeps that button while modes 0 and 1 lose it
// through kDNoUpper.
constexpr Op kDVentricular[] = {hide("lam"),  hide("lp"),  hide("lstt"),   hide("lrpp"),    hide("lavi"),  hide("lav2"),
                                hide("lur1"), hide("lbp"), hide("lpvarp"), hide("fpol(2)"), hide("ldyavi")};
constexpr Op kDNoUpper[] = {hide("lurr")};
// Added for mode 1 on top of kDVentricular and kDNoUpper. A mode that ignores sensed beats has no
// use for sensitivity, refractory period, hysteresis or sensing polarity.
constexpr Op kDVoo[] = {hide("lstv"), hide("lrvp"), hide("lhy"), hide("lsii"), hide("fpol(1)")};
// Modes 3 and 7 only sense, so rates and both chambers' outputs go, while sensitivities,
// refractory periods and sensing polarity stay. The button fpol(3) is missing from this list and
// from kDAtrial because halvor_screen hides it itself, depending on the model.
constexpr Op kDSensing[] = {hide("lrbpm"), hide("lrms"), hide("lam"),     hide("lvm"),   hide("lp"),  hide("lvp"),
                            hide("lavi"),  hide("lav2"), hide("lur1"),    hide("lurr"),  hide("lbp"), hide("lpvarp"),
                            hide("lhy"),   hide("lsii"), hide("fpol(2)"), hide("ldyavi")};
constexpr Op kDAtrial[] = {hide("lvm"),  hide("lvp"),  hide("lstv"), hide("lrvp"),   hide("lavi"),
                           hide("lav2"), hide("lur1"), hide("lbp"),  hide("lpvarp"), hide("ldyavi")};
constexpr Op kDAoo[] = {hide("lstt"), hide("lrpp"), hide("lhy"), hide("lsii"), hide("fpol(1)")};
// Shared by modes 0 to 7. Besides hiding controls it clears two working fields, so the later steps
// of halvor_screen that test ldyavi and lbiv find both off and do not bring the dynamic AV or
// left-ventricular controls back.
constexpr Op kDSingleOff[] = {hide("fdyavi"), hide("v2a"), hide("FV2PW"), hide("falv"), zero(F::ldyavi), zero(F::lbiv)};
constexpr Op kDDdd[] = {hide("lhy"), hide("lsii"), op(Do::Lav2ByDyn)};
constexpr Op kDVdd[] = {hide("lam"), hide("lp"),   hide("lavi"),    hide("lbp"),
                        hide("lhy"), hide("lsii"), hide("fpol(2)"), op(Do::Lav2Vdd)};
// Mode 10 paces both chambers without sensing: outputs, lavi and the rates stay, and whatever
// depends on a sensed beat goes. ldyavi is cleared as well as hidden, so its ON/OFF caption agrees
// with the mode.
constexpr Op kDDoo[] = {hide("lstt"), hide("lstv"),    hide("lrpp"),   hide("lrvp"),   hide("lav2"),
                        hide("lur1"), hide("lurr"),    hide("lbp"),    hide("lpvarp"), hide("lhy"),
                        hide("lsii"), hide("fpol(1)"), hide("ldyavi"), zero(F::ldyavi)};
constexpr Op kDDdi[] = {hide("lhy"),  hide("lsii"), hide("lav2"),   hide("ldyavi"),
                        hide("lurr"), hide("lur1"), zero(F::ldyavi)};

// A mode can stand in several rows and their effects add up. Mode 1, for example, takes
// kDVentricular, kDNoUpper, kDVoo and kDSingleOff, while mode 2 takes only the first and the last
// of these and so keeps lurr. A new row has to be checked against each other row that names the
// same mode.
constexpr ModeRule kDualRules[] = {
    {modes({0, 1, 2}), kDVentricular},
    {modes({0, 1, 4, 5}), kDNoUpper},
    {modes({1}), kDVoo},
    {modes({3, 7}), kDSensing},
    {modes({4, 5, 6}), kDAtrial},
    {modes({5}), kDAoo},
    {modeRange(0, 7), kDSingleOff},
    {modes({8}), kDDdd},
    {modes({9}), kDVdd},
    {modes({10}), kDDoo},
    {modes({11}), kDDdi},
};

// Pulse width of models 6, 7, 8: "0.1" to "0.9", then tenths from 1 ms on.
std::string dualPw(int i) { return i < 9 ? "0." + std::to_string(i + 1) : panelNumberText((i + 1) / 10.0); }

// The caption of the last rate entry whose tag equals `code`; none without one.
std::optional<std::string> rateByTag(int code) {
    // The argument is a tag stored in the field, not a table index, so it has to be searched for.
    // An index that findTag returns belongs to this same table, which is why the entry is
    // dereferenced below without a test.
    const auto index = findTag(V::Furd_surd, code, Match::Last);
    if (!index) return std::nullopt;
    return std::string(valueEntry(V::Furd_surd, *index)->caption);
}

// Empty text means the code had no table entry; the control then shows the out-of-table mark
// alone, without the unit.
void setOr(const Ctx& c, std::string_view control, const std::optional<std::string>& text, std::string_view unit) {
    c.at(control).caption = text ? *text + std::string(unit) : std::string(kOutOfTable);
}

// Model 6 (Parvex) converts its battery byte with constants of its own.
constexpr std::int16_t kParvexModel = 6;

// Two encodings share byte 30. First-generation models keep a two-bit state in the top bits, and
// the others keep a six-bit number in the low bits from which a voltage is computed. The remaining
// bits carry status flags, which halvor_screen clears later with masks that leave the battery bits
// alone, so a second refresh reads the same battery state.
void dualBattery(const Ctx& c, std::int16_t model) {
    PanelRun& run = c.run;
    ControlState& bats = c.at("bats");
    if (isFirstDualGeneration(model)) {
        // Stored even for an unidentified pacemaker; only the caption is withheld then. Of the
        // four possible values 64 and 192 have their own texts, while 0 and 128 both read "OK".
        run.battCode = run.image[30] & 192;
        if (!c.facts.identified) {
            bats.caption = "---";
        } else if (run.battCode == 64) {
            bats.caption = "EOL", bats.colour = kRed;
        } else if (run.battCode == 192) {
            bats.caption = "ERI", bats.colour = kBlue;
        } else {
            bats.caption = "OK", bats.colour = kGreen;
        }
        return;
    }
    if (!c.facts.identified) {
        bats.caption = "---";
        return;
    }
    // Masking with 63 drops the two flag bits. It also bounds the divisor below: b is at most 63
    // and k at least 165.5, so k - b cannot reach zero.
    const int b = run.image[30] & 63;
    run.battCode = static_cast<std::int16_t>(b);
    // Model 6 changes its constant above 36, which makes one larger step there: b = 36 divides by
    // 130.5 and gives 2.39 V, b = 37 divides by 128.5 and gives 2.43 V.
    const double k = model == kParvexModel ? (b > 36 ? 165.5 : 166.5) : 167.3;
    // A larger b gives a higher voltage. With k = 167.3, b = 44 gives 2.53 V, b = 43 gives 2.51 V
    // and b = 32 gives 2.31 V. Rounding comes before the limits are tested, so the limits act on
    // the very figure that is shown.
    const double v = roundToHundredths(312.32 / (k - b));
    run.battVolts = v;
    bats.caption = shortNumber(v) + " V", bats.colour = kGreen;
    // The two tests must stay in this order. A voltage of 2.31 meets both, and the second
    // overwrites the ERI text and colour with EOL; 2.51 meets only the first, and 2.53 stays
    // green.
    if (v <= 2.52) bats.caption = shortNumber(v) + " ERI", bats.colour = kBlue;
    if (v <= 2.32) bats.caption = shortNumber(v) + " EOL", bats.colour = kRed;
}

}  // namespace

// Redraws the panel from the working set. Mode rules run first because they clear fields and hide
// controls that later steps read or refine; captions follow, then battery and status. It also
// writes to the working set and to the image bytes, so it is not a pure display step.
void halvor_screen(const Ctx& c) {
    PanelRun& run = c.run;
    ParamSet& w = run.working;
    const std::int16_t model = c.facts.modelCode;
    const bool vdd = isVdd(model);
    const bool computedPw = isOlderDual(model) && !isFirstDualGeneration(model);

    // The caption is read back further down, where "VDD" selects the format of lalvi, so it must
    // be set before that point.
    c.at("lmo").caption = modeName(vdd ? kVddModes : kDualModes, w.lmo);
    chamberFrameCaptions(c);
    // The panel's controls are shared with the other families' screens, so frames that do not
    // apply here are put away explicitly. The night flags are cleared in the working set too, so
    // hidden boxes leave no setting behind.
    apply(c, {hide("frmatachy"), hide("frmAT"), hide("frmNitePara"), hide("frmNight"), hide("frmRR"), uncheck("butAT"),
              uncheck("enatachy"), uncheck("butNight"), uncheck("butRR")});
    w.chkNite = w.chkSwdayrt = 0;

    applyModeRules(c, kDualRules, w.lmo, 0);
    // Ventricular pacing polarity: hidden in the sensing modes and, but for
    // the bi-ventricular model, in the atrial ones.
    if (w.lmo == 3 || (!hasLvChannel(model) && w.lmo >= 4 && w.lmo <= 7)) c.at("fpol(3)").visible = false;

    // Comes after the mode rules, which may just have cleared ldyavi.
    c.at("ldyavi").caption = onOff(w.ldyavi == kTrue);

    // One table entry supplies both captions, the tag as the rate and the tooltip as its interval,
    // so the two cannot disagree. If the code has no entry, both show the out-of-table mark and
    // longTexts.rate keeps its former value.
    const ValueEntry* rate = valueEntry(V::Frtms_spms, w.lrbpm);
    setOr(c, "lrbpm", rate ? std::optional(panelNumberText(rate->tag)) : std::nullopt, " BPM");
    setOr(c, "lrms", rate ? std::optional(std::string(rate->tooltip)) : std::nullopt, " ms");
    if (rate) run.longTexts.rate = panelNumberText(rate->tag);

    c.at("lvm").caption = w.lvm == 1 ? "2.5 V" : "5.0 V";
    run.longTexts.vamp = w.lvm == 1 ? "2.5" : "5.0";
    c.at("lam").caption = w.lam == 1 ? "2.5 V" : "5.0 V";
    run.longTexts.amp = w.lam == 1 ? panelNumberText(2.5) : "5.0";
    // Has to follow the 2.5 V and 5.0 V choice, since the 3.5 V flags override it: lam = 1 with
    // lam35 = 1 ends as "3.5 V". Caption and long text change together.
    if (hasAmplitude35V(model)) {
        if (w.lam35 == 1) c.at("lam").caption = "3.5 V", run.longTexts.amp = panelNumberText(3.5);
        if (w.lvm35 == 1) c.at("lvm").caption = "3.5 V", run.longTexts.vamp = panelNumberText(3.5);
    }

    // These models have no table for pulse width; the code itself gives it. Code 0 reads 0.1, code
    // 8 reads 0.9 and code 14 reads 1.5 ms. The loop pairs pws and codes by position, so both
    // arrays need the same order.
    if (computedPw) {
        c.at("FV2PW").caption = "LV " + res(7);
        const std::pair<std::string_view, std::string*> pws[] = {
            {"lp", &run.longTexts.pw}, {"lvp", &run.longTexts.vpw}, {"lv2pw", &run.longTexts.lvpw}};
        const int codes[] = {w.lp, w.lvp, w.lv2pw};
        for (int k = 0; k < 3; ++k) {
            // A negative code gets the out-of-table mark and leaves the long text as it was.
            if (codes[k] < 0) {
                c.at(pws[k].first).caption = std::string(kOutOfTable);
                continue;
            }
            *pws[k].second = dualPw(codes[k]);
            c.at(pws[k].first).caption = dualPw(codes[k]) + " ms";
        }
    } else {
        static constexpr CaptionRule kPw[] = {
            {"lp", F::lp, Fmt::Tooltip, 0, 0, V::Fp_pw, " ms", Long::Pw},
            {"lvp", F::lvp, Fmt::Tooltip, 0, 0, V::Fp_pw, " ms", Long::Vpw},
        };
        applyCaptions(c, kPw);
    }

    // lavi and lav2 both take their caption from the lavi code: the tooltip of the entry is one
    // delay and its tag the other. The field lav2 is used elsewhere, as the first dynamic delay
    // avi(0).
    static constexpr CaptionRule kDualCaptions[] = {
        {"lstt", F::lstt, Fmt::Caption, 0, 0, V::Fsn_ss, " mV"},
        {"lstv", F::lstv, Fmt::Tooltip, 0, 0, V::Fsn_ss, " mV"},
        {"lrpp", F::lrpp, Fmt::Tag, 0, 0, V::Frf_sf, " ms"},
        {"lrvp", F::lrvp, Fmt::Tag, 0, 0, V::Frf_sf, " ms"},
        {"lavi", F::lavi, Fmt::Tooltip, 0, 0, V::Fav_sav, " ms"},
        {"lav2", F::lavi, Fmt::TagNum, 0, 0, V::Fav_sav, " ms"},
        {"lur1", F::lur1, Fmt::Caption, 0, 0, V::Futr_Sutr, ""},
        {"lbp", F::lbp, Fmt::Caption, 0, 0, V::Fbl_sbl, "ms"},
    };
    applyCaptions(c, kDualCaptions);
    // lpvarp is stored as an offset from the atrial refractory code, not as a code of its own.
    // With lrpp = 3 and lpvarp = 2 the caption comes from entry 5, so a change of lrpp also moves
    // this value. A sum beyond the table shows the out-of-table mark.
    const auto pvarp = entryTag(V::Frf_sf, w.lrpp + w.lpvarp);
    setOr(c, "lpvarp", pvarp ? std::optional(std::to_string(*pvarp)) : std::nullopt, " ms");

    if (w.lmo <= 6) {
        static constexpr CaptionRule kHy[] = {{"lhy", F::lhy, Fmt::Caption, 0, 0, V::fhy_shp, ""}};
        applyCaptions(c, kHy);
        const auto period = entryTooltipNumber(V::Frtms_spms, w.lrbpm);
        const auto percent = entryTag(V::fhy_shp, w.lhy);
        std::optional<std::string> interval;
        if (period && percent) {
            // Rounds the lengthened interval to whole steps of 15.625 ms; 1562.5 is that step
            // times 100, for the percentage. A period of 1000 ms at 120 percent gives 76.8, so 77
            // steps, or 1203 ms. If either table lookup fails, lsii shows the out-of-table mark.
            const double n = roundToEven(*period * *percent / 1562.5);
            interval = panelNumberText(roundToEven(n * 15.625));
        }
        setOr(c, "lsii", interval, " ms");
    }

    // The format depends on the mode name, so this rule is built on each refresh and passed as a
    // span of one instead of joining the static table.
    const CaptionRule alv = {"lalvi",    F::lalvi, c.at("lmo").caption == "VDD" ? Fmt::TagNum : Fmt::Tooltip, 0, 0,
                             V::Fav_sav, " ms"};
    applyCaptions(c, std::span<const CaptionRule>(&alv, 1));

    c.at("ldyavi").marked = false;
    // Mode 7 enters here too, but kDSingleOff has already cleared its ldyavi, so it takes the
    // branch that hides the frame. Models with a left-ventricular channel skip the whole step.
    if (w.lmo > 6 && !hasLvChannel(model)) {
        if (w.ldyavi == kTrue) {
            c.at("fdyavi").visible = true;
            static constexpr CaptionRule kDyn[] = {
                {"avi(0)", F::lav2, Fmt::TagNum, 0, 0, V::Fav_sav, " ms"},
                {"avi(1)", F::avi1, Fmt::TagNum, 0, 0, V::Fav_sav, " ms"},
                {"avi(2)", F::avi2, Fmt::TagNum, 0, 0, V::Fav_sav, " ms"},
            };
            applyCaptions(c, kDyn);
            // The two dynamic rates are stored as tags, like lurr, so they go through rateByTag
            // and not through a table index.
            setOr(c, "dyrt1", rateByTag(w.dyrt1), "");
            setOr(c, "dyrt2", rateByTag(w.dyrt2), "");
        } else {
            c.at("fdyavi").visible = false;
        }
    }

    // A zero lur1 means there is no upper rate to show. The other branch only writes the caption
    // and leaves visibility alone, so a button that the mode rules hid stays hidden.
    if (w.lur1 == 0)
        c.at("lurr").visible = false;
    else
        setOr(c, "lurr", rateByTag(w.lurr), " BPM");

    // Polarity: 1 is bipolar in this family. Every model captions all three
    // buttons from their fields, so none keeps an earlier pacemaker's text.
    c.at("fpol(2)").caption = w.fpol2 == 1 ? "A Bi" : "A Uni";
    // Only 0 reads unipolar here, whereas the two pacing polarities read bipolar only for 1; a
    // value other than 0 and 1 would therefore be shown differently by them.
    c.at("fpol(1)").caption = w.fpol1 == 0 ? "Sens Uni" : "Sens Bi";
    if (hasLvChannel(model))
        c.at("fpol(3)").caption = w.fpol3 == 1 ? "V Bi" : "V Uni";
    else
        c.at("fpol(3)").caption = w.fpol3 == 1 ? "Bi" : "Uni";

    dualBattery(c, model);
    startupEri(c);

    // A reference, so the masks below change the stored image itself. Each flag is reported once
    // and then cleared, which keeps the next refresh from adding the same note again.
    std::uint8_t& b30 = run.image[30];
    if (isOlderDual(model) && !isFirstDualGeneration(model)) {
        if (run.image[27] & 64) statusNote(c, res(136), "(" + res(136) + ")", false);
        run.image[27] &= 191;
        if (b30 & 128) statusNote(c, "V " + res(137), "(V " + res(186) + ")", false);
        if (b30 & 64) statusNote(c, "A " + res(137), "(A " + res(186) + ")", true);
        b30 &= 63;
    } else {
        // These models hold all three flags in byte 30. The mask 239 removes just the bit with
        // value 16, and 192 then keeps only the two battery bits.
        if (b30 & 16) statusNote(c, res(136), "(" + res(136) + ")", false);
        b30 &= 239;
        if (b30 & 1) statusNote(c, "A " + res(137), "(A " + res(186) + ")", false);
        if (b30 & 2) statusNote(c, "V " + res(137), "(V " + res(186) + ")", true);
        b30 &= 192;
    }

    // Runs after the rules, so modes 0 to 7, where lbiv was cleared, show OFF and lose the
    // left-ventricular controls whatever was programmed.
    if (hasLvChannel(model)) {
        const bool on = w.lbiv == kTrue;
        c.at("lbiv").caption = onOff(on);
        for (std::string_view f : {"falv", "v2a", "FV2PW"}) c.at(f).visible = on;
    }
}

// ---- Dual-chamber rate-responsive family

namespace {

// In this family each set covers one group of controls, and kDrRules lists the modes that hide it.
// To change what a mode shows, edit the masks; to change what a group contains, edit the set.
constexpr Op kApace[] = {hide("lam"), hide("lp"), hide("fpol(2)")};
constexpr Op kAsense[] = {hide("lstt"), hide("lrpp")};
constexpr Op kVpace[] = {hide("lvm"), hide("lvp"), hide("fpol(3)")};
constexpr Op kVsense[] = {hide("lstv"), hide("lrvp")};
constexpr Op kRate[] = {hide("lrbpm"), hide("lrms")};
constexpr Op kLavi[] = {hide("lavi")};
constexpr Op kLav2[] = {hide("lav2")};
constexpr Op kLurr[] = {hide("lurr")};
constexpr Op kLur1[] = {hide("lur1")};
constexpr Op kBlk[] = {hide("lbp")};
constexpr Op kPvarp[] = {hide("lpvarp")};
constexpr Op kHys[] = {hide("lhy"), hide("Hsrch")};
constexpr Op kSensPol[] = {hide("fpol(1)")};
constexpr Op kLbiv[] = {hide("lbiv")};
constexpr Op kAm[] = {hide("btAM")};
constexpr Op kDyn[] = {hide("fdyavi")};
constexpr Op kDdd[] = {op(Do::Lav2ByDyn)};
constexpr Op kVdd[] = {op(Do::Lav2Vdd)};
// The button lhy serves both kinds of hysteresis, while the codes live in separate fields, lhy and
// lhyav. Each rule clears the field of the kind that does not apply. The masks of this rule,
// kAvHysRule and kNoHysRule split modes 0 to 25 without overlap, and a mode moved between them
// must leave its old mask.
constexpr Op kRateHysRule[] = {op(Do::RateHys), zero(F::lhyav)};
constexpr Op kAvHysRule[] = {op(Do::AvHys), zero(F::lhy), zero(F::Hsrch), show("lhy")};
constexpr Op kNoHysRule[] = {op(Do::NoHys),  zero(F::lhy),     zero(F::lhyav),
                             zero(F::Hsrch), zero(F::Hsrchav), uncheck("Hsrch")};
constexpr Op kTachyOffered[] = {show("frmAT")};
constexpr Op kTachyOff[] = {op(Do::ATachyOff)};
// Modes 14 to 24 switch rate response on and the remaining ones get kRrOff. Within 14 to 24, modes
// 16, 20 and 23 take kArcOff and the other eight take kArcByRate.
constexpr Op kRrOn[] = {show("frmRR"), show("act")};
constexpr Op kArcByRate[] = {op(Do::ArcByRate)};
constexpr Op kArcOff[] = {op(Do::ArcOff)};
constexpr Op kRrOff[] = {zero(F::chkarc), uncheck("butRR")};
constexpr Op kDynOff[] = {zero(F::ldyavi)};
constexpr Op kAutoPolOff[] = {zero(F::chkAutoPol)};

// Used directly and negated in kDrRules, so a mode is either offered the A-tachy frame or has the
// therapy and ldyavi switched off, never both.
constexpr ModeMask kTachyModes = modes({8, 9, 14, 15});

// Which modes hide each group of buttons, then what each mode sets.
constexpr ModeRule kDrRules[] = {
    {modeRange(0, 25), kDyn},
    {modes({0, 1, 2, 3, 7, 9, 12, 15, 19, 20, 21, 25}), kApace},
    {modes({0, 1, 2, 3, 5, 10, 13, 16, 18, 19, 20, 21, 23, 25}), kAsense},
    {modes({3, 4, 5, 6, 7, 12, 22, 23, 24, 25}), kVpace},
    {modes({1, 4, 5, 6, 7, 10, 16, 20, 22, 23, 24, 25}), kVsense},
    {modes({3, 7, 12, 25}), kRate},
    {modes({0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 15, 19, 20, 21, 22, 23, 24, 25}), kLavi},
    {modes({0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}), kLav2},
    {modes({0, 1, 3, 4, 5, 7, 10, 11, 12, 13, 16, 17, 18, 19, 20, 22, 23, 25}), kLurr},
    {modes({0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}), kLur1},
    {modes({0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 15, 16, 19, 20, 21, 22, 23, 24, 25}), kBlk},
    {modes({0, 1, 2, 3, 4, 5, 6, 7, 10, 12, 13, 16, 18, 19, 20, 21, 22, 23, 24, 25}), kPvarp},
    {modes({1, 5, 10, 16, 20, 23, 25}), kSensPol},
    {modes({3, 7, 12, 25}), kLbiv},
    {modes({3, 4, 5, 6, 7, 10, 12, 16, 22, 23, 24, 25}), kAm},
    {modes({8, 14}), kDdd},
    {modes({9, 15}), kVdd},
    {modes({0, 2, 4, 6}), kRateHysRule},
    {modes({8, 9, 11, 13, 14, 15, 17, 18}), kAvHysRule},
    {modes({1, 3, 5, 7, 10, 12, 16, 19, 20, 21, 22, 23, 24, 25}), kNoHysRule},
    {modes({1, 3, 5, 7, 10, 12, 16, 19, 20, 21, 22, 23, 24, 25}), kHys},
    {kTachyModes, kTachyOffered},
    {~kTachyModes, kTachyOff},
    {modeRange(14, 24), kRrOn},
    {modes({14, 15, 17, 18, 19, 21, 22, 24}), kArcByRate},
    {modes({16, 20, 23}), kArcOff},
    {modeRange(0, 13) | modes({25}), kRrOff},
    {~kTachyModes, kDynOff},
    {modes({3, 7, 12, 25}), kAutoPolOff},
};

// Steps of 0.4 up to code 3, then steps of 0.8: code 3 reads 1.4, code 4 reads 2.2 and code 5
// reads 3.
std::string drAtrialSens(int i) { return panelNumberText(0.2 + 0.4 * (i < 4 ? i : 2 * i - 3)); }
// Codes 32 to 46 step through the table four entries at a time, from entry 35 for code 32 to entry
// 91 for code 46. Codes outside that range are the entry number itself.
int drAmplitudeEntry(int i) { return (i > 31 && i < 47) ? 4 * i - 93 : i; }

}  // namespace

// Starts from a fixed state, lets the mode rules adjust it, then writes captions, battery, status
// notes and rate response. The opening resets must precede the rules: Hsrch, for example, is shown
// first and hidden again by kHys in modes without hysteresis.
void HalvorDR_screen(const Ctx& c) {
    PanelRun& run = c.run;
    ParamSet& w = run.working;
    const std::int16_t model = c.facts.modelCode;

    apply(c, {hide("ldyavi"), hide("act"), hide("frmNitePara"), hide("frmNight")});
    w.chkNite = w.chkSwdayrt = 0;
    apply(c, {uncheck("butNight"), show("chkAutoPol")});
    c.at("lmo").caption = modeName(ModeNames, w.lmo);
    apply(c, {hide("lsii"), show("Hsrch"), disable("lur1"), disable("chkarc")});
    w.btAM = kFalse;
    w.lbiv = kFalse;
    if (isDualRateWithAutoMeasure(model)) {
        apply(c, {show("btAM"), show("AFCNT")});
    } else {
        c.at("AFCNT").checked = false;
        c.at("AFCNT").visible = false;
    }

    applyModeRules(c, kDrRules, w.lmo, 80);

    // The check state of butAT alone decides whether the therapy frame is open. It is read after
    // the mode rules so that the frame follows the state they leave.
    const bool atShown = c.at("butAT").checked;
    c.at("butAT").caption = atShown ? "Hide" : "Show";
    c.at("frmatachy").visible = atShown;

    chamberFrameCaptions(c);

    // lrbpm and lrms use the same field with the same base and step, so rate and interval stay in
    // line; change both rows together.
    static constexpr CaptionRule kCaptions[] = {
        {"lrbpm", F::lrbpm, Fmt::Lin, 30, 2, {}, " BPM", Long::Rate},
        {"lrms", F::lrbpm, Fmt::Interval, 30, 2, {}, " ms"},
        {"lp", F::lp, Fmt::NewerPw, 0, 0, {}, " ms", Long::Pw},
        {"lvp", F::lvp, Fmt::NewerPw, 0, 0, {}, " ms", Long::Vpw},
        {"lstv", F::lstv, Fmt::Lin, 0.5, 1, {}, " mV"},
        {"lrpp", F::lrpp, Fmt::Lin, 200, 25, {}, " ms"},
        {"lrvp", F::lrvp, Fmt::Lin, 200, 25, {}, " ms"},
        {"lpvarp", F::lpvarp, Fmt::Lin, 200, 25, {}, " ms"},
        {"lavi", F::lavi, Fmt::Lin, 20, 15, {}, " ms"},
        {"lav2", F::lav2, Fmt::Lin, 20, 15, {}, " ms"},
        {"lurr", F::lurr, Fmt::Lin, 80, 2, {}, " BPM"},
        {"lbp", F::lbp, Fmt::TagNum, 0, 0, V::Fbl_sbl, "ms"},
    };
    applyCaptions(c, kCaptions);
    const std::pair<std::string_view, int> amps[] = {{"lam", w.lam}, {"lvm", w.lvm}};
    for (const auto& [control, code] : amps) {
        // A code without an entry gets the out-of-table mark and leaves the long text of that
        // chamber unchanged.
        const ValueEntry* e = valueEntry(V::Fam_sa, drAmplitudeEntry(code));
        c.at(control).caption = e ? std::string(e->tooltip) + " V" : std::string(kOutOfTable);
        if (e) (control == "lam" ? run.longTexts.amp : run.longTexts.vamp) = std::string(e->tooltip);
    }
    c.at("lstt").caption = drAtrialSens(w.lstt) + " mV";
    rateHysteresisStep(c, 4);
    avHysteresisStep(c);
    c.at("lur1").caption = "Wenkebk";
    polarity(c, "V");
    atachyValues(c);
    c.setCheck("chkAutoPol", w.chkAutoPol != 0);

    if (c.facts.identified) {
        voltageBattery(c, run.image[34]);
        run.scratch1 = run.battVolts;
    } else {
        c.at("bats").caption = "---";
    }
    startupEri(c);

    // Each flag is noted once and then cleared in the image: 127 drops the top bit of byte 21, and
    // 252 drops the two lowest bits of byte 19.
    if (run.image[21] & 128) statusNote(c, res(136), "(" + res(136) + ")", false);
    run.image[21] &= 127;
    if (run.image[19] & 1) statusNote(c, "V " + res(137), "(V " + res(186) + ")", false);
    if (run.image[19] & 2) statusNote(c, "A " + res(137), "(A " + res(186) + ")", true);
    run.image[19] &= 252;

    rateResponseValues(c, 80);
    c.setCheck("chkarc", w.chkarc == kTrue);
    mriItem(c, false);
    if (isDualRateWithAutoMeasure(model)) {
        c.at("FrmAM").visible = true;
        // The caption comes from btAMV, because btAM was set to kFalse at the top of this screen.
        c.at("btAM").caption = onOff(w.btAMV == 1);
        c.at("AFCNT").checked = w.chkAF == 1;
    }
}

}  // namespace panel
