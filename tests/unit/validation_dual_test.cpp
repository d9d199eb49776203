// Rules of the older dual-chamber family, read from the panel's captions.
#include "validation_test_support.h"

namespace {

using namespace validation_test;

// DDD, DOO and all the text cases run on this model; VDD, DDI, VVT and AAT are run on models 8, 6,
// 7 and 10.
constexpr std::int16_t kModel = 5;

// DDD at 70 bpm (857 ms), upper rate 120 bpm (500 ms), no rule broken.
ParamSet cleanSet(std::int16_t mode = 8) {
    // The cases count on the dynamic AV delay being off unless they set ldyavi themselves.
    ParamSet p;
    p.lmo = mode;
    p.lrbpm = 24;  // 70 bpm in the interval-rate table
    // These are codes, not milliseconds. Rules 14 to 16 compare them with each other, and equal
    // codes break none of them; the sums of the other rules use the captions of cleanFacts
    // instead.
    p.lavi = p.lav2 = p.avi1 = p.avi2 = 5;
    // The two limits lie just inside their rules: 843 ms is below the 857 ms period, and 500 ms
    // equals the upper period. One code up on the first (859 ms) breaks rule 17, one code down on
    // the second breaks rule 19.
    p.dyrt1 = 53;  // 843 ms
    p.dyrt2 = 31;  // 500 ms
    return p;
}

PanelFacts cleanFacts() {
    PanelFacts f;
    // The sums leave room on all sides: SAV + A ref is 120 + 250 = 370 against 500, AVD + PVARP is
    // 150 + 300 = 450 against 857. With lbiv and lur1 OFF, the BiV rules and rules 17 to 19 stay
    // out until a case turns them on.
    f.captions = {{"lurr", "120 BPM"},  {"lrms", "857 ms"}, {"lrpp", "250 ms"}, {"lrvp", "250 ms"},
                  {"lpvarp", "300 ms"}, {"lavi", "150 ms"}, {"lav2", "120 ms"}, {"lalvi", "100 ms"},
                  {"lbp", "36 ms"},     {"lbiv", "OFF"},    {"lur1", "OFF"},    {"sno", "12345"}};
    return f;
}

// The caption replaces the clean one of that control, so a case states only what differs from
// cleanFacts.
void caption(PanelFacts& f, const char* control, const char* text) { f.captions[control] = text; }

TEST(ValidationOlderDual, RulesOfTheDualChamberModes) {
    // Limits are tested in pairs, the last value allowed and the first one refused. An empty list
    // means that no rule at all may be reported, so each change must also leave the neighbouring
    // rules unbroken.
    const std::vector<RuleCase> cases = {
        {"2: basic rate 70 below upper 72", [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "72 BPM"); }, {}},
        {"2: basic rate equal to upper", [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "70 BPM"); }, {"2"}},
        {"3: SAV + A ref equal to the upper period",
         [](ParamSet&, PanelFacts& f) { caption(f, "lav2", "250 ms"); },
         {}},
        {"3: one above", [](ParamSet&, PanelFacts& f) { caption(f, "lav2", "251 ms"); }, {"3"}},
        {"3: dynamic AV delay on",
         [](ParamSet& p, PanelFacts& f) {
             // 251 + 250 = 501 is over the 500 ms upper period, yet rule 3 does not apply once the
             // dynamic AV delay is on.
             p.ldyavi = kTrue;
             caption(f, "lav2", "251 ms");
         },
         {}},
        {"4: A ref equal to PVARP", [](ParamSet&, PanelFacts& f) { caption(f, "lpvarp", "250 ms"); }, {}},
        {"4: PVARP below A ref", [](ParamSet&, PanelFacts& f) { caption(f, "lpvarp", "249 ms"); }, {"4"}},
        {"6: AVD + PVARP equal to the period", [](ParamSet&, PanelFacts& f) { caption(f, "lpvarp", "707 ms"); }, {}},
        {"6: one above", [](ParamSet&, PanelFacts& f) { caption(f, "lpvarp", "708 ms"); }, {"6"}},
        {"7: A-LV + PVARP above the period, BiV off",
         [](ParamSet&, PanelFacts& f) { caption(f, "lalvi", "558 ms"); },
         {}},
        {"7: BiV on, equal",
         [](ParamSet&, PanelFacts& f) {
             caption(f, "lbiv", "ON");
             // 557 + 300 = 857 just fits the period; the next case makes it 858.
             caption(f, "lalvi", "557 ms");
         },
         {}},
        {"7: BiV on, one above",
         [](ParamSet&, PanelFacts& f) {
             caption(f, "lbiv", "ON");
             caption(f, "lalvi", "558 ms");
         },
         {"7"}},
        {"7: BiV caption not exactly ON",
         [](ParamSet&, PanelFacts& f) {
             // The sum is 858 as in the case before, but only the exact caption "ON" counts as BiV
             // being on.
             caption(f, "lbiv", "On");
             caption(f, "lalvi", "558 ms");
         },
         {}},
        {"10: blanking equal to the AV delay", [](ParamSet&, PanelFacts& f) { caption(f, "lavi", "36 ms"); }, {}},
        {"10: blanking above the AV delay", [](ParamSet&, PanelFacts& f) { caption(f, "lavi", "35 ms"); }, {"10"}},
        {"11: BiV, blanking above the A-LV delay",
         [](ParamSet&, PanelFacts& f) {
             // Blanking is 36 ms, one more than this A-LV delay. The AV delay stays at 150 ms, so
             // rule 10 is not broken along with rule 11.
             caption(f, "lbiv", "ON");
             caption(f, "lalvi", "35 ms");
         },
         {"11"}},
        {"11: equal",
         [](ParamSet&, PanelFacts& f) {
             caption(f, "lbiv", "ON");
             caption(f, "lalvi", "36 ms");
         },
         {}},
        {"12: V ref equal to the upper period", [](ParamSet&, PanelFacts& f) { caption(f, "lrvp", "500 ms"); }, {}},
        {"12: V ref above it", [](ParamSet&, PanelFacts& f) { caption(f, "lrvp", "501 ms"); }, {"12"}},
        {"13: A ref above the upper period",
         [](ParamSet& p, PanelFacts& f) {
             // An A ref of 501 ms would break rule 3 as well (120 + 501), so the dynamic AV delay
             // is turned on to leave that rule out. PVARP rises to 550 ms to stay above the A ref
             // for rule 4, and 150 + 550 = 700 still fits the period for rule 6.
             p.ldyavi = kTrue;
             caption(f, "lpvarp", "550 ms");
             caption(f, "lrpp", "501 ms");
         },
         {"13"}},
        {"13: equal",
         [](ParamSet& p, PanelFacts& f) {
             p.ldyavi = kTrue;
             caption(f, "lpvarp", "550 ms");
             caption(f, "lrpp", "500 ms");
         },
         {}},
        {"14: paced code equal to the sensed one", [](ParamSet& p, PanelFacts&) { p.ldyavi = kTrue; }, {}},
        {"14: paced code one below",
         [](ParamSet& p, PanelFacts&) {
             p.ldyavi = kTrue;
             // Code 4 is now below the 5 of lav2. The same change with ldyavi off, further down,
             // breaks nothing.
             p.lavi = 4;
         },
         {"14"}},
        {"14: off without the dynamic AV delay", [](ParamSet& p, PanelFacts&) { p.lavi = 4; }, {}},
        {"15: first below second",
         [](ParamSet& p, PanelFacts&) {
             p.ldyavi = kTrue;
             // lav2 at 4 falls below avi1 at 5, which is rule 15. lavi at 6 stays above lav2, so
             // rule 14 holds.
             p.lavi = 6;
             p.lav2 = 4;
         },
         {"15"}},
        {"16: second below last",
         [](ParamSet& p, PanelFacts&) {
             p.ldyavi = kTrue;
             // avi1 at 5 is now below avi2 at 6, while the pairs before it are still in order.
             p.avi2 = 6;
         },
         {"16"}},
        {"17: first rate limit 843 ms below 857",
         [](ParamSet& p, PanelFacts& f) {
             p.ldyavi = kTrue;
             caption(f, "lur1", "Wenkebk");
         },
         {}},
        {"17: first rate limit 859 ms",
         [](ParamSet& p, PanelFacts& f) {
             p.ldyavi = kTrue;
             p.dyrt1 = 54;
             caption(f, "lur1", "Wenkebk");
         },
         {"17"}},
        {"17: only the low six bits count",
         [](ParamSet& p, PanelFacts& f) {
             p.ldyavi = kTrue;
             // 118 has a bit set above the low six, which still read 54, the 859 ms of the case
             // before.
             p.dyrt1 = 64 + 54;
             caption(f, "lur1", "Wenkebk");
         },
         {"17"}},
        {"18: second limit equal to the first",
         [](ParamSet& p, PanelFacts& f) {
             p.ldyavi = kTrue;
             // Both limits are now code 53; equal is allowed, and one code more in the next case
             // is not.
             p.dyrt2 = 53;
             caption(f, "lur1", "2:1 Block");
         },
         {}},
        {"18: second limit above the first",
         [](ParamSet& p, PanelFacts& f) {
             p.ldyavi = kTrue;
             p.dyrt2 = 54;
             caption(f, "lur1", "2:1 Block");
         },
         {"18"}},
        {"19: second limit below the upper period",
         [](ParamSet& p, PanelFacts& f) {
             p.ldyavi = kTrue;
             p.dyrt2 = 30;
             caption(f, "lur1", "2:1 Block");
         },
         {"19"}},
        {"17-19 skipped with lur1 OFF, 14 still runs",
         [](ParamSet& p, PanelFacts&) {
             p.ldyavi = kTrue;
             // With lur1 left OFF these limits go unjudged, though 54 is over the period and 60 is
             // above 54. Rule 14 depends only on ldyavi and is still reported.
             p.dyrt1 = 54;
             p.dyrt2 = 60;
             p.lavi = 4;
         },
         {"14"}},
        {"upper rate not shown: rules on its period skipped",
         [](ParamSet&, PanelFacts& f) {
             // Without a rate there is no upper period, so the 600 ms V ref, over the usual 500,
             // is not held against rule 12. Rule 2 is reported all the same.
             caption(f, "lurr", "......");
             caption(f, "lrvp", "600 ms");
         },
         {"2"}},
        {"basic-rate index beyond its table",
         [](ParamSet& p, PanelFacts& f) {
             // The basic rate is looked up from this index, not from a caption. Beyond the table
             // there is no rate to compare, so an upper rate of 60, which would be too low for 70
             // bpm, breaks nothing.
             p.lrbpm = 51;
             caption(f, "lurr", "60 BPM");
         },
         {}},
    };
    expectRules(kModel, cleanSet(), cleanFacts(), cases);
}

