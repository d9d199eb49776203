#pragma once
// Helpers of the rule-check tests: a case changes a clean set of one family
// and names the rules it must fire, exactly and in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/validation.h"
#include "platform/text_table.h"

namespace validation_test {

inline std::string text(int id) { return numberedText(static_cast<std::int16_t>(id)); }

inline std::vector<std::string> firedNumbers(const ValidationResult& r) {
    std::vector<std::string> n;
    for (const FiredRule& f : r.fired) n.emplace_back(f.number);
    return n;
}

inline bool painted(const ValidationResult& r, std::string_view control) {
    for (const std::string& c : r.paintRed)
        if (c == control) return true;
    return false;
}

using Change = std::function<void(ParamSet&, PanelFacts&)>;

struct RuleCase {
    const char* name;
    Change change;
    std::vector<std::string> fired;  // rule numbers, in order; empty: the set is clean
};

// Runs each case over a copy of the clean set and facts of `modelCode` and
// checks the fired rules; the clean set itself must fire nothing.
inline void expectRules(std::int16_t modelCode, const ParamSet& clean, const PanelFacts& cleanFacts,
                        const std::vector<RuleCase>& cases) {
    {
        SCOPED_TRACE("clean set");
        EXPECT_EQ(firedNumbers(validateParams(modelCode, clean, cleanFacts)), std::vector<std::string>{});
    }
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParamSet p = clean;
        PanelFacts f = cleanFacts;
        c.change(p, f);
        const ValidationResult r = validateParams(modelCode, p, f);
        EXPECT_EQ(firedNumbers(r), c.fired);
        EXPECT_EQ(r.showMessage(), !c.fired.empty());
    }
}

// Newer family, DDD at 70 bpm (857 ms), upper and sensor rate 120 bpm
// (500 ms), AVD 170, SAVD 140, PVARP 300, A ref and V ref 250, blanking
// 36 ms, night rate 50 bpm from 22 to 7 h, rate-drop limits clean: no rule
// broken.
inline ParamSet newerClean(std::int16_t mode = 8) {
    ParamSet p;
    p.lmo = mode;
    p.lrbpm = 20;
    p.lurr = 20;
    p.RRupr = 20;
    p.lavi = 10;
    p.lav2 = 8;
    p.lpvarp = 4;
    p.lrpp = 2;
    p.lrvp = 2;
    p.lbp = 1;
    p.atrigrt = 40;
    p.butNiteRT = 10;
    p.butNitehrs = 22;
    p.butDayhrs = 7;
    p.btrtdlo = 21;
    p.btrtdup = 30;
    p.btrtdrate = 6;
    p.btrtddt1 = 3;
    p.btrtddt2 = 1;
    return p;
}

}  // namespace validation_test
