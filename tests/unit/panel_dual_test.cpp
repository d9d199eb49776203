// The older dual-chamber panel and the dual-chamber rate-responsive panel.
#include <gtest/gtest.h>

#include "panel/panel_engine.h"
#include "panel_test_support.h"

using namespace panel_test;

namespace {

// Starts from the model's defaults and replaces only the mode. The panel does not follow until
// refreshPanel runs, so a test can still change fields or image bytes in between.
PanelRun dual(std::int16_t model, std::int16_t mode) {
    PanelRun run = defaultsRun(model);
    run.working.lmo = mode;
    return run;
}

}  // namespace

// A mode number has no meaning without its model: 3 reads OVO on model 5 but ODO on model 8, and 7
// reads ODO on model 5 but OAO on model 8.
TEST(PanelDual, ModeNamesAreTheFamilysOwn) {
    struct Case {
        std::int16_t model, mode;
        const char* name;
    } cases[] = {{5, 7, "ODO"}, {5, 3, "OVO"}, {8, 3, "ODO"}, {8, 7, "OAO"}, {10, 9, "VDD"}, {6, 11, "DDI"}};
    for (const Case& c : cases) {
        PanelRun run = dual(c.model, c.mode);
        refreshPanel(run, factsFor(c.model, 100));
        EXPECT_EQ(caption(run, "lmo"), c.name) << c.model << " " << c.mode;
    }
}

TEST(PanelDual, ModesHideAndForce) {
    // ODO senses without pacing, so the rate, amplitude and pulse width controls go while the
    // sensing ones stay.
    PanelRun odo = dual(5, 7);
    refreshPanel(odo, factsFor(5, 100));
    for (const char* h : {"lrbpm", "lrms", "lam", "lvm", "lp", "lvp"}) EXPECT_FALSE(shown(odo, h)) << h;
    for (const char* s : {"lstt", "lstv", "lrpp", "lrvp"}) EXPECT_TRUE(shown(odo, s)) << s;

    // Models 6 and 7 run the same mode 4 here and still differ in whether fpol(3) is shown.
    PanelRun aai6 = dual(6, 4), aai7 = dual(7, 4);
    refreshPanel(aai6, factsFor(6, 100));
    refreshPanel(aai7, factsFor(7, 100));
    EXPECT_TRUE(shown(aai6, "fpol(3)"));
    EXPECT_FALSE(shown(aai7, "fpol(3)"));

    PanelRun vvi = dual(5, 0);
    // Both flags start on to show that the refresh does more than hide controls: in this mode it
    // writes them back to off in the working set.
    vvi.working.ldyavi = kTrue;
    vvi.working.lbiv = kTrue;
    refreshPanel(vvi, factsFor(5, 100));
    EXPECT_EQ(vvi.working.ldyavi, kFalse);
    EXPECT_EQ(vvi.working.lbiv, kFalse);
    EXPECT_EQ(caption(vvi, "ldyavi"), "OFF");
    EXPECT_FALSE(shown(vvi, "fdyavi"));
}

TEST(PanelDual, DynamicAvDelayGroup) {
    PanelRun on = dual(5, 8);
    on.working.ldyavi = kTrue;
    // Turning ldyavi on swaps the single lav2 control for the fdyavi group, and turning it off
    // swaps them back. The two are not shown together in either case.
    on.working.lav2 = 0;
    on.working.dyrt1 = 40;
    refreshPanel(on, factsFor(5, 100));
    EXPECT_FALSE(shown(on, "lav2"));
    EXPECT_TRUE(shown(on, "fdyavi"));
    EXPECT_EQ(caption(on, "avi(0)"), " 53 ms");
    EXPECT_EQ(caption(on, "dyrt1"), "93");  // the rate of code 40
    PanelRun off = dual(5, 8);
    refreshPanel(off, factsFor(5, 100));
    EXPECT_TRUE(shown(off, "lav2"));
    EXPECT_FALSE(shown(off, "fdyavi"));
    PanelRun vdd = dual(10, 9);
    vdd.working.lalvi = 0;
    refreshPanel(vdd, factsFor(10, 100));
    EXPECT_TRUE(shown(vdd, "lav2"));
    EXPECT_TRUE(enabled(vdd, "lav2"));
    EXPECT_EQ(caption(vdd, "lalvi"), " 53 ms");
}

