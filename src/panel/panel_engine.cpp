/*
 * Works out the panel's next state in memory, without touching a widget: which controls show,
 * their captions, colours and check marks, and the messages to raise. A refresh repeats one pass
 * over the working parameters until no check box asks for another. A pass starts from a common
 * baseline, marks what differs from the programmed values, then lets the model's arrangement and
 * its screen routine adjust the view. The small operations and caption rules here run in table
 * order, so a later one overrides an earlier one. Check boxes changed on the way can write back
 * into the working parameters, which is why a pass may have to be repeated.
 */
#include "panel/panel_engine.h"

#include <array>
#include <cmath>

#include "model/battery.h"
#include "model/model_catalogue.h"
#include "panel/panel_rules.h"
#include "panel/panel_text.h"
#include "platform/text_table.h"

using F = ParamField;

// Creates a default state for a name not met before, so a write always has a target. A misspelt
// name therefore raises no error; it only adds a state that no widget answers to.
ControlState& PanelView::at(std::string_view name) {
    auto it = controls_.find(name);
    if (it == controls_.end()) it = controls_.emplace(std::string(name), ControlState{}).first;
    return it->second;
}

// Unlike at(), adds nothing for an unknown name, so a null result reliably means the control was
// never recorded.
const ControlState* PanelView::find(std::string_view name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : &it->second;
}

namespace {

// Fields whose off value is kFalse. Do::Zero asks this to choose between storing kFalse and a
// plain 0.
bool isFlag(F f) { return f == F::lbiv || f == F::btAM || f == F::ldyavi || f == F::chkarc || f == F::MRI; }

// The push-button boxes and the detail frames they fold.
struct Fold {
    std::string_view box, frame;
};
// Used in two places: when a box changes, and at the end of a pass, where the check mark alone
// decides whether the frame shows.
constexpr std::array<Fold, 3> kFolds = {{{"butRR", "fRRPARA"}, {"butAT", "frmatachy"}, {"butNight", "frmNitePara"}}};

// Check boxes that store their state in one field and refresh the panel.
struct BoxField {
    std::string_view box;
    F field;
    // False stores the value without asking for another pass, as for chkAF.
    bool refreshes;
};
// chkRtDrp shares the field btrtdrp with the button of that name, so one change of it marks both
// controls in markChangedValues.
constexpr std::array<BoxField, 9> kBoxFields = {{
    {"enatachy", F::enatachy, true},
    {"chkNite", F::chkNite, true},
    {"chkSwdayrt", F::chkSwdayrt, true},
    {"chkPVC", F::chkPVC, true},
    {"chkNCAP", F::chkNCAP, true},
    {"chkRtDrp", F::btrtdrp, true},
    {"chkAF", F::chkAF, false},
    {"Fav.chkLvFst", F::chkLvFst, true},
    {"Fav.chkLVOnly", F::chkLVOnly, true},
}};

}  // namespace

// Does nothing when the box already stands as asked. The repeated passes rely on this to come to
// rest: a box set the same way again stores nothing and asks for no further pass.
void setCheck(PanelRun& run, const RefreshFacts& facts, std::string_view name, bool checked) {
    ControlState& c = run.view.at(name);
    if (c.checked == checked) return;
    c.checked = checked;
    checkBoxChanged(run, facts, name);
}

// Takes the new state from the view, so the box must be set there before the call. The folding
// boxes are tried first, then the table of plain fields, then the boxes with rules of their own; a
// box found in none of them changes no parameter.
void checkBoxChanged(PanelRun& run, const RefreshFacts& facts, std::string_view name) {
    const bool on = run.view.at(name).checked;
    ParamSet& w = run.working;
    // Folding changes only the view. No parameter is stored and no new pass is needed.
    for (const Fold& f : kFolds) {
        if (name != f.box) continue;
        run.view.at(name).caption = on ? "Hide" : "Show";
        run.view.at(f.frame).visible = on;
        return;
    }
    for (const BoxField& b : kBoxFields) {
        if (name != b.box) continue;
        fieldRef(w, b.field) = on ? 1 : 0;
        if (b.refreshes) run.refreshAgain = true;
        return;
    }
    if (name == "chkarc") {
        w.chkarc = on ? kTrue : kFalse;
    } else if (name == "chkBiv") {
        w.lbiv = on ? kTrue : kFalse;
        // Switching lbiv off also clears both AV delay choices, so neither stays set in the
        // working values without it.
        if (!on) w.chkLvFst = w.chkLVOnly = 0;
        run.refreshAgain = true;
    } else if (name == "Hsrch") {
        // Both search fields are cleared first so that at most one ends up set. The kind of
        // hysteresis now on picks the field, rate before AV; with neither on, a checked box stores
        // nothing.
        w.Hsrch = w.Hsrchav = 0;
        if (on) {
            if (run.rateHysOn)
                w.Hsrch = 1;
            else if (run.avHysOn)
                w.Hsrchav = 1;
        }
        run.refreshAgain = true;
    } else if (name == "chkAutoPol") {
        // Outside the scale family the field keeps its value, though the pass is still repeated.
        if (isScaleFamily(facts.modelCode)) w.chkAutoPol = on ? 1 : 0;
        run.refreshAgain = true;
    } else if (name == "chkVSP") {
        w.chkVSP = on ? 1 : 0;
        // While btAMA is 1 these four modes do not allow chkVSP to go off. With lmo 11 and btAMA
        // 1, unchecking the box stores 0, then puts back 1 and queues text 145; with btAMA 0 the 0
        // stands.
        if (!on && w.btAMA == 1 && (w.lmo == 8 || w.lmo == 11 || w.lmo == 14 || w.lmo == 17)) {
            w.chkVSP = 1;
            run.messages.push_back(numberedText(145));
        }
        run.refreshAgain = true;
    }
}

