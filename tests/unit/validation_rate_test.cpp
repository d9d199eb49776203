// Rules of the rate-responsive older families, computed from stored codes.
#include "validation_test_support.h"

namespace {

using namespace validation_test;

// Dual-chamber rate-responsive codings: basic 30 + 2i, upper and target
// 80 + 2i bpm, AV delays 20 + 15i, refractory periods 200 + 25i ms.
// DDD at 120 bpm (500 ms), upper 122 bpm (491 ms), target 140 bpm (428 ms),
// AVD 170, SAVD 20, A ref and V ref 200, PVARP 325 ms, blanking 21 ms.
ParamSet drClean(std::int16_t mode = 8) {
    // The codes put this base exactly on the limit of rule 13: AVD 20 + 15 * 10 = 170, PVARP 200 +
    // 25 * 5 = 325 and a fixed 5 ms add up to 500 ms, the whole basic period. Equality is
    // accepted, so nothing fires, but one more step of either delay does. A change here shifts the
    // limits worked out in the tables that start from it.
    ParamSet p;
    p.lmo = mode;
    p.lrbpm = 45;
    p.lurr = 21;
    p.RRupr = 30;
    p.lavi = 10;
    p.lav2 = 0;
    p.lrpp = 0;
    p.lrvp = 0;
    p.lpvarp = 5;
    p.lbp = 0;
    // Index 40 keeps the trigger rate far above the basic and upper rates, so cases for the
    // trigger rules have to lower it as well as switch tachy therapy on.
    p.atrigrt = 40;
    return p;
}

// DDDR at 100 bpm (600 ms), upper 122 bpm (491 ms), target 110 bpm (545 ms).
ParamSet drRateClean(std::int16_t mode = 14) {
    // The target of 140 bpm (428 ms) is too short for the 500 ms of AVD + PVARP + 5 that rule 1
    // compares with it. At 110 bpm it leaves 545 ms, and the basic rate drops to 100 bpm because
    // it has to stay below the target.
    ParamSet p = drClean(mode);
    p.lrbpm = 35;
    p.RRupr = 15;
    return p;
}

// Serves the tables whose rules work from stored codes alone. Cases that need rate hysteresis set
// the flag through the second argument of their change.
const PanelFacts kNoFacts{};

// The single-rate hysteresis rule stays silent without this flag, whatever lhy holds, so the
// direct text checks pass it in.
PanelFacts rateHys() {
    PanelFacts f;
    f.RateHysOn = true;
    return f;
}

TEST(ValidationDualRate, WorkedCasesOfTheRateRule) {
    struct Case {
        const char* name;
        std::int16_t mode;
        Change change;
        std::string message;
        // Tells the two ways of breaking rule 13 apart: lhy is painted when AV hysteresis is part
        // of the sum, and left alone when PVARP by itself makes it too long.
        bool lhyPainted;
    };
    // An empty message means that no rule fires. Otherwise the text starts with a carriage return,
    // which the exact comparison below includes.
    const std::vector<Case> cases = {
        {"13: DDD 120 bpm, AVD 170, PVARP 325 sums to 500", 8, [](ParamSet&, PanelFacts&) {}, "", false},
        {"13: PVARP 350 gives 525", 8, [](ParamSet& p, PanelFacts&) { p.lpvarp = 6; }, "\r" + text(240), false},
        {"13: AV hysteresis 10 gives 510", 8, [](ParamSet& p, PanelFacts&) { p.lhyav = 1; }, "\r" + text(241), true},
        {"20: DOO 100 bpm, AVD 350", 10,
         [](ParamSet& p, PanelFacts&) {
             // 100 bpm is 600 ms and AVD index 22 is 20 + 330 = 350, which leaves 250 ms and
             // fires. Index 21 in the next case leaves 265 ms and passes.
             p.lrbpm = 35;
             p.lavi = 22;
         },
         "\rPeriod of Basic rate - AV Delay should not be less than 250ms", false},
        {"20: AVD 335", 10,
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 35;
             p.lavi = 21;
         },
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new base, so that a change made by one cannot reach the next.
        ParamSet p = drClean(c.mode);
        PanelFacts f;
        c.change(p, f);
        const ValidationResult r = validateParams(12, p, f);
        EXPECT_EQ(r.RuleMsg, c.message);
        EXPECT_EQ(painted(r, "lhy"), c.lhyPainted);
        if (!c.message.empty()) {
            EXPECT_TRUE(painted(r, "lavi"));
        }
    }
}

TEST(ValidationDualRate, RulesOfTheDualModes) {
    // Cases mostly come in pairs, the last value that passes and the first that fires. The closing
    // list names the rules expected, so a change that breaks two rules at once has to name both.
    const std::vector<RuleCase> ddd = {
        {"6: rate hysteresis leaves 30",
         [](ParamSet& p, PanelFacts& f) {
             // Index 44 is 118 bpm. The results of 30 and 26 bpm show a hysteresis step of 4 bpm
             // here: 118 - 4 * 22 = 30 passes and 118 - 4 * 23 = 26 fires.
             f.RateHysOn = true;
             p.lrbpm = 44;
             p.lhy = 22;
         },
         {}},
        {"6: leaves 26",
         [](ParamSet& p, PanelFacts& f) {
             f.RateHysOn = true;
             p.lrbpm = 44;
             p.lhy = 23;
         },
         {"6"}},
        {"6: only while rate hysteresis is active",
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 44;
             p.lhy = 23;
         },
         {}},
        {"9: basic rate equal to upper", [](ParamSet& p, PanelFacts&) { p.lurr = 20; }, {"9"}},
        {"13: PVARP 350", [](ParamSet& p, PanelFacts&) { p.lpvarp = 6; }, {"13"}},
        {"14: A ref above PVARP", [](ParamSet& p, PanelFacts&) { p.lrpp = 6; }, {"14"}},
        {"14: equal", [](ParamSet& p, PanelFacts&) { p.lrpp = 5; }, {}},
        {"15: AVD + V ref + 5 equal to the period", [](ParamSet& p, PanelFacts&) { p.lrvp = 5; }, {}},
        {"15: one step above", [](ParamSet& p, PanelFacts&) { p.lrvp = 6; }, {"15"}},
        {"16: AVD 80 below blanking 68 + 20",
         [](ParamSet& p, PanelFacts&) {
             // Blanking index 3 is 68 ms, so the AV delay needs 88 ms. Index 4 gives 20 + 60 = 80
             // and fires, and index 5 in the next case gives 95 and passes.
             p.lbp = 3;
             p.lavi = 4;
         },
         {"16"}},
        {"16: AVD 95",
         [](ParamSet& p, PanelFacts&) {
             p.lbp = 3;
             p.lavi = 5;
         },
         {}},
        {"16: blanking index beyond its table",
         [](ParamSet& p, PanelFacts&) {
             // An index past the end of the blanking table switches rule 16 off, even with the
             // shortest AV delay of 20 ms.
             p.lbp = 4;
             p.lavi = 0;
         },
         {}},
        {"24 and 25: SAVD + A ref reaching the upper period",
         [](ParamSet& p, PanelFacts&) {
             // A ref is raised to 325 ms, the same as PVARP, so SAVD 170 takes both sums to 495
             // ms, past the upper period of 491. With index 9 both come to 480 and pass.
             p.lrpp = 5;
             p.lav2 = 10;
         },
         {"24", "25"}},
        {"24 and 25: one step below",
         [](ParamSet& p, PanelFacts&) {
             p.lrpp = 5;
             p.lav2 = 9;
         },
         {}},
        {"25: SAVD + PVARP 495", [](ParamSet& p, PanelFacts&) { p.lav2 = 10; }, {"25"}},
        {"26: SAVD + V ref 495",
         [](ParamSet& p, PanelFacts&) {
             // PVARP goes down to 200 ms so that rule 25 sees only 370 ms and stays out of the
             // result. V ref 325 + SAVD 170 = 495 then breaks rule 26 alone, while AVD + V ref + 5
             // is still exactly 500 and passes rule 15.
             p.lpvarp = 0;
             p.lrvp = 5;
             p.lav2 = 10;
         },
         {"26"}},
        {"26: 480",
         [](ParamSet& p, PanelFacts&) {
             p.lpvarp = 0;
             p.lrvp = 5;
             p.lav2 = 9;
         },
         {}},
        {"32, 33: trigger rate 4 above basic",
         [](ParamSet& p, PanelFacts&) {
             // Basic index 25 is 80 bpm, upper index 1 is 82 and trigger index 2 is 84. That is 4
             // above basic and 2 above upper, so both rules fire; the next two cases raise the
             // trigger to 86 and 88 to clear them one after the other.
             p.enatachy = 1;
             p.lrbpm = 25;
             p.lurr = 1;
             p.atrigrt = 2;
         },
         {"32", "33"}},
        {"32 passes 6 above, 33 at 4 above upper",
         [](ParamSet& p, PanelFacts&) {
             p.enatachy = 1;
             p.lrbpm = 25;
             p.lurr = 1;
             p.atrigrt = 3;
         },
         {"33"}},
        {"33 passes 6 above upper",
         [](ParamSet& p, PanelFacts&) {
             p.enatachy = 1;
             p.lrbpm = 25;
             p.lurr = 1;
             p.atrigrt = 4;
         },
         {}},
        {"tachy therapy off",
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 25;
             p.lurr = 1;
             p.atrigrt = 2;
         },
         {}},
    };
    expectRules(12, drClean(), kNoFacts, ddd);

    const std::vector<RuleCase> dddr = {
        {"1: AVD + PVARP + 5 equal to the target period",
         [](ParamSet& p, PanelFacts&) {
             // Target index 20 is 120 bpm or 500 ms, equal to 170 + 325 + 5, and equality passes.
             // Index 21 is 122 bpm or 491 ms and fires.
             p.RRupr = 20;
             p.lrbpm = 35;
         },
         {}},
        {"1: target period 491", [](ParamSet& p, PanelFacts&) { p.RRupr = 21; }, {"1"}},
        {"3: ARC, AVD + 255 below the target period 428",
         [](ParamSet& p, PanelFacts&) {
             // With ARC on, 255 ms takes part in place of PVARP: 170 + 255 = 425 fits into 428 ms
             // but not into the 422 ms of 142 bpm. PVARP is cut to 200 ms so that rule 1 cannot
             // fire at these short target periods.
             p.chkarc = kTrue;
             p.lpvarp = 0;
             p.RRupr = 30;
         },
         {}},
        {"3: target period 422",
         [](ParamSet& p, PanelFacts&) {
             p.chkarc = kTrue;
             p.lpvarp = 0;
             p.RRupr = 31;
         },
         {"3"}},
        {"3: ARC off",
         [](ParamSet& p, PanelFacts&) {
             p.lpvarp = 0;
             p.RRupr = 31;
         },
         {}},
        {"10: basic equal to upper", [](ParamSet& p, PanelFacts&) { p.lurr = 10; }, {"10"}},
        {"10: upper one step above", [](ParamSet& p, PanelFacts&) { p.lurr = 11; }, {}},
        {"11: basic equal to target", [](ParamSet& p, PanelFacts&) { p.RRupr = 10; }, {"11"}},
        {"11: target one step above", [](ParamSet& p, PanelFacts&) { p.RRupr = 11; }, {}},
    };
    expectRules(24, drRateClean(), kNoFacts, dddr);

    // V ref index 7 is 375 ms, and 170 + 375 + 5 = 550 exceeds the target period of 545. Index 6
    // gives 525.
    const std::vector<RuleCase> dvir = {
        {"4: AVD + V ref + 5 above the target period", [](ParamSet& p, PanelFacts&) { p.lrvp = 7; }, {"4"}},
        {"4: below", [](ParamSet& p, PanelFacts&) { p.lrvp = 6; }, {}},
        {"12: basic equal to target", [](ParamSet& p, PanelFacts&) { p.RRupr = 10; }, {"12"}},
    };
    expectRules(12, drRateClean(18), kNoFacts, dvir);

    const std::vector<RuleCase> door = {
        {"21: target period - AVD exactly 250",
         [](ParamSet& p, PanelFacts&) {
             // The basic rate is put at 98 bpm, just under the target of 100, so that equal rates
             // cannot add a rule of their own. The target period of 600 less AVD 350 leaves the
             // limit of 250 ms, which fires.
             p.lrbpm = 34;
             p.RRupr = 10;
             p.lavi = 22;
         },
         {"21"}},
        {"21: 265",
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 34;
             p.RRupr = 10;
             p.lavi = 21;
         },
         {}},
    };
    expectRules(12, drRateClean(16), kNoFacts, door);

    // The base has mode 0, and each case sets its own mode through lmo. Refractory steps of 25 ms
    // seldom meet a period exactly, so most pairs lie on either side of it.
    const std::vector<RuleCase> single = {
        {"7: AAI, A ref reaching the period",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 4;
             p.lrbpm = 45;
             p.lrpp = 12;
         },
         {"7"}},
        {"7: AAI, one step below",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 4;
             p.lrbpm = 45;
             p.lrpp = 11;
         },
         {}},
        {"8: VVI, V ref reaching the period",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 0;
             p.lrbpm = 45;
             p.lrvp = 12;
         },
         {"8"}},
        {"22: AAT, A ref reaching the upper period",
         [](ParamSet& p, PanelFacts&) {
             // Refractory index 12 is 500 ms and reaches the upper period of 491, while index 11
             // is 475 and does not. The basic period is 600 ms here and so plays no part.
             p.lmo = 6;
             p.lrpp = 12;
         },
         {"22"}},
        {"22: one step below",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 6;
             p.lrpp = 11;
         },
         {}},
        {"23: VVT, V ref reaching the upper period",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 2;
             p.lrvp = 12;
         },
         {"23"}},
        {"23: one step below",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 2;
             p.lrvp = 11;
         },
         {}},
        {"23: with AV hysteresis",
         [](ParamSet& p, PanelFacts&) {
             // V ref 475 passes alone in the case above, so it is the AV hysteresis that carries
             // the sum past 491 ms.
             p.lmo = 2;
             p.lrvp = 11;
             p.lhyav = 2;
         },
         {"23"}},
        {"27: VVIR, target period reaching V ref",
         [](ParamSet& p, PanelFacts&) {
             // V ref index 14 is 550 ms against a target period of 545, and index 13 is 525.
             p.lmo = 19;
             p.lrvp = 14;
         },
         {"27"}},
        {"27: one step below",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 19;
             p.lrvp = 13;
         },
         {}},
        {"28: AAIR, target period reaching A ref",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 22;
             p.lrpp = 14;
         },
         {"28"}},
        {"12: VVIR, basic equal to target",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 19;
             p.RRupr = 10;
         },
         {"12"}},
    };
    expectRules(12, drRateClean(0), kNoFacts, single);
}

