// Change marks: which controls turn blue for which changed field.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panel/panel_engine.h"
#include "panel_test_support.h"

namespace {

using panel_test::factsFor;

// Every control the marking coloured blue.
std::set<std::string> blueControls(const PanelRun& run) {
    std::set<std::string> blue;
    // Only kBlue counts, so a control left red looks unmarked here; tests that care about the
    // reset to black check that colour themselves.
    for (const auto& [name, c] : run.view.all())
        if (c.colour == kBlue) blue.insert(name);
    return blue;
}

// Runs the marking by itself, without refreshPanel. The two hysteresis flags therefore have to be
// passed in, since no refresh has derived them from the mode, and no value has been forced before
// the comparison.
PanelRun marked(std::int16_t model, const ParamSet& working, const ParamSet& programmed, bool rateHys = false,
                bool avHys = false) {
    PanelRun run;
    run.working = working;
    run.programmed = programmed;
    run.rateHysOn = rateHys;
    run.avHysOn = avHys;
    markChangedValues(run, factsFor(model));
    return run;
}

}  // namespace

TEST(PanelMarks, AfterSaveEverythingIsBlackAndNothingPending) {
    for (std::int16_t model : {2, 5, 6, 12, 16, 21, 25, 28}) {
        PanelRun run = panel_test::defaultsRun(model);
        run.view.at("lam").colour = kRed;  // whatever the last refresh left
        markChangedValues(run, factsFor(model));
        EXPECT_EQ(run.changePending, 0) << model;
        EXPECT_TRUE(blueControls(run).empty()) << model;
        // Red would slip past blueControls, so black is checked directly: the control of an
        // unchanged field is reset, not left alone.
        EXPECT_EQ(run.view.at("lam").colour, kBlack);
    }
}

// One field is changed per case and the whole set of blue controls is compared, so an extra mark
// fails as well as a missing one. Field and control names can cross: field lavi marks the control
// lav2, while field lav2 marks avi(0). MRI sets changePending without colouring a control.
TEST(PanelMarks, OneChangedFieldTurnsExactlyItsControlsBlue) {
    struct Case {
        ParamField field;
        std::int16_t value;
        std::set<std::string> blue;
    } cases[] = {
        {ParamField::lrbpm, 3, {"lrbpm", "lrms"}},
        {ParamField::lhy, 2, {"lhy", "lsii"}},
        {ParamField::lavi, 4, {"lavi", "lav2"}},
        {ParamField::lav2, 4, {"avi(0)"}},
        {ParamField::lbiv, kTrue, {"lbiv", "chkBiv"}},
        {ParamField::btrtdrp, 1, {"btrtdrp", "chkRtDrp"}},
        // Either measurement switch of the options dialog marks the AM button,
        // whatever the later row of the other switch finds.
        {ParamField::btAMA, 1, {"btAM"}},
        {ParamField::btAMV, 1, {"btAM"}},
        {ParamField::butLdMon, 1, {"butLdMon"}},
        // ldyavi also shows LV first and LV only (and stays blue for them).
        {ParamField::chkLvFst, 1, {"Fav.chkLvFst", "ldyavi"}},
        {ParamField::chkLVOnly, 1, {"Fav.chkLVOnly", "ldyavi"}},
        {ParamField::fpol2, 1, {"fpol(2)"}},
        {ParamField::enatachy, 1, {"enatachy"}},
        {ParamField::MRI, kTrue, {}},
    };
    for (const Case& c : cases) {
        ParamSet w;
        fieldRef(w, c.field) = c.value;
        const PanelRun run = marked(5, w, programmedFormOf(ParamSet{}));
        EXPECT_EQ(run.changePending, 1) << paramFieldName(c.field);
        EXPECT_EQ(blueControls(run), c.blue) << paramFieldName(c.field);
    }
}

TEST(PanelMarks, ReservedFieldLeavesNothingPending) {
    ParamSet w;
    // A plain comparison of the two sets would see this difference; the marking has to keep rsv41
    // out of changePending.
    w.rsv41 = 1;
    const PanelRun run = marked(28, w, ParamSet{});
    EXPECT_EQ(run.changePending, 0);
    EXPECT_TRUE(blueControls(run).empty());
}

TEST(PanelMarks, ConvertedFlagsCompareTrueWithOneAndFalseWithZero) {
    struct Case {
        std::int16_t working, programmed;
        bool changed;
    } cases[] = {{kTrue, 1, false}, {kFalse, 0, false}, {kTrue, 0, true}, {kFalse, 1, true}};
    for (const Case& c : cases) {
        ParamSet w, p;
        w.ldyavi = w.chkarc = c.working;
        p.ldyavi = p.chkarc = c.programmed;
        const PanelRun run = marked(12, w, p);
        // Two fields differ in the changed cases, yet 1 is expected: changePending is a flag, not
        // a count.
        EXPECT_EQ(run.changePending, c.changed ? 1 : 0);
        EXPECT_EQ(run.view.find("ldyavi")->colour, c.changed ? kBlue : kBlack);
        EXPECT_EQ(run.view.find("chkarc")->colour, c.changed ? kBlue : kBlack);
    }
}

TEST(PanelMarks, HysteresisButtonFollowsTheActiveKind) {
    ParamSet w, p;
    w.lhyav = 3;  // AV hysteresis changed
    w.lhy = 0;
    p.lhy = 2;  // rate hysteresis forced to 0 by the AV mode
    const PanelRun av = marked(28, w, p, false, true);
    EXPECT_EQ(av.view.find("lhy")->colour, kBlue);
    EXPECT_EQ(av.view.find("lsii")->colour, kBlue);  // row of the rate field
    // Now lhyav matches again while lhy still differs, 0 against 2. The button goes black but the
    // change stays pending, so a black button does not prove the rate field unchanged.
    w.lhyav = 0;
    const PanelRun same = marked(28, w, p, false, true);
    EXPECT_EQ(same.view.find("lhy")->colour, kBlack);  // the AV row decides
    EXPECT_EQ(same.changePending, 1);
}

// Two rows colour lam. With the field lam changed, the other row must not paint the control black
// again, unlike the hysteresis button, where one row overrules the other.
TEST(PanelMarks, AmplitudeStaysBlueWhenEitherOfItsRowsChanged) {
    ParamSet w;
    w.lam = 1;
    const PanelRun run = marked(7, w, ParamSet{});
    EXPECT_EQ(run.view.find("lam")->colour, kBlue);
    EXPECT_EQ(run.view.find("lvm")->colour, kBlack);
}

TEST(PanelMarks, RepeatedRunsGiveTheSameMarks) {
    ParamSet w;
    w.lurr = 7;
    PanelRun run = marked(21, w, ParamSet{});
    const auto first = blueControls(run);
    // The second pass starts from a view that already holds blue; marks must come from the fields,
    // without toggling.
    markChangedValues(run, factsFor(21));
    EXPECT_EQ(blueControls(run), first);
    EXPECT_EQ(run.changePending, 1);
}
