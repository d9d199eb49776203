// Rules of the single-chamber family, read from the shown mode name and captions.
#include "validation_test_support.h"

namespace {

using namespace validation_test;

// VVI at 60 bpm (rate-table entry 14, 1000 ms), upper rate 120 bpm,
// refractory 300 ms, no hysteresis interval.
ParamSet cleanSet() {
    // Limits are rate-table entries, each one above the last: basic 14, lower 20, upper 30,
    // intervention 34. The first detection count, 3, also has to exceed the second, 1. Each
    // rate-drop case breaks one or more of these relations.
    ParamSet p;
    p.lrbpm = 14;
    p.btrtdlo = 20;
    p.btrtdup = 30;
    p.btrtdrate = 10;  // intervention entry 10 sits at rate entry 34
    p.btrtddt1 = 3;
    p.btrtddt2 = 1;
    return p;
}

// The mode is passed as shown text because the rules are chosen by that name; lmo is not set in
// this file.
PanelFacts cleanFacts(const char* mode = "VVI") {
    PanelFacts f;
    f.captions = {{"lmo", mode}, {"lurr", "120 BPM"}, {"lrpp", "300 ms"}, {"lsii", "0 ms"}, {"sno", "12345"}};
    f.PacerSerial = 12345;
    return f;
}

// Upper rate, refractory and hysteresis interval are read from their captions, so cases change the
// shown text and not a stored code.
void caption(PanelFacts& f, const char* control, const char* text) { f.captions[control] = text; }

TEST(ValidationSingle, RulesOfTheShownModes) {
    const std::vector<RuleCase> vvi = {
        {"12: 1875 ms + 117 ms is exactly 1992",
         [](ParamSet& p, PanelFacts& f) {
             // Rate entry 0 has a period of 1875 ms. Adding 117 reaches 1992, the largest sum
             // accepted.
             p.lrbpm = 0;
             caption(f, "lsii", "117 ms");
         },
         {}},
        {"12: 1993",
         [](ParamSet& p, PanelFacts& f) {
             p.lrbpm = 0;
             caption(f, "lsii", "118 ms");
         },
         {"12"}},
        {"13: period of 120 bpm equal to the refractory",
         [](ParamSet& p, PanelFacts& f) {
             // Entry 44 is 120 bpm or 500 ms. A refractory of the same length already fires, so
             // the period has to be strictly longer.
             p.lrbpm = 44;
             caption(f, "lrpp", "500 ms");
         },
         {"13"}},
        {"13: refractory 499",
         [](ParamSet& p, PanelFacts& f) {
             p.lrbpm = 44;
             caption(f, "lrpp", "499 ms");
         },
         {}},
        {"10 and 11 are for the triggered modes", [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "60 BPM"); }, {}},
        {"basic-rate index beyond its table",
         [](ParamSet& p, PanelFacts& f) {
             // No period can be looked up for entry 99, so even 900 ms of hysteresis fires
             // nothing.
             p.lrbpm = 99;
             caption(f, "lsii", "900 ms");
         },
         {}},
    };
    expectRules(2, cleanSet(), cleanFacts(), vvi);

    const std::vector<RuleCase> vvt = {
        {"10: upper period equal to the refractory",
         [](ParamSet&, PanelFacts& f) { caption(f, "lrpp", "500 ms"); },
         {"10"}},
        {"10: refractory 499", [](ParamSet&, PanelFacts& f) { caption(f, "lrpp", "499 ms"); }, {}},
        {"11: basic rate equal to upper", [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "60 BPM"); }, {"11"}},
        {"11: upper 62", [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "62 BPM"); }, {}},
        {"upper rate not shown",
         [](ParamSet&, PanelFacts& f) {
             // Dots give no rate to work with. Rule 11 fires as if the basic rate were not below
             // the upper one, while rule 10 stays silent although 900 ms would break it at 120
             // bpm.
             caption(f, "lurr", "......");
             caption(f, "lrpp", "900 ms");
         },
         {"11"}},
    };
    expectRules(3, cleanSet(), cleanFacts("VVT"), vvt);

    const std::vector<RuleCase> aat = {
        {"11 in AAT", [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "60 BPM"); }, {"11"}},
        {"12 in AAT",
         [](ParamSet& p, PanelFacts& f) {
             p.lrbpm = 0;
             caption(f, "lsii", "118 ms");
         },
         {"12"}},
    };
    expectRules(4, cleanSet(), cleanFacts("AAT"), aat);

    // Only the exact shown names take rules.
    for (const char* mode : {"VOO", "OVO", "AOO", "OAO", "vvt", "VVT ", "......"}) {
        SCOPED_TRACE(mode);
        ParamSet p = cleanSet();
        // These values would break rules 10 to 13 together: 32 bpm is above the upper rate of 30,
        // 2000 ms covers both periods, and 1875 + 900 exceeds 1992. An empty result therefore
        // comes from the mode name alone, down to letter case and a trailing blank.
        p.lrbpm = 0;
        PanelFacts f = cleanFacts(mode);
        caption(f, "lurr", "30 BPM");
        caption(f, "lrpp", "2000 ms");
        caption(f, "lsii", "900 ms");
        EXPECT_TRUE(validateParams(11, p, f).fired.empty());
    }
}