TEST(ValidationOlderDual, RulesOfTheOtherModes) {
    const std::vector<RuleCase> doo = {
        {"1: period - AV delay exactly 250",
         [](ParamSet&, PanelFacts& f) {
             // A round period makes the gap easy to read: 1000 - 750 = 250 ms is enough, 1000 -
             // 751 = 249 is not.
             caption(f, "lrms", "1000 ms");
             caption(f, "lavi", "750 ms");
         },
         {}},
        {"1: 249",
         [](ParamSet&, PanelFacts& f) {
             caption(f, "lrms", "1000 ms");
             caption(f, "lavi", "751 ms");
         },
         {"1"}},
        {"DOO takes no PVARP or refractory rule",
         [](ParamSet&, PanelFacts& f) {
             // In DDD both captions would break a rule: PVARP 100 is below the A ref of 250, and V
             // ref 900 is above the upper period of 500.
             caption(f, "lpvarp", "100 ms");
             caption(f, "lrvp", "900 ms");
         },
         {}},
    };
    expectRules(kModel, cleanSet(10), cleanFacts(), doo);

    // VDD adds the sensed delay, lav2: 120 + 737 = 857. With the 150 of lavi the same PVARP would
    // already be over the period, so the first case also shows that rule 6 does not run here.
    const std::vector<RuleCase> vdd = {
        {"5: SAV + PVARP equal to the period", [](ParamSet&, PanelFacts& f) { caption(f, "lpvarp", "737 ms"); }, {}},
        {"5: one above", [](ParamSet&, PanelFacts& f) { caption(f, "lpvarp", "738 ms"); }, {"5"}},
    };
    expectRules(8, cleanSet(9), cleanFacts(), vdd);

    // 150 + 707 = 857 fits the period. That V ref is well over the 500 ms upper period, yet
    // nothing is expected, so rule 12 does not apply in DDI.
    const std::vector<RuleCase> ddi = {
        {"8: AVD + V ref equal to the period", [](ParamSet&, PanelFacts& f) { caption(f, "lrvp", "707 ms"); }, {}},
        {"8: one above", [](ParamSet&, PanelFacts& f) { caption(f, "lrvp", "708 ms"); }, {"8"}},
        {"9: BiV, A-LV + V ref one above",
         [](ParamSet&, PanelFacts& f) {
             caption(f, "lbiv", "ON");
             caption(f, "lrvp", "300 ms");
             // With PVARP at 250 the A-LV delay gives only 558 + 250 = 808, inside the period, so
             // it is the V ref sum, 558 + 300 = 858, that breaks the rule.
             caption(f, "lpvarp", "250 ms");
             caption(f, "lalvi", "558 ms");
         },
         {"9"}},
        {"9: equal",
         [](ParamSet&, PanelFacts& f) {
             caption(f, "lbiv", "ON");
             caption(f, "lrvp", "300 ms");
             caption(f, "lpvarp", "250 ms");
             caption(f, "lalvi", "557 ms");
         },
         {}},
    };
    expectRules(6, cleanSet(11), cleanFacts(), ddi);

    // VVT judges only the V ref against the upper period and AAT, below, only the A ref; each list
    // gives the other chamber's 501 ms and expects no rule.
    const std::vector<RuleCase> vvt = {
        {"20: upper rate above basic", [](ParamSet&, PanelFacts&) {}, {}},
        {"20: upper rate equal to basic", [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "70 BPM"); }, {"20"}},
        {"21: V ref above the upper period", [](ParamSet&, PanelFacts& f) { caption(f, "lrvp", "501 ms"); }, {"21"}},
        {"21: equal", [](ParamSet&, PanelFacts& f) { caption(f, "lrvp", "500 ms"); }, {}},
        {"22 is for AAT only", [](ParamSet&, PanelFacts& f) { caption(f, "lrpp", "501 ms"); }, {}},
    };
    expectRules(7, cleanSet(2), cleanFacts(), vvt);

    const std::vector<RuleCase> aat = {
        {"22: A ref above the upper period", [](ParamSet&, PanelFacts& f) { caption(f, "lrpp", "501 ms"); }, {"22"}},
        {"21 is for VVT only", [](ParamSet&, PanelFacts& f) { caption(f, "lrvp", "501 ms"); }, {}},
    };
    expectRules(10, cleanSet(6), cleanFacts(), aat);
}

