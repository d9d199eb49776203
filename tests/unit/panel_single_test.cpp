// The single-chamber panels, with and without rate response.
#include <gtest/gtest.h>

#include "panel/panel_engine.h"
#include "panel_test_support.h"

using namespace panel_test;

// Checks the single-chamber panels by setting mode, codes, serial or status bytes on a run with
// the model's defaults, refreshing, and reading the resulting texts and visibility. The first
// group covers models with rate response, the second those without. Captions depend on model and
// serial as well as on the code, so the tables name them together. Several tests refresh one run
// repeatedly, because hysteresis flag, status bits and visible frames carry over from one pass to
// the next and must be turned off again properly.
TEST(PanelSingleRate, StartUpModelShowsItsDefaults) {
    PanelRun run = defaultsRun(25);
    refreshPanel(run, factsFor(25));
    const std::pair<const char*, const char*> expected[] = {
        {"lmo", "VVI"},           {"lrbpm", " 60 BPM"},    {"lrms", " 1000 ms"}, {"lam", "5.0 V"},
        {"lp", "0.5 ms"},         {"lstt", " 1.5 mV"},     {"lrpp", " 320 ms"},  {"lurr", " 120 BPM"},
        {"fpol(3)", " pace Uni"}, {"fpol(1)", "Sens Uni"}, {"RRupr", " 120"},    {"RRuptm", " 30"},
        {"RRdntm", " 5"},         {"RRslp", " 3"},         {"btAM", "OFF"},      {"Fram", "Amp"},
    };
    for (const auto& [name, text] : expected) EXPECT_EQ(caption(run, name), text) << name;
    // The default mode is VVI, which has no rate response, so the box is locked and its frames are
    // hidden, although the RR captions above are still filled in.
    EXPECT_FALSE(enabled(run, "chkarc"));
    EXPECT_EQ(run.working.chkarc, kFalse);
    EXPECT_FALSE(shown(run, "act"));
    EXPECT_FALSE(shown(run, "frmRR"));
    EXPECT_TRUE(shown(run, "FrmAM"));
    EXPECT_FALSE(shown(run, "lsii"));
    // The long texts carry the number without its unit, " 60" against " 60 BPM" on the button.
    EXPECT_EQ(run.longTexts.rate, " 60");
    EXPECT_EQ(run.longTexts.amp, "5.0");
    EXPECT_EQ(run.longTexts.pw, "0.5");
}

TEST(PanelSingleRate, CaptionsByCode) {
    struct Case {
        std::int16_t model;
        std::int32_t serial;
        ParamField field;
        std::int16_t code;
        const char* control;
        const char* text;
    } cases[] = {
        {25, 65535, ParamField::lrbpm, 19, "lrms", " 857 ms"}, {25, 65535, ParamField::lam, 31, "lam", "5.0 V"},
        {25, 65535, ParamField::lam, 32, "lam", "5.6 V"},      {25, 65535, ParamField::lam, 35, "lam", "7.5 V"},
        {25, 3389, ParamField::lstt, 2, "lstt", " 1.2 mV"},    {25, 3389, ParamField::lstt, 1, "lstt", " .8 mV"},
        {25, 3390, ParamField::lstt, 2, "lstt", " 2.5 mV"},    {13, 100, ParamField::lstt, 2, "lstt", " 2.5 mV"},
        {13, 100, ParamField::RRslp, 10, "RRslp", " 3"},       {13, 100, ParamField::RRslp, 110, "RRslp", " 16"},
    };
    // Serial and model select the table. Sensitivity code 2 on model 25 reads 1.2 mV at serial
    // 3389 and 2.5 mV from 3390, which model 13 shows even at serial 100. Rate code 19 gives 857
    // ms here, while the newer family needs code 20 for it.
    for (const Case& c : cases) {
        PanelRun run = defaultsRun(c.model);
        fieldRef(run.working, c.field) = c.code;
        refreshPanel(run, factsFor(c.model, c.serial));
        EXPECT_EQ(caption(run, c.control), c.text) << c.control << " " << c.code;
    }
}

TEST(PanelSingleRate, ArcFollowsTheSensorRateInRateResponsiveModes) {
    struct Case {
        std::int16_t mode, sensor;
        bool enabled;
    } cases[] = {{19, 43, false}, {19, 44, true}, {22, 50, true}, {20, 50, false}, {0, 50, false}};
    // The sensor limit lies between 43 and 44, and the mode has to fit as well: 50 is enough in
    // mode 22 but not in modes 20 or 0.
    for (const Case& c : cases) {
        PanelRun run = defaultsRun(25);
        run.working.lmo = c.mode;
        run.working.RRupr = c.sensor;
        // Stored as true in each case, so that the refresh has to clear it where the box is
        // disabled.
        run.working.chkarc = kTrue;
        refreshPanel(run, factsFor(25));
        EXPECT_EQ(enabled(run, "chkarc"), c.enabled) << c.mode << " " << c.sensor;
        EXPECT_EQ(run.working.chkarc, c.enabled ? kTrue : kFalse);
        EXPECT_EQ(shown(run, "act"), c.mode >= 19) << c.mode;
        EXPECT_EQ(shown(run, "frmRR"), c.mode >= 19 && c.mode < 25);
    }
}

