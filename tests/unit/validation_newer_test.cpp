// Rules of the newer family (model codes 16, 19, 21, 28), from stored codes:
// basic and night rate 30 + 2i, upper, sensor and trigger rate 80 + 2i bpm,
// AV delays 20 + 15i, V-V delay and AV hysteresis 10i, refractory periods
// 200 + 25i ms, rate hysteresis 4i bpm.
#include <algorithm>

#include "validation_test_support.h"

namespace {

using namespace validation_test;

// The default mode 8 is DDD. The set breaks no rule by itself, so a rule that fires in a case
// comes from that case's change. Changes are made against its values, among them basic rate 70 bpm
// (857 ms), upper rate 120 bpm (500 ms), AVD 170 and PVARP 300 ms.
ParamSet cleanSet(std::int16_t mode = 8) { return newerClean(mode); }

// DDDR with upper rate 80 bpm (750 ms), sensor rate 100 bpm (600 ms),
// AVD 170 + PVARP 425 = 595 ms.
ParamSet rateClean() {
    ParamSet p = cleanSet(14);
    // The upper period of 750 ms is longer than the sensor period of 600 ms, which leaves the
    // sensor rate as the tighter limit.
    p.lurr = 0;
    p.RRupr = 10;
    p.lpvarp = 9;
    return p;
}

// With no captions the amplitude rule has nothing to flag, and rate hysteresis and the night box
// are off unless a case turns them on.
const PanelFacts kNoFacts{};

TEST(ValidationNewer, RulesOfDdd) {
    // A case holds a name, a change to the clean set and the numbers of the rules expected to
    // fire; empty braces mean none. The number that opens a name is the rule under test, and most
    // rules get values on both sides of their limit.
    const std::vector<RuleCase> cases = {
        {"7: basic 70 - hysteresis 40 = 30",
         [](ParamSet& p, PanelFacts& f) {
             f.RateHysOn = true;
             p.lhy = 10;
         },
         {}},
        {"7: 26",
         [](ParamSet& p, PanelFacts& f) {
             // One step more takes 44 from 70 and leaves 26, below the limit of 30 that the case
             // above just meets.
             f.RateHysOn = true;
             p.lhy = 11;
         },
         {"7"}},
        {"10: basic equal to upper",
         [](ParamSet& p, PanelFacts&) {
             // Code 25 is 80 bpm, the same as upper code 0. Equality breaks the rule, and 78 bpm
             // in the next case passes.
             p.lrbpm = 25;
             p.lurr = 0;
         },
         {"10"}},
        {"10: basic one step below",
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 24;
             p.lurr = 0;
         },
         {}},
        {"14: AVD + PVARP + 5 = 875 above 857",
         [](ParamSet& p, PanelFacts&) {
             // PVARP 700 would also break rule 27 against the clean upper period of 500 ms. Upper
             // rate 80 (750 ms) and SAVD 20 bring that sum to 720, so rule 14 fires alone.
             p.lurr = 0;
             p.lav2 = 0;
             p.lpvarp = 20;
         },
         {"14"}},
        {"14: 850",
         [](ParamSet& p, PanelFacts&) {
             p.lurr = 0;
             p.lav2 = 0;
             p.lpvarp = 19;
         },
         {}},
        {"14: 850 plus AV hysteresis 10",
         [](ParamSet& p, PanelFacts&) {
             p.lurr = 0;
             p.lav2 = 0;
             p.lpvarp = 19;
             // The extra 10 ms lifts 850 to 860, past the period of 857 ms.
             p.lhyav = 1;
         },
         {"14"}},
        {"15: A ref above PVARP", [](ParamSet& p, PanelFacts&) { p.lrpp = 5; }, {"15"}},
        {"15: equal", [](ParamSet& p, PanelFacts&) { p.lrpp = 4; }, {}},
        {"16: AVD + V ref + 5 above the period",
         [](ParamSet& p, PanelFacts&) {
             // 170 + 700 + 5 = 875 exceeds 857. The lower upper rate and the short SAVD keep rules
             // 24 and 26 quiet, since 700 and 720 both stay below 750 ms.
             p.lurr = 0;
             p.lav2 = 0;
             p.lrvp = 20;
         },
         {"16"}},
        {"16: below",
         [](ParamSet& p, PanelFacts&) {
             p.lurr = 0;
             p.lav2 = 0;
             p.lrvp = 19;
         },
         {}},
        {"17b: AVD 80 below blanking 68 + 20",
         [](ParamSet& p, PanelFacts&) {
             // Blanking code 3 stands for 68 ms, so the delay must reach 88. 80 ms falls short and
             // 95 ms passes.
             p.lbp = 3;
             p.lavi = 4;
         },
         {"17b"}},
        {"17b: AVD 95",
         [](ParamSet& p, PanelFacts&) {
             p.lbp = 3;
             p.lavi = 5;
         },
         {}},
        {"17b: blanking index beyond its table",
         [](ParamSet& p, PanelFacts&) {
             // AVD 20 ms would be far too short for the 68 ms of code 3. A blanking code without a
             // table entry must silence the rule instead of being looked up.
             p.lbp = 7;
             p.lavi = 0;
         },
         {}},
        {"24 and 26 both: V ref reaching the upper period",
         [](ParamSet& p, PanelFacts&) { p.lrvp = 12; },
         {"24", "26"}},
        {"24 and 26 with SAVD 20",
         [](ParamSet& p, PanelFacts&) {
             // V ref 500 ms meets the upper period on its own, which breaks rule 24. Rule 26 adds
             // the SAVD to it and so breaks as well, however short the SAVD is.
             p.lav2 = 0;
             p.lrvp = 12;
         },
         {"24", "26"}},
        {"24 and 26: V ref one step below",
         [](ParamSet& p, PanelFacts&) {
             // 475 ms passes rule 24, and with the SAVD of 20 the sum of 495 still stays under 500
             // for rule 26. A SAVD code of 1 (35 ms) would already reach 510.
             p.lav2 = 0;
             p.lrvp = 11;
         },
         {}},
        {"27: SAVD 200 + PVARP 300 reaching the upper period", [](ParamSet& p, PanelFacts&) { p.lav2 = 12; }, {"27"}},
        {"27: SAVD 185", [](ParamSet& p, PanelFacts&) { p.lav2 = 11; }, {}},
        {"33, 34: trigger rate 4 above basic",
         [](ParamSet& p, PanelFacts&) {
             // The rates are basic 80, upper 82 and trigger 84 bpm. The trigger rate is 4 above
             // basic and 2 above upper, too close to both. The next cases raise it to 86, which
             // clears basic by 6, and to 88, which clears upper by 6.
             p.enatachy = 1;
             p.lrbpm = 25;
             p.lurr = 1;
             p.atrigrt = 2;
         },
         {"33", "34"}},
        {"34: 4 above upper",
         [](ParamSet& p, PanelFacts&) {
             p.enatachy = 1;
             p.lrbpm = 25;
             p.lurr = 1;
             p.atrigrt = 3;
         },
         {"34"}},
        {"34: 6 above upper",
         [](ParamSet& p, PanelFacts&) {
             p.enatachy = 1;
             p.lrbpm = 25;
             p.lurr = 1;
             p.atrigrt = 4;
         },
         {}},
        {"tachy therapy off",
         [](ParamSet& p, PanelFacts&) {
             // These are the rates that broke rules 33 and 34 above. Without enatachy neither is
             // judged.
             p.lrbpm = 25;
             p.lurr = 1;
             p.atrigrt = 2;
         },
         {}},
        {"37: night rate 70 not 2 below basic",
         [](ParamSet& p, PanelFacts& f) {
             f.chkNiteTicked = true;
             p.butNiteRT = 20;
         },
         {"37"}},
        {"37: night rate 68",
         [](ParamSet& p, PanelFacts& f) {
             // 68 is exactly 2 below the basic rate of 70, and that is enough.
             f.chkNiteTicked = true;
             p.butNiteRT = 19;
         },
         {}},
        {"38: equal hours whatever the minutes",
         [](ParamSet& p, PanelFacts& f) {
             // The clean day hour is 7. Different minutes do not help, because only the hours are
             // compared.
             f.chkNiteTicked = true;
             p.butNitehrs = 7;
             p.butNitemin = 3;
         },
         {"38"}},
        {"38: night hour one after day hour",
         [](ParamSet& p, PanelFacts& f) {
             f.chkNiteTicked = true;
             p.butNitehrs = 8;
         },
         {}},
        {"39: night 50 - hysteresis 20 = 30",
         [](ParamSet& p, PanelFacts& f) {
             f.chkNiteTicked = f.RateHysOn = true;
             p.lhy = 5;
         },
         {}},
        {"39: 26",
         [](ParamSet& p, PanelFacts& f) {
             // 50 - 24 leaves 26 at night. The basic rate still keeps 70 - 24 = 46, so rule 7
             // stays quiet and only the night rule fires.
             f.chkNiteTicked = f.RateHysOn = true;
             p.lhy = 6;
         },
         {"39"}},
        {"night rules follow the box, not the field",
         [](ParamSet& p, PanelFacts&) {
             // Equal hours and a night rate of 110 bpm would break rules 37 and 38 if the stored
             // chkNite counted. Only chkNiteTicked in the facts switches the night rules on.
             p.chkNite = 1;
             p.butNitehrs = 7;
             p.butNiteRT = 40;
         },
         {}},
        {"40: basic rate at the lower limit",
         [](ParamSet& p, PanelFacts&) {
             p.btrtdrp = 1;
             // Code 20 equals the clean basic rate code, so equality breaks the rule. The clean
             // lower limit is one step higher.
             p.btrtdlo = 20;
         },
         {"40"}},
        {"40-43 clean with rate drop on", [](ParamSet& p, PanelFacts&) { p.btrtdrp = 1; }, {}},
        {"41: upper limit equal to lower",
         [](ParamSet& p, PanelFacts&) {
             p.btrtdrp = 1;
             p.btrtdup = 21;
         },
         {"41"}},
        {"42: intervention index + 25 at the upper limit",
         [](ParamSet& p, PanelFacts&) {
             p.btrtdrp = 1;
             // 5 + 25 = 30 meets the upper limit, and meeting it already breaks the rule.
             p.btrtdrate = 5;
         },
         {"42"}},
        {"43: equal detections",
         [](ParamSet& p, PanelFacts&) {
             p.btrtdrp = 1;
             p.btrtddt1 = 1;
         },
         {"43"}},
        {"rate drop off",
         [](ParamSet& p, PanelFacts&) {
             // A lower limit of 0 lies below the basic rate code of 20, yet no rate-drop rule is
             // judged while btrtdrp is off.
             p.btrtdlo = 0;
             p.btrtddt1 = 0;
         },
         {}},
        {"44: A AM with blanking 52",
         [](ParamSet& p, PanelFacts&) {
             p.btAMA = 1;
             p.lbp = 2;
         },
         {"44"}},
        {"44: blanking 68",
         [](ParamSet& p, PanelFacts&) {
             p.btAMA = 1;
             p.lbp = 3;
         },
         {}},
        {"45: AVD 125 below 140",
         [](ParamSet& p, PanelFacts&) {
             p.btAMA = 1;
             // Blanking 68 ms satisfies rule 44, which leaves the AV delay as the only thing
             // wrong. 125 ms breaks rule 45 and 140 ms just passes.
             p.lbp = 3;
             p.lavi = 7;
         },
         {"45"}},
        {"45: AVD 140",
         [](ParamSet& p, PanelFacts&) {
             p.btAMA = 1;
             p.lbp = 3;
             p.lavi = 8;
         },
         {}},
    };
    expectRules(28, cleanSet(), kNoFacts, cases);
}

