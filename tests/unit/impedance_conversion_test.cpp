// Lead impedance: each rule's ohms for its worked readings, the rule chosen
// by model and reply length, and the box, log and result texts exactly.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/impedance_conversion.h"

using namespace impedance;

namespace {

// A reading and the whole ohms it must give. Both are int, so one table type serves every rule
// once it is brought into the form int(int).
struct OhmsCase {
    int reading;
    int ohms;
};

// Uses EXPECT_EQ, so one wrong pair does not hide the rest of the table. The failing line is the
// same for all pairs, which is why the rule name and the reading go into the message. Taking a
// std::function lets plain functions and lambdas that fix a second argument share this check.
void expectRule(const char* rule, const std::function<int(int)>& f, const std::vector<OhmsCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(f(c.reading), c.ohms) << rule << ", reading " << c.reading;
}

TEST(ImpedanceRules, NewerFamily) {
    // The pairs sit on both sides of the breaks. Readings 0 and 75 both give 116, then 76 falls to
    // 40 and the curve climbs from there, so a higher reading does not always mean more ohms. At
    // the top, 165 and 255 both give 2000.
    expectRule("newer", newerFamilyOhms,
               {{0, 116},
                {75, 116},
                {76, 40},
                {100, 135},
                {120, 241},
                {125, 281},
                {140, 475},
                {150, 762},
                {155, 1048},
                {160, 1619},
                {165, 2000},
                {255, 2000}});
}

TEST(ImpedanceRules, OneValue) {
    // Both ends are held flat: 0 and 6 give 0, while 246 and 255 give 57121. The rule itself does
    // not cut at the display limit: 220 gives 1761 here and becomes ">>1500" only when the texts
    // are made.
    expectRule(
        "one-value", oneValueOhms,
        {{0, 0}, {6, 0}, {100, 60}, {150, 216}, {180, 458}, {200, 818}, {220, 1761}, {246, 57121}, {255, 57121}});
}

TEST(ImpedanceRules, OneValueOfModel11) {
    // Model 11 has its own curve under the same one-value reply. Reading 180 gives 1064 here but
    // 458 by the general rule, and reading 0 gives 68 instead of 0.
    expectRule("code 11", oneValueOhmsModel11, {{0, 68}, {100, 199}, {150, 501}, {180, 1064}, {200, 2344}});
}

TEST(ImpedanceRules, RateResponsive) {
    // The neighbouring pairs pin two jumps. From 169 to 170 the result rises by 41 (623 to 664),
    // and from 191 to 192 by 155 (952 to 1107), far more than the steps around them. At the
    // bottom, 0 gives 50, slightly more than the 47 of reading 1.
    expectRule("rate-responsive", rateResponsiveOhms,
               {{0, 50},
                {1, 47},
                {100, 274},
                {150, 483},
                {169, 623},
                {170, 664},
                {191, 952},
                {192, 1107},
                {200, 1343},
                // the reference itself: the upper limit instead of a division by zero
                {242, 1500}});
    // Past the reference reading 242 the result turns negative instead of stopping at the upper
    // limit. Only the sign is pinned, because the texts treat such a value as below range: reading
    // 250 is shown as "<<250" in the RateResponsiveRule test.
    EXPECT_LT(rateResponsiveOhms(243), 0);
    EXPECT_LT(rateResponsiveOhms(255), 0);
}

TEST(ImpedanceRules, Model6) {
    // The atrial curve is not steadily rising: 100 gives 484, 200 gives 467, and 210 is already at
    // 687.
    expectRule("6 A", model6AtrialOhms, {{100, 484}, {200, 467}, {210, 687}, {225, 2044}});
    // The ventricle has its own curve. Reading 225 gives 1186 here, within range, but 2044 in the
    // atrium, which is shown as above 1500.
    expectRule("6 V", model6VentricularOhms, {{100, 476}, {200, 383}, {215, 655}, {225, 1186}});
    // the reference reading itself is taken as the next one up
    EXPECT_EQ(model6AtrialOhms(233), model6AtrialOhms(234));
    // The reference reading differs by channel: 238 in the ventricle, 233 in the atrium.
    EXPECT_EQ(model6VentricularOhms(238), model6VentricularOhms(239));
    // Reading 0 is taken as 1, as it is for the atrium of models 7, 12 and 24 below.
    EXPECT_EQ(model6AtrialOhms(0), model6AtrialOhms(1));
}

TEST(ImpedanceRules, Model7And8) {
    // expectRule passes one argument, so a lambda fixes the second, which tells whether the 3.5 V
    // values are wanted.
    expectRule("7 A", [](int r) { return model7AtrialOhms(r, false); },
               {{1, 11}, {50, 35}, {100, 460}, {200, 627}, {240, 868}, {250, 2362}});
    // At 3.5 V the atrial result is 125 ohms lower at both readings: 627 becomes 502, and 460
    // becomes 335.
    expectRule("7 A at 3.5 V", [](int r) { return model7AtrialOhms(r, true); }, {{200, 502}, {100, 335}});
    // This curve dips in the middle, from 486 at reading 100 to 325 at 200, before it climbs to
    // 3374 at 250.
    expectRule("7/8 V", [](int r) { return model78VentricularOhms(r, false); },
               {{1, 15}, {50, 49}, {100, 486}, {200, 325}, {240, 1240}, {250, 3374}});
    // In the ventricle the 3.5 V setting takes off 150 ohms, not 125: 486 becomes 336, and 3374
    // becomes 3224.
    expectRule("7/8 V at 3.5 V", [](int r) { return model78VentricularOhms(r, true); }, {{100, 336}, {250, 3224}});
    // Reading 0 gives the 11 ohms of reading 1.
    EXPECT_EQ(model7AtrialOhms(0, false), 11);
}

TEST(ImpedanceRules, DualRateModels12And24) {
    // The two channels' curves lie close together, so the same readings are checked for both: 150
    // gives 358 in the atrium and 378 in the ventricle.
    expectRule("12/24 A", dualRateAtrialOhms, {{1, 35}, {100, 204}, {150, 358}, {200, 774}, {230, 1784}});
    // The ventricular result is a little higher at each of the listed readings, so calling the
    // atrial rule by mistake would fail in every row.
    expectRule("12/24 V", dualRateVentricularOhms, {{1, 37}, {100, 215}, {150, 378}, {200, 819}, {230, 1887}});
    // Reading 0 gives the 35 ohms of reading 1.
    EXPECT_EQ(dualRateAtrialOhms(0), 35);
}

TEST(ImpedanceRules, TableWithRaiseBy400) {
    // The fall from 695 at reading 11 to 300 at reading 12 fits the raise checked below: 295 would
    // become 695, while 300 stays as it is. Readings 35 to 37 pin a small dip (493, 484, 500), and
    // 61 and 255 share the last value, 1550.
    expectRule("table", tableOhms,
               {{0, 640},
                {1, 650},
                {11, 695},
                {12, 300},
                {35, 493},
                {36, 484},
                {37, 500},
                {60, 1500},
                {61, 1550},
                {255, 1550}});
    // Both edges of the raise: 50 stays, 51 becomes 451, 299 becomes 699, and 300 stays.
    expectRule("+400", raisedBy400, {{50, 50}, {51, 451}, {299, 699}, {300, 300}});
}

TEST(ImpedanceRules, ChosenByModelAndLength) {
    // The rule and the readability are separate answers. A newer model keeps its rule whatever the
    // length, so model 19 with length 5 has a rule but cannot be read. For the older models the
    // length takes part in the choice: model 12 gets OneValue at 2, PerModel at 3 and None at 4.
    struct Case {
        std::int16_t model;
        std::uint8_t length;
        Rule rule;
        bool readable;
    };
    const std::vector<Case> cases = {
        {21, 3, Rule::NewerFamily, true},    {16, 2, Rule::NewerFamily, true},  {28, 4, Rule::NewerFamily, true},
        {19, 5, Rule::NewerFamily, false},   {19, 1, Rule::NewerFamily, false}, {2, 2, Rule::OneValue, true},
        {12, 2, Rule::OneValue, true},       {25, 2, Rule::OneValue, true},     {25, 3, Rule::RateResponsive, true},
        {30, 3, Rule::RateResponsive, true}, {6, 3, Rule::PerModel, true},      {8, 3, Rule::PerModel, true},
        {24, 3, Rule::PerModel, true},       {5, 3, Rule::Table, true},         {10, 3, Rule::Table, true},
        {2, 3, Rule::Table, true},           {12, 4, Rule::None, false},        {5, 1, Rule::None, false},
    };
    for (const auto& c : cases) {
        // The length is a std::uint8_t, which a stream would print as a character, so int() makes
        // the message show a number.
        EXPECT_EQ(conversionRule(c.model, c.length), c.rule) << "model " << c.model << " n " << int(c.length);
        EXPECT_EQ(readableLength(c.model, c.length), c.readable) << "model " << c.model << " n " << int(c.length);
    }
}

// ---- Texts

ImpedanceContext context(std::int16_t model, std::int16_t mode = 8) {
    // Mode index 8 is DDD. The remaining fields keep their defaults, and tests that depend on them
    // set them afterwards.
    ImpedanceContext c;
    c.modelCode = model;
    c.modeIndex = mode;
    return c;
}

// The readings are given in the order in which they arrive. Which channel one belongs to is not
// fixed by its place: the first is A in DDD but V in VDD.
ImpedanceReadings readings(std::uint8_t n, std::uint8_t d1, std::uint8_t d2 = 0, std::uint8_t d3 = 0) {
    ImpedanceReadings r;
    // The length counts the command code as well as the readings, so 2 stands for one reading, 3
    // for two and 4 for three.
    r.length = n;
    r.d = {d1, d2, d3};
    return r;
}

// One reply with everything it must produce. Box and log are compared character by character,
// including trailing blanks, colons, quotes and carriage returns, which differ from rule to rule.
struct TextCase {
    const char* name;
    ImpedanceContext context;
    ImpedanceReadings reply;
    std::string box;
    std::string log;
    // In the order A, V, LV. A std::nullopt means the rule sets nothing for that channel, while NA
    // is a text that the rule does set.
    ChannelResults results;
};

void expectTexts(const std::vector<TextCase>& cases) {
    for (const auto& c : cases) {
        const auto texts = convertReadings(c.reply, c.context);
        // Stops here if there are no texts, since the lines below read through the optional.
        // ASSERT_TRUE leaves the whole function, so later cases of the table are then not run.
        ASSERT_TRUE(texts.has_value()) << c.name;
        EXPECT_EQ(texts->box, c.box) << c.name;
        EXPECT_EQ(texts->log, c.log) << c.name;
        EXPECT_EQ(texts->results, c.results) << c.name;
    }
}

const std::string NA = kResultNotAvailable;

// Reading 140 gives 475 ohms and 150 gives 762 by the newer family's rule. The results carry a
// leading blank before the number, and the LV channel is reported as NA rather than left unset.
TEST(ImpedanceTexts, NewerFamilyWorkedCase) {
    // model 21 in DDD, bi-ventricular pacing off
    expectTexts({{"21 DDD",
                  context(21, 8),
                  readings(3, 140, 150),
                  "AImpedance is 475 ohms \rVImpedance is 762 ohms ",
                  "AImpedance 475ohms\rVImpedance 762ohms",
                  {" 475", " 762", NA}}});
}

TEST(ImpedanceTexts, NewerFamilyChannelsByMode) {
    // Sets the two pacing flags on top of context(), as they decide together with the mode which
    // readings become V and LV.
    auto ctx = [](std::int16_t model, std::int16_t mode, bool biv, bool lvOnly = false) {
        ImpedanceContext c = context(model, mode);
        c.biv = biv;
        c.lvOnly = lvOnly;
        return c;
    };
    // The same reading changes its channel with the mode. In VDD with bi-ventricular pacing the
    // first is V and the second LV, so LV alone still takes the second one (140, 475 ohms). In
    // DDDR the atrium comes first and moves V to second and LV to third place.
    expectTexts({
        // single-chamber models: no channel letter, the one lead reported as V even in AAI
        {"19 AAI",
         ctx(19, 4, false),
         readings(2, 150),
         "Impedance is 762 ohms ",
         "Impedance 762ohms",
         {NA, " 762", NA}},
        {"16 VVI",
         ctx(16, 0, false),
         readings(2, 140),
         "Impedance is 475 ohms ",
         "Impedance 475ohms",
         {NA, " 475", NA}},
        // dual-chamber models in an atrial mode: the one reading shown as A
        {"21 AAIR",
         ctx(21, 22, false),
         readings(2, 140),
         "AImpedance is 475 ohms ",
         "AImpedance 475ohms",
         {" 475", NA, NA}},
        // ventricular modes show V only, also with bi-ventricular pacing on
        {"21 VVI biv",
         ctx(21, 0, true),
         readings(3, 150, 140),
         "VImpedance is 762 ohms ",
         "VImpedance 762ohms",
         {NA, " 762", NA}},
        // VDD with bi-ventricular pacing: V and LV, LV alone when only the LV is paced
        {"21 VDD biv",
         ctx(21, 9, true),
         readings(3, 150, 140),
         "VImpedance is 762 ohms \rLVImpedance is 475 ohms ",
         "VImpedance 762ohms\rLVImpedance 475ohms",
         {NA, " 762", " 475"}},
        {"28 VDDR LV only",
         ctx(28, 15, true, true),
         readings(3, 150, 140),
         "LVImpedance is 475 ohms ",
         "LVImpedance 475ohms",
         {NA, NA, " 475"}},
        // three channels, the LV above range
        {"21 DDDR biv",
         ctx(21, 14, true),
         readings(4, 140, 150, 160),
         "AImpedance is 475 ohms \rVImpedance is 762 ohms \rLVImpedance >> 1500 ohms",
         "AImpedance 475ohms\rVImpedance 762ohms\rLVImpedance>1500 ohms",
         {" 475", " 762", ">>1500"}},
        // below range
        {"28 DDD low",
         ctx(28, 8, false),
         readings(3, 0, 76),
         "AImpedance << 250 ohms:\rVImpedance << 250 ohms:",
         "AImpedance<250 ohms\rVImpedance<250 ohms",
         {"<<250", "<<250", NA}},
        // a reply that does not carry the atrial reading shows no atrial value
        {"21 DDD one reading",
         ctx(21, 8, false),
         readings(2, 150),
         "VImpedance is 762 ohms ",
         "VImpedance 762ohms",
         {NA, " 762", NA}},
    });
}

TEST(ImpedanceTexts, NewerFamilyLimitsCountAsOutOfRange) {
    // The limits themselves are out of range in this family: 250 is shown as low and 1500 as high,
    // so only 251 to 1499 appear as numbers. The one-value rule differs at the lower edge.
    struct Case {
        int ohms;
        std::string box;
        std::string result;
    };
    // The range-for binds the temporary vector to a reference, so it lives until the loop ends.
    for (const Case& c : std::vector<Case>{{1500, "VImpedance >> 1500 ohms", ">>1500"},
                                           {1499, "VImpedance is 1499 ohms ", " 1499"},
                                           {251, "VImpedance is 251 ohms ", " 251"},
                                           {250, "VImpedance << 250 ohms:", "<<250"}}) {
        // A fresh object for each value, because the call adds to the texts already there.
        ImpedanceTexts t;
        appendNewerChannel(t, c.ohms, Channel::V, true);
        EXPECT_EQ(t.box, c.box) << c.ohms;
        EXPECT_EQ(t.results.v, c.result) << c.ohms;
        // Adding V must leave the atrial result unset.
        EXPECT_FALSE(t.results.a.has_value());
    }
}

// These texts carry no channel letter, and the value is filed under V even for model 12 in mode 8.
// Box and log are the same except below range, where the box ends in a blank.
TEST(ImpedanceTexts, OneValueRule) {
    // Reading 180 is 458 ohms for model 2 but 1064 for model 11. Reading 156 gives exactly 250,
    // which is still printed as a number, and 220 gives 1761, which is above range.
    expectTexts({
        {"in range",
         context(2, 0),
         readings(2, 180),
         "Impedance is 458 ohms:",
         "Impedance is 458 ohms:",
         {NA, " 458", std::nullopt}},
        {"above",
         context(2, 0),
         readings(2, 220),
         "Impedance >> 1500 ohms",
         "Impedance >> 1500 ohms",
         {NA, ">>1500", std::nullopt}},
        {"below",
         context(12, 8),
         readings(2, 100),
         "Impedance << 250 ohms ",
         "Impedance << 250 ohms",
         {NA, "<<250", std::nullopt}},
        {"model 11",
         context(11, 0),
         readings(2, 180),
         "Impedance is 1064 ohms:",
         "Impedance is 1064 ohms:",
         {NA, " 1064", std::nullopt}},
        // 250 is still in range for this rule
        {"lower edge",
         context(4, 0),
         readings(2, 156),
         "Impedance is 250 ohms:",
         "Impedance is 250 ohms:",
         {NA, " 250", std::nullopt}},
        {"model 11 below",
         context(11, 0),
         readings(2, 100),
         "Impedance << 250 ohms ",
         "Impedance << 250 ohms",
         {NA, "<<250", std::nullopt}},
    });
}

TEST(ImpedanceTexts, RateResponsiveRule) {
    // Only the first reading counts: the 7 behind it in the first case leaves no trace. Reading
    // 242 gives 1500, which is already out of range here. Reading 0 gives 50 and reading 250 a
    // negative value, and both end as "<<250". The log is shorter than the box only when the value
    // is in range.
    expectTexts({
        {"in range",
         context(25, 19),
         readings(3, 100, 7),
         "Impedance is 274 ohms:",
         "Impedance 274ohms",
         {NA, " 274", std::nullopt}},
        {"reference reading",
         context(25, 19),
         readings(3, 242),
         "Impedance >> 1500 ohms:",
         "Impedance >> 1500 ohms:",
         {NA, ">>1500", std::nullopt}},
        {"zero",
         context(13, 0),
         readings(3, 0),
         "Impedance << 250 ohms:",
         "Impedance << 250 ohms:",
         {NA, "<<250", std::nullopt}},
        {"above the reference",
         context(30, 0),
         readings(3, 250),
         "Impedance << 250 ohms:",
         "Impedance << 250 ohms:",
         {NA, "<<250", std::nullopt}},
    });
}

// For models 12 and 24 the channels shown follow modeByte. The mode index stays at 8 in all of
// these cases, yet the byte 20 (AAI) hides V and 120 (VDD) hides A.
ImpedanceContext dualRate(std::int16_t model, std::uint8_t modeByte) {
    ImpedanceContext c = context(model);
    c.modeByte = modeByte;
    return c;
}
// The older dual models take their mode from modeField, such as 48 for DDD and 16 for VVI. The two
// flags choose the 3.5 V values for each channel separately.
ImpedanceContext olderDual(std::int16_t model, std::uint8_t modeField, bool a35 = false, bool v35 = false) {
    ImpedanceContext c = context(model);
    c.modeField = modeField;
    c.atrial35V = a35;
    c.ventricular35V = v35;
    return c;
}

TEST(ImpedanceTexts, PerModelRules) {
    // In these rules a channel left out stays unset, unlike the newer family, which sets it to NA.
    const auto none = std::nullopt;
    // For model 7 at 3.5 V, atrial reading 200 gives 502 instead of 627 and ventricular reading
    // 100 gives 336 instead of 486. For model 6, 225 gives 2044 in the atrium, hence ">>1500". For
    // model 12, readings 100 and 1 give 204 and 37, both below 250.
    expectTexts({
        {"12 DDD",
         dualRate(12, 124),
         readings(3, 150, 200),
         "AImpedance is 358 ohms\"\r V Impedance is 819 ohms",
         "AImpedance 358ohms\rVImpedance 819ohms:",
         {" 358", " 819", none}},
        // ventricular modes leave the atrium out; the V text still begins with CR
        {"24 VVIR",
         dualRate(24, 212),
         readings(3, 150, 200),
         "\r V Impedance is 819 ohms",
         "\rVImpedance 819ohms:",
         {none, " 819", none}},
        {"12 VDD",
         dualRate(12, 120),
         readings(3, 150, 200),
         "\r V Impedance is 819 ohms",
         "\rVImpedance 819ohms:",
         {none, " 819", none}},
        {"12 VDDR",
         dualRate(12, 248),
         readings(3, 150, 200),
         "\r V Impedance is 819 ohms",
         "\rVImpedance 819ohms:",
         {none, " 819", none}},
        // atrial modes leave the ventricle out
        {"12 AAI",
         dualRate(12, 20),
         readings(3, 150, 200),
         "AImpedance is 358 ohms\"",
         "AImpedance 358ohms",
         {" 358", none, none}},
        {"12 DVIR",
         dualRate(12, 180),
         readings(3, 100, 1),
         "AImpedance is<< 250 ohms\r V Impedance << 250 ohms",
         "AImpedance<250 ohms\rVImpedance<250 ohms:",
         {"<<250", "<<250", none}},
        {"6 DDD",
         olderDual(6, 48),
         readings(3, 210, 215),
         "AImpedance is 687 ohms:\r V Impedance is 655 ohms     ",
         "AImpedance 687ohms\rVImpedance 655ohms:",
         {" 687", " 655", none}},
        {"6 DDD out of range",
         olderDual(6, 48),
         readings(3, 225, 238),
         "AImpedance >> 1500 ohms:\r V Impedance is >> 1500 ohms",
         "AImpedance>1500 ohms:\rVImpedance>1500 ohms:",
         {">>1500", ">>1500", none}},
        {"6 VVI",
         olderDual(6, 16),
         readings(3, 210, 200),
         "\r V Impedance is 383 ohms     ",
         "\rVImpedance 383ohms:",
         {none, " 383", none}},
        {"7 DDD at 3.5 V",
         olderDual(7, 48, true, true),
         readings(3, 200, 100),
         "AImpedance is 502 ohms\"\r V Impedance is 336 ohms",
         "AImpedance 502ohms\rVImpedance 336ohms:",
         {" 502", " 336", none}},
        {"7 AAT",
         olderDual(7, 4),
         readings(3, 250, 250),
         "AImpedance is >> 1500 ohms",
         "AImpedance>1500 ohms",
         {">>1500", none, none}},
        // model 8 never shows the atrium
        {"8 VDD",
         olderDual(8, 33),
         readings(3, 200, 250),
         "\r V Impedance >> 1500 ohms",
         "\rVImpedance>1500 ohms:",
         {none, ">>1500", none}},
        {"8 DDD",
         olderDual(8, 48),
         readings(3, 200, 50),
         "\r V Impedance << 250 ohms",
         "\rVImpedance<250 ohms:",
         {none, "<<250", none}},
    });
}

TEST(ImpedanceTexts, TableRule) {
    const auto none = std::nullopt;
    // The table gives 560 for reading 40, 833 for 50 and 300 for 12. The last two cases send the
    // same readings, 61 and 12: VVT shows only the second and AOO only the first, so the place of
    // a reading stays fixed while the mode picks what is shown.
    expectTexts({
        {"5 DDD",
         olderDual(5, 48),
         readings(3, 40, 50),
         "A Impedance is 560 ohms       \rV Impedance 833 ohms     ",
         "AImpedance 560 ohms\rVImpedance 833 ohms",
         {" 560", " 833", none}},
        // 1500 is in range, 1550 above
        {"10 DDD edges",
         olderDual(10, 48),
         readings(3, 60, 61),
         "A Impedance is 1500 ohms       \rV Impedance >> 1500 ohms     ",
         "AImpedance 1500 ohms\rVImpedance>1500 ohms",
         {" 1500", ">>1500", none}},
        {"5 VVT",
         olderDual(5, 20),
         readings(3, 61, 12),
         "\rV Impedance 300 ohms     ",
         "\rVImpedance 300 ohms",
         {none, " 300", none}},
        {"5 AOO",
         olderDual(5, 8),
         readings(3, 61, 12),
         "A Impedance >> 1500 ohms     ",
         "AImpedance>1500 ohms:",
         {">>1500", none, none}},
    });
}

TEST(ImpedanceTexts, LengthNoRuleReadsGivesNoTexts) {
    // An empty optional is how the caller learns that the reply cannot be read; measurementOutcome
    // turns it into "Impedance Error". Model 5 refuses length 4, which model 21 could read.
    EXPECT_FALSE(convertReadings(readings(5, 140, 150, 160), context(21)).has_value());
    EXPECT_FALSE(convertReadings(readings(1, 0), context(21)).has_value());
    EXPECT_FALSE(convertReadings(readings(4, 40, 50, 60), context(5)).has_value());
}

TEST(ImpedanceContextOf, ReadsWorkingSetAndImage) {
    ParamSet w;
    w.lmo = 14;
    w.lbiv = kTrue;
    // Here 1 means on, unlike lbiv, which must be -1.
    w.chkLVOnly = 1;
    w.lam35 = 1;
    w.lvm35 = 0;
    // All other bytes are zero, so reading the mode from a wrong index would give 0 and fail
    // below.
    ParamImage image{};
    image[19] = 248;
    // 0xF0 | 33 is 0xF1. The two top bits are not part of the mode field and must be dropped,
    // which leaves 0x31, or 49.
    image[24] = 0xF0 | 33;
    const ImpedanceContext c = impedanceContext(21, w, image);
    EXPECT_EQ(c.modelCode, 21);
    EXPECT_EQ(c.modeIndex, 14);
    EXPECT_TRUE(c.biv);
    EXPECT_TRUE(c.lvOnly);
    EXPECT_TRUE(c.atrial35V);
    EXPECT_FALSE(c.ventricular35V);
    EXPECT_EQ(c.modeByte, 248);
    EXPECT_EQ(c.modeField, 0x30 | 33);
    w.lbiv = 1;  // only -1 means on
    EXPECT_FALSE(impedanceContext(21, w, image).biv);
}

}  // namespace