TEST(PanelSingleRate, HysteresisFollowsTheFlagAndTheMode) {
    PanelRun run = defaultsRun(25);
    // The flag is set by hand here; the VOO step below must then switch it off.
    run.rateHysOn = true;
    run.working.lhy = 5;
    refreshPanel(run, factsFor(25));
    EXPECT_EQ(caption(run, "lhy"), " 10 bpm");
    EXPECT_TRUE(enabled(run, "Hsrch"));
    run.working.lmo = 1;  // VOO
    run.working.Hsrch = 1;
    refreshPanel(run, factsFor(25));
    EXPECT_FALSE(run.rateHysOn);
    EXPECT_EQ(run.working.Hsrch, 0);
    for (const char* hidden : {"lhy", "lstt", "lrpp", "fpol(1)", "Hsrch"}) EXPECT_FALSE(shown(run, hidden)) << hidden;
    // Returning to VVI does not bring hysteresis back: VOO cleared the flag, so the button reads
    // "OFF" and the search box stays disabled.
    run.working.lmo = 0;
    refreshPanel(run, factsFor(25));
    EXPECT_EQ(caption(run, "lhy"), "OFF");
    EXPECT_FALSE(enabled(run, "Hsrch"));
}

TEST(PanelSingleRate, OffHidesEveryValueButtonButAm) {
    PanelRun run = defaultsRun(25);
    run.working.lmo = 25;
    run.working.btAM = kTrue;
    refreshPanel(run, factsFor(25));
    // Mode 25 is named "OOO" on this family and "OFF" on model 28. The AM button also behaves
    // differently, staying visible here while model 16 hides it.
    EXPECT_EQ(caption(run, "lmo"), "OOO");
    for (const char* hidden : {"lrbpm", "lrms", "lam", "lp", "lhy", "lstt", "lrpp", "fpol(1)", "fpol(3)"})
        EXPECT_FALSE(shown(run, hidden)) << hidden;
    EXPECT_TRUE(shown(run, "btAM"));
    EXPECT_EQ(caption(run, "btAM"), "ON");
}

TEST(PanelSingleRate, StatusBitsAreReportedOnce) {
    PanelRun run = defaultsRun(25);
    // 9 | 4 is 13. The refresh reports the bits of 9 and removes them, while the unrelated 4 has
    // to survive, so the byte may not simply be zeroed.
    run.image[31] = 9 | 4;
    refreshPanel(run, factsFor(25, 4000));
    EXPECT_EQ(run.messages, (std::vector<std::string>{"Magnet Switch On", "Noise Detected"}));
    EXPECT_EQ(run.logMsg, "(Noise)");
    EXPECT_EQ(run.image[31], 4);
    // Emptied by hand, so that a message found after the next refresh must be a repeat.
    run.messages.clear();
    refreshPanel(run, factsFor(25, 4000));
    EXPECT_TRUE(run.messages.empty());
}

TEST(PanelSingleRate, MriDifferenceAloneMarksAChange) {
    PanelRun run = defaultsRun(27);
    refreshPanel(run, factsFor(27));
    // Taken after a refresh so that forced values are already in both sets and MRI is the sole
    // difference.
    run.programmed = programmedFormOf(run.working);
    run.working.MRI = kTrue;
    refreshPanel(run, factsFor(27));
    EXPECT_TRUE(ctl(run, "MRI").checked);
    EXPECT_EQ(run.changePending, 1);
}

TEST(PanelSingle, CaptionsFromTheValueTables) {
    struct Case {
        std::int16_t model;
        std::int32_t serial;
        std::int16_t mode, rate, hys, sens;
        const char* control;
        const char* text;
    } cases[] = {
        {2, 100, 0, 14, 0, 0, "lrbpm", " 60 BPM"}, {2, 100, 0, 14, 0, 0, "lrms", "1000 ms"},
        {2, 100, 0, 30, 0, 0, "lrbpm", " 93 BPM"}, {2, 100, 0, 30, 0, 0, "lrms", "648 ms"},
        {2, 100, 0, 14, 0, 0, "lsii", " 0 ms"},    {2, 100, 0, 14, 1, 0, "lsii", " 51 ms"},
        {2, 100, 0, 14, 2, 0, "lsii", " 100 ms"},  {2, 100, 0, 14, 3, 0, "lsii", " 150 ms"},
        {2, 100, 0, 14, 4, 0, "lsii", " 199 ms"},  {2, 100, 0, 8, 1, 0, "lsii", " 61 ms"},
        {2, 100, 0, 14, 1, 0, "lhy", "5 %"},       {9, 9000, 4, 14, 0, 2, "lstt", "0.5 mV"},
        {9, 9050, 0, 14, 0, 2, "lstt", "2.0 mV"},  {9, 9051, 0, 14, 0, 2, "lstt", "1.5 mV"},
    };
    // The interval captions are not simple arithmetic. At 93 BPM lrms reads 648 ms, whereas 60000
    // / 93 would give 645. The lsii steps at rate code 14 run 51, 100, 150, 199, not multiples of
    // 50, and hysteresis code 1 gives 61 at rate code 8, so both codes matter. On model 9 the
    // sensitivity for code 2 changes from 2.0 to 1.5 mV between serials 9050 and 9051.
    for (const Case& c : cases) {
        PanelRun run = defaultsRun(c.model);
        run.working.lmo = c.mode;
        run.working.lrbpm = c.rate;
        run.working.lhy = c.hys;
        run.working.lstt = c.sens;
        refreshPanel(run, factsFor(c.model, c.serial));
        EXPECT_EQ(caption(run, c.control), c.text) << c.control << " rate " << c.rate << " hys " << c.hys;
    }
}