namespace panel {

// The span points into the caller's temporary list, which lives until this call returns. The
// operations are carried out at once and not kept.
void apply(const Ctx& c, std::initializer_list<Op> ops) { apply(c, std::span<const Op>(ops.begin(), ops.size())); }

// Show, Hide, Enable and Disable touch only the view. Check and Uncheck go through the box
// handling, so they can also change working parameters and cause another pass.
void apply(const Ctx& c, std::span<const Op> ops) {
    PanelRun& run = c.run;
    ParamSet& w = run.working;
    for (const Op& o : ops) {
        switch (o.what) {
            case Do::Hide:
                c.at(o.name).visible = false;
                break;
            case Do::Show:
                c.at(o.name).visible = true;
                break;
            case Do::Enable:
                c.at(o.name).enabled = true;
                break;
            case Do::Disable:
                c.at(o.name).enabled = false;
                break;
            case Do::Check:
                c.setCheck(o.name, true);
                break;
            case Do::Uncheck:
                c.setCheck(o.name, false);
                break;
            case Do::Zero:
                fieldRef(w, o.field) = isFlag(o.field) ? kFalse : 0;
                break;
            case Do::RateHys:
                run.rateHysOn = true, run.avHysOn = false;
                break;
            case Do::AvHys:
                run.rateHysOn = false, run.avHysOn = true;
                break;
            case Do::NoHys:
                run.rateHysOn = run.avHysOn = false;
                break;
            case Do::RateHysOff:
                // Leaves avHysOn as it was, where NoHys clears both.
                run.rateHysOn = false;
                break;
            case Do::ATachyOff:
                c.at("frmatachy").visible = false;
                c.at("frmAT").visible = false;
                c.setCheck("butAT", false);
                c.setCheck("enatachy", false);
                break;
            case Do::NightOff:
                c.at("frmNight").visible = false;
                // Written straight to the fields, not through the two boxes, so this asks for no
                // further pass. The boxes unchecked below only fold their frames.
                w.chkNite = w.chkSwdayrt = 0;
                c.setCheck("butNight", false);
                c.setCheck("butRR", false);
                break;
            case Do::ArcOff:
                c.at("chkarc").enabled = false;
                w.chkarc = kFalse;
                break;
            case Do::ArcByRate:
                break;  // resolved by applyModeRules, which knows the family's base rate
            case Do::VspOn:
                // Once chkVSP is 1 the test fails, so a repeated pass does not raise the message
                // again unless something has cleared the field in between.
                if (w.btAMA == 1 && w.chkVSP == 0) {
                    c.message(numberedText(138));
                    w.chkVSP = 1;
                }
                break;
            case Do::Lav2ByDyn:
                // Can only hide lav2 and never shows it again, while Lav2Vdd below sets the
                // visibility both ways.
                if (w.ldyavi == kTrue) c.at("lav2").visible = false;
                break;
            case Do::Lav2Vdd:
                c.at("lav2").enabled = true;
                c.at("lav2").visible = w.ldyavi != kTrue;
                break;
        }
    }
}

// Runs the operations of every rule whose mask has the mode's bit: mode 3 matches masks containing
// 8. More than one rule may match, and they apply in table order. A mode outside 0 to 31 does
// nothing, which keeps the shift within range.
void applyModeRules(const Ctx& c, std::span<const ModeRule> rules, int mode, int arcBaseRate) {
    if (mode < 0 || mode > 31) return;
    for (const ModeRule& r : rules) {
        if (!(r.modes & (ModeMask{1} << mode))) continue;
        for (const Op& o : r.ops) {
            if (o.what != Do::ArcByRate) {
                // Operations are handed on one at a time so that ArcByRate takes effect at its own
                // place in the rule's order.
                apply(c, std::span<const Op>(&o, 1));
                continue;
            }
            // With a base rate of 80, RRupr 19 gives 118 and turns chkarc off, clearing its field;
            // RRupr 20 gives 120 and only enables the box, leaving the stored value alone.
            if (arcBaseRate + 2 * c.run.working.RRupr < 120) {
                apply(c, {op(Do::ArcOff)});
            } else {
                c.at("chkarc").enabled = true;
            }
        }
    }
}

// Turns a stored code into the number part of a caption. No value means the code has no text under
// this rule, and applyCaptions then shows kOutOfTable.
std::optional<std::string> formatValue(const CaptionRule& r, int i) {
    switch (r.fmt) {
        case Fmt::Lin:
            // With a 30 and b 2, code 20 gives 70.
            return panelNumberText(r.a + r.b * i);
        case Fmt::Interval: {
            // The linear value is taken as a rate per minute and turned into milliseconds, with
            // the fraction cut off, not rounded. A rate of 70 gives 60000 / 70 = 857.14, shown as
            // 857. A rate of zero or less has no interval.
            const double rate = r.a + r.b * i;
            if (rate <= 0) return std::nullopt;
            return panelNumberText(std::trunc(60000.0 / rate));
        }
        case Fmt::Pow2:
            if (i < 0 || i > 30) return std::nullopt;
            // Doubles with each step: with a 1, code 3 gives 8.
            return panelNumberText(r.a * std::ldexp(1.0, i));
        case Fmt::Tag:
        case Fmt::TagNum: {
            const auto tag = entryTag(r.table, i);
            if (!tag) return std::nullopt;
            return r.fmt == Fmt::Tag ? std::to_string(*tag) : panelNumberText(*tag);
        }
        case Fmt::Caption:
        case Fmt::Tooltip: {
            const ValueEntry* e = valueEntry(r.table, i);
            if (!e) return std::nullopt;
            return std::string(r.fmt == Fmt::Caption ? e->caption : e->tooltip);
        }
        case Fmt::AmpTableNum:
            // The code is used directly as an index, so it is checked against both ends of the
            // table first.
            if (i < 0 || i >= static_cast<int>(AmpTable.size())) return std::nullopt;
            return panelNumberText(AmpTable[static_cast<std::size_t>(i)]);
        case Fmt::NewerPw:
            if (i < 0) return std::nullopt;
            // Code 0 stands for 0.07 and does not follow the tenths of the others. Codes 1 to 8
            // are written out directly as "0.1" to "0.8"; from 9 on the code is divided by ten, so
            // 15 gives 1.5.
            if (i == 0) return panelNumberText(0.07);
            if (i <= 8) return "0." + std::to_string(i);
            return panelNumberText(i / 10.0);
        case Fmt::Fixed:
            // An empty number, so the caption consists of the rule's unit text alone.
            return std::string();
    }
    return std::nullopt;
}

// Keeps the number without its unit for the longevity window. Long::None marks a caption that
// window does not copy.
void setLong(const Ctx& c, Long slot, const std::string& text) {
    LongTexts& l = c.run.longTexts;
    switch (slot) {
        case Long::None:
            break;
        case Long::Rate:
            l.rate = text;
            break;
        case Long::Amp:
            l.amp = text;
            break;
        case Long::Vamp:
            l.vamp = text;
            break;
        case Long::LVamp:
            l.lvamp = text;
            break;
        case Long::Pw:
            l.pw = text;
            break;
        case Long::Vpw:
            l.vpw = text;
            break;
        case Long::LVpw:
            l.lvpw = text;
            break;
    }
}

void applyCaptions(const Ctx& c, std::span<const CaptionRule> rules) {
    for (const CaptionRule& r : rules) {
        const auto text = formatValue(r, fieldValue(c.run.working, r.field));
        if (!text) {
            // The longevity text is not touched here, so it keeps whatever it held before this
            // rule.
            c.at(r.control).caption = std::string(kOutOfTable);
            continue;
        }
        c.at(r.control).caption = *text + std::string(r.unit);
        setLong(c, r.longText, *text);
    }
}

std::string modeName(std::span<const std::string_view> names, int mode) {
    if (mode < 0 || mode >= static_cast<int>(names.size())) return std::string(kOutOfTable);
    return std::string(names[static_cast<std::size_t>(mode)]);
}

// Turns the battery code into volts and a verdict. Code 150 gives 313.65 / 105 = 2.99, shown green
// with " V"; code 130 gives 313.65 / 125 = 2.51, shown blue with " ERI".
void voltageBattery(const Ctx& c, int code) {
    ControlState& bats = c.at("bats");
    // Without an identified pacemaker only the caption changes; the colour, battCode and battVolts
    // stay as they were.
    if (!c.facts.identified) {
        bats.caption = "---";
        return;
    }
    // Keeps the divisor 255 - code between 1 and 255, so it can never be zero.
    if (code >= 255) code = 254;
    if (code < 0) code = 0;
    c.run.battCode = static_cast<std::int16_t>(code);
    // The limits below are tested on the rounded figure, so the verdict agrees with the number
    // shown. Code 120 gives 2.3233, which becomes 2.32 and counts as EOL.
    const double v = roundToHundredths(313.65 / (255 - code));
    c.run.battVolts = v;
    bats.colour = kGreen;
    bats.caption = shortNumber(v) + " V";
    if (v <= 2.52) {
        bats.colour = kBlue;
        bats.caption = shortNumber(v) + " ERI";
    }
    // A voltage this low has passed the ERI test too, so this test must come second to replace
    // that text and colour.
    if (v <= 2.32) {
        bats.colour = kRed;
        bats.caption = shortNumber(v) + " EOL";
    }
}

// Overwrites the battery caption and colour. It has to follow voltageBattery, which would
// otherwise put its own text back.
void startupEri(const Ctx& c) {
    if (!c.facts.startupEriPacer) return;
    c.at("bats").caption = "ERI";
    c.at("bats").colour = kRed;
}

// With append the note is joined directly to the existing log text, without a separator; otherwise
// it replaces that text.
void statusNote(const Ctx& c, const std::string& message, const std::string& note, bool append) {
    c.message(message);
    c.run.logMsg = append ? c.run.logMsg + note : note;
}

}  // namespace panel