// The same code means different widths by model: 4 is 0.5 ms on model 6 but 0.610 ms on model 5.
// The latter agrees with the Fp_pw tooltips, which start at 0.122: five steps of 0.122 make 0.610.
// Code 15 has an empty tooltip there, and on model 10 only the unit remains.
TEST(PanelDual, PulseWidthsAndHysteresis) {
    struct Case {
        std::int16_t model, pw;
        const char* text;
    } cases[] = {{6, 4, "0.5 ms"}, {7, 9, " 1 ms"}, {8, 14, " 1.5 ms"}, {5, 4, "0.610 ms"}, {10, 15, " ms"}};
    for (const Case& c : cases) {
        PanelRun run = dual(c.model, 8);
        run.working.lp = c.pw;
        refreshPanel(run, factsFor(c.model, 100));
        EXPECT_EQ(caption(run, "lp"), c.text) << c.model << " " << c.pw;
    }
    PanelRun hys = dual(5, 0);
    hys.working.lrbpm = 9;  // 1253 ms
    hys.working.lhy = 1;    // 5 %
    refreshPanel(hys, factsFor(5, 100));
    // 5 % of 1253 ms is 62.65 ms, and the caption drops the fraction instead of rounding up to 63.
    EXPECT_EQ(caption(hys, "lsii"), " 62 ms");
    hys.working.lhy = 0;
    refreshPanel(hys, factsFor(5, 100));
    EXPECT_EQ(caption(hys, "lsii"), " 0 ms");
}

// Models 6, 7 and 8 turn byte 30 into a voltage, and byte 52 gives 2.75 V on model 6 but 2.71 V on
// model 7. Models 5 and 10 show a state only, taken from the top two bits: 128 and 0 read OK, 64
// reads EOL, and 192 reads ERI whatever the low bits hold, as 192 | 12 shows.
TEST(PanelDual, BatteryVoltageAndState) {
    struct Case {
        std::int16_t model;
        std::uint8_t byte30;
        const char* text;
        Rgb colour;
    } cases[] = {
        {6, 52, "2.75 V", kGreen},    {6, 37, "2.43 ERI", kBlue}, {6, 36, "2.39 ERI", kBlue},
        {6, 32, "2.32 EOL", kRed},    {7, 52, "2.71 V", kGreen},  {8, 44, "2.53 V", kGreen},
        {7, 43, "2.51 ERI", kBlue},   {8, 33, "2.33 ERI", kBlue}, {7, 32, "2.31 EOL", kRed},
        {5, 128, "OK", kGreen},       {10, 0, "OK", kGreen},      {5, 64, "EOL", kRed},
        {10, 192 | 12, "ERI", kBlue},
    };
    for (const Case& c : cases) {
        PanelRun run = dual(c.model, 8);
        run.image[30] = c.byte30;
        refreshPanel(run, factsFor(c.model, 100));
        EXPECT_EQ(caption(run, "bats"), c.text) << c.model << " " << int(c.byte30);
        EXPECT_EQ(ctl(run, "bats").colour, c.colour) << c.model << " " << int(c.byte30);
    }
    PanelRun none = dual(7, 8);
    // With no second argument to factsFor there is no battery reading to show: the caption becomes
    // dashes and the voltage already held stays as it was.
    none.battVolts = 2.6;
    refreshPanel(none, factsFor(7));
    EXPECT_EQ(caption(none, "bats"), "---");
    EXPECT_EQ(none.battVolts, 2.6);
    RefreshFacts eri = factsFor(7, 4321);
    // This flag overrides the voltage text, and its ERI is red, unlike the blue ERI worked out
    // from the battery byte.
    eri.startupEriPacer = true;
    PanelRun atEri = dual(7, 8);
    refreshPanel(atEri, eri);
    EXPECT_EQ(caption(atEri, "bats"), "ERI");
    EXPECT_EQ(ctl(atEri, "bats").colour, kRed);
}

