// The newer family's panels: dual-chamber and resynchronisation (21, 28)
// and single-chamber (16, 19).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panel/panel_engine.h"
#include "panel_test_support.h"

using namespace panel_test;

namespace {

// Drives refreshPanel for models 16, 19, 21 and 28 and checks both what it shows and what it
// writes back. A run starts from the model's defaults with a mode in working.lmo; the test then
// sets fields, boxes or status bits, refreshes, and reads captions, visibility, messages and the
// corrected working values from the same PanelRun. Because the refresh changes its own input,
// cases take a fresh run. The mode has to be set before the refresh, as it decides which features
// stay enabled and which stored values are forced to zero.
PanelRun newer(std::int16_t model, std::int16_t mode) {
    PanelRun run = defaultsRun(model);
    run.working.lmo = mode;
    return run;
}

std::set<std::string> enabledFeatures(const PanelRun& run) {
    std::set<std::string> on;
    for (const char* box : {"chkVSP", "chkAF", "chkNCAP", "chkPVC", "chkRtDrp"})
        if (enabled(run, box)) on.insert(box);
    return on;
}

}  // namespace

TEST(PanelNewerDual, OutcomePerMode) {
    const std::set<std::string> all = {"chkVSP", "chkAF", "chkNCAP", "chkPVC", "chkRtDrp"};
    struct Case {
        std::int16_t mode;
        const char* name;
        // The two hysteresis flags are never both true in this table, and a set flag does not
        // imply a visible button: VOO has rateHys and VVIR has avHys, yet lhy is hidden in both.
        bool rateHys, avHys, lhyShown, tachy;
        std::set<std::string> features;
    } cases[] = {
        {0, "VVI", true, false, true, false, {"chkRtDrp"}},
        {1, "VOO", true, false, false, false, {}},
        {2, "VVT", true, false, true, false, {}},
        {3, "OVO", false, false, false, false, {}},
        {4, "AAI", true, false, true, false, {"chkRtDrp"}},
        {8, "DDD", false, true, true, true, all},
        {9, "VDD", false, true, true, true, {"chkVSP", "chkAF", "chkPVC", "chkRtDrp"}},
        {10, "DOO", false, false, false, false, {}},
        {11, "DDI", false, true, true, false, {"chkVSP"}},
        {12, "ODO", false, false, false, false, {}},
        {13, "DVI", false, true, true, false, {"chkVSP"}},
        {14, "DDDR", false, true, true, true, {"chkVSP", "chkAF", "chkNCAP", "chkPVC"}},
        {16, "DOOR", false, true, false, false, {}},
        {19, "VVIR", false, true, false, false, {}},
        {25, "OFF", false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        PanelRun run = newer(28, c.mode);
        refreshPanel(run, factsFor(28, 100));
        EXPECT_EQ(caption(run, "lmo"), c.name);
        EXPECT_EQ(run.rateHysOn, c.rateHys) << c.name;
        EXPECT_EQ(run.avHysOn, c.avHys) << c.name;
        EXPECT_EQ(shown(run, "lhy"), c.lhyShown) << c.name;
        EXPECT_EQ(shown(run, "frmAT"), c.tachy) << c.name;
        EXPECT_EQ(enabledFeatures(run), c.features) << c.name;
        // Hiding the tachy frame is not enough: the stored enatachy must drop to 0 too, or a
        // therapy nobody can see would remain in the working set.
        if (!c.tachy) {
            EXPECT_EQ(run.working.enatachy, 0) << c.name;
            EXPECT_EQ(caption(run, "atrigrt"), "--") << c.name;
            EXPECT_FALSE(enabled(run, "atrigrt")) << c.name;
        }
    }
}

TEST(PanelNewerDual, CaptionsByCode) {
    // Texts must match to the character, and the spacing is uneven within one table: lp code 8
    // reads "0.8 ms", code 9 " .9 ms" with a leading blank. Rate code 20 feeds two controls, 70
    // BPM on lrbpm and 60000 / 70 = 857 ms on lrms.
    const CaptionCase cases[] = {
        {ParamField::lp, 0, "lp", " .07 ms"},       {ParamField::lp, 5, "lp", "0.5 ms"},
        {ParamField::lp, 8, "lp", "0.8 ms"},        {ParamField::lp, 9, "lp", " .9 ms"},
        {ParamField::lp, 10, "lp", " 1 ms"},        {ParamField::lp, 15, "lp", " 1.5 ms"},
        {ParamField::lstt, 0, "lstt", " .2 mV"},    {ParamField::lstt, 3, "lstt", " 1.4 mV"},
        {ParamField::lstt, 15, "lstt", " 6.4 mV"},  {ParamField::lstv, 0, "lstv", " .5 mV"},
        {ParamField::lstv, 15, "lstv", " 16 mV"},   {ParamField::lrbpm, 20, "lrbpm", " 70 BPM"},
        {ParamField::lrbpm, 20, "lrms", " 857 ms"}, {ParamField::lurr, 10, "lurr", " 100 BPM"},
        {ParamField::lbp, 2, "lbp", " 52ms"},       {ParamField::lam, 0, "lam", " .2 V"},
        {ParamField::lam, 15, "lam", " 3.5 V"},     {ParamField::lam, 31, "lam", " 7.5 V"},
        {ParamField::lrpp, 2, "lrpp", " 250 ms"},   {ParamField::lavi, 2, "lavi", " 50 ms"},
    };
    expectCaptions(28, 8, cases);
}

TEST(PanelNewerDual, BiventricularAndRateDropExcludeEachOther) {
    PanelRun biv = newer(21, 8);
    biv.working.lbiv = kTrue;
    biv.working.btrtdrp = 1;
    biv.working.lalvi = 3;
    biv.working.btlvPol = 2;
    biv.working.Lv2a = 15;
    // Both features are stored as on, so the fields cannot settle the conflict. The box checked
    // beforehand does: here chkBiv wins and btrtdrp is cleared, while the drop run below checks
    // chkRtDrp and loses lbiv instead.
    biv.view.at("chkBiv").checked = true;
    refreshPanel(biv, factsFor(21, 100));
    EXPECT_TRUE(shown(biv, "v2a"));
    EXPECT_TRUE(shown(biv, "FV2PW"));
    EXPECT_TRUE(ctl(biv, "chkBiv").checked);
    EXPECT_FALSE(enabled(biv, "chkRtDrp"));
    EXPECT_EQ(biv.working.btrtdrp, 0);
    EXPECT_EQ(caption(biv, "Fravd"), "AVI (P/S/V-V Del)");
    EXPECT_EQ(caption(biv, "ldyavi"), " 30ms");
    EXPECT_EQ(caption(biv, "btlvPol"), "LtR");
    // The text has no blank before the unit, unlike lam, where code 15 reads " 3.5 V". The long
    // text carries the same string.
    EXPECT_EQ(caption(biv, "Lv2a"), " 3.5V");
    EXPECT_EQ(biv.longTexts.lvamp, " 3.5V");
    EXPECT_EQ(ctl(biv, "Lv2a").width, 40);

    // In VVI the mode overrides both the stored flag and the checked box, and the dependent
    // chkLvFst is cleared as well.
    PanelRun vvi = newer(21, 0);
    vvi.working.lbiv = kTrue;
    vvi.working.chkLvFst = 1;
    vvi.view.at("chkBiv").checked = true;
    refreshPanel(vvi, factsFor(21, 100));
    EXPECT_FALSE(shown(vvi, "v2a"));
    EXPECT_FALSE(ctl(vvi, "chkBiv").checked);
    EXPECT_EQ(vvi.working.chkLvFst, 0);

    PanelRun drop = newer(21, 8);
    drop.working.btrtdrp = 1;
    drop.working.lbiv = kTrue;
    drop.view.at("chkRtDrp").checked = true;
    refreshPanel(drop, factsFor(21, 100));
    EXPECT_FALSE(enabled(drop, "chkBiv"));
    EXPECT_EQ(drop.working.lbiv, kFalse);
    EXPECT_EQ(drop.working.btrtdrp, 1);

    // Same mode as the first run but model 28: the model alone rules the feature out, so a stored
    // lbiv is reset.
    PanelRun hc = newer(28, 8);
    hc.working.lbiv = kTrue;
    refreshPanel(hc, factsFor(28, 100));
    EXPECT_FALSE(shown(hc, "chkBiv"));
    EXPECT_EQ(hc.working.lbiv, kFalse);
}

TEST(PanelNewerDual, RateDropFramesAndCaptions) {
    PanelRun run = newer(28, 0);
    run.working.btrtdrp = 1;
    run.working.btrtdrate = 10;
    run.working.btrtdprd = 3;
    // Code 4 reads "5 Beats", one more than the code. The other codes are family specific too: 64
    // BPM is btrtdup code 17 here but code 16 on model 9.
    run.working.btrtddt1 = 4;
    run.working.btrtdup = 17;
    run.view.at("frmrtddt").height = 50;
    run.view.at("frmrtddt").top = 0;
    // The refresh also lays out the frames from these positions. frmrtddt moves to the top of
    // Fpolarity, 200, and frmrtdlmt goes below it at 200 + 50 + 3 = 253, so the frame height has
    // to be set before the refresh.
    run.view.at("Fpolarity").top = 200;
    refreshPanel(run, factsFor(28, 100));
    EXPECT_EQ(caption(run, "btrtdrate"), "100 BPM");
    EXPECT_EQ(caption(run, "btrtdprd"), " 120 Beats");
    EXPECT_EQ(caption(run, "btrtddt1"), "5 Beats");
    EXPECT_EQ(caption(run, "btrtdup"), " 64 BPM");
    for (const char* f : {"frmrtdrate", "frmrtdlmt", "frmrtddt"}) EXPECT_TRUE(shown(run, f)) << f;
    EXPECT_EQ(ctl(run, "frmrtddt").top, 200);
    EXPECT_EQ(ctl(run, "frmrtdlmt").top, 253);
}

TEST(PanelNewerDual, NightRateAndVsp) {
    PanelRun night = newer(28, 0);
    night.working.chkNite = 1;
    // Night rate and rate drop exclude each other. With both stored, night rate wins and btrtdrp
    // is cleared.
    night.working.btrtdrp = 1;
    night.working.butNiteRT = 15;
    night.working.butNitehrs = 22;
    night.working.butNitemin = 2;
    refreshPanel(night, factsFor(28, 100));
    EXPECT_FALSE(enabled(night, "chkRtDrp"));
    EXPECT_EQ(night.working.btrtdrp, 0);
    EXPECT_EQ(caption(night, "butNiteRT"), " 60");
    EXPECT_EQ(caption(night, "butNitehrs"), " 22");
    EXPECT_EQ(caption(night, "butNitemin"), " 30");
    PanelRun day = newer(28, 0);
    refreshPanel(day, factsFor(28, 100));
    for (const char* b : {"butNiteRT", "butNitehrs", "butNitemin", "butDayhrs", "butDaymin"}) {
        EXPECT_EQ(caption(day, b), "-") << b;
        EXPECT_FALSE(enabled(day, b)) << b;
    }
    EXPECT_FALSE(enabled(day, "chkSwdayrt"));

    // In DDD and DDI, btAMA needs VSP, so the refresh switches chkVSP on and reports it. Comparing
    // the whole message list also proves the notice appears once.
    for (std::int16_t mode : {8, 11}) {
        PanelRun vsp = newer(28, mode);
        vsp.working.btAMA = 1;
        vsp.working.chkVSP = 0;
        refreshPanel(vsp, factsFor(28, 100));
        EXPECT_EQ(vsp.messages, std::vector<std::string>{"VSP will be ON"}) << mode;
        EXPECT_EQ(vsp.working.chkVSP, 1);
    }
    // VDD resolves it the other way: btAMA itself is dropped.
    PanelRun vdd = newer(28, 9);
    vdd.working.btAMA = 1;
    refreshPanel(vdd, factsFor(28, 100));
    EXPECT_EQ(vdd.working.btAMA, 0);
}

TEST(PanelNewerDual, BatteryStatusAndMri) {
    // The rows sit on both sides of each limit: 131 is still green and 130 is ERI, 121 is still
    // ERI and 120 is EOL.
    struct Case {
        std::int16_t code;
        const char* text;
        Rgb colour;
    } cases[] = {{131, "2.53 V", kGreen},
                 {130, "2.51 ERI", kBlue},
                 {121, "2.34 ERI", kBlue},
                 {120, "2.32 EOL", kRed},
                 {255, "313.65 V", kGreen}};
    for (const Case& c : cases) {
        PanelRun run = newer(28, 8);
        run.battCode = c.code;
        refreshPanel(run, factsFor(28, 100));
        EXPECT_EQ(caption(run, "bats"), c.text) << c.code;
        EXPECT_EQ(ctl(run, "bats").colour, c.colour) << c.code;
    }
    PanelRun status = newer(28, 8);
    // Three bits give three messages, but the magnet bit stays out of the log text. The status is
    // zeroed afterwards so that a later refresh does not report it again.
    status.pacerStatus = 128 | 1 | 2;
    refreshPanel(status, factsFor(28, 100));
    EXPECT_EQ(status.messages, (std::vector<std::string>{"Magnet Switch On", "V Noise Detected", "A Noise Detected"}));
    EXPECT_EQ(status.logMsg, "(V Noise)(A Noise)");
    EXPECT_EQ(status.pacerStatus, 0);

    PanelRun mri = newer(28, 8);
    refreshPanel(mri, factsFor(28, 100));
    // The copy has to follow a first refresh. Taken earlier, it could differ from working in
    // values the refresh forces, and changePending would no longer prove that MRI alone raised it.
    mri.programmed = programmedFormOf(mri.working);
    mri.working.MRI = kTrue;
    refreshPanel(mri, factsFor(28, 100));
    EXPECT_TRUE(ctl(mri, "MRI").checked);
    EXPECT_EQ(mri.changePending, 1);
}

TEST(PanelNewerSingle, SecondRowShowsTheChamber) {
    // VVI and AAI must look the same: the one chamber uses the second row of controls whichever it
    // is, and the frame captions carry no chamber letter.
    for (std::int16_t mode : {0, 4}) {
        PanelRun run = newer(16, mode);
        refreshPanel(run, factsFor(16, 100));
        for (const char* s : {"lvm", "lvp", "lstv", "lrvp", "fpol(3)", "fpol(1)"}) EXPECT_TRUE(shown(run, s)) << s;
        for (const char* h : {"lam", "lp", "lstt", "lrpp", "lavi", "lav2", "lbp", "lpvarp", "lurr", "lur1", "Fram",
                              "Frpw", "Frsen", "Frref", "Frblk", "chkBiv"})
            EXPECT_FALSE(shown(run, h)) << h;
        EXPECT_EQ(caption(run, "frvm"), "Amp");
        EXPECT_EQ(caption(run, "Frvsen"), "Sens");
        EXPECT_EQ(caption(run, "Frvref"), "Refractory");
        EXPECT_EQ(run.working.chkVSP + run.working.chkAF + run.working.chkNCAP + run.working.chkPVC, 0);
        EXPECT_EQ(run.working.btAMA, 0);
        EXPECT_TRUE(caption(run, "fpol(3)") == "P Bi" || caption(run, "fpol(3)") == "P Uni");
    }
}

TEST(PanelNewerSingle, ModeGroups) {
    PanelRun vvir = newer(19, 19);
    // Being in a rate responsive mode does not keep chkarc; with this sensor rate the stored flag
    // is cleared.
    vvir.working.RRupr = 19;
    vvir.working.chkarc = kTrue;
    refreshPanel(vvir, factsFor(19, 100));
    EXPECT_FALSE(enabled(vvir, "chkarc"));
    EXPECT_EQ(vvir.working.chkarc, kFalse);
    EXPECT_TRUE(shown(vvir, "act"));
    EXPECT_TRUE(shown(vvir, "frmRR"));
    EXPECT_FALSE(shown(vvir, "lhy"));
    EXPECT_FALSE(shown(vvir, "Hsrch"));
    EXPECT_EQ(caption(vvir, "Frhys"), "Hysteresis");

    // VVT is the mode that brings lurr back, hidden in VVI and AAI above, and it forces rate drop
    // off.
    PanelRun vvt = newer(16, 2);
    vvt.working.lurr = 10;
    vvt.working.btrtdrp = 1;
    refreshPanel(vvt, factsFor(16, 100));
    EXPECT_TRUE(shown(vvt, "lurr"));
    EXPECT_EQ(caption(vvt, "lurr"), " 100 BPM");
    EXPECT_FALSE(enabled(vvt, "chkRtDrp"));
    EXPECT_EQ(vvt.working.btrtdrp, 0);

    PanelRun ovo = newer(16, 3);
    refreshPanel(ovo, factsFor(16, 100));
    for (const char* h : {"lrbpm", "lrms", "lvm", "lvp", "fpol(3)", "btAM", "lhy"}) EXPECT_FALSE(shown(ovo, h)) << h;
    EXPECT_FALSE(ovo.rateHysOn);
    EXPECT_FALSE(enabled(ovo, "butLdMon"));

    // Hiding the feature frame must also clear what it held, so chkPVC is set first.
    PanelRun off = newer(16, 25);
    off.working.chkPVC = 1;
    refreshPanel(off, factsFor(16, 100));
    EXPECT_FALSE(shown(off, "frmFeatures"));
    EXPECT_FALSE(shown(off, "btAM"));
    EXPECT_EQ(off.working.chkPVC, 0);

    PanelRun hys = newer(16, 0);
    // Hysteresis code 5 means 20 bpm here but 10 bpm on model 25, so the tables cannot be shared.
    hys.working.lhy = 5;
    refreshPanel(hys, factsFor(16, 100));
    EXPECT_EQ(caption(hys, "lhy"), " 20 bpm");
    EXPECT_TRUE(enabled(hys, "Hsrch"));
}

TEST(PanelNewerSingle, NoiseHasNoChamberLetter) {
    PanelRun run = newer(19, 0);
    // Two noise bits still give two messages, now identical. The missing letter leaves its blank
    // behind, hence "( Noise)".
    run.pacerStatus = 3;
    refreshPanel(run, factsFor(19, 100));
    EXPECT_EQ(run.messages, (std::vector<std::string>{"Noise Detected", "Noise Detected"}));
    EXPECT_EQ(run.logMsg, "( Noise)( Noise)");
    PanelRun magnet = newer(16, 0);
    // 129 is 128 + 1, the magnet bit plus one noise bit; again the log text takes the noise alone.
    magnet.pacerStatus = 129;
    refreshPanel(magnet, factsFor(16, 100));
    EXPECT_EQ(magnet.messages, (std::vector<std::string>{"Magnet Switch On", "Noise Detected"}));
    EXPECT_EQ(magnet.logMsg, "( Noise)");
}

TEST(PanelNewerSingle, ModelSixteenHasNoNightRate) {
    PanelRun run = newer(16, 0);
    // The value and the box both ask for night rate, so the result shows the model overruling
    // them.
    run.working.chkNite = 1;
    run.view.at("butNight").checked = true;
    refreshPanel(run, factsFor(16, 100));
    EXPECT_FALSE(shown(run, "frmNight"));
    EXPECT_FALSE(shown(run, "frmNitePara"));
    EXPECT_EQ(run.working.chkNite, 0);
    EXPECT_EQ(caption(run, "butNiteRT"), "-");
}