TEST(ValidationDualRate, TextsOfTheHysteresisForms) {
    struct Case {
        const char* name;
        Change change;
        std::string message;
        // Compared as an ordered list, so the order in which captions are painted matters as well
        // as their names.
        std::vector<std::string> paint;
    };
    const std::vector<Case> cases = {
        {"25 without AV hysteresis",
         [](ParamSet& p, PanelFacts&) { p.lav2 = 10; },
         "\rSAVD+PVARP Should be Less Than Period of Upper Rate",
         {"lurr", "lavi", "lav2", "lpvarp"}},
        {"25 with AV hysteresis",
         [](ParamSet& p, PanelFacts&) {
             // AVD drops one step to 155 to make room for the 10 ms of hysteresis: 155 + 10 + 325
             // + 5 = 495 keeps rule 13 silent. SAVD 170 + 10 + 325 = 505 still exceeds 491, so the
             // message holds one text.
             p.lavi = 9;
             p.lhyav = 1;
             p.lav2 = 10;
         },
         "\rSAVD+AV Hyst+PVARP Should be Less Than Period of Upper Rate",
         {"lhy", "lurr", "lavi", "lav2", "lpvarp"}},
        {"26 without AV hysteresis",
         [](ParamSet& p, PanelFacts&) {
             p.lpvarp = 0;
             p.lrvp = 5;
             p.lav2 = 10;
         },
         "\rSAVD+V " + text(229),
         {"lurr", "lavi", "lav2", "lrvp"}},
        {"23 with AV hysteresis",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 2;
             p.lrbpm = 35;
             p.lrvp = 11;
             p.lhyav = 2;
         },
         "\r" + text(251),
         {"lhy", "lurr", "lrvp"}},
        {"3 paints the ARC box",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 14;
             p.lrbpm = 35;
             p.chkarc = kTrue;
             p.lpvarp = 0;
             p.RRupr = 31;
         },
         "\r" + text(239),
         {"lhy", "RRupr", "lavi", "lav2", "chkarc"}},
        {"34 and 35 in DDDR, 256 as in DDD",
         [](ParamSet& p, PanelFacts&) {
             // Upper and target rates are both 82 bpm and the trigger is 84, too close to either.
             // The two texts follow each other, and atrigrt, which belongs to both, is painted
             // once.
             p.lmo = 14;
             p.lrbpm = 25;
             p.lurr = 1;
             p.RRupr = 1;
             p.enatachy = 1;
             p.atrigrt = 2;
         },
         "\r" + text(257) + "\r" + text(256),
         {"atrigrt", "RRupr", "lurr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamSet p = drClean();
        PanelFacts f;
        c.change(p, f);
        const ValidationResult r = validateParams(12, p, f);
        EXPECT_EQ(r.RuleMsg, c.message);
        EXPECT_EQ(r.paintRed, c.paint);
    }
}