TEST(PanelDual, StatusMessagesInOrderOncePerImage) {
    PanelRun seven = dual(7, 8);
    seven.image[27] = 64;
    // Byte 30 carries two noise bits above the battery code. The refresh reports them and clears
    // them, so 232 becomes 40, and the second refresh has nothing left to announce. The magnet
    // message is shown but does not enter the log text.
    seven.image[30] = 128 | 64 | 40;
    refreshPanel(seven, factsFor(7, 100));
    EXPECT_EQ(seven.messages, (std::vector<std::string>{"Magnet Switch On", "V Noise Detected", "A Noise Detected"}));
    EXPECT_EQ(seven.logMsg, "(V Noise)(A Noise)");
    EXPECT_EQ(seven.image[30], 40);
    seven.messages.clear();
    refreshPanel(seven, factsFor(7, 100));
    EXPECT_TRUE(seven.messages.empty());

    PanelRun ten = dual(10, 8);
    // On model 10 the noise bits are the low two, and the atrial message comes first. Clearing
    // them must leave bit 7 alone, because the top bits hold the battery state.
    ten.image[30] = 3 | 128;
    refreshPanel(ten, factsFor(10, 100));
    EXPECT_EQ(ten.messages, (std::vector<std::string>{"A Noise Detected", "V Noise Detected"}));
    EXPECT_EQ(ten.logMsg, "(A Noise)(V Noise)");
    EXPECT_EQ(ten.image[30], 128);
}

TEST(PanelDual, PolarityCaptionsComeFromTheFields) {
    PanelRun five = dual(5, 8);
    // Stale text is planted so that the test fails if the refresh leaves an old caption standing
    // instead of rebuilding it from fpol1.
    five.view.at("fpol(1)").caption = "left by another pacemaker";
    five.working.fpol1 = 1;
    five.working.fpol2 = 0;
    five.working.fpol3 = 1;
    refreshPanel(five, factsFor(5, 100));
    EXPECT_EQ(caption(five, "fpol(1)"), "Sens Bi");
    EXPECT_EQ(caption(five, "fpol(2)"), "A Uni");
    EXPECT_EQ(caption(five, "fpol(3)"), "Bi");
    PanelRun six = dual(6, 8);
    six.working.fpol3 = 0;
    six.working.lbiv = kTrue;
    refreshPanel(six, factsFor(6, 100));
    EXPECT_EQ(caption(six, "fpol(3)"), "V Uni");
    EXPECT_EQ(caption(six, "lbiv"), "ON");
    for (const char* f : {"falv", "v2a", "FV2PW"}) EXPECT_TRUE(shown(six, f)) << f;
}

