// Screens of the single-chamber families: with rate response (model codes
// 13, 25, 27, 29, 30) and without (2, 3, 4, 9, 11).
#include <cmath>

#include "model/model_catalogue.h"
#include "panel/panel_screens_common.h"
#include "panel/panel_text.h"

namespace panel {
namespace {

using F = ParamField;
using V = ValueTableId;

// Mode names of the single-chamber families; empty where the family has no
// such mode.
constexpr std::string_view kSingleModes[] = {"VVI", "VOO",  "VVT",  "OVO",  "AAI",  "AOO",  "AAT",  "OAO", "",
                                             "",    "",     "",     "",     "",     "",     "",     "",    "",
                                             "",    "VVIR", "VOOR", "VVTR", "AAIR", "AOOR", "AATR", "OOO"};

// The result is kOutOfTable both for a code outside 0 to lastMode and for a blank slot: code 19
// gives "VVIR" with lastMode 25 but kOutOfTable with lastMode 7. lastMode must not exceed 25, the
// last index of the table.
std::string singleModeName(int mode, int lastMode) {
    if (mode < 0 || mode > lastMode || kSingleModes[mode].empty()) return std::string(kOutOfTable);
    return std::string(kSingleModes[mode]);
}

// What both single-chamber screens begin with: short frame captions and no
// bi-ventricular pacing in either set.
void singleChamberStart(const Ctx& c) {
    c.at("Fram").caption = res(6);
    c.at("Frsen").caption = res(8);
    c.at("Frpw").caption = res(7);
    c.at("Frref").caption = res(10);
    // Cleared in the working and the programmed set alike, so the two cannot differ in this field.
    c.run.working.lbiv = kFalse;
    c.run.programmed.lbiv = kFalse;
}

// ---- With rate response

constexpr Op kSrHysOff[] = {hide("Hsrch"), op(Do::RateHysOff), zero(F::Hsrch)};
constexpr Op kSrNoSense[] = {hide("lhy"), hide("lstt"), hide("lrpp"), hide("fpol(1)")};
constexpr Op kSrNoPace[] = {hide("lrbpm"), hide("lrms"), hide("lam"), hide("lp"), hide("lhy"), hide("fpol(3)")};
constexpr Op kSrShowUpper[] = {show("lurr")};
constexpr Op kSrShowUpperFrame[] = {show("Frupp")};
constexpr Op kSrHideHys[] = {hide("lhy")};
constexpr Op kSrActivity[] = {show("act")};
constexpr Op kSrArcOff[] = {op(Do::ArcOff)};
constexpr Op kSrArcByRate[] = {op(Do::ArcByRate)};
constexpr Op kSrOff[] = {hide("lrbpm"),    hide("lrms"),    hide("lam"),         hide("lp"),      hide("lavi"),
                         hide("lav2"),     hide("lur1"),    hide("lbp"),         hide("lpvarp"),  hide("lurr"),
                         hide("lvm"),      hide("lvp"),     hide("lbiv"),        hide("lhy"),     hide("lstt"),
                         hide("lstv"),     hide("lrpp"),    hide("lrvp"),        hide("ldyavi"),  hide("fpol(1)"),
                         hide("fpol(2)"),  hide("fpol(3)"), hide("fdyavi"),      hide("v2a"),     hide("FV2PW"),
                         uncheck("Hsrch"), zero(F::ldyavi), zero(F::chkAutoPol), uncheck("butRR")};

// A mode may stand in several rows; 21, for example, is in five of them. The last two rows divide
// the named modes between them: each of 0 to 7 and 19 to 25 is in exactly one. Modes 0, 2, 4 and 6
// are the named ones that kSrHysOff leaves out.
constexpr ModeRule kSrRules[] = {
    {modes({1, 5, 20, 23}), kSrNoSense},
    {modes({3, 7}), kSrNoPace},
    {modes({2, 6, 21, 24}), kSrShowUpper},
    {modes({6}), kSrShowUpperFrame},
    {modes({19, 21, 22, 24}), kSrHideHys},
    {modeRange(19, 24), kSrActivity},
    {modes({1, 3, 5, 7, 19, 20, 21, 22, 23, 24, 25}), kSrHysOff},
    {modes({25}), kSrOff},
    {modes({0, 1, 2, 3, 4, 5, 6, 7, 20, 23, 25}), kSrArcOff},
    {modes({19, 21, 22, 24}), kSrArcByRate},
};

// Amplitude codes 32 to 35 of this family select the table's 5.6, 6.3, 6.9 and 7.5 V.
int srAmplitudeEntry(int i) { return (i > 31 && i < 47) ? i + 3 * (i - 31) : i; }

}  // namespace

// Puts the controls into the family's base state first, lets the mode rules adjust that, and then
// fills in the captions. Besides the view it changes the working set and a status byte in
// run.image, so a refresh is not a pure display step.
void TrevR_screen(const Ctx& c) {
    PanelRun& run = c.run;
    ParamSet& w = run.working;
    const std::int16_t model = c.facts.modelCode;

    singleChamberStart(c);
    apply(c,
          {hide("ldyavi"), hide("act"), hide("frmatachy"), hide("frmAT"), show("FrmAM"), show("btAM"), hide("falv")});
    apply(c, {uncheck("butAT"), uncheck("enatachy"), hide("frmNitePara"), hide("frmNight")});
    w.chkNite = w.chkSwdayrt = 0;
    apply(c, {uncheck("butNight"), hide("frmRR"), hide("lsii"), show("Hsrch"), disable("lur1")});
    if (w.lmo >= 0 && w.lmo <= 7) c.setCheck("butRR", false);

    c.at("lmo").caption = singleModeName(w.lmo, 25);
    applyModeRules(c, kSrRules, w.lmo, 32);

    c.at("btAM").visible = true;
    c.at("FrmAM").caption = "AM";
    c.at("btAM").caption = onOff(w.btAM == kTrue);
    if (hasMriMode(model)) mriItem(c, true);
    // Undoes the hiding of this frame further up and so has to come after it. Modes 19 to 24 are
    // the ones whose names end in R.
    if (w.lmo >= 19 && w.lmo < 25) c.at("frmRR").visible = true;

    const CaptionRule captions[] = {
        {"lrbpm", F::lrbpm, Fmt::Lin, 32, 2, {}, " BPM", Long::Rate},
        {"lrms", F::lrbpm, Fmt::Interval, 32, 2, {}, " ms"},
        {"lp", F::lp, Fmt::Caption, 0, 0, V::Fp_pw, " ms", Long::Pw},
        {"lrpp", F::lrpp, Fmt::Lin, 200, 15, {}, " ms"},
        {"lurr", F::lurr, Fmt::Lin, 32, 2, {}, " BPM"},
    };
    applyCaptions(c, captions);
    // The stored code is remapped before the lookup: 31 stays 31, while 33 becomes 33 + 3 * 2 =
    // 39. The caption gets the unit, the text kept in longTexts does not; without an entry that
    // text is left as it was.
    if (const ValueEntry* e = valueEntry(V::Fam_sa, srAmplitudeEntry(w.lam))) {
        c.at("lam").caption = std::string(e->tooltip) + " V";
        run.longTexts.amp = std::string(e->tooltip);
    } else {
        c.at("lam").caption = std::string(kOutOfTable);
    }
    // The same code reads differently in the two series: 3 is shown as " 1.6 mV" in the early one
    // and as " 3.5 mV" otherwise.
    const bool oldSensitivity = isEarlyModel25Series(model, c.facts.pacerSerial);
    c.at("lstt").caption = panelNumberText(oldSensitivity ? 0.4 * w.lstt + 0.4 : w.lstt + 0.5) + " mV";
    c.at("Frhys").caption = res(9);
    c.setCheck("Hsrch", w.Hsrch != 0);
    // The check taken from w.Hsrch just above stands only while rate hysteresis is on; otherwise
    // the box is cleared and disabled again. A code of 30 is shown as " 60 bpm".
    if (run.rateHysOn) {
        c.at("lhy").caption = panelNumberText(2.0 * w.lhy) + " bpm";
        c.at("Hsrch").enabled = true;
    } else {
        c.at("lhy").caption = res(132);
        c.setCheck("Hsrch", false);
        c.at("Hsrch").enabled = false;
    }
    c.at("fpol(3)").caption = w.fpol3 == 0 ? " pace Bi" : " pace Uni";
    c.at("fpol(1)").caption = w.fpol1 == 1 ? "Sens Uni" : "Sens Bi";

    // A reference, so the masks below change the image itself. Each bit is cleared once it is
    // reported and the other bits are kept: 9 raises both notes and leaves 0, and the next refresh
    // of the same image raises neither.
    std::uint8_t& status = run.image[31];
    if (status & 8) statusNote(c, res(136), "(" + res(136) + ")", false);
    status &= 247;
    if (status & 1) statusNote(c, res(137), "(" + res(186) + ")", false);
    status &= 254;

    const CaptionRule rr[] = {
        {"RRupr", F::RRupr, Fmt::Lin, 32, 2},
        {"RRuptm", F::RRuptm, Fmt::Lin, 10, 10},
        {"RRdntm", F::RRdntm, Fmt::Lin, 1, 1},
    };
    applyCaptions(c, rr);
    // The stored slope is a slope code; shown is its position 1 to 16.
    c.at("RRslp").caption = std::string(kOutOfTable);
    // The caption was preset to kOutOfTable, which remains when no slope code matches. Index p
    // counts from 0, hence p + 1.
    for (std::size_t p = 0; p < SlopeCodes.size(); ++p)
        if (w.RRslp == SlopeCodes[p]) c.at("RRslp").caption = panelNumberText(static_cast<double>(p + 1));
    c.setCheck("chkarc", w.chkarc == kTrue);
}

// ---- Without rate response

namespace {

constexpr Op kSNoSense[] = {hide("lhy"), hide("lsii"), hide("lstt"), hide("lrpp"), hide("fpol(1)")};
constexpr Op kSNoPace[] = {hide("lrbpm"), hide("lrms"), hide("lam"),    hide("lp"),
                           hide("lhy"),   hide("lsii"), hide("fpol(3)")};
// Modes 0 and 4 need no row, since they keep the base state. Unlike the family above, this one
// uses lsii, so its lists hide that as well.
constexpr ModeRule kSRules[] = {
    {modes({1, 5}), kSNoSense},
    {modes({3, 7}), kSNoPace},
    {modes({2, 6}), kSrShowUpper},
    {modes({6}), kSrShowUpperFrame},
};

// Both label tables are indexed by the stored code 0 to 7 and need eight entries each. Code 2
// means "0.5" here and "2.0" in the ventricular table.
constexpr std::string_view kAtrialSensLabels[] = {"0.25", "0.35", "0.5", "0.7", "1.0", "1.4", "2.8", "4.0"};
constexpr std::string_view kVentricularSensLabels[] = {"1.0", "1.4", "2.0", "2.8", "4.0", "5.6", "8.0", "11.2"};

// Hysteresis interval code: bits 0-5 the interval in 7.8 ms units, bits 6-7 a
// fine step of 0, 2, 4 or 6 ms.
void hysteresisInterval(const Ctx& c) {
    const ParamSet& w = c.run.working;
    const auto period = entryTooltipNumber(V::Frt_sp, w.lrbpm);
    const auto percent = entryTag(V::fhy_shp, w.lhy);
    // When either lookup fails, scratch1 keeps its earlier value and only the caption shows the
    // failure.
    if (!period || !percent) {
        c.at("lsii").caption = std::string(kOutOfTable);
        return;
    }
    // With a period of 900 and a percentage of 25, x is 225, n is 28 (218.4 ms) and r is 6.6, so f
    // is 3 and the code 28 + 192 = 220. The caption is rebuilt from the code as 218 + 6, " 224
    // ms", and can therefore differ slightly from x. The six bits hold n up to 63, that is x below
    // 499.2.
    const double x = roundToEven(*percent * *period / 100.0);
    const double n = std::floor(x / 7.8);
    const double r = x - 7.8 * n;
    // The limits 1, 3 and 5 lie midway between the steps 0, 2, 4 and 6, so the nearest step is
    // taken; a remainder up to 7.8 still gets 6.
    const int f = r > 5 ? 3 : r > 3 ? 2 : r > 1 ? 1 : 0;
    const int code = static_cast<int>(n) + 64 * f;
    c.run.scratch1 = code;
    c.at("lsii").caption = panelNumberText(roundToEven(7.8 * (code & 63)) + 2 * f) + " ms";
}

}  // namespace

// The mode caption has to be written before the sensitivity labels are chosen, because that choice
// reads the caption back. The working set, run.scratch1 and the status values change along with
// the view.
void trev4472_screen(const Ctx& c) {
    PanelRun& run = c.run;
    ParamSet& w = run.working;
    const std::int16_t model = c.facts.modelCode;

    singleChamberStart(c);
    apply(c, {hide("frmatachy"), hide("frmAT"), uncheck("butAT"), uncheck("enatachy"), hide("frmNitePara"),
              hide("frmNight")});
    w.chkNite = w.chkSwdayrt = 0;
    apply(c, {uncheck("butNight"), hide("frmRR"), uncheck("butRR")});

    c.at("lmo").caption = singleModeName(w.lmo, 7);
    applyModeRules(c, kSRules, w.lmo, 0);

    // Held back until the general captions are written, since those also set lstt and would
    // overwrite it.
    std::optional<std::string> relabelledSens;
    if (isSingleWithAutoMeasure(model)) {
        const bool inRange = isAutoPolaritySeries(model, c.facts.pacerSerial);
        // Modes VOO and AOO, like an out-of-table mode, match neither branch below and keep the
        // caption from the value table.
        const std::string& mode = c.at("lmo").caption;
        if (inRange && w.lstt >= 0 && w.lstt < 8) {
            if (mode == "OAO" || mode == "AAT" || mode == "AAI")
                relabelledSens = kAtrialSensLabels[w.lstt];
            else if (mode == "OVO" || mode == "VVT" || mode == "VVI")
                relabelledSens = kVentricularSensLabels[w.lstt];
        }
        c.at("btAM").caption = onOff(w.btAM == kTrue);
        c.at("btrtdrp").caption = onOff(w.btrtdrp != 0);
        // The one flag btrtdrp serves two purposes: within the serial range its frame is titled
        // "Auto Pol SW" and the detail frames stay hidden even when it is on. Their captions are
        // filled in regardless.
        const bool detailShown = !inRange && w.btrtdrp != 0;
        for (std::string_view f : {"frmrtdrate", "frmrtdlmt", "frmrtddt"}) c.at(f).visible = detailShown;
        c.at("frmrtdrp").caption = inRange ? "Auto Pol SW" : res(25);
        static constexpr CaptionRule kRateDrop[] = {
            {"btrtdrate", F::btrtdrate, Fmt::Tag, 0, 0, V::frdrt_RD, " BPM"},
            {"btrtdprd", F::btrtdprd, Fmt::TagNum, 0, 0, V::Frmbeats_rdbeats, " Beats"},
            {"btrtdup", F::btrtdup, Fmt::TagNum, 0, 0, V::Frt_sp, " BPM"},
            {"btrtdlo", F::btrtdlo, Fmt::TagNum, 0, 0, V::Frt_sp, " BPM"},
            {"btrtddt1", F::btrtddt1, Fmt::Tooltip, 0, 0, V::Frmbeats_rdbeats, " Beats"},
            {"btrtddt2", F::btrtddt2, Fmt::Tooltip, 0, 0, V::Frmbeats_rdbeats, " Beats"},
        };
        applyCaptions(c, kRateDrop);
    }

    static constexpr CaptionRule kCaptions[] = {
        {"lrbpm", F::lrbpm, Fmt::TagNum, 0, 0, V::Frt_sp, " BPM", Long::Rate},
        {"lrms", F::lrbpm, Fmt::Tooltip, 0, 0, V::Frt_sp, " ms"},
        {"lam", F::lam, Fmt::Caption, 0, 0, V::Fam_sa, " V", Long::Amp},
        {"lp", F::lp, Fmt::Caption, 0, 0, V::Fp_pw, " ms", Long::Pw},
        {"lstt", F::lstt, Fmt::Caption, 0, 0, V::Fsn_ss, " mV"},
        {"lrpp", F::lrpp, Fmt::Caption, 0, 0, V::Frf_sf, " ms"},
        {"lhy", F::lhy, Fmt::Caption, 0, 0, V::fhy_shp, ""},
    };
    applyCaptions(c, kCaptions);
    // Must follow applyCaptions, which has just written the table's own text to this control.
    if (relabelledSens) c.at("lstt").caption = *relabelledSens + " mV";
    hysteresisInterval(c);

    static constexpr CaptionRule kUpper[] = {{"lurr", F::lurr, Fmt::Caption, 0, 0, V::furs_surs, " BPM"}};
    applyCaptions(c, kUpper);
    c.at("fpol(3)").caption = w.fpol3 == 0 ? "Pace Bi" : "Pace Uni";
    c.at("fpol(1)").caption = w.fpol1 == 0 ? "Sens Bi" : "Sens Uni";

    // Both bits are tested before the whole status is reset to 0 below, so each note is raised
    // once per report. The mask 63 drops the same two bit positions, 64 and 128, from the image
    // byte and keeps the lower six.
    if (run.pacerStatus & 64) statusNote(c, res(137), "(" + res(186) + ")", false);
    if (run.pacerStatus & 128) statusNote(c, res(136), "(" + res(136) + ")", false);
    if (usesTrevMLayout(model)) run.image[29] &= 63;
    run.pacerStatus = 0;
}

}  // namespace panel