// ---- Change marks

namespace {

// How a row decides that its value changed. Code and Flag are compared alike, as stored numbers.
enum class Cmp : std::uint8_t { Code, Flag, Converted, Pair };
enum class When : std::uint8_t { Always, Models78, AvHysModels, RateHysModels, SearchSingleRate };

struct MarkRow {
    F field;
    // A row may name two, one or no controls; unused places are empty and are skipped when
    // colouring.
    std::array<std::string_view, 2> controls;
    Cmp cmp = Cmp::Code;
    When when = When::Always;
};

// In this order; where two rows colour one control the later row decides,
// except for the amplitude and dynamic-AV pairs and the measurement switches,
// which stay blue when any of their rows found a change.
const MarkRow kMarkRows[] = {
    {F::lmo, {"lmo"}},
    {F::lrbpm, {"lrbpm", "lrms"}},
    {F::lam, {"lam"}},
    {F::lvm, {"lvm"}},
    {F::lp, {"lp"}},
    {F::lvp, {"lvp"}},
    {F::lstt, {"lstt"}},
    {F::lstv, {"lstv"}},
    {F::lrpp, {"lrpp"}},
    {F::lrvp, {"lrvp"}},
    {F::lpvarp, {"lpvarp"}},
    {F::lhy, {"lhy", "lsii"}},
    {F::lavi, {"lavi", "lav2"}},
    {F::lurr, {"lurr"}},
    {F::lav2, {"avi(0)"}},
    {F::avi1, {"avi(1)"}},
    {F::avi2, {"avi(2)"}},
    {F::dyrt1, {"dyrt1"}},
    {F::dyrt2, {"dyrt2"}},
    {F::lbp, {"lbp"}},
    {F::lur1, {"lur1"}},
    {F::fpol2, {"fpol(2)"}},
    {F::fpol3, {"fpol(3)"}},
    {F::fpol1, {"fpol(1)"}},
    {F::lalvi, {"lalvi"}},
    {F::lv2pw, {"lv2pw"}},
    {F::lbiv, {"lbiv", "chkBiv"}, Cmp::Flag},
    {F::Lv2a, {"Lv2a"}},
    {F::btlvPol, {"btlvPol"}},
    {F::chkLvFst, {"ldyavi"}, Cmp::Pair},
    {F::chkLvFst, {"Fav.chkLvFst"}},
    {F::chkLVOnly, {"Fav.chkLVOnly"}},
    {F::btAM, {"btAM"}, Cmp::Flag},
    // The options dialog's two measurement switches show on the same button.
    {F::btAMA, {"btAM"}},
    {F::btAMV, {"btAM"}},
    {F::butLdMon, {"butLdMon"}},
    {F::btrtdrp, {"btrtdrp"}},
    {F::btrtddt1, {"btrtddt1"}},
    {F::btrtddt2, {"btrtddt2"}},
    {F::btrtdrate, {"btrtdrate"}},
    {F::btrtdprd, {"btrtdprd"}},
    {F::btrtdup, {"btrtdup"}},
    {F::btrtdlo, {"btrtdlo"}},
    {F::lam35, {"lam"}, Cmp::Code, When::Models78},
    {F::lvm35, {"lvm"}, Cmp::Code, When::Models78},
    {F::ldyavi, {"ldyavi"}, Cmp::Converted},
    {F::lhyav, {"lhy"}, Cmp::Code, When::AvHysModels},
    {F::Hsrchav, {"Hsrch"}, Cmp::Code, When::AvHysModels},
    {F::lhy, {"lhy", "lsii"}, Cmp::Code, When::RateHysModels},
    {F::Hsrch, {"Hsrch"}, Cmp::Code, When::RateHysModels},
    {F::Hsrch, {"Hsrch"}, Cmp::Code, When::SearchSingleRate},
    {F::RRupr, {"RRupr"}},
    {F::RRuptm, {"RRuptm"}},
    {F::RRdntm, {"RRdntm"}},
    {F::RRslp, {"RRslp"}},
    {F::atrigrt, {"atrigrt"}},
    {F::entrycnt, {"entrycnt"}},
    {F::exitcnt, {"exitcnt"}},
    {F::enatachy, {"enatachy"}},
    {F::chkAutoPol, {"chkAutoPol"}},
    {F::chkarc, {"chkarc"}, Cmp::Converted},
    {F::butNiteRT, {"butNiteRT"}},
    {F::chkNite, {"chkNite"}},
    {F::butNitemin, {"butNitemin"}},
    {F::butNitehrs, {"butNitehrs"}},
    {F::chkSwdayrt, {"chkSwdayrt"}},
    {F::butDaymin, {"butDaymin"}},
    {F::butDayhrs, {"butDayhrs"}},
    {F::chkVSP, {"chkVSP"}},
    {F::chkNCAP, {"chkNCAP"}},
    {F::chkPVC, {"chkPVC"}},
    {F::chkAF, {"chkAF"}},
    {F::btrtdrp, {"chkRtDrp"}},
    {F::MRI, {}, Cmp::Converted},
};

// A row that does not run neither colours its control nor counts as a change. Within a pass the
// hysteresis flags are read as they stood before the model's screen routine, because the marks are
// made earlier.
bool rowRuns(When when, const PanelRun& run, std::int16_t model) {
    const bool hysModels = isScaleFamily(model);
    switch (when) {
        case When::Always:
            return true;
        case When::Models78:
            return hasAmplitude35V(model);
        case When::AvHysModels:
            return hysModels && run.avHysOn;
        case When::RateHysModels:
            return hysModels && run.rateHysOn;
        case When::SearchSingleRate:
            return isSingleRate(model);
    }
    return false;
}

bool rowChanged(const MarkRow& r, const ParamSet& w, const ParamSet& p) {
    switch (r.cmp) {
        case Cmp::Code:
        case Cmp::Flag:
            return fieldValue(w, r.field) != fieldValue(p, r.field);
        case Cmp::Converted:
            return fieldChanged(w, p, r.field);
        case Cmp::Pair:
            // Ignores the row's own field: a change in either of the two choices colours the
            // ldyavi button.
            return w.chkLvFst != p.chkLvFst || w.chkLVOnly != p.chkLVOnly;
    }
    return false;
}

}  // namespace

