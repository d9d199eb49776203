// Rule tables of the older families: dual-chamber (read from the panel's
// captions), dual-chamber rate-responsive and single-chamber rate-responsive
// (computed from the stored codes), single-chamber (captions and the shown
// mode name).
#include <algorithm>
#include <cmath>

#include "model/model_catalogue.h"
#include "model/validation_engine.h"
#include "model/value_tables.h"

namespace validation {
namespace {

using V = RuleValues;

// Also the length used for the basic-rate table's tooltip in `checkSingle`, which is not a panel
// caption.
constexpr std::size_t kRateChars = 4;    // rates, delays and refractory periods
// One character more than the other captions get; only `lrms` in `checkOlderDual` is read with it.
constexpr std::size_t kPeriodChars = 5;  // the basic-rate period
// This is 1000 / 64, so 64 steps make exactly 1000 ms. The value is exact in binary, so the
// product in `dynamicLimitPeriod` carries no rounding error that could push the floor down by one.
constexpr double kDynStepMs = 15.625;    // one step of a dynamic-AV-delay rate limit
// Keeps the low six bits, which limits the code to 0 to 63; a stored 64 would count as 0.
constexpr int kDynCodeMask = 63;

// Turns what a control displays into a number, so the rules fed from it judge the panel's text and
// not the stored code. It does not touch `v.known`, so a rule on such a value has no known bit to
// rely on unless the caller sets one.
double shown(const PanelFacts& facts, std::string_view control, std::size_t n) {
    return shownValue(captionOf(facts, control), n);
}

// ---- Older dual-chamber family (model codes 5, 6, 7, 8, 10)

constexpr ModeMask kAbove6 = modesAbove(6);
// Takes out DOO (10), whose only row in the table below is rule 1.
constexpr ModeMask kAbove6Not10 = kAbove6 & ~modes({10});
// Takes out VDD (9) as well, because rule 5 makes the same PVARP check for it with SAVD in place
// of AVD.
constexpr ModeMask kAbove6Not9Or10 = kAbove6 & ~modes({9, 10});

// Each test is true for a violation, and the equal case differs from row to row: in rule 8, AVD
// 200 + VRP 300 = 500 passes against a BP of 500, but in rule 2 a BR equal to UR is a violation.
// Rule 3 asks for the dynamic AV delay to be off and rules 14 to 19 for it to be on, so one
// parameter set cannot bring in both groups. The `kBiv` rows repeat an AVD check with ALVD.
constexpr RuleRow kOlderDualRules[] = {
    {"1",
     modes({10}),
     0,
     0,
     [](const V& v) { return v.BP - v.AVD < 250; },
     {T(217)},
     {},
     {"lrms", "lrbpm", "lavi"},
     kNoLineBreak},
    {"2",
     modes({8, 9}),
     0,
     kNeedBR,
     [](const V& v) { return v.BR >= v.UR; },
     {T(218)},
     {},
     {"lrms", "lrbpm", "lurr"},
     kNoLineBreak},
    {"3",
     modes({8, 9}),
     kDynAvOff,
     kNeedUP,
     [](const V& v) { return v.SAVD + v.ARP > v.UP; },
     {T(221)},
     {},
     {"lurr", "lur1", "lav2", "lavi", "lrpp"},
     kNoLineBreak},
    {"4", kAbove6Not10, 0, 0, [](const V& v) { return v.ARP > v.PVARP; }, {T(222)}, {}, {"lrpp", "lpvarp"}},
    {"5",
     modes({9}),
     0,
     0,
     [](const V& v) { return v.SAVD + v.PVARP > v.BP; },
     {T(223)},
     {},
     {"lrms", "lrbpm", "lav2", "lpvarp"}},
    {"6",
     kAbove6Not9Or10,
     0,
     0,
     [](const V& v) { return v.AVD + v.PVARP > v.BP; },
     {T(223)},
     {},
     {"lrms", "lrbpm", "lavi", "lpvarp"}},
    {"7",
     kAbove6Not9Or10,
     kBiv,
     0,
     [](const V& v) { return v.ALVD + v.PVARP > v.BP; },
     {T(224)},
     {},
     {"lrms", "lrbpm", "lalvi", "lpvarp"}},
    {"8",
     kAbove6Not10,
     0,
     0,
     [](const V& v) { return v.AVD + v.VRP > v.BP; },
     {T(225)},
     {},
     {"lrms", "lrbpm", "lavi", "lrvp"}},
    {"9",
     kAbove6Not10,
     kBiv,
     0,
     [](const V& v) { return v.ALVD + v.VRP > v.BP; },
     {T(226)},
     {},
     {"lrms", "lrbpm", "lalvi", "lrvp"}},
    {"10", modes({8, 11}), 0, 0, [](const V& v) { return v.BLK > v.AVD; }, {T(227)}, {}, {"lbp", "lavi"}},
    {"11", modes({8, 11}), kBiv, 0, [](const V& v) { return v.BLK > v.ALVD; }, {T(228)}, {}, {"lbp", "lalvi"}},
    {"12", modes({8, 9}), 0, kNeedUP, [](const V& v) { return v.VRP > v.UP; }, {L("V "), T(229)}, {}, {"lurr", "lrvp"}},
    {"13", modes({8, 9}), 0, kNeedUP, [](const V& v) { return v.ARP > v.UP; }, {L("A "), T(229)}, {}, {"lurr", "lrpp"}},
    // The dynamic AV delays compare their stored codes (AV-delay table indexes).
    {"14",
     modes({8, 9}),
     kDynAvOn,
     0,
     [](const V& v) { return v.p->lavi < v.p->lav2; },
     {T(231)},
     {},
     {"avi(0)", "lavi"}},
    {"15",
     modes({8, 9}),
     kDynAvOn,
     0,
     [](const V& v) { return v.p->lav2 < v.p->avi1; },
     {T(232)},
     {},
     {"avi(0)", "avi(1)"}},
    {"16",
     modes({8, 9}),
     kDynAvOn,
     0,
     [](const V& v) { return v.p->avi1 < v.p->avi2; },
     {T(233)},
     {},
     {"avi(1)", "avi(2)"}},
    // The rate limits are compared as periods.
    {"17",
     modes({8, 9}),
     kDynAvOn | kLur1NotOff,
     0,
     [](const V& v) { return v.DYN1 >= v.BP; },
     {T(234)},
     {},
     {"dyrt1", "lrms", "lrbpm"}},
    {"18",
     modes({8, 9}),
     kDynAvOn | kLur1NotOff,
     0,
     [](const V& v) { return v.DYN1 < v.DYN2; },
     {T(235)},
     {},
     {"dyrt1", "dyrt2"}},
    {"19",
     modes({8, 9}),
     kDynAvOn | kLur1NotOff,
     kNeedUP,
     [](const V& v) { return v.DYN2 < v.UP; },
     {T(236)},
     {},
     {"dyrt2", "lurr"}},
    {"20", modes({2, 6}), 0, kNeedBR, [](const V& v) { return v.UR <= v.BR; }, {T(218)}, {}, {"lrms", "lrbpm", "lurr"}},
    {"21", modes({2}), 0, kNeedUP, [](const V& v) { return v.VRP > v.UP; }, {T(229)}, {}, {"lurr", "lrvp"}},
    {"22", modes({6}), 0, kNeedUP, [](const V& v) { return v.ARP > v.UP; }, {T(229)}, {}, {"lurr", "lrpp"}},
};

// Gives the period in whole milliseconds: code 0 is 15, code 31 is 500, code 38 is 39 * 15.625 =
// 609.375 and so 609, code 63 is 1000. The added 1 keeps the period from being zero. A higher code
// means a longer period and thus a lower rate, which matters for the direction of rules 17 to 19.
double dynamicLimitPeriod(std::int16_t code) { return std::floor(((code & kDynCodeMask) + 1) * kDynStepMs); }

// ---- Dual-chamber rate-responsive family (model codes 12, 24)

constexpr std::string_view kShouldBeLessThanUpper = "Should be Less Than Period of Upper Rate";

// The sums use AVD and SAVD as they are, with no V-V delay added. The second wording is given in
// rows whose sum contains AVH; in rule 25 it adds "AV Hyst+" to the text. Limits to keep in mind:
// rule 16 needs 20 ms between blanking and AV delay, so with BLK 100 an AVD of 119 violates and
// 120 passes. Rule 32 needs more than 4 bpm, so with BR 60 an ATR of 64 violates and 65 passes.
constexpr RuleRow kDualRateRules[] = {
    {"1",
     modes({14, 15, 17}),
     0,
     kNeedTP,
     [](const V& v) { return v.AVH + v.AVD + v.PVARP + 5 > v.TP; },
     {T(237)},
     {},
     {"lpvarp", "lhy", "RRupr", "lavi", "lav2"}},
    {"2",
     modes({14, 15, 17}),
     0,
     kNeedTP,
     [](const V& v) { return v.AVH + v.AVD + v.VRP + 5 > v.TP; },
     {T(238)},
     {},
     {"lrvp", "lhy", "RRupr", "lavi", "lav2"}},
    {"3",
     modes({14, 15, 17}),
     kArc,
     kNeedTP,
     [](const V& v) { return v.AVH + v.AVD + 255 > v.TP; },
     {T(239)},
     {},
     {"lhy", "RRupr", "lavi", "lav2", "chkarc"}},
    {"4",
     modes({18}),
     0,
     kNeedTP,
     [](const V& v) { return v.AVH + v.AVD + v.VRP + 5 > v.TP; },
     {T(238)},
     {},
     {"lrvp", "lhy", "RRupr", "lavi", "lav2"}},
    {"5",
     modes({18}),
     kArc,
     kNeedTP,
     [](const V& v) { return v.AVH + v.AVD + 255 > v.TP; },
     {T(239)},
     {},
     {"lhy", "RRupr", "lavi", "lav2", "chkarc"}},
    {"6", kAnyMode, kRateHys, 0, [](const V& v) { return v.BR - v.RHY < 30; }, {T(259)}, {}, {"lrbpm", "lrms", "lhy"}},
    {"7",
     modes({4, 6, 22, 24}),
     0,
     kNeedBP,
     [](const V& v) { return v.ARP >= v.BP; },
     {T(220)},
     {},
     {"lrbpm", "lrms", "lrpp"}},
    {"8",
     modes({0, 2, 19, 21}),
     0,
     kNeedBP,
     [](const V& v) { return v.VRP >= v.BP; },
     {T(220)},
     {},
     {"lrbpm", "lrms", "lrvp"}},
    {"9", modes({2, 6, 8, 9}), 0, 0, [](const V& v) { return v.BR >= v.UR; }, {T(218)}, {}, {"lrbpm", "lrms", "lurr"}},
    {"10",
     modes({14, 15, 21, 24}),
     0,
     0,
     [](const V& v) { return v.BR >= v.UR; },
     {T(218)},
     {},
     {"lrbpm", "lrms", "lurr"}},
    {"11",
     modes({14, 15, 21, 24}),
     0,
     0,
     [](const V& v) { return v.BR >= v.TR; },
     {T(219)},
     {},
     {"lrbpm", "lrms", "RRupr"}},
    {"12",
     modes({16, 17, 18, 19, 20, 22, 23}),
     0,
     0,
     [](const V& v) { return v.BR >= v.TR; },
     {T(219)},
     {},
     {"lrbpm", "lrms", "RRupr"}},
    {"13",
     modes({8, 11, 14, 17}),
     0,
     kNeedBP,
     [](const V& v) { return v.AVH + v.AVD + v.PVARP + 5 > v.BP; },
     {T(240)},
     {T(241)},
     {"lrbpm", "lrms", "lpvarp", "lavi"}},
    {"14", modes({8, 11, 14, 17}), 0, 0, [](const V& v) { return v.ARP > v.PVARP; }, {T(222)}, {}, {"lrpp", "lpvarp"}},
    {"15",
     modes({8, 11, 13, 14, 17, 18}),
     0,
     kNeedBP,
     [](const V& v) { return v.AVH + v.AVD + v.VRP + 5 > v.BP; },
     {T(242)},
     {T(243)},
     {"lrbpm", "lrms", "lrvp", "lavi"}},
    {"16",
     modes({8, 11, 13, 14, 17, 18}),
     0,
     kNeedBLK,
     [](const V& v) { return v.AVD < v.BLK + 20; },
     {T(245)},
     {},
     {"lavi", "lbp"}},
    {"17",
     modes({9, 15}),
     0,
     kNeedBP,
     [](const V& v) { return v.AVH + v.SAVD + v.PVARP > v.BP; },
     {T(246)},
     {T(247)},
     {"lrbpm", "lrms", "lpvarp"}},
    {"18",
     modes({9, 15}),
     0,
     kNeedBP,
     [](const V& v) { return v.AVH + v.SAVD + v.VRP > v.BP; },
     {T(248)},
     {T(249)},
     {"lrms", "lrbpm", "lav2", "lrvp"}},
    {"19", modes({9, 15}), 0, 0, [](const V& v) { return v.ARP > v.PVARP; }, {T(222)}, {}, {"lrpp", "lpvarp"}},
    {"20",
     modes({10, 16}),
     0,
     kNeedBP,
     [](const V& v) { return v.BP - v.AVD <= 250; },
     {L("Period of Basic rate - AV Delay should not be less than 250ms")},
     {},
     {"lrbpm", "lrms", "lavi"}},
    {"21",
     modes({16}),
     0,
     kNeedTP,
     [](const V& v) { return v.TP - v.AVD <= 250; },
     {L("Period of Target Upper rate - AV Delay should not be less than 250ms")},
     {},
     {"RRupr", "lavi"}},
    {"22",
     modes({6, 24}),
     0,
     kNeedUP,
     [](const V& v) { return v.ARP >= v.UP; },
     {L("A "), T(229)},
     {},
     {"lurr", "lrpp"}},
    {"23",
     modes({2, 8, 9, 14, 15, 21}),
     0,
     kNeedUP,
     [](const V& v) { return v.AVH + v.VRP >= v.UP; },
     {L("V "), T(229)},
     {T(251)},
     {"lurr", "lrvp"}},
    {"24",
     modes({8, 9, 14, 15}),
     0,
     kNeedUP,
     [](const V& v) { return v.AVH + v.SAVD + v.ARP >= v.UP; },
     {T(252)},
     {T(253)},
     {"lurr", "lav2", "lrpp"}},
    {"25",
     modes({8, 9, 14, 15}),
     0,
     kNeedUP,
     [](const V& v) { return v.AVH + v.SAVD + v.PVARP >= v.UP; },
     {L("SAVD+"), L("PVARP "), L(kShouldBeLessThanUpper)},
     {L("SAVD+"), L("AV Hyst+"), L("PVARP "), L(kShouldBeLessThanUpper)},
     {"lurr", "lavi", "lav2", "lpvarp"}},
    {"26",
     modes({8, 9, 14, 15}),
     0,
     kNeedUP,
     [](const V& v) { return v.AVH + v.SAVD + v.VRP >= v.UP; },
     {L("SAVD+"), L("V "), T(229)},
     {L("SAVD+"), T(251)},
     {"lurr", "lavi", "lav2", "lrvp"}},
    {"27",
     modes({18, 19, 21}),
     0,
     kNeedTP,
     [](const V& v) { return v.TP <= v.VRP; },
     {L("V "), T(230)},
     {},
     {"RRupr", "lrvp"}},
    {"28",
     modes({22, 24}),
     0,
     kNeedTP,
     [](const V& v) { return v.TP <= v.ARP; },
     {L("A "), T(230)},
     {},
     {"RRupr", "lrpp"}},
    {"29",
     modes({14, 15, 17}),
     0,
     kNeedTP,
     [](const V& v) { return v.TP <= v.ARP; },
     {L("A "), T(230)},
     {},
     {"RRupr", "lrpp"}},
    {"30",
     modes({14, 15, 17}),
     0,
     kNeedTP,
     [](const V& v) { return v.TP <= v.VRP; },
     {L("V "), T(230)},
     {},
     {"RRupr", "lrvp"}},
    {"31",
     modes({14, 15, 17}),
     0,
     kNeedTP,
     [](const V& v) { return v.TP <= v.PVARP; },
     {T(254)},
     {},
     {"RRupr", "lpvarp"}},
    {"32",
     modes({8, 9}),
     kTachy,
     0,
     [](const V& v) { return v.ATR <= v.BR + 4; },
     {T(255)},
     {},
     {"atrigrt", "lrms", "lrbpm"}},
    {"33", modes({8, 9}), kTachy, 0, [](const V& v) { return v.ATR <= v.UR + 4; }, {T(256)}, {}, {"atrigrt", "lurr"}},
    {"34",
     modes({14, 15}),
     kTachy,
     0,
     [](const V& v) { return v.ATR <= v.TR + 4; },
     {T(257)},
     {},
     {"atrigrt", "RRupr"}},
    {"35", modes({14, 15}), kTachy, 0, [](const V& v) { return v.ATR <= v.UR + 4; }, {T(256)}, {}, {"atrigrt", "lurr"}},
};

// ---- Single-chamber rate-responsive family (model codes 13, 25, 27, 29, 30)

constexpr double kSingleRateBase = 32;  // every rate is 32 + 2i bpm
// VVIR, VVTR, AAIR and AATR. VOOR (20) and AOOR (23) are left out of the refractory checks in
// rules 8 and 9, though rule 6 still compares their rates.
constexpr ModeMask kSrRateModes = modes({19, 21, 22, 24});

// Rules 8 and 9 are alternatives, split by `kNoArc` and `kArc`: the first holds ARP against the
// target-rate period, the second against a fixed 250 ms. ARP moves in steps of 15 from 200, so
// code 3 (245) violates rule 9 and code 4 (260) passes. Rule 1 keeps the rate after hysteresis at
// 32 bpm or more: BR 60 with RHY 28 passes, with RHY 30 it violates.
constexpr RuleRow kSingleRateRules[] = {
    {"1", kAnyMode, kRateHys, 0, [](const V& v) { return v.BR - v.RHY < 32; }, {T(258)}, {}, {"lrbpm", "lrms", "lhy"}},
    {"2",
     modes({0, 2, 19, 21, 4, 6, 22, 24}),
     0,
     kNeedBP,
     [](const V& v) { return v.ARP >= v.BP; },
     {T(220)},
     {},
     {"lrbpm", "lrms", "lrpp"}},
    {"3", modes({2, 6}), 0, 0, [](const V& v) { return v.BR >= v.UR; }, {T(218)}, {}, {"lrbpm", "lrms", "lurr"}},
    {"4", modes({21, 24}), 0, 0, [](const V& v) { return v.BR >= v.UR; }, {T(218)}, {}, {"lrbpm", "lrms", "lurr"}},
    {"5", modes({21, 24}), 0, 0, [](const V& v) { return v.BR >= v.TR; }, {T(219)}, {}, {"lrbpm", "lrms", "RRupr"}},
    {"6",
     modes({19, 20, 22, 23}),
     0,
     0,
     [](const V& v) { return v.BR >= v.TR; },
     {T(219)},
     {},
     {"lrbpm", "lrms", "RRupr"}},
    {"7", modes({2, 21, 6, 24}), 0, kNeedUP, [](const V& v) { return v.ARP >= v.UP; }, {T(229)}, {}, {"lurr", "lrpp"}},
    {"8", kSrRateModes, kNoArc, kNeedTP, [](const V& v) { return v.TP <= v.ARP; }, {T(230)}, {}, {"RRupr", "lrpp"}},
    {"9", kSrRateModes, kArc, 0, [](const V& v) { return v.ARP < 250; }, {T(260)}, {}, {"RRupr", "lrpp"}},
};

// ---- Single-chamber family (model codes below 5, 9, 11)

constexpr ModeMask kTriggeredModes = modes({2, 6});     // "VVT", "AAT"
// VOO (1) and AOO (5) are missing, so rules 12 and 13 do not apply to them.
constexpr ModeMask kSingleModes = modes({0, 2, 4, 6});  // "VVI", "VVT", "AAI", "AAT"
// The limit itself is allowed: a TBP of 1000 with a HYS of 992 passes, and one more millisecond
// violates rule 12.
constexpr double kMaxHysteresisPeriodMs = 1992;

// Rule 12 adds hysteresis to TBP, the period shown in the table, while rule 13 uses BP, calculated
// from the rate. The two carry separate known bits for that reason. Rules 14 to 17 treat equality
// as a violation: an intervention-rate index of 6 stands at 6 + 24 = 30, so an upper limit at
// index 30 is reported and one at 29 passes.
constexpr RuleRow kSingleRules[] = {
    {"10", kTriggeredModes, 0, kNeedUP, [](const V& v) { return v.UP <= v.ARP; }, {T(229)}, {}, {"lurr", "lrpp"}},
    {"11",
     kTriggeredModes,
     0,
     kNeedBR,
     [](const V& v) { return v.BR >= v.UR; },
     {T(218)},
     {},
     {"lurr", "lrbpm", "lrms"}},
    {"12",
     kSingleModes,
     0,
     kNeedTBP,
     [](const V& v) { return v.TBP + v.HYS > kMaxHysteresisPeriodMs; },
     {T(261)},
     {},
     {"lrbpm", "lrms", "lhy"}},
    {"13", kSingleModes, 0, kNeedBP, [](const V& v) { return v.BP <= v.ARP; }, {T(271)}, {}, {"lrbpm", "lrms", "lrpp"}},
    // Rate drop compares positions in the basic-rate table; the intervention
    // rate's entry i carries the rate of the basic-rate table's entry i + 24.
    {"14",
     kAnyMode,
     kRateDropRules,
     0,
     [](const V& v) { return v.p->lrbpm >= v.p->btrtdlo; },
     {T(262)},
     {},
     {"lrbpm", "lrms", "btrtdlo"}},
    {"15",
     kAnyMode,
     kRateDropRules,
     0,
     [](const V& v) { return v.p->btrtdup <= v.p->btrtdlo; },
     {T(263)},
     {},
     {"btrtdup", "btrtdlo"}},
    {"16",
     kAnyMode,
     kRateDropRules,
     0,
     [](const V& v) { return v.p->btrtdrate + 24 <= v.p->btrtdup; },
     {T(264)},
     {},
     {"btrtdrate", "btrtdup"}},
    {"17",
     kAnyMode,
     kRateDropRules,
     0,
     [](const V& v) { return v.p->btrtddt1 <= v.p->btrtddt2; },
     {T(265)},
     {},
     {"btrtddt1", "btrtddt2"}},
};

// The mode index of a shown mode name, compared exactly; -1 for none.
int modeOfName(std::string_view name) {
    // The whole name has to match, so "DDD" does not find "DDDR", and a stray space or a different
    // case finds nothing.
    const auto it = std::find(ModeNames.begin(), ModeNames.end(), name);
    // The position is the mode index, for example 6 for "AAT". The mode masks of the rules use the
    // same numbering, so reordering `ModeNames` would shift which rules apply.
    return it == ModeNames.end() ? -1 : static_cast<int>(it - ModeNames.begin());
}

bool flag(std::int16_t f) { return f != 0; }

}  // namespace

// Mixes two sources: most values come from the captions, while the mode, the basic rate, the
// dynamic limits and the delay codes of rules 14 to 16 come from the parameter set. Both must
// describe the same state when this is called, or a rule compares values that do not belong
// together.
void checkOlderDual(const ParamSet& p, const PanelFacts& facts, Collector& out) {
    V v;
    v.p = &p;
    v.m = p.lmo;
    v.UR = shown(facts, "lurr", kRateChars);
    // Needs `UR` from the line above. The known bit goes along because rules 3, 12, 13, 19, 21 and
    // 22 compare against this period and ask for it to be known.
    v.UP = periodOf(v.UR, v, kNeedUP);
    v.ARP = shown(facts, "lrpp", kRateChars);
    v.VRP = shown(facts, "lrvp", kRateChars);
    v.PVARP = shown(facts, "lpvarp", kRateChars);
    // Read as shown instead of being derived from `BR`, so the rules of this table that use BP ask
    // for no known bit.
    v.BP = shown(facts, "lrms", kPeriodChars);
    // The rate is the tag of the table entry, not a caption. An index outside the table has no
    // tag, and rules 2 and 20 therefore ask for `kNeedBR`.
    v.BR = tableTag(ValueTableId::Frtms_spms, p.lrbpm, v, kNeedBR);
    v.AVD = shown(facts, "lavi", kRateChars);
    v.SAVD = shown(facts, "lav2", kRateChars);
    v.ALVD = shown(facts, "lalvi", kRateChars);
    v.BLK = shown(facts, "lbp", kRateChars);
    v.DYN1 = dynamicLimitPeriod(p.dyrt1);
    // Rule 18 wants the first limit's period to be no shorter than this one: codes 47 and 31 give
    // 750 and 500 ms and pass, the reverse is a violation.
    v.DYN2 = dynamicLimitPeriod(p.dyrt2);
    // Sets exactly one of the two bits, so rule 3 can ask for "off" directly. In this family
    // `ldyavi` switches the dynamic AV delay.
    v.guards |= flag(p.ldyavi) ? kDynAvOn : kDynAvOff;
    // Any caption other than exactly "OFF" sets the bit, even an empty one. Rules 17 to 19 need it
    // in addition to `kDynAvOn`.
    if (captionOf(facts, "lur1") != "OFF") v.guards |= kLur1NotOff;
    // The opposite default: only an exact "ON" brings in the ALVD rules 7, 9 and 11.
    if (captionOf(facts, "lbiv") == "ON") v.guards |= kBiv;
    runRules(RuleSet::D, kOlderDualRules, v, out);
}

// Adds only the arc guard to the shared values. The hysteresis and tachy bits that rules 6 and 32
// to 35 ask for are not set here, so they depend on `dualCodedValues`.
void checkDualRate(const ParamSet& p, const PanelFacts& facts, Collector& out) {
    V v = dualCodedValues(p, facts);
    if (flag(p.chkarc)) v.guards |= kArc;
    runRules(RuleSet::DR, kDualRateRules, v, out);
}

// Works from stored codes alone apart from the hysteresis switch, which is a panel fact. The rates
// must be set before the rules run, as nearly every row compares one or its period.
void checkSingleRate(const ParamSet& p, const PanelFacts& facts, Collector& out) {
    V v;
    v.p = &p;
    v.m = p.lmo;
    // Both bases are the same in this family: code 14 means 32 + 28 = 60 bpm.
    setCodedRates(p, kSingleRateBase, kSingleRateBase, v);
    // Code 10 gives 350 ms. Ventricular modes use it too, which is why rules 2 and 7 list them
    // next to the atrial ones under ARP.
    v.ARP = 200 + 15 * p.lrpp;  // the one refractory period
    // A drop in bpm and not a rate, so the base of 32 is not added; code 10 lowers the rate by 20.
    v.RHY = 2 * p.lhy;
    // One of the two bits is set in either case, so exactly one of rules 8 and 9 has its guard
    // met.
    v.guards |= flag(p.chkarc) ? kArc : kNoArc;
    if (facts.RateHysOn) v.guards |= kRateHys;
    runRules(RuleSet::SR, kSingleRateRules, v, out);
}

// Uses the model code and the serial number only to decide on the rate drop rules; the other rules
// depend on the parameters, the panel and the mode.
void checkSingle(std::int16_t modelCode, const ParamSet& p, const PanelFacts& facts, Collector& out) {
    V v;
    v.p = &p;
    // The mode comes from the caption here, not from `p.lmo` as in the other checks. An
    // unrecognised name gives -1, which is no mode index.
    v.m = modeOfName(captionOf(facts, "lmo"));
    v.UR = shown(facts, "lurr", kRateChars);
    v.UP = periodOf(v.UR, v, kNeedUP);
    v.ARP = shown(facts, "lrpp", kRateChars);
    v.BR = tableTag(ValueTableId::Frt_sp, p.lrbpm, v, kNeedBR);
    // Without a basic rate there is nothing to convert, so BP is left unset and rule 13, which
    // asks for `kNeedBP`, has no made-up period to compare.
    if (v.known & kNeedBR) v.BP = periodOf(v.BR, v, kNeedBP);
    // Looks up the same entry again for its tooltip. This does not depend on the tag, so an entry
    // without one would leave BR unknown and still supply TBP.
    if (const ValueEntry* e = valueEntry(ValueTableId::Frt_sp, p.lrbpm)) {
        v.TBP = shownValue(e->tooltip, kRateChars);
        // Set by hand because `shownValue` gets only the text and cannot mark anything in `v`.
        v.known |= kNeedTBP;
    }
    // Hysteresis is taken from the `lsii` caption as a period, so rule 12 can add it to TBP
    // directly. In the rate-responsive check above it is a rate instead.
    v.HYS = shown(facts, "lsii", kRateChars);
    const bool serialWithRateDrop = !isAutoPolaritySeries(modelCode, facts.PacerSerial);
    // The model, the serial number and the switch must all agree, and the switch counts only at
    // exactly 1. If one fails, rules 14 to 17 lack their guard and leftover rate drop codes are
    // not compared.
    if (isSingleWithAutoMeasure(modelCode) && serialWithRateDrop && p.btrtdrp == 1) v.guards |= kRateDropRules;
    runRules(RuleSet::S, kSingleRules, v, out);
}

}  // namespace validation
