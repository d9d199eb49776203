// The frame of the rule check: shown values, the amplitude rule, dispatch by
// model code, line breaks and the command state it leaves.
#include "validation_test_support.h"

namespace {

using namespace validation_test;

// Unlike the rule texts below, which are expected behind a "\r", this one is expected with nothing
// in front of it.
const std::string kAmpText = "This Amplitude and pw Value can't be selected";

TEST(ValidationFrame, ShownValueReadsTheLeadingNumberOfTheFirstCharacters) {
    struct Case {
        const char* caption;
        // Only the first n characters are read, so a cut can fall inside a number: "12.5 V" with n
        // = 3 leaves "12." and gives 12, and "0.07 ms" leaves "0.0" and gives 0. Text without a
        // leading number gives 0.
        std::size_t n;
        double value;
    };
    const Case cases[] = {
        {"120 BPM", 4, 120}, {"......", 4, 0},     {"2.5", 3, 2.5},      {"12.5 V", 3, 12}, {"", 4, 0},
        {" 70 BPM", 4, 70},  {"1000 ms", 5, 1000}, {"857 ms", 5, 857},   {"0.07 ms", 3, 0}, {"3.5.1", 5, 3.5},
        {"-5 x", 4, -5},     {"OFF", 4, 0},        {"  857 ms", 5, 857}, {"1.0 ms", 3, 1},  {".5", 3, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_DOUBLE_EQ(shownValue(c.caption, c.n), c.value);
    }
}

// The number 65535 marks a missing serial, with or without a letter or blanks around it. Labels
// that hold no number at all count as unidentified too.
TEST(ValidationFrame, SerialLabelIdentifiesAPacemakerOnlyWithARealSerial) {
    struct Case {
        const char* sno;
        bool identified;
    };
    const Case cases[] = {
        {"12345", true}, {" 20000", true}, {"C 20000", true},  {"P 9051", true}, {"65535", false},  {" 65535 ", false},
        {"", false},     {"   ", false},   {"C 65535", false}, {"-----", false}, {"......", false}, {"T", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sno);
        EXPECT_EQ(serialIdentified(c.sno), c.identified);
    }
}

// The remarks beside the cases give ten times the product of volts and milliseconds: 7.5 x 1.0 is
// noted as 75 and passes, 7.6 x 1.0 as 76 and is flagged. The limit itself therefore belongs to
// the flagged side.
TEST(ValidationFrame, AmplitudeTimesPulseWidthFlagsFrom76) {
    struct Case {
        const char* amp;
        const char* pw;
        bool flagged;
    };
    const Case cases[] = {
        {"7.5 V", "1.0 ms", false},                                  // 75
        {"7.6 V", "1.0 ms", true},                                   // exactly 76
        {"7.5 V", "1.1 ms", true},                                   // 82.5
        {" 5.0 V ", " 1.5 ms", false}, {"5.1 V", "1.5 ms", true},    // 76.5
        {"12.5 V", "0.7 ms", true},                                  // three characters: 12 x 0.7
        {"......", "......", false},   {"7.5 V", "0.07 ms", false},  // "0.0"
    };
    for (const std::int16_t model : {2, 5, 12, 13, 28}) {
        for (const Case& c : cases) {
            // Writing out the first pair fixes the element type as two const char pointers, which
            // lets the other two stand as bare braces.
            for (const auto& [a, w] : {std::pair{"lam", "lp"}, {"lvm", "lvp"}, {"Lv2a", "lv2pw"}}) {
                SCOPED_TRACE(std::to_string(model) + " " + a + " " + c.amp + " x " + c.pw);
                // Fresh facts for each pair leave the other two pairs without captions, and those
                // must not be flagged or painted.
                PanelFacts f;
                f.captions[a] = c.amp;
                f.captions[w] = c.pw;
                const ValidationResult r = validateParams(model, ParamSet{}, f);
                EXPECT_EQ(r.RuleMsg, c.flagged ? kAmpText : "");
                EXPECT_EQ(painted(r, a), c.flagged);
                EXPECT_EQ(painted(r, w), c.flagged);
                EXPECT_EQ(r.paintRed.size(), c.flagged ? 2u : 0u);
            }
        }
    }
}

// Each pair is 7.5 x 1.5 = 11.25, well over the limit. Three broken pairs still count as one fired
// rule with one text, while the painted names follow pair by pair, amplitude before width.
TEST(ValidationFrame, AmplitudeTextAppearsOnceAndEveryFlaggedPairIsPainted) {
    PanelFacts f;
    for (const char* a : {"lam", "lvm", "Lv2a"}) f.captions[a] = "7.5 V";
    for (const char* w : {"lp", "lvp", "lv2pw"}) f.captions[w] = "1.5 ms";
    for (const std::int16_t model : {2, 28}) {
        const ValidationResult r = validateParams(model, ParamSet{}, f);
        EXPECT_EQ(r.RuleMsg, kAmpText);
        EXPECT_EQ(r.fired.size(), 1u);
        EXPECT_EQ(r.paintRed, (std::vector<std::string>{"lam", "lp", "lvm", "lvp", "Lv2a", "lv2pw"}));
    }
}

TEST(ValidationFrame, AmplitudeTextRunsOnWithTheNextTextOfItsLine) {
    // Older dual-chamber DOO: the amplitude text and text 217 share one line.
    PanelFacts f;
    // The period of 1000 ms less the delay of 751 ms leaves 249 ms, which breaks the rule of text
    // 217. The pair 7.5 x 1.1 = 8.25 breaks the amplitude rule in the same check.
    f.captions = {{"lam", "7.5 V"}, {"lp", "1.1 ms"}, {"lrms", "1000 ms"}, {"lavi", "751 ms"}};
    ParamSet p;
    p.lmo = 10;
    EXPECT_EQ(validateParams(5, p, f).RuleMsg, kAmpText + text(217));
    // Newer family: every text after the amplitude text begins a new line.
    ParamSet n;
    n.lmo = 10;
    n.lrbpm = 35;  // 100 bpm, 600 ms
    // 600 - 350 leaves exactly 250 ms, which already breaks the rule in this family.
    n.lavi = 22;   // 350 ms
    EXPECT_EQ(validateParams(28, n, f).RuleMsg, kAmpText + "\r" + text(217));
    // Without its amplitude the pulse width alone flags nothing. The break stays in front of text
    // 217 even though no text precedes it, so a caller must expect a message that starts with
    // "\r".
    f.captions.erase("lam");
    EXPECT_EQ(validateParams(28, n, f).RuleMsg, "\r" + text(217));
}

TEST(ValidationFrame, EachModelCodeIsJudgedByItsFamilysRules) {
    // A rate-drop lower limit at the basic rate breaks the rate-drop rule of
    // the single-chamber (model 9) and of the newer family; every family
    // fires its own first rule for the breaks below.
    struct Case {
        std::int16_t model;
        std::vector<RuleSet> sets;
    };
    // One broken amplitude pair serves all the codes. The newer codes 16, 19, 21 and 28 report it
    // under their own set N, the others under Amplitude, so the set of the fired rule reveals
    // which family judged the code.
    PanelFacts f;
    f.captions = {{"lam", "7.5 V"}, {"lp", "1.5 ms"}};
    const Case cases[] = {
        {0, {RuleSet::Amplitude}},  {2, {RuleSet::Amplitude}},  {5, {RuleSet::Amplitude}},  {12, {RuleSet::Amplitude}},
        {13, {RuleSet::Amplitude}}, {14, {RuleSet::Amplitude}}, {16, {RuleSet::N}},         {19, {RuleSet::N}},
        {21, {RuleSet::N}},         {28, {RuleSet::N}},         {99, {RuleSet::Amplitude}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const ValidationResult r = validateParams(c.model, ParamSet{}, f);
        // This has to be an ASSERT, because the loop below indexes r.fired by the expected size.
        ASSERT_EQ(r.fired.size(), c.sets.size());
        for (std::size_t i = 0; i < c.sets.size(); ++i) EXPECT_EQ(r.fired[i].set, c.sets[i]);
    }
    // The rate-hysteresis rule exists in three families with two limits:
    // basic rate 60 less a hysteresis of 30 breaks only the one of 32 bpm.
    PanelFacts hys;
    hys.RateHysOn = true;
    // 60 - 30 = 30 is below 32 and fires here. The other families accept 30, so the next set needs
    // a hysteresis of 32 to come down to 28.
    ParamSet sr;
    sr.lrbpm = 14;  // 60 bpm in the single-chamber rate-responsive coding
    sr.lhy = 15;    // 30 bpm
    const ValidationResult srResult = validateParams(13, sr, hys);
    ASSERT_EQ(srResult.fired.size(), 1u);
    EXPECT_EQ(srResult.fired[0].set, RuleSet::SR);
    EXPECT_EQ(srResult.RuleMsg, "\r" + text(258));
    ParamSet dr;
    dr.lrbpm = 15;  // 60 bpm in the dual-chamber rate-responsive coding
    dr.lhy = 8;     // 32 bpm, leaving 28
    EXPECT_EQ(validateParams(24, dr, hys).RuleMsg, "\r" + text(259));
    EXPECT_EQ(validateParams(24, dr, hys).fired[0].set, RuleSet::DR);
    // The newer family reads the same two codes as 30 + 2 x 15 = 60 and 4 x 8 = 32 bpm, so this
    // one set serves both models.
    EXPECT_EQ(validateParams(21, dr, hys).fired[0].set, RuleSet::N);
    // Unknown codes get the amplitude rule alone; code 0 the single-chamber set.
    EXPECT_TRUE(validateParams(14, dr, hys).fired.empty());
    PanelFacts vvt;
    // The upper rate of 60 bpm equals the basic rate set below, which leaves no room between the
    // two. Model 14 gets the same facts and stays silent, so the model code decides here and not
    // the values.
    vvt.captions = {{"lmo", "VVT"}, {"lurr", "60 BPM"}, {"lrpp", "300 ms"}};
    ParamSet s;
    s.lrbpm = 14;  // 60 bpm of the single-chamber rate table
    EXPECT_EQ(validateParams(0, s, vvt).fired[0].set, RuleSet::S);
    EXPECT_TRUE(validateParams(14, s, vvt).fired.empty());
}

// The cases fix an order of precedence. A violation, a missing serial or a model outside the
// catalogue gives PacemakerOff, even during a threshold test. Only a clean, identified set gets
// further: Unchanged while the test runs, AllOn otherwise.
TEST(ValidationFrame, CommandStateAtTheEndOfTheCheck) {
    struct Case {
        const char* name;
        std::int16_t model;
        const char* sno;
        bool thrRunning;
        bool violation;
        CommandsAfterCheck state;
    };
    const Case cases[] = {
        {"clean, identified", 5, "12345", false, false, CommandsAfterCheck::AllOn},
        {"clean, no serial", 5, "65535", false, false, CommandsAfterCheck::PacemakerOff},
        {"clean, empty serial label", 5, "  ", false, false, CommandsAfterCheck::PacemakerOff},
        {"clean during a threshold test", 5, "12345", true, false, CommandsAfterCheck::Unchanged},
        {"clean, no serial, threshold test", 5, "65535", true, false, CommandsAfterCheck::PacemakerOff},
        {"violation during a threshold test", 5, "12345", true, true, CommandsAfterCheck::PacemakerOff},
        {"violation, identified", 5, "12345", false, true, CommandsAfterCheck::PacemakerOff},
        {"newer, letter and serial", 28, "C 20000", false, false, CommandsAfterCheck::AllOn},
        {"newer, letter and no serial", 28, "C 65535", false, false, CommandsAfterCheck::PacemakerOff},
        {"newer, threshold test", 16, "P 20000", true, false, CommandsAfterCheck::Unchanged},
        {"no model known", 0, "-----", false, false, CommandsAfterCheck::PacemakerOff},
        {"no model known, serial shown", 0, "12345", false, false, CommandsAfterCheck::PacemakerOff},
        {"unknown model", 1, "......", false, false, CommandsAfterCheck::PacemakerOff},
        {"unknown model, serial shown", 1, "60001", false, false, CommandsAfterCheck::PacemakerOff},
        {"code outside the catalogue", 14, "12345", false, false, CommandsAfterCheck::PacemakerOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFacts f;
        f.captions["sno"] = c.sno;
        f.ThrRunning = c.thrRunning;
        if (c.violation) {
            f.captions["lam"] = "7.5 V";
            f.captions["lp"] = "1.5 ms";
        }
        // The default ParamSet breaks no rule for the models listed, so the amplitude pair alone
        // decides whether a message is shown.
        const ValidationResult r = validateParams(c.model, ParamSet{}, f);
        EXPECT_EQ(r.showMessage(), c.violation);
        EXPECT_EQ(r.commands, c.state);
    }
}

// Tests that build their expected message from text(n) would follow a changed wording without
// failing, so these texts are pinned as literals. Spelling, double spaces and the trailing blank
// of 271 all count.
TEST(ValidationFrame, RuleTextsKeepTheirExactWording) {
    EXPECT_EQ(text(241), "PVARP + AV Delay + AV Hyst should be at lest 5ms less than period of Rate");
    EXPECT_EQ(text(224), "PVARP + A to LV delay should be less than period of  Basic rate");
    EXPECT_EQ(text(261), "The Period of Basic Rate +   Hysteresis should be less than 1992 ms");
    EXPECT_EQ(text(271), "Refractory period should be less than period of Basic rate ");
    EXPECT_EQ(text(270), "AV/SAV Delay should be Greater than 110 ms");
}

}  // namespace

namespace {

using namespace validation_test;

TEST(ValidationFrame, AnySetOfAnyModelIsCheckedConsistently) {
    // Random codes (negative and far beyond every table included) and random
    // captions: the check never faults, and its parts agree with each other.
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed makes every run repeatable. Unsigned
    // arithmetic wraps by definition, and the shift drops the low bits, which repeat with short
    // periods under a power-of-two modulus.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // The list mixes plausible captions with placeholders, a negative number and a twenty-digit
    // number that exceeds a 64-bit integer.
    const char* captions[] = {"",
                              "......",
                              "-----",
                              "OFF",
                              "ON",
                              "VVT",
                              "AAI",
                              "DDD",
                              "7.5 V",
                              "1.5 ms",
                              "120 BPM",
                              "857 ms",
                              "99999999999999999999",
                              "-3",
                              "C 20000",
                              "65535",
                              "0.07 ms"};
    for (int run = 0; run < 4000; ++run) {
        // Codes run from -3 to 36. The inner cast makes the subtraction signed; in unsigned
        // arithmetic, 0 - 3 would wrap to a huge value.
        const auto model = static_cast<std::int16_t>(static_cast<int>(next() % 40) - 3);
        ParamSet p;
        for (const ParamFieldInfo& f : kParamFields) {
            const std::uint32_t r = next();
            // Three draws in four give -2 to 67, in or near the tables. The fourth takes up to 20
            // bits and is cut to 16, so 40000 becomes -25536.
            p.*(f.member) =
                static_cast<std::int16_t>(r % 4 == 0 ? static_cast<int>(r >> 4) : static_cast<int>(r % 70) - 2);
        }
        PanelFacts facts;
        for (std::string_view name : validationCaptionNames())
            facts.captions[std::string(name)] = captions[next() % std::size(captions)];
        facts.RateHysOn = next() % 2;
        facts.ThrRunning = next() % 2;
        facts.chkNiteTicked = next() % 2;
        facts.PacerSerial = static_cast<std::int32_t>(next() % 70000);
        const ValidationResult r = validateParams(model, p, facts);

        // The seed runs on from one run to the next, so reaching the same values for a failing run
        // means replaying all the draws before it.
        SCOPED_TRACE(run);
        EXPECT_EQ(r.showMessage(), !r.fired.empty());
        std::string joined;
        for (const FiredRule& f : r.fired) joined += f.text;
        std::string withoutBreaks = r.RuleMsg;
        // Families differ in where they put line breaks, so these are removed before comparing.
        // What remains must be the fired texts in order, with nothing added or lost.
        std::erase(withoutBreaks, '\r');
        EXPECT_EQ(withoutBreaks, joined);
        // A button shared by two fired rules may be listed only once.
        for (std::size_t i = 0; i < r.paintRed.size(); ++i)
            for (std::size_t j = i + 1; j < r.paintRed.size(); ++j) EXPECT_NE(r.paintRed[i], r.paintRed[j]);
        // Every fired rule must paint something, and nothing may be painted without one.
        EXPECT_EQ(r.paintRed.empty(), r.fired.empty());
        if (r.showMessage()) {
            EXPECT_EQ(r.commands, CommandsAfterCheck::PacemakerOff);
        }
        // The implication runs one way only: a catalogue model can still end in another state, for
        // instance without a serial.
        if (r.commands == CommandsAfterCheck::AllOn) {
            EXPECT_TRUE(isCatalogueModel(model));
        }
    }
}

}  // namespace