void markChangedValues(PanelRun& run, const RefreshFacts& facts) {
    // Worked out afresh, so setting a value back to the programmed one also withdraws the pending
    // change.
    run.changePending = 0;
    bool lamBlue = false, lvmBlue = false, dynBlue = false, amBlue = false;
    for (const MarkRow& r : kMarkRows) {
        if (!rowRuns(r.when, run, facts.modelCode)) continue;
        const bool changed = rowChanged(r, run.working, run.programmed);
        // Set before the controls are looked at, so a field without one, such as MRI, still counts
        // as pending.
        if (changed) run.changePending = 1;
        for (std::string_view name : r.controls) {
            if (name.empty()) continue;
            bool blue = changed;
            // These four remember a change seen in an earlier row. If lam changed but lam35 did
            // not, the lam35 row would otherwise paint the button black again.
            if (name == "lam") blue = (lamBlue = lamBlue || changed);
            if (name == "lvm") blue = (lvmBlue = lvmBlue || changed);
            if (name == "ldyavi") blue = (dynBlue = dynBlue || changed);
            if (name == "btAM") blue = (amBlue = amBlue || changed);
            run.view.at(name).colour = blue ? kBlue : kBlack;
        }
    }
}

// ---- The refresh

namespace {

constexpr std::string_view kBlankDotted[] = {"lrbpm", "lrms", "lam", "lhy", "lsii", "lrpp", "lp",  "lstt",  "lavi",
                                             "lurr",  "lur1", "lvm", "lvp", "lstv", "lav2", "lbp", "lpvarp"};

using panel::Ctx;
using panel::hide;
using panel::Op;
using panel::show;

// Shows the common controls and hides the optional ones at the start of a pass, so nothing is left
// over from the previous model. A control that only some models have must be hidden here and shown
// in their arrangement. Menu items such as "rst" are handled by name like the rest.
constexpr Op kBaselineFirst[] = {
    show("Frate"),
    show("Fram"),
    show("frvm"),
    show("Frpw"),
    show("Frvpw"),
    show("Frhys"),
    show("fdyavi"),
    show("Frsen"),
    show("Frvsen"),
    show("Frref"),
    show("Frvref"),
    show("Fravd"),
    show("Frupp"),
    show("Frblk"),
    show("PVARP"),
    show("Fpolarity"),
    show("lrbpm"),
    show("lrms"),
    show("lam"),
    show("lvm"),
    show("lp"),
    show("lvp"),
    show("lhy"),
    show("lsii"),
    show("lstt"),
    show("lstv"),
    show("lrpp"),
    show("lrvp"),
    show("lavi"),
    show("lav2"),
    show("lurr"),
    show("lur1"),
    show("ldyavi"),
    show("lbp"),
    show("lpvarp"),
    show("fpol(1)"),
    show("fpol(2)"),
    show("fpol(3)"),
    hide("frmFeatures"),
    hide("frmAT"),
    hide("Fbv"),
    hide("FV2PW"),
    hide("v2a"),
    hide("falv"),
    hide("FrmAM"),
    hide("frmrtdrp"),
    hide("frmrtdrate"),
    hide("frmrtdlmt"),
    hide("frmrtddt"),
    hide("frmRR"),
    hide("frmNight"),
    hide("butLdMon"),
    hide("btlvPol"),
    hide("Hsrch"),
    hide("chkAutoPol"),
    hide("impldt"),
    hide("stDTTM"),
    hide("act"),
    hide("rst"),
    panel::enable("lrms"),
    panel::enable("lur1"),
    panel::disable("lav2"),
};

// Among others this enables lhy and lrpp again, which the arrangement for model code 4 disables.
constexpr Op kBaselineSecond[] = {
    hide("AFCNT"),         panel::enable("lhy"),     panel::enable("lp"),
    panel::enable("lrpp"), panel::enable("fpol(1)"), panel::enable("fpol(3)"),
};

// Hiding leaves a control's position in the view, so placeAtBlanking and placeAtPvarp can still
// use Frblk, PVARP and Frvref afterwards.
constexpr Op kSingleChamberSet[] = {
    hide("lvm"),    hide("frvm"),   hide("lvp"),     hide("Frvpw"), hide("lstv"),
    hide("Frvsen"), hide("lrvp"),   hide("Frvref"),  hide("Fravd"), hide("Frblk"),
    hide("PVARP"),  hide("fdyavi"), hide("fpol(2)"), hide("lurr"),  hide("lur1"),
};

// The fold step at the end of the pass decides last on frmatachy and frmNitePara, from butAT and
// butNight.
void nightOffSet(const Ctx& c) {
    for (std::string_view n : {"frmatachy", "frmAT", "frmNight", "frmNitePara"}) c.at(n).visible = false;
    c.run.working.chkSwdayrt = 0;
    c.run.working.chkNite = 0;
}

void placeAtBlanking(const Ctx& c, std::string_view frame) {
    c.at(frame).left = c.at("Frblk").left;
    c.at(frame).top = c.at("Frblk").top;
}

// The column comes from PVARP but the row from Frvref; the frame's size is left alone.
void placeAtPvarp(const Ctx& c, std::string_view frame) {
    c.at(frame).left = c.at("PVARP").left;
    c.at(frame).top = c.at("Frvref").top;
}

// Where no text is found the earlier one stays. Setting the window caption anew also drops the
// change star that a previous pass appended.
void modelTexts(const Ctx& c) {
    const std::uint32_t serial = static_cast<std::uint32_t>(c.facts.pacerSerial);
    if (auto label = modelLabel(c.facts.modelCode, serial)) c.at("model").caption = *label;
    if (auto caption = modelWindowCaption(c.facts.modelCode, serial)) c.run.windowCaption = *caption;
}

// Only moves the frame. The baseline has hidden it, so an arrangement that wants it seen must also
// set it visible.
void showAmFrame(const Ctx& c, bool atPvarp) {
    if (atPvarp)
        placeAtPvarp(c, "FrmAM");
    else
        placeAtBlanking(c, "FrmAM");
}

// The arrangement each model makes before its screen routine.
void modelArrangement(const Ctx& c) {
    const std::int16_t m = c.facts.modelCode;
    switch (m) {
        case 2:
        case 11:
            panel::apply(c, kSingleChamberSet);
            break;
        case 3:
            panel::apply(c, kSingleChamberSet);
            panel::apply(c, {hide("frmatachy"), hide("frmAT")});
            break;
        case 4:
            panel::apply(c, kSingleChamberSet);
            panel::apply(c, {panel::disable("lhy"), panel::enable("lp"), panel::disable("lrpp"),
                             panel::enable("fpol(1)"), panel::enable("fpol(3)")});
            // The display acts on this only when it turns on: it then stretches the label down
            // towards its frame's lower edge and fits the text.
            c.at("model").wordWrap = true;
            panel::apply(c, {hide("frmatachy"), hide("frmAT")});
            break;
        case 5:
        case 7:
            break;
        case 6:
            panel::apply(c, {hide("fdyavi"), hide("ldyavi"), show("Fbv")});
            c.at("Fbv").caption = "DaDeza";
            placeAtPvarp(c, "Fbv");
            // Reads the caption already in the view, because the screen routine runs only after
            // this arrangement.
            if (c.at("lbiv").caption == numberedText(131)) panel::apply(c, {show("v2a"), show("FV2PW"), show("falv")});
            panel::apply(c, {hide("fpol(1)"), hide("fpol(2)")});
            break;
        case 8:
        case 10:
            panel::apply(c, {hide("lam"), hide("lp"), hide("lavi"), hide("lbp")});
            // Set in both directions, since the baseline has just shown this frame.
            c.at("fdyavi").visible = c.run.working.ldyavi == kTrue;
            break;
        case 9:
            panel::apply(c, kSingleChamberSet);
            showAmFrame(c, false);
            c.at("FrmAM").visible = true;
            c.at("FrmAM").caption = "AM ";
            c.at("frmrtdrp").visible = true;
            break;
        case 12:
        case 24:
            showAmFrame(c, true);
            c.at("ldyavi").visible = false;
            break;
        case 13:
        case 25:
            showAmFrame(c, false);
            c.at("FrmAM").visible = true;
            panel::apply(c, kSingleChamberSet);
            panel::apply(c, {show("rst"), hide("frmatachy"), hide("frmAT")});
            break;
        case 27:
        case 29:
        case 30:
            showAmFrame(c, false);
            c.at("FrmAM").visible = true;
            panel::apply(c, kSingleChamberSet);
            c.at("rst").visible = true;
            break;
        case 28:
            panel::apply(c, {show("impldt"), hide("ldyavi")});
            showAmFrame(c, true);
            panel::apply(c, {show("rst"), show("frmNight"), show("butLdMon"), show("stDTTM")});
            break;
        case 21:
            panel::apply(c, {show("impldt"), show("rst"), show("frmNight")});
            showAmFrame(c, true);
            panel::apply(c, {show("butLdMon"), show("stDTTM")});
            break;
        case 19:
            panel::apply(c, {show("impldt"), show("frmNight"), hide("ldyavi")});
            showAmFrame(c, true);
            panel::apply(c, {show("rst"), hide("Fravd"), show("butLdMon"), show("stDTTM")});
            break;
        case 16:
            panel::apply(c, {show("impldt"), hide("frmNight"), hide("frmNitePara")});
            // Hiding the frame alone would not last: the fold step shows frmNitePara again
            // whenever butNight is checked.
            c.setCheck("butNight", false);
            c.run.working.chkSwdayrt = c.run.working.chkNite = 0;
            c.at("ldyavi").visible = false;
            showAmFrame(c, true);
            panel::apply(c, {show("rst"), hide("Fravd"), show("butLdMon"), show("stDTTM")});
            break;
        // Other models keep the baseline as it is and leave the rest to their screen routine.
        default:
            break;
    }
}

// The catalogue entry names the routine, so models that share a screen share its code. A model
// without an entry, or with None, gets no routine.
void screenRoutine(const Ctx& c) {
    const ModelInfo* info = modelInfo(c.facts.modelCode);
    if (!info) return;
    switch (info->panel) {
        case PanelRoutine::None:
            break;
        case PanelRoutine::trev4472_screen:
            panel::trev4472_screen(c);
            break;
        case PanelRoutine::halvor_screen:
            panel::halvor_screen(c);
            break;
        case PanelRoutine::HalvorDR_screen:
            panel::HalvorDR_screen(c);
            break;
        case PanelRoutine::TrevR_screen:
            panel::TrevR_screen(c);
            break;
        case PanelRoutine::SSIR_N_screen:
            panel::SSIR_N_screen(c);
            break;
        case PanelRoutine::HalvorDR_N_screen:
            panel::HalvorDR_N_screen(c);
            break;
    }
}

// The order matters: the baseline clears the last pass, the model's steps adjust it, and the
// folding and the Program button's mark come last, on the outcome.
void onePass(PanelRun& run, const RefreshFacts& facts) {
    const Ctx c{run, facts};
    const std::int16_t m = facts.modelCode;
    c.at("sno").caption = std::string(serialLetter(m)) + panelNumberText(facts.pacerSerial);

    panel::apply(c, kBaselineFirst);
    c.at("Fravd").caption = "AVI (Pace/Sen)";
    c.at("btrtdrp").caption = numberedText(132);
    c.at("Lv2a").width = facts.btnWidth;
    // Written to the view directly, so no box handling runs.
    c.at("MRI").checked = false;

    // Compares the values before the model's rules run. A value those rules change is compared in
    // the next pass or refresh.
    markChangedValues(run, facts);

    panel::apply(c, kBaselineSecond);
    c.at("AFCNT").checked = false;
    c.at("Frhys").caption = numberedText(9);

    const bool known = modelInfo(m) != nullptr;
    if (m == kNoModel) {
        nightOffSet(c);
        modelTexts(c);
        c.at("sno").caption = "-----";
        run.commandsOff = true;
        run.image[30] = 128;
        c.message(numberedText(178));
    } else if (m == kUnknownModel) {
        // This state gets no model texts and no message here.
        nightOffSet(c);
    } else if (known) {
        // The arrangement goes first so that the screen routine can override it.
        modelArrangement(c);
        modelTexts(c);
        screenRoutine(c);
    } else {
        // A code missing from the catalogue still gets a usable panel: the reduced set of
        // controls, no battery value and the commands switched off.
        nightOffSet(c);
        modelTexts(c);
        c.at("bats").caption = "--";
        run.commandsOff = true;
        placeAtPvarp(c, "Fbv");
        panel::apply(c, kSingleChamberSet);
        c.at("rst").visible = true;
        run.image[30] = 128;
        c.message("Unknown Model");
    }

    // A detail frame shows exactly while its push-button box is down, so a
    // frame the design left shown cannot lie folded-open over other values.
    for (const Fold& f : kFolds) {
        const bool down = c.at(f.box).checked;
        c.at(f.frame).visible = down;
        c.at(f.box).caption = down ? "Hide" : "Show";
    }

    if (run.changePending == 1) {
        c.at("tbLvprg").marked = true;
        run.windowCaption += "  *";
        // Only ever cleared here. Undoing the change does not set it again, so a session counts as
        // saved only after a real save.
        run.sessionSaved = false;
    } else {
        c.at("tbLvprg").marked = false;
    }
}

}  // namespace