TEST(ValidationNewer, RulesOfTheOtherModes) {
    const std::vector<RuleCase> dddr = {
        {"2: total 5 ms below the sensor period 600", [](ParamSet&, PanelFacts&) {}, {}},
        {"2: total equal to it",
         [](ParamSet& p, PanelFacts&) {
             // 200 + 400 gives 600 ms, the sensor period itself.
             p.lavi = 12;
             p.lpvarp = 8;
         },
         {"2"}},
        {"2: total 710, 4 ms below 714",
         [](ParamSet& p, PanelFacts&) {
             // 84 bpm has a period of 714 ms, and the total is 110 + 600 = 710. A gap of 4 ms
             // breaks the rule, while the untouched set passes with a gap of 5.
             p.RRupr = 2;
             p.lavi = 6;
             p.lpvarp = 16;
         },
         {"2"}},
        {"4: ARC, AVD 350 + 255 above 600",
         [](ParamSet& p, PanelFacts&) {
             p.chkarc = kTrue;
             // Refractory codes of 0 mean 200 ms each. They hold the rule 2 total at 350 + 200 =
             // 550, so only rule 4 with its 350 + 255 = 605 can break the 600 ms period.
             p.lpvarp = p.lrvp = p.lrpp = 0;
             p.lavi = 22;
         },
         {"4"}},
        {"4: AVD 335",
         [](ParamSet& p, PanelFacts&) {
             p.chkarc = kTrue;
             p.lpvarp = p.lrvp = p.lrpp = 0;
             p.lavi = 21;
         },
         {}},
        {"4: ARC off",
         [](ParamSet& p, PanelFacts&) {
             // The same delay of 350 ms passes here, because rule 4 is judged only with chkarc
             // set.
             p.lpvarp = p.lrvp = p.lrpp = 0;
             p.lavi = 22;
         },
         {}},
    };
    expectRules(28, rateClean(), kNoFacts, dddr);

    // The single-chamber models show their one refractory period on the
    // second row (lrvp) in the atrial modes too; the hidden first row is not
    // judged.
    const std::vector<RuleCase> aai = {
        {"8: A ref 825 is 8 below the period 833",
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 21;
             p.lrvp = 25;
         },
         {}},
        {"8: A ref 875 is 7 below the period 882",
         [](ParamSet& p, PanelFacts&) {
             // 68 bpm gives 882 ms, 7 ms above the refractory period, and that breaks the rule.
             // The case above passes with 8, so 8 ms is the smallest gap allowed.
             p.lrbpm = 19;
             p.lrvp = 27;
         },
         {"8"}},
        {"8: the hidden first row at 875 is not judged",
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 19;
             p.lrpp = 27;
         },
         {}},
    };
    expectRules(16, cleanSet(4), kNoFacts, aai);

    const std::vector<RuleCase> vvir = {
        {"28: sensor period 357 equal to V ref 350 + 7",
         [](ParamSet& p, PanelFacts&) {
             // 168 bpm gives 357 ms. The period must be longer than V ref plus 7, so equality
             // breaks the rule, and 325 + 7 = 332 passes.
             p.RRupr = 44;
             p.lrvp = 6;
         },
         {"28"}},
        {"28: V ref 325",
         [](ParamSet& p, PanelFacts&) {
             p.RRupr = 44;
             p.lrvp = 5;
         },
         {}},
        {"13: basic equal to sensor rate",
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 25;
             p.RRupr = 0;
         },
         {"13"}},
    };
    expectRules(19, cleanSet(19), kNoFacts, vvir);

    const std::vector<RuleCase> doo = {
        {"21: period 600 - AVD 350 is exactly 250",
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 35;
             p.lavi = 22;
         },
         {"21"}},
        {"21: AVD 335",
         [](ParamSet& p, PanelFacts&) {
             // 600 - 335 leaves 265 ms. The delay moves in steps of 15, so this is the first code
             // that clears the limit of 250.
             p.lrbpm = 35;
             p.lavi = 21;
         },
         {}},
    };
    expectRules(28, cleanSet(10), kNoFacts, doo);

    const std::vector<RuleCase> door = {
        {"22: sensor period 600 - AVD 350 is exactly 250",
         [](ParamSet& p, PanelFacts&) {
             // The basic rate stays at 70 bpm, so only the sensor period is short enough to break
             // a rule here.
             p.RRupr = 10;
             p.lavi = 22;
         },
         {"22"}},
        {"22: AVD 335",
         [](ParamSet& p, PanelFacts&) {
             p.RRupr = 10;
             p.lavi = 21;
         },
         {}},
    };
    expectRules(28, cleanSet(16), kNoFacts, door);

    const std::vector<RuleCase> ddi = {
        {"17a: AVD 65 below blanking 68",
         [](ParamSet& p, PanelFacts&) {
             p.lbp = 3;
             p.lavi = 3;
         },
         {"17a"}},
        {"17a: AVD 80",
         [](ParamSet& p, PanelFacts&) {
             // 80 ms passes because rule 17a compares with the bare blanking of 68 ms. Rule 17b in
             // DDD adds 20 and rejects the same pair.
             p.lbp = 3;
             p.lavi = 4;
         },
         {}},
    };
    expectRules(21, cleanSet(11), kNoFacts, ddi);

    const std::vector<RuleCase> vdd = {
        {"20: A ref above PVARP", [](ParamSet& p, PanelFacts&) { p.lrpp = 5; }, {"20"}},
    };
    // The same codes break rule 15 in DDD. VDD reports the comparison under a number of its own.
    expectRules(28, cleanSet(9), kNoFacts, vdd);

    // Modes without a mode-keyed rule take only the rules of every mode.
    for (const std::int16_t mode : {1, 3, 5, 7, 12, 25}) {
        SCOPED_TRACE(mode);
        ParamSet p = cleanSet(mode);
        // These values break rules in other modes: both refractory periods are 700 ms, the A ref
        // lies above PVARP, and AVD 20 is shorter than the blanking of 68 ms.
        p.lrvp = 20;
        p.lrpp = 20;
        p.lavi = 0;
        p.lbp = 3;
        EXPECT_TRUE(validateParams(28, p, kNoFacts).fired.empty());
        // The rate-drop rules are not tied to a mode, so equal detections still fire rule 43, and
        // nothing else does.
        p.btrtdrp = 1;
        p.btrtddt1 = 1;
        EXPECT_EQ(firedNumbers(validateParams(28, p, kNoFacts)), std::vector<std::string>{"43"});
    }
}