// One field can feed two captions: lrbpm code 20 gives 70 BPM and also 60000 / 70 = 857 ms, with
// the fraction dropped. Texts are matched exactly, including leading blanks and whether a zero
// stands before the point, as in " .07 ms" against "0.1 ms".
TEST(PanelDualRate, CaptionsByCode) {
    const CaptionCase cases[] = {
        {ParamField::lrbpm, 20, "lrbpm", " 70 BPM"}, {ParamField::lrbpm, 20, "lrms", " 857 ms"},
        {ParamField::lrbpm, 0, "lrms", " 2000 ms"},  {ParamField::lp, 0, "lp", " .07 ms"},
        {ParamField::lp, 1, "lp", "0.1 ms"},         {ParamField::lp, 8, "lp", "0.8 ms"},
        {ParamField::lp, 9, "lp", " .9 ms"},         {ParamField::lp, 12, "lp", " 1.2 ms"},
        {ParamField::lstt, 0, "lstt", " .2 mV"},     {ParamField::lstt, 3, "lstt", " 1.4 mV"},
        {ParamField::lstt, 4, "lstt", " 2.2 mV"},    {ParamField::lstv, 0, "lstv", " .5 mV"},
        {ParamField::lam, 31, "lam", "5.0 V"},       {ParamField::lam, 32, "lam", "5.6 V"},
        {ParamField::lam, 35, "lam", "7.5 V"},       {ParamField::lbp, 0, "lbp", " 21ms"},
        {ParamField::lurr, 10, "lurr", " 100 BPM"},
    };
    expectCaptions(12, 8, cases);
}

// The lhy control serves two kinds of hysteresis. In mode 0 its caption comes from the lhy field
// in bpm; in mode 8 it comes from lhyav in ms, and the unused lhy field is reset to 0.
TEST(PanelDualRate, HysteresisKindByMode) {
    PanelRun vvi = dual(12, 0);
    vvi.working.lhy = 2;
    refreshPanel(vvi, factsFor(12, 100));
    EXPECT_EQ(caption(vvi, "Frhys"), "Hysteresis");
    EXPECT_EQ(caption(vvi, "lhy"), " 8 bpm");
    EXPECT_TRUE(enabled(vvi, "Hsrch"));

    PanelRun ddd = dual(12, 8);
    ddd.working.lhyav = 2;
    ddd.working.lhy = 3;
    refreshPanel(ddd, factsFor(12, 100));
    EXPECT_EQ(caption(ddd, "Frhys"), "AV Hysteresis");
    EXPECT_EQ(caption(ddd, "lhy"), " 20 ms");
    EXPECT_FALSE(ddd.rateHysOn);
    EXPECT_TRUE(ddd.avHysOn);
    EXPECT_EQ(ddd.working.lhy, 0);

    PanelRun voo = dual(12, 1);
    // All four fields start at 1 so that the sum shows each was cleared. VOO does not sense, so
    // hysteresis has nothing to act on.
    voo.working.lhy = voo.working.lhyav = voo.working.Hsrch = voo.working.Hsrchav = 1;
    refreshPanel(voo, factsFor(12, 100));
    EXPECT_EQ(voo.working.lhy + voo.working.lhyav + voo.working.Hsrch + voo.working.Hsrchav, 0);
    EXPECT_FALSE(shown(voo, "lhy"));
    EXPECT_FALSE(shown(voo, "Hsrch"));
}

TEST(PanelDualRate, GroupsOfferedByMode) {
    struct Case {
        std::int16_t mode;
        bool tachy, rateResponse, arcEnabled;
    } cases[] = {{8, true, false, false}, {14, true, true, true},   {16, false, true, false},
                 {17, false, true, true}, {0, false, false, false}, {23, false, true, false}};
    for (const Case& c : cases) {
        PanelRun run = dual(24, c.mode);
        // With RRupr at 20 the rate does not hold ARC back, so the mode alone decides the result.
        // Mode 16 shows that offering rate response is not enough to enable ARC.
        run.working.RRupr = 20;
        run.working.enatachy = 1;
        run.view.at("enatachy").checked = true;
        refreshPanel(run, factsFor(24, 100));
        EXPECT_EQ(shown(run, "frmAT"), c.tachy) << c.mode;
        // A mode without the tachycardia group also clears the setting, so a hidden control cannot
        // leave it on.
        EXPECT_EQ(run.working.enatachy, c.tachy ? 1 : 0) << c.mode;
        EXPECT_EQ(shown(run, "frmRR"), c.rateResponse) << c.mode;
        EXPECT_EQ(shown(run, "act"), c.rateResponse) << c.mode;
        EXPECT_EQ(enabled(run, "chkarc"), c.arcEnabled) << c.mode;
    }
    PanelRun slow = dual(12, 14);
    // One step below the 20 used above, mode 14 no longer enables ARC, and a flag that was already
    // on is switched off too.
    slow.working.RRupr = 19;
    slow.working.chkarc = kTrue;
    refreshPanel(slow, factsFor(12, 100));
    EXPECT_FALSE(enabled(slow, "chkarc"));
    EXPECT_EQ(slow.working.chkarc, kFalse);
}