TEST(PanelSingle, ModesHideTheirButtons) {
    // VOO paces without sensing, so the sensing and hysteresis buttons go and the rate stays. OVO
    // below is the reverse: pacing buttons go and sensitivity stays.
    PanelRun voo = defaultsRun(2);
    voo.working.lmo = 1;
    refreshPanel(voo, factsFor(2));
    for (const char* hidden : {"lhy", "lsii", "lstt", "lrpp", "fpol(1)"}) EXPECT_FALSE(shown(voo, hidden)) << hidden;
    EXPECT_TRUE(shown(voo, "lrbpm"));
    PanelRun ovo = defaultsRun(2);
    ovo.working.lmo = 3;
    refreshPanel(ovo, factsFor(2));
    for (const char* hidden : {"lrbpm", "lrms", "lam", "lp", "lhy", "lsii", "fpol(3)"})
        EXPECT_FALSE(shown(ovo, hidden)) << hidden;
    EXPECT_TRUE(shown(ovo, "lstt"));
}

TEST(PanelSingle, RateDropOrAutomaticPolaritySwitchOfModelNine) {
    PanelRun run = defaultsRun(9);
    // On model 9 the serial decides what this switch means: rate drop at 8999, automatic polarity
    // switching at 9000.
    run.working.btrtdrp = 1;
    run.working.btrtdrate = 0;
    run.working.btrtdprd = 1;
    // The two limits fit 32 plus twice the code: 16 gives 64 BPM and 10 gives 52. The btrtddt
    // codes read one beat higher than stored.
    run.working.btrtdup = 16;
    run.working.btrtdlo = 10;
    run.working.btrtddt1 = 2;
    run.working.btrtddt2 = 3;
    refreshPanel(run, factsFor(9, 8999));
    const std::pair<const char*, const char*> expected[] = {
        {"btrtdrate", "80 BPM"}, {"btrtdprd", " 60 Beats"}, {"btrtdup", " 64 BPM"}, {"btrtdlo", " 52 BPM"},
        {"btrtddt1", "3 Beats"}, {"btrtddt2", "4 Beats"},   {"btrtdrp", "ON"},
    };
    for (const auto& [name, text] : expected) EXPECT_EQ(caption(run, name), text) << name;
    for (const char* f : {"frmrtdrate", "frmrtdlmt", "frmrtddt", "frmrtdrp"}) EXPECT_TRUE(shown(run, f)) << f;
    // The same run is refreshed with btrtdrp still on, so the three frames made visible above must
    // be hidden again.
    refreshPanel(run, factsFor(9, 9000));
    EXPECT_EQ(caption(run, "frmrtdrp"), "Auto Pol SW");
    for (const char* f : {"frmrtdrate", "frmrtdlmt", "frmrtddt"}) EXPECT_FALSE(shown(run, f)) << f;
}

TEST(PanelSingle, StatusAndUpperRate) {
    PanelRun run = defaultsRun(11);
    run.pacerStatus = 192;
    // 200 is 128 + 64 + 8. The refresh takes out the two bits also set in pacerStatus, 192, and
    // leaves 8.
    run.image[29] = 200;
    run.working.lmo = 2;
    run.working.lurr = 11;
    refreshPanel(run, factsFor(11, 100));
    EXPECT_EQ(run.messages, (std::vector<std::string>{"Noise Detected", "Magnet Switch On"}));
    // Here the magnet goes into the log text and the noise does not, the opposite of model 25, and
    // the noise message comes first.
    EXPECT_EQ(run.logMsg, "(Magnet Switch On)");
    EXPECT_EQ(run.image[29], 8);
    EXPECT_EQ(run.pacerStatus, 0);
    EXPECT_EQ(caption(run, "lurr"), "120 BPM");
    EXPECT_TRUE(shown(run, "lurr"));
    PanelRun three = defaultsRun(3);
    // Without pacerStatus being set by the test, the same byte on model 3 has to come through
    // unchanged.
    three.image[29] = 200;
    three.working.fpol1 = 2;
    refreshPanel(three, factsFor(3, 100));
    EXPECT_EQ(three.image[29], 200);
    EXPECT_EQ(caption(three, "fpol(1)"), "Sens Uni");
}