void refreshPanel(PanelRun& run, const RefreshFacts& facts) {
    // A check box set by a pass whose handling refreshes runs the whole pass
    // again; the values it stores come from the pass itself, so this settles
    // within a few passes.
    constexpr int kMaxPasses = 6;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // Cleared before the pass so that only requests made during it count. If pass one unchecks
        // enatachy it asks for a second; pass two finds the box already unchecked, setCheck
        // returns early and the loop ends.
        run.refreshAgain = false;
        onePass(run, facts);
        if (!run.refreshAgain) break;
    }
    // Drops a request still open after the sixth pass, so it does not carry over to the caller.
    run.refreshAgain = false;
}

// Replaces captions only; colours, visibility and the working parameters stay as they are.
void showDotsOnValues(PanelView& view) {
    for (std::string_view n : kBlankDotted) view.at(n).caption = "......";
}

// Put in front of the serial number in the "sno" label: model code 28 shows C and then the number.
// Other models show the number alone.
std::string_view serialLetter(std::int16_t modelCode) {
    switch (modelCode) {
        case 28:
            return "C";
        case 21:
            return "T";
        case 19:
            return "R";
        case 16:
            return "P";
        default:
            return "";
    }
}

// The controls that PanelDisplay::learnControls reads from the window. A control the refresh
// starts to manage must be added here; otherwise its record begins as a default state, and
// differences from the real widget go unnoticed. Menu items and the AV delay picker's boxes have
// their own lists there.
const std::vector<std::string_view>& panelControlNames() {
    // Built once on the first call. The views point at string literals, so they stay valid for the
    // whole run.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> v = {
            // frames
            "Frame6",
            "Frame8",
            "Fmrr",
            "Frate",
            "Fram",
            "frvm",
            "Frpw",
            "Frvpw",
            "Frsen",
            "Frvsen",
            "Frref",
            "Frvref",
            "Frhys",
            "Frblk",
            "PVARP",
            "Frupp",
            "Fravd",
            "fdyavi",
            "Fpolarity",
            "Fbv",
            "v2a",
            "FV2PW",
            "falv",
            "FrmAM",
            "frmrtdrp",
            "frmrtdrate",
            "frmrtdlmt",
            "frmrtddt",
            "frmRR",
            "fRRPARA",
            "frmAT",
            "frmatachy",
            "frmNight",
            "frmNitePara",
            "frmFeatures",
            // labels
            "sno",
            "model",
            "bats",
            // buttons
            "lmo",
            "lrbpm",
            "lrms",
            "lam",
            "lvm",
            "Lv2a",
            "btlvPol",
            "lp",
            "lvp",
            "lv2pw",
            "lstt",
            "lstv",
            "lrpp",
            "lrvp",
            "lpvarp",
            "lhy",
            "lsii",
            "lbp",
            "lurr",
            "lur1",
            "lavi",
            "lav2",
            "ldyavi",
            "avi(0)",
            "avi(1)",
            "avi(2)",
            "dyrt1",
            "dyrt2",
            "fpol(1)",
            "fpol(2)",
            "fpol(3)",
            "butLdMon",
            "lbiv",
            "lalvi",
            "btAM",
            "btrtdrp",
            "btrtdrate",
            "btrtdprd",
            "btrtdup",
            "btrtdlo",
            "btrtddt1",
            "btrtddt2",
            "RRupr",
            "RRuptm",
            "RRdntm",
            "RRslp",
            "atrigrt",
            "entrycnt",
            "exitcnt",
            "butNiteRT",
            "butNitehrs",
            "butNitemin",
            "butDayhrs",
            "butDaymin",
            "tbLvprg",
            // check boxes
            "Hsrch",
            "chkAutoPol",
            "chkarc",
            "enatachy",
            "chkNite",
            "chkSwdayrt",
            "chkVSP",
            "chkPVC",
            "chkBiv",
            "chkNCAP",
            "chkAF",
            "chkRtDrp",
            "butRR",
            "butAT",
            "butNight",
        };
        return v;
    }();
    return names;
}