// Models 16 and 19 show their chamber on the panel's second row in every
// mode: at 150 bpm (400 ms) a shown refractory period of 500 ms breaks the
// basic-rate rule in AAI as it does in VVI, painting the shown button; in the
// rate-responsive and triggered atrial modes the sensor and upper-rate rules
// read it too.
TEST(ValidationNewer, SingleChamberAtrialModesJudgeTheShownRefractoryPeriod) {
    struct Case {
        std::int16_t model, mode;
        std::string rule;
    } cases[] = {
        {16, 4, "8"},
        {19, 4, "8"},
        {16, 0, "9"},
        {19, 0, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + ", mode " + std::to_string(c.mode));
        ParamSet p = cleanSet(c.mode);
        p.lrbpm = 60;  // 150 bpm
        p.lrvp = 12;   // 500 ms, the refractory period the panel shows
        const ValidationResult r = validateParams(c.model, p, kNoFacts);
        // The list must hold exactly one entry. Mode 4 reports the break as rule 8 and mode 0 as
        // rule 9.
        EXPECT_EQ(firedNumbers(r), std::vector<std::string>{c.rule});
        EXPECT_TRUE(painted(r, "lrvp"));
        EXPECT_FALSE(painted(r, "lrpp")) << "the hidden first row";
    }
    // AATR: the A-ref rules against the upper and the sensor rate.
    ParamSet p = cleanSet(24);
    p.lrvp = 12;   // 500 ms
    p.lurr = 20;   // 120 bpm, 500 ms
    p.RRupr = 20;  // 120 bpm, 500 ms
    const ValidationResult r = validateParams(16, p, kNoFacts);
    const std::vector<std::string> fired = firedNumbers(r);
    // The search asks only that rules 23 and 29 are among those fired and leaves open whether
    // others fire with them.
    EXPECT_NE(std::find(fired.begin(), fired.end(), "23"), fired.end());
    EXPECT_NE(std::find(fired.begin(), fired.end(), "29"), fired.end());
    EXPECT_TRUE(painted(r, "lrvp"));
}