TEST(ValidationOlderDual, TextsLineBreaksAndPaintedCaptions) {
    struct Case {
        const char* name;
        std::int16_t mode;
        Change change;
        std::string message;
        // Compared as a list, so the order of the controls matters as well as their names.
        std::vector<std::string> paint;
    };
    const std::vector<Case> cases = {
        {"217 first, no leading line break",
         10,
         [](ParamSet&, PanelFacts& f) {
             caption(f, "lrms", "1000 ms");
             caption(f, "lavi", "751 ms");
         },
         text(217),
         {"lrms", "lrbpm", "lavi"}},
        {"218 in DDD: no line break",
         8,
         [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "70 BPM"); },
         text(218),
         {"lrms", "lrbpm", "lurr"}},
        {"218 in VVT: after a line break",
         2,
         [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "70 BPM"); },
         "\r" + text(218),
         {"lrms", "lrbpm", "lurr"}},
        {"218 and 221 run together",
         8,
         [](ParamSet&, PanelFacts& f) {
             // An upper rate of 70 makes the upper period about 857 ms, so lav2 has to go far up,
             // 900 + 250, to break rule 3 too; PVARP then breaks rule 6 with 150 + 708 = 858.
             // Controls shared by several rules are expected once only.
             caption(f, "lurr", "70 BPM");
             caption(f, "lav2", "900 ms");
             caption(f, "lpvarp", "708 ms");
         },
         text(218) + text(221) + "\r" + text(223),
         {"lrms", "lrbpm", "lurr", "lur1", "lav2", "lavi", "lrpp", "lpvarp"}},
        {"prefixed refractory texts",
         8,
         [](ParamSet& p, PanelFacts& f) {
             // This keeps rule 3 out, so the two refractory texts stand alone. Both chambers share
             // text 229 and are told apart by the letter in front, which VVT, with one chamber to
             // judge, leaves out.
             p.ldyavi = kTrue;
             caption(f, "lrvp", "501 ms");
             caption(f, "lrpp", "501 ms");
             caption(f, "lpvarp", "600 ms");
         },
         "\rV " + text(229) + "\rA " + text(229),
         {"lurr", "lrvp", "lrpp"}},
        {"bare 229 in VVT",
         2,
         [](ParamSet&, PanelFacts& f) { caption(f, "lrvp", "501 ms"); },
         "\r" + text(229),
         {"lurr", "lrvp"}},
        {"dynamic AV delays paint the delay buttons",
         8,
         [](ParamSet& p, PanelFacts&) {
             p.ldyavi = kTrue;
             // The codes 3, 4, 5, 6 rise where they may not, so all three neighbouring pairs fail
             // and rules 14, 15 and 16 each add a text.
             p.lavi = 3;
             p.lav2 = 4;
             p.avi1 = 5;
             p.avi2 = 6;
         },
         "\r" + text(231) + "\r" + text(232) + "\r" + text(233),
         {"avi(0)", "lavi", "avi(1)", "avi(2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set and fresh captions for each case, since the change edits them in place.
        ParamSet p = cleanSet(c.mode);
        PanelFacts f = cleanFacts();
        c.change(p, f);
        const ValidationResult r = validateParams(kModel, p, f);
        EXPECT_EQ(r.RuleMsg, c.message);
        EXPECT_EQ(r.paintRed, c.paint);
        // Each case here breaks at least one rule, and the expected command state is the same
        // whichever rule it was.
        EXPECT_EQ(r.commands, CommandsAfterCheck::PacemakerOff);
    }
}

}  // namespace