TEST(PanelDualRate, OffAndAtrialModes) {
    // Mode 25 is OFF. The therapy controls disappear, but the mode control has to stay, or the
    // user could not choose another mode.
    PanelRun off = dual(12, 25);
    refreshPanel(off, factsFor(12, 100));
    for (const char* h :
         {"lrbpm",   "lam",  "lvm",  "lp",   "lvp",  "lstt", "lstv",   "lrpp", "lrvp", "fpol(1)", "fpol(2)",
          "fpol(3)", "lavi", "lav2", "lurr", "lur1", "lbp",  "lpvarp", "lhy",  "lbiv", "btAM"})
        EXPECT_FALSE(shown(off, h)) << h;
    EXPECT_TRUE(shown(off, "lmo"));
    EXPECT_TRUE(shown(off, "Fram"));
    PanelRun aai = dual(24, 4);
    refreshPanel(aai, factsFor(24, 100));
    EXPECT_FALSE(shown(aai, "btAM"));
    PanelRun vvi = dual(24, 0);
    // On model 24 the automatic measurement control depends on the mode, hidden in 4 and shown in
    // 0, and btAMV at 1 is enough for its caption to read ON. Model 12 lacks the whole group even
    // in mode 0.
    vvi.working.btAMV = 1;
    refreshPanel(vvi, factsFor(24, 100));
    EXPECT_TRUE(shown(vvi, "btAM"));
    EXPECT_EQ(caption(vvi, "btAM"), "ON");
    PanelRun twelve = dual(12, 0);
    refreshPanel(twelve, factsFor(12, 100));
    EXPECT_FALSE(shown(twelve, "FrmAM"));
    EXPECT_FALSE(shown(twelve, "AFCNT"));
}

TEST(PanelDualRate, BatteryAndStatus) {
    struct Case {
        std::uint8_t code;
        const char* text;
        Rgb colour;
    } cases[] = {{131, "2.53 V", kGreen},
                 {130, "2.51 ERI", kBlue},
                 {120, "2.32 EOL", kRed},
                 {119, "2.31 EOL", kRed},
                 {255, "313.65 V", kGreen}};
    for (const Case& c : cases) {
        PanelRun run = dual(12, 8);
        // This family keeps its battery code in byte 34, not byte 30. The state changes between
        // neighbouring codes: 131 is still green, while 130 is already ERI.
        run.image[34] = c.code;
        refreshPanel(run, factsFor(12, 100));
        EXPECT_EQ(caption(run, "bats"), c.text) << int(c.code);
        EXPECT_EQ(ctl(run, "bats").colour, c.colour) << int(c.code);
        EXPECT_EQ(run.scratch1, run.battVolts);
    }
    PanelRun run = dual(12, 8);
    run.image[21] = 128;
    // The noise bits share byte 19 with the mode byte, so 0x57 must come back as 0x54: clearing
    // the whole byte would lose the mode. Byte 21 held only the magnet bit and ends at 0.
    run.image[19] = 3 | 0x54;
    refreshPanel(run, factsFor(12, 100));
    EXPECT_EQ(run.messages, (std::vector<std::string>{"Magnet Switch On", "V Noise Detected", "A Noise Detected"}));
    EXPECT_EQ(run.logMsg, "(V Noise)(A Noise)");
    EXPECT_EQ(run.image[19], 0x54);
    EXPECT_EQ(run.image[21], 0);
}