// The cases show how a V-V delay enters the sums and how the message marks it, with VVD+ in front
// or a note at the end. Text and painted buttons are compared in full, order included.
TEST(ValidationNewer, VvDelayFormsOfModel21) {
    struct Case {
        const char* name;
        ParamSet set;
        Change change;
        std::string message;
        std::vector<std::string> paint;
    };
    const std::vector<Case> cases = {
        {"2 with the V-V mark",
         rateClean(),
         [](ParamSet& p, PanelFacts&) { p.lalvi = 1; },
         "\rVVD+" + text(237),
         {"ldyavi", "lpvarp", "lhy", "RRupr", "lavi", "lav2"}},
        {"2 without it: the delay does not count",
         rateClean(),
         [](ParamSet& p, PanelFacts&) {
             // 90 ms would lift the total from 595 to 685, past the sensor period of 600. With
             // lbiv off it is left out of the sum.
             p.lbiv = kFalse;
             p.lalvi = 9;
         },
         "",
         {}},
        {"21 ends with (+VVD also)",
         cleanSet(10),
         [](ParamSet& p, PanelFacts&) {
             // 600 - 335 = 265 would pass alone. The V-V delay of 20 ms brings it down to 245,
             // below 250.
             p.lrbpm = 35;
             p.lavi = 21;
             p.lalvi = 2;
         },
         "\r" + text(217) + "(+VVD also)",
         {"ldyavi", "lrbpm", "lrms", "lavi"}},
        {"24 unmarked, 26 with VVD+",
         cleanSet(),
         [](ParamSet& p, PanelFacts&) {
             // Rule 24 looks at V ref alone and keeps its plain text, while rule 26 adds the V-V
             // delay to its sum and names it.
             p.lalvi = 1;
             p.lrvp = 12;
         },
         "\rV " + text(229) + "\rSAVD+VVD+V " + text(229),
         {"lurr", "lrvp", "ldyavi", "lavi", "lav2"}},
        {"27 with AV hysteresis and VVD+",
         cleanSet(),
         [](ParamSet& p, PanelFacts&) {
             // Both optional terms are present, so the sum is 200 + 10 + 10 + 300 = 520 ms against
             // an upper period of 500, and the text names each term.
             p.lalvi = 1;
             p.lhyav = 1;
             p.lav2 = 12;
         },
         "\rSAVD+AV Hyst+VVD+PVARP Should be Less Than Period of Upper Rate",
         {"lhy", "ldyavi", "lurr", "lavi", "lav2", "lpvarp"}},
        {"46: V AM with a V-V delay of 20",
         cleanSet(),
         [](ParamSet& p, PanelFacts&) {
             // Code 2 is 20 ms, the first value the rule rejects. Code 1 gives 10 ms and passes.
             p.btAMV = 1;
             p.lalvi = 2;
         },
         "\rIf V AM is ON then VV delay should be < 20ms ",
         {"btAM", "ldyavi"}},
        {"46: 10 ms passes",
         cleanSet(),
         [](ParamSet& p, PanelFacts&) {
             p.btAMV = 1;
             p.lalvi = 1;
         },
         "",
         {}},
        {"46: not without bi-ventricular pacing",
         cleanSet(),
         [](ParamSet& p, PanelFacts&) {
             p.btAMV = 1;
             p.lbiv = kFalse;
             p.lalvi = 2;
         },
         "",
         {}},
        {"45 keeps 140 ms with the text of 110",
         cleanSet(),
         [](ParamSet& p, PanelFacts&) {
             p.btAMA = 1;
             p.lbp = 3;
             p.lavi = 7;
         },
         "\r" + text(270),
         {"btAM", "lavi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamSet p = c.set;
        // This must come before c.change, because some cases switch lbiv off again.
        p.lbiv = kTrue;
        PanelFacts f;
        c.change(p, f);
        const ValidationResult r = validateParams(21, p, f);
        EXPECT_EQ(r.RuleMsg, c.message);
        EXPECT_EQ(r.paintRed, c.paint);
    }
}

TEST(ValidationNewer, MessageJoinsEveryBrokenRuleInOrder) {
    // DDD: amplitude, then 15, 24 and 26, then the rate-drop detections.
    ParamSet p = cleanSet();
    p.lrpp = 5;
    // V ref 500 ms equals the upper period and so brings rules 24 and 26 together. The line above
    // sets A ref to 325 ms against PVARP 300 for rule 15.
    p.lrvp = 12;
    p.btrtdrp = 1;
    p.btrtddt1 = 1;
    PanelFacts f;
    // The serial is a valid one, so the PacemakerOff expected at the end comes from the broken
    // rules and not from a missing pacemaker.
    f.captions = {{"lvm", "7.5 V"}, {"lvp", "1.5 ms"}, {"sno", "C 20000"}};
    const ValidationResult r = validateParams(28, p, f);
    EXPECT_EQ(firedNumbers(r), (std::vector<std::string>{"1", "15", "24", "26", "43"}));
    EXPECT_EQ(r.RuleMsg, "This Amplitude and pw Value can't be selected\r" + text(222) + "\rV " + text(229) +
                             "\rSAVD+V " + text(229) + "\r" + text(265));
    // Names appear in the order in which the rules fire. Rules 24 and 26 share lurr and lrvp,
    // which are listed once at their first use, so rule 26 adds only lavi and lav2.
    EXPECT_EQ(r.paintRed, (std::vector<std::string>{"lvm", "lvp", "lrpp", "lpvarp", "lurr", "lrvp", "lavi", "lav2",
                                                    "btrtddt1", "btrtddt2"}));
    EXPECT_EQ(r.commands, CommandsAfterCheck::PacemakerOff);
}

}  // namespace