TEST(ValidationSingle, RateDropRulesOfModel9) {
    auto withRateDrop = [](std::int32_t serial) {
        // VOO takes none of the caption rules, so whatever fires here is a rate-drop rule. The sno
        // caption keeps its old number, which shows that PacerSerial decides.
        PanelFacts f = cleanFacts("VOO");
        f.PacerSerial = serial;
        return f;
    };
    ParamSet on = cleanSet();
    on.btrtdrp = 1;
    // Intervention entries start 24 below the rate table: entry 6 is rate entry 30, equal to the
    // upper limit, and fires, while entry 7 is 31 and passes.
    const std::vector<RuleCase> cases = {
        {"14: basic rate at the lower limit", [](ParamSet& p, PanelFacts&) { p.btrtdlo = 14; }, {"14"}},
        {"14: lower limit one above", [](ParamSet& p, PanelFacts&) { p.btrtdlo = 15; }, {}},
        {"15: upper limit equal to lower", [](ParamSet& p, PanelFacts&) { p.btrtdup = 20; }, {"15"}},
        {"15: one above", [](ParamSet& p, PanelFacts&) { p.btrtdup = 21; }, {}},
        {"16: intervention rate at the upper limit", [](ParamSet& p, PanelFacts&) { p.btrtdrate = 6; }, {"16"}},
        {"16: one above", [](ParamSet& p, PanelFacts&) { p.btrtdrate = 7; }, {}},
        {"17: equal detection counts", [](ParamSet& p, PanelFacts&) { p.btrtddt1 = 1; }, {"17"}},
        {"17: first one above", [](ParamSet& p, PanelFacts&) { p.btrtddt1 = 2; }, {}},
        {"three at once",
         [](ParamSet& p, PanelFacts&) {
             // Lower limit 10 is under the basic entry 14, the upper limit equals it, and count 0
             // is below 1. Intervention at rate entry 34 is still above the upper limit, so rule
             // 16 stays out.
             p.btrtdlo = 10;
             p.btrtdup = 10;
             p.btrtddt1 = 0;
         },
         {"14", "15", "17"}},
    };
    // Serials just outside the excluded range on both sides, and one far above it.
    for (const std::int32_t serial : {8999, 9051, 65535}) {
        SCOPED_TRACE(serial);
        expectRules(9, on, withRateDrop(serial), cases);
    }
    // No rate-drop rule for serials 9000 to 9050, without rate drop, or for other models.
    ParamSet broken = on;
    // Breaks rules 14 and 17, so each empty result below is due to the serial, the model or the
    // rate-drop switch.
    broken.btrtdlo = 10;
    broken.btrtddt1 = 0;
    EXPECT_TRUE(validateParams(9, broken, withRateDrop(9000)).fired.empty());
    EXPECT_TRUE(validateParams(9, broken, withRateDrop(9050)).fired.empty());
    EXPECT_TRUE(validateParams(2, broken, withRateDrop(8999)).fired.empty());
    broken.btrtdrp = 0;
    EXPECT_TRUE(validateParams(9, broken, withRateDrop(8999)).fired.empty());
}

TEST(ValidationSingle, TextsAndPaintedCaptions) {
    struct Case {
        const char* name;
        const char* mode;
        Change change;
        std::string message;
        std::vector<std::string> paint;
    };
    const std::vector<Case> cases = {
        {"218 after a line break in VVT",
         "VVT",
         [](ParamSet&, PanelFacts& f) { caption(f, "lurr", "60 BPM"); },
         "\r" + text(218),
         {"lurr", "lrbpm", "lrms"}},
        {"261 with its blanks",
         "AAI",
         [](ParamSet& p, PanelFacts& f) {
             // The interval is changed through lsii, but the caption painted for it is lhy.
             p.lrbpm = 0;
             caption(f, "lsii", "118 ms");
         },
         "\r" + text(261),
         {"lrbpm", "lrms", "lhy"}},
        {"271 with its trailing blank",
         "VVI",
         [](ParamSet& p, PanelFacts& f) {
             p.lrbpm = 44;
             caption(f, "lrpp", "500 ms");
         },
         "\r" + text(271),
         {"lrbpm", "lrms", "lrpp"}},
        {"229 and 218 in AAT",
         "AAT",
         [](ParamSet&, PanelFacts& f) {
             // 60 bpm is 1000 ms for both upper and basic rate, so a refractory of 1000 ms meets
             // both periods and the equal rates add a third text. Captions shared by several rules
             // are painted once, in the order they first appear.
             caption(f, "lurr", "60 BPM");
             caption(f, "lrpp", "1000 ms");
         },
         "\r" + text(229) + "\r" + text(218) + "\r" + text(271),
         {"lurr", "lrpp", "lrbpm", "lrms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamSet p = cleanSet();
        PanelFacts f = cleanFacts(c.mode);
        c.change(p, f);
        const ValidationResult r = validateParams(11, p, f);
        EXPECT_EQ(r.RuleMsg, c.message);
        EXPECT_EQ(r.paintRed, c.paint);
    }
    ParamSet p = cleanSet();
    p.btrtdrp = 1;
    p.btrtddt1 = 1;
    // Serial 12345 from the base facts lies outside 9000 to 9050, and the VVI captions break
    // nothing, so the equal detection counts give the whole message.
    const ValidationResult r = validateParams(9, p, cleanFacts("VVI"));
    EXPECT_EQ(r.RuleMsg, "\r" + text(265));
    EXPECT_EQ(r.paintRed, (std::vector<std::string>{"btrtddt1", "btrtddt2"}));
}

}  // namespace
