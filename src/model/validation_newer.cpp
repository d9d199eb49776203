// Rule table of the newer family (model codes 16, 19, 21, 28), computed from
// the stored codes. One list serves all four models: the single-chamber ones
// only reach the single-chamber modes, and only model 21 has the V-V delay
// on, which adds "VVD+" to the marked texts and paints `ldyavi` with them.
#include "model/validation_engine.h"

namespace validation {
namespace {

using V = RuleValues;

// Ends with no trailing space and starts without one because the piece before it in rule 27,
// "PVARP ", brings its own. Both wordings of that rule use it.
constexpr std::string_view kShouldBeLessThanUpper = "Should be Less Than Period of Upper Rate";
// The A AM rule keeps its own threshold; its text names another.
constexpr double kAmMinAvDelayMs = 140;
// Compared with the stored code `lbp`, not with the milliseconds in `BLK`: in rule 44 code 2 is a
// violation and code 3 passes.
constexpr std::int16_t kAmMinBlankingIndex = 3;  // 68 ms
// A stored code as well. One step of `lalvi` counts as 10 ms, so in rule 46 code 1 (10 ms) passes
// and code 2 (20 ms) is a violation, which agrees with the "< 20ms" in its text.
constexpr std::int16_t kAmMaxVvCode = 1;         // 10 ms

// DDDR, VDDR and DDIR by their index in `ModeNames`. DVIR (18) is left out because rules 5 and 6
// test it separately, without a PVARP sum.
constexpr ModeMask kRateDual = modes({14, 15, 17});

// A row holds its id, the modes, the guard bits, the values that must be known, a test that is
// true for a violation, two wordings, the controls concerned and an optional paint flag. Ids are
// text because of 17a and 17b. Watch the margins and the equal case: in rule 2, AVS 170 + PVARP
// 250 + 5 = 425 passes against a TP of 428, while AVS 180 gives 435 and violates. In rule 8, ARP
// 993 + 7 = 1000 already violates at a BP of 1000.
constexpr RuleRow kNewerRules[] = {
    {"2", kRateDual, 0, kNeedTP, [](const V& v) { return v.AVH + v.AVS + v.PVARP + 5 > v.TP; },
     {kVvd, T(237)}, {}, {"lpvarp", "lhy", "RRupr", "lavi", "lav2"}, kVvPaint},
    {"3", kRateDual, 0, kNeedTP, [](const V& v) { return v.AVH + v.AVS + v.VRP + 5 > v.TP; },
     {kVvd, T(238)}, {}, {"lrvp", "lhy", "RRupr", "lavi", "lav2"}, kVvPaint},
    {"4", kRateDual, kArc, kNeedTP, [](const V& v) { return v.AVH + v.AVS + 255 > v.TP; },
     {kVvd, T(239)}, {}, {"lhy", "RRupr", "lavi", "lav2", "chkarc"}, kVvPaint},
    {"5", modes({18}), 0, kNeedTP, [](const V& v) { return v.AVH + v.AVS + v.VRP + 5 > v.TP; },
     {kVvd, T(238)}, {}, {"lrvp", "lhy", "RRupr", "lavi", "lav2"}, kVvPaint},
    {"6", modes({18}), kArc, kNeedTP, [](const V& v) { return v.AVH + v.AVS + 255 > v.TP; },
     {kVvd, T(239)}, {}, {"lhy", "RRupr", "lavi", "lav2", "chkarc"}, kVvPaint},
    {"7", kAnyMode, kRateHys, 0, [](const V& v) { return v.BR - v.RHY < 30; },
     {T(259)}, {}, {"lrbpm", "lrms", "lhy"}},
    {"8", modes({4, 6, 22, 24}), 0, kNeedBP, [](const V& v) { return v.ARP + 7 >= v.BP; },
     {T(220)}, {}, {"lrbpm", "lrms", "lrpp"}},
    {"9", modes({0, 2, 19, 21}), 0, kNeedBP, [](const V& v) { return v.VRP + 7 >= v.BP; },
     {T(220)}, {}, {"lrbpm", "lrms", "lrvp"}},
    {"10", modes({2, 6, 8, 9}), 0, 0, [](const V& v) { return v.BR >= v.UR; },
     {T(218)}, {}, {"lrbpm", "lrms", "lurr"}},
    {"11", modes({14, 15, 21, 24}), 0, 0, [](const V& v) { return v.BR >= v.UR; },
     {T(218)}, {}, {"lrbpm", "lrms", "lurr"}},
    {"12", modes({14, 15, 21, 24}), 0, 0, [](const V& v) { return v.BR >= v.TR; },
     {T(219)}, {}, {"lrbpm", "lrms", "RRupr"}},
    {"13", modes({16, 17, 18, 19, 20, 22, 23}), 0, 0, [](const V& v) { return v.BR >= v.TR; },
     {T(219)}, {}, {"lrbpm", "lrms", "RRupr"}},
    {"14", modes({8, 11, 14, 17}), 0, kNeedBP, [](const V& v) { return v.AVH + v.AVS + v.PVARP + 5 > v.BP; },
     {kVvd, T(240)}, {kVvd, T(241)}, {"lrbpm", "lrms", "lpvarp", "lavi"}, kVvPaint},
    {"15", modes({8, 11, 14, 17}), 0, 0, [](const V& v) { return v.ARP > v.PVARP; },
     {T(222)}, {}, {"lrpp", "lpvarp"}},
    {"16", modes({8, 11, 13, 14, 17, 18}), 0, kNeedBP, [](const V& v) { return v.AVH + v.AVS + v.VRP + 5 > v.BP; },
     {kVvd, T(242)}, {kVvd, T(243)}, {"lrbpm", "lrms", "lrvp", "lavi"}, kVvPaint},
    {"17a", modes({11, 13, 17, 18}), 0, kNeedBLK, [](const V& v) { return v.AVD < v.BLK; },
     {T(244)}, {}, {"lavi", "lbp"}},
    {"17b", modes({8, 14}), 0, kNeedBLK, [](const V& v) { return v.AVD < v.BLK + 20; },
     {T(245)}, {}, {"lavi", "lbp"}},
    {"18", modes({9, 15}), 0, kNeedBP, [](const V& v) { return v.AVH + v.SAVS + v.PVARP >= v.BP; },
     {kVvd, T(246)}, {kVvd, T(247)}, {"lrbpm", "lrms", "lpvarp"}, kVvPaint},
    {"19", modes({9, 15}), 0, kNeedBP, [](const V& v) { return v.AVH + v.SAVS + v.VRP >= v.BP; },
     {kVvd, T(248)}, {kVvd, T(249)}, {"lrms", "lrbpm", "lav2", "lrvp"}, kVvPaint},
    {"20", modes({9, 15}), 0, 0, [](const V& v) { return v.ARP > v.PVARP; },
     {T(222)}, {}, {"lrpp", "lpvarp"}},
    {"21", modes({10, 16}), 0, kNeedBP, [](const V& v) { return v.BP - v.AVS <= 250; },
     {T(217), kVvdAlso}, {}, {"lrbpm", "lrms", "lavi"}, kVvPaint},
    {"22", modes({16}), 0, kNeedTP, [](const V& v) { return v.TP - v.AVS <= 250; },
     {T(250), kVvdAlso}, {}, {"RRupr", "lavi"}, kVvPaint},
    {"23", modes({6, 24}), 0, kNeedUP, [](const V& v) { return v.ARP >= v.UP; },
     {L("A "), T(229)}, {}, {"lurr", "lrpp"}},
    {"24", modes({2, 21, 8, 9, 14, 15}), 0, kNeedUP, [](const V& v) { return v.AVH + v.VRP >= v.UP; },
     {L("V "), T(229)}, {T(251)}, {"lurr", "lrvp"}},
    {"25", modes({8, 9, 14, 15}), 0, kNeedUP, [](const V& v) { return v.AVH + v.SAVS + v.ARP >= v.UP; },
     {kVvd, T(252)}, {kVvd, T(253)}, {"lurr", "lavi", "lav2", "lrpp"}, kVvPaint},
    {"26", modes({8, 9, 14, 15}), 0, kNeedUP, [](const V& v) { return v.AVH + v.SAVS + v.VRP >= v.UP; },
     {L("SAVD+"), kVvd, L("V "), T(229)}, {L("SAVD+"), kVvd, T(251)}, {"lurr", "lavi", "lav2", "lrvp"}, kVvPaint},
    {"27", modes({8, 9, 14, 15}), 0, kNeedUP, [](const V& v) { return v.AVH + v.SAVS + v.PVARP >= v.UP; },
     {L("SAVD+"), kVvd, L("PVARP "), L(kShouldBeLessThanUpper)},
     {L("SAVD+"), L("AV Hyst+"), kVvd, L("PVARP "), L(kShouldBeLessThanUpper)},
     {"lurr", "lavi", "lav2", "lpvarp"}, kVvPaint},
    {"28", modes({18, 19, 21}), 0, kNeedTP, [](const V& v) { return v.TP <= v.VRP + 7; },
     {L("V "), T(230)}, {}, {"RRupr", "lrvp"}},
    {"29", modes({22, 24}), 0, kNeedTP, [](const V& v) { return v.TP <= v.ARP + 7; },
     {L("A "), T(230)}, {}, {"RRupr", "lrpp"}},
    {"30", kRateDual, 0, kNeedTP, [](const V& v) { return v.TP <= v.ARP + 7; },
     {L("A "), T(230)}, {}, {"RRupr", "lrpp"}},
    {"31", kRateDual, 0, kNeedTP, [](const V& v) { return v.TP <= v.VRP + 7; },
     {L("V "), T(230)}, {}, {"RRupr", "lrvp"}},
    {"32", kRateDual, 0, kNeedTP, [](const V& v) { return v.TP <= v.PVARP + 7; },
     {T(254)}, {}, {"RRupr", "lpvarp"}},
    {"33", modes({8, 9}), kTachy, 0, [](const V& v) { return v.ATR <= v.BR + 4; },
     {T(255)}, {}, {"atrigrt", "lrms", "lrbpm"}},
    {"34", modes({8, 9}), kTachy, 0, [](const V& v) { return v.ATR <= v.UR + 4; },
     {T(256)}, {}, {"atrigrt", "lurr"}},
    {"35", modes({14, 15}), kTachy, 0, [](const V& v) { return v.ATR <= v.TR + 4; },
     {T(257)}, {}, {"atrigrt", "RRupr"}},
    {"36", modes({14, 15}), kTachy, 0, [](const V& v) { return v.ATR <= v.UR + 4; },
     {T(256)}, {}, {"atrigrt", "lurr"}},
    {"37", kAnyMode, kNight, 0, [](const V& v) { return v.BR < v.NR + 2; },
     {T(266)}, {}, {"lrbpm", "lrms", "butNiteRT"}},
    // Hours only: equal hours are a violation whatever the quarter hours.
    {"38", kAnyMode, kNight, 0, [](const V& v) { return v.p->butNitehrs <= v.p->butDayhrs; },
     {T(267)}, {}, {"butNitehrs", "butDayhrs", "butNitemin", "butDaymin"}},
    {"39", kAnyMode, kNight | kRateHys, 0, [](const V& v) { return v.NR - v.RHY < 30; },
     {T(268)}, {}, {"butNiteRT", "lhy"}},
    // Rate drop compares codes: the limits share the basic rate's scale, the
    // intervention-rate index plus 25 is placed on it.
    {"40", kAnyMode, kRateDrop, 0, [](const V& v) { return v.p->lrbpm >= v.p->btrtdlo; },
     {T(262)}, {}, {"lrbpm", "lrms", "btrtdlo"}},
    {"41", kAnyMode, kRateDrop, 0, [](const V& v) { return v.p->btrtdup <= v.p->btrtdlo; },
     {T(263)}, {}, {"btrtdup", "btrtdlo"}},
    {"42", kAnyMode, kRateDrop, 0, [](const V& v) { return v.p->btrtdrate + 25 <= v.p->btrtdup; },
     {T(264)}, {}, {"btrtdrate", "btrtdup"}},
    {"43", kAnyMode, kRateDrop, 0, [](const V& v) { return v.p->btrtddt1 <= v.p->btrtddt2; },
     {T(265)}, {}, {"btrtddt1", "btrtddt2"}},
    {"44", kAnyMode, kAmA, 0, [](const V& v) { return v.p->lbp < kAmMinBlankingIndex; },
     {T(269)}, {}, {"btAM", "lbp"}},
    {"45", kAnyMode, kAmA, 0, [](const V& v) { return v.AVD < kAmMinAvDelayMs; },
     {T(270)}, {}, {"btAM", "lavi"}},
    {"46", kAnyMode, kAmVBiv, 0, [](const V& v) { return v.p->lalvi > kAmMaxVvCode; },
     {L("If V AM is ON then VV delay should be < 20ms ")}, {}, {"btAM", "ldyavi"}},
};

}  // namespace

// Starts from the values shared with `checkDualRate`, then adds what is special to this family:
// the night rate, the V-V delay and further guard bits. All of it has to be in `v` before
// `runRules`, since the rule tests read nothing but `v` and the parameter set it points to.
void chkpara_N(const ParamSet& p, const PanelFacts& facts, Collector& out) {
    V v = dualCodedValues(p, facts);
    // Decides below whether `lalvi` counts at all. With `lbiv` at 0, a value left in `lalvi`
    // changes no sum and cannot bring in rule 46.
    v.vvd = p.lbiv != 0;
    // Code 15 gives 60 bpm. Rule 37 asks for a basic rate at least 2 bpm above it, so 60 against
    // 60 is a violation and 62 passes. The rate is filled in even when the night box is not
    // ticked; the guard bit keeps the two cases apart.
    v.NR = 30 + 2 * p.butNiteRT;
    if (v.vvd) {
        // Code 3 lengthens an AVS of 170 ms to 200 ms, so each rule that uses AVS sees the V-V
        // delay too. `AVD` is left as it was: rules 17a, 17b and 45 test the AV delay without this
        // addition.
        v.AVS += 10 * p.lalvi;
        // The same addition for the second delay, which rules 18, 19 and 25 to 27 use in place of
        // AVS. Leaving it out would make those sums too short by the V-V delay.
        v.SAVS += 10 * p.lalvi;
    }
    // Brings in rules 4 and 6, which put a fixed 255 ms where their neighbours have PVARP or VRP.
    if (p.chkarc != 0) v.guards |= kArc;
    // The tick comes from the panel facts, whereas the night rate and the hours that rules 37 to
    // 39 compare come from the parameter set.
    if (facts.chkNiteTicked) v.guards |= kNight;
    // Only the value 1 counts as on here, unlike `chkarc` above, where any nonzero value does.
    // Rules 40 to 43 depend on this bit.
    if (p.btrtdrp == 1) v.guards |= kRateDrop;
    if (p.btAMA == 1) v.guards |= kAmA;
    // Rule 46 limits the V-V delay, so it makes sense only while that delay is on. Without the
    // second condition, an unused `lalvi` of 2 or more could be reported.
    if (p.btAMV == 1 && v.vvd) v.guards |= kAmVBiv;
    runRules(RuleSet::N, kNewerRules, v, out);
}

}  // namespace validation