// Single-chamber rate-responsive codings: rates 32 + 2i bpm, refractory
// 200 + 15i ms, hysteresis 2i bpm. VVI at 60 bpm (1000 ms), upper 100 bpm
// (600 ms), target 120 bpm (500 ms), refractory 350 ms.
ParamSet srClean(std::int16_t mode = 0) {
    ParamSet p;
    p.lmo = mode;
    p.lrbpm = 14;
    p.lurr = 34;
    p.RRupr = 44;
    p.lrpp = 10;
    return p;
}

TEST(ValidationSingleRate, Rules) {
    const std::vector<RuleCase> vvi = {
        {"1: BR 60 - hysteresis 28 = 32",
         [](ParamSet& p, PanelFacts& f) {
             // Index 14 takes 28 bpm from 60 and leaves 32, which passes. Here a remainder of
             // exactly 30 fires, unlike in the dual-chamber table, where 30 is accepted.
             f.RateHysOn = true;
             p.lhy = 14;
         },
         {}},
        {"1: hysteresis 30 leaves 30",
         [](ParamSet& p, PanelFacts& f) {
             f.RateHysOn = true;
             p.lhy = 15;
         },
         {"1"}},
        {"1: off without rate hysteresis", [](ParamSet& p, PanelFacts&) { p.lhy = 15; }, {}},
        {"2: 132 bpm (454 ms), refractory 455",
         [](ParamSet& p, PanelFacts&) {
             // 32 + 2 * 50 = 132 bpm is 454 ms, and refractory index 17 is 200 + 255 = 455. Upper
             // and target rates move up to 152 bpm to stay above the new basic rate.
             p.lrbpm = 50;
             p.lurr = 60;
             p.RRupr = 60;
             p.lrpp = 17;
         },
         {"2"}},
        {"2: refractory 440",
         [](ParamSet& p, PanelFacts&) {
             p.lrbpm = 50;
             p.lurr = 60;
             p.RRupr = 60;
             p.lrpp = 16;
         },
         {}},
        {"3 is for the triggered modes", [](ParamSet& p, PanelFacts&) { p.lurr = 14; }, {}},
    };
    expectRules(13, srClean(), kNoFacts, vvi);

    const std::vector<RuleCase> other = {
        {"3: VVT, basic equal to upper",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 2;
             p.lurr = 14;
         },
         {"3"}},
        {"3: VVT, upper one step above",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 2;
             p.lurr = 15;
         },
         {}},
        {"4: VVTR, basic equal to upper",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 21;
             p.lurr = 14;
         },
         {"4"}},
        {"5: VVTR, basic equal to target",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 21;
             p.RRupr = 14;
         },
         {"5"}},
        {"6: VVIR, basic equal to target",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 19;
             p.RRupr = 14;
         },
         {"6"}},
        {"6: AOOR",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 23;
             p.RRupr = 14;
         },
         {"6"}},
        {"7: AAT, refractory 605 above upper period 600",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 6;
             p.lrpp = 27;
         },
         {"7"}},
        {"7: AAT, refractory 590",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 6;
             p.lrpp = 26;
         },
         {}},
        {"8: VVIR, ARC off, target period equal to refractory",
         [](ParamSet& p, PanelFacts&) {
             // Refractory index 20 is 500 ms, equal to the period of the 120 bpm target, and
             // equality fires.
             p.lmo = 19;
             p.lrpp = 20;
         },
         {"8"}},
        {"8: refractory 485",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 19;
             p.lrpp = 19;
         },
         {}},
        {"9: ARC on, refractory 245",
         [](ParamSet& p, PanelFacts&) {
             // ARC replaces the comparison with the target period by a lower limit on the
             // refractory: 245 ms is too short and 260 is enough. The 500 ms that fires rule 8
             // therefore passes once ARC is on.
             p.lmo = 19;
             p.chkarc = kTrue;
             p.lrpp = 3;
         },
         {"9"}},
        {"9: ARC on, refractory 260",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 19;
             p.chkarc = kTrue;
             p.lrpp = 4;
         },
         {}},
        {"8 not with ARC on",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 19;
             p.chkarc = kTrue;
             p.lrpp = 20;
         },
         {}},
        {"9 not in VVI",
         [](ParamSet& p, PanelFacts&) {
             p.lmo = 0;
             p.chkarc = kTrue;
             p.lrpp = 3;
         },
         {}},
    };
    expectRules(25, srClean(), kNoFacts, other);

    // The texts and their captions.
    ParamSet p = srClean(19);
    p.chkarc = kTrue;
    p.lrpp = 3;
    const ValidationResult r = validateParams(30, p, rateHys());
    EXPECT_EQ(r.RuleMsg, "\r" + text(260));
    EXPECT_EQ(r.paintRed, (std::vector<std::string>{"RRupr", "lrpp"}));
    // Starting again from the base clears the mode and ARC settings of the check above, which
    // leaves the hysteresis as the one broken value.
    p = srClean();
    p.lhy = 15;
    const ValidationResult h = validateParams(29, p, rateHys());
    EXPECT_EQ(h.RuleMsg, "\r" + text(258));
    EXPECT_EQ(h.paintRed, (std::vector<std::string>{"lrbpm", "lrms", "lhy"}));
}

}  // namespace
