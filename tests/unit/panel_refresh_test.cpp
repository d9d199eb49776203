// The refresh around the screens: serial label, model texts, the pending
// mark, the unknown models and the forced values that re-enter it.
#include <gtest/gtest.h>

#include "panel/panel_engine.h"
#include "panel_test_support.h"

using namespace panel_test;

// Checks what refreshPanel does around the value screens: the labels chosen from model and serial,
// the pending mark, the reduced panel for codes it does not know, and values it forces while
// running. State moves through one PanelRun, where working is compared with programmed and the
// outcome lands in the view, the window caption and the flags. Tests that refresh twice depend on
// the order, since the second pass must correct what the first one left. Some runs begin with a
// model's defaults, others with an empty PanelRun.
TEST(PanelRefresh, SerialLabelCarriesTheModelLetter) {
    struct Case {
        std::int16_t model;
        const char* sno;
    } cases[] = {{28, "C 20000"}, {21, "T 20000"}, {19, "R 20000"}, {16, "P 20000"}, {25, " 20000"}, {5, " 20000"}};
    for (const Case& c : cases) {
        PanelRun run = defaultsRun(c.model);
        refreshPanel(run, factsFor(c.model, 20000));
        EXPECT_EQ(caption(run, "sno"), c.sno) << c.model;
    }
}

TEST(PanelRefresh, ModelTextsFollowModelAndSerial) {
    struct Case {
        std::int16_t model;
        std::int32_t serial;
        const char* label;
    } cases[] = {{2, 12000, "Ysmer"},  {2, 20000, "Trevane +"}, {11, 15000, "Trevane +"}, {11, 14999, "Ysmer"},
                 {11, 20000, "Ysmer"}, {28, 100, "Halvor-DR+"}, {6, 100, "Parvex"}};
    // The serial can change the label within one model. Model 11 gets its second label at 15000
    // but not at 14999 or at 20000, so that range is closed at both ends; model 2 has switched by
    // 20000.
    for (const Case& c : cases) {
        PanelRun run = defaultsRun(c.model);
        refreshPanel(run, factsFor(c.model, c.serial));
        EXPECT_EQ(caption(run, "model"), c.label) << c.model << " " << c.serial;
    }
}

TEST(PanelRefresh, PendingChangeMarksProgramAndCaptionOnce) {
    PanelRun run = defaultsRun(25);
    refreshPanel(run, factsFor(25));
    run.programmed = programmedFormOf(run.working);  // as after programming what is shown
    // Set to true so that its reset by a pending change becomes visible.
    run.sessionSaved = true;
    run.working.lrbpm = 20;
    refreshPanel(run, factsFor(25));
    EXPECT_TRUE(ctl(run, "tbLvprg").marked);
    // An exact match, so a second star would fail too.
    EXPECT_EQ(run.windowCaption, "Trevane-R Single Chamber Rate Responsive Pacemaker  *");
    EXPECT_FALSE(run.sessionSaved);
    EXPECT_EQ(ctl(run, "lrbpm").colour, kBlue);
    // Back to the programmed value: caption written anew, no star.
    run.working.lrbpm = run.programmed.lrbpm;
    // Set again by hand, because the refresh is expected to clear this flag on a change and
    // otherwise leave it alone.
    run.sessionSaved = true;
    refreshPanel(run, factsFor(25));
    EXPECT_FALSE(ctl(run, "tbLvprg").marked);
    EXPECT_EQ(run.windowCaption.find("*"), std::string::npos);
    EXPECT_TRUE(run.sessionSaved);
    EXPECT_EQ(ctl(run, "lrbpm").colour, kBlack);
}

TEST(PanelRefresh, ModelZeroAndUnknownCodesReduceThePanel) {
    // Model 0 and an unlisted code such as 14 take different paths: 0 reports "Unknown Pacemaker"
    // and switches the commands off, 14 reports "Unknown Model", hides controls and clears the
    // stored night rate.
    PanelRun zero;
    refreshPanel(zero, factsFor(0));
    EXPECT_EQ(caption(zero, "model"), "Unknown Model");
    EXPECT_EQ(zero.windowCaption, "Unknown Model");
    EXPECT_EQ(caption(zero, "sno"), "-----");
    EXPECT_EQ(zero.messages, std::vector<std::string>{"Unknown Pacemaker"});
    EXPECT_TRUE(zero.commandsOff);
    EXPECT_EQ(zero.image[30], 128);

    PanelRun unknown;
    unknown.working.chkNite = 1;
    refreshPanel(unknown, factsFor(14));
    EXPECT_EQ(caption(unknown, "bats"), "--");
    EXPECT_EQ(unknown.messages, std::vector<std::string>{"Unknown Model"});
    for (const char* hidden : {"lvm", "frvm", "Frblk", "PVARP", "fdyavi", "Fravd", "lurr", "lur1"})
        EXPECT_FALSE(shown(unknown, hidden)) << hidden;
    EXPECT_TRUE(shown(unknown, "rst"));
    EXPECT_EQ(unknown.working.chkNite, 0);
}

TEST(PanelRefresh, ModelOneKeepsItsTextsAndHidesTheNightGroups) {
    PanelRun run;
    // Both texts are planted beforehand; model 1 must leave them as they are and still hide the
    // groups and clear chkSwdayrt.
    run.windowCaption = "Unknown Model";
    run.view.at("model").caption = "kept";
    run.working.chkSwdayrt = 1;
    run.programmed.chkSwdayrt = 1;
    refreshPanel(run, factsFor(1));
    EXPECT_EQ(run.windowCaption, "Unknown Model");
    EXPECT_EQ(caption(run, "model"), "kept");
    for (const char* f : {"frmatachy", "frmAT", "frmNight", "frmNitePara"}) EXPECT_FALSE(shown(run, f));
    EXPECT_EQ(run.working.chkSwdayrt, 0);
    EXPECT_TRUE(run.messages.empty());
}

TEST(PanelRefresh, BlankDotsTouchesOnlyTheCommonButtons) {
    PanelView view;
    view.at("lmo").caption = "VVI";
    showDotsOnValues(view);
    EXPECT_EQ(view.at("lrbpm").caption, "......");
    EXPECT_EQ(view.at("lpvarp").caption, "......");
    EXPECT_EQ(view.at("lmo").caption, "VVI");
    // A null result means the control was not even created, so writing the dots does not add model
    // specific buttons to the view.
    EXPECT_EQ(view.find("lalvi"), nullptr);
}

TEST(PanelRefresh, ForcedValuesAreMarkedWithinTheSameRefreshWhenABoxReenters) {
    // Model 28 in VVI: A-tachy therapy unchecked by the mode, which stores 0
    // and refreshes again; the forced field then shows its blue mark.
    PanelRun run = defaultsRun(28);
    run.working.enatachy = 1;
    run.programmed.enatachy = 1;
    // Working value, programmed value and box agree at the start, so the blue mark can come only
    // from the refresh itself. The box must begin checked, because unchecking it causes the second
    // pass.
    run.view.at("enatachy").checked = true;
    run.working.lmo = 0;
    refreshPanel(run, factsFor(28, 1000));
    EXPECT_EQ(run.working.enatachy, 0);
    EXPECT_FALSE(ctl(run, "enatachy").checked);
    EXPECT_EQ(ctl(run, "enatachy").colour, kBlue);
    EXPECT_EQ(caption(run, "atrigrt"), "--");
}

TEST(PanelRefresh, EveryCodeOutsideItsTableGivesAPlaceholder) {
    // Images are outside input: no code may index past a table, and the
    // refresh must run to its end for every model and any code.
    for (std::int16_t model : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 19, 21, 24, 25, 27, 28, 29, 30}) {
        // A negative code, two byte-sized ones and the largest 16-bit value.
        for (std::int16_t code : {-1, 63, 255, 32767}) {
            PanelRun run = defaultsRun(model);
// Expands to one assignment per listed field, so a field added to the list is covered without
// touching the test. The mode lmo gets the bad code too.
#define PACER_SET_FIELD(name) run.working.name = code;
            PACER_PARAM_FIELDS(PACER_SET_FIELD)
#undef PACER_SET_FIELD
            run.battCode = code;
            refreshPanel(run, factsFor(model, 1234));
            EXPECT_FALSE(caption(run, "lmo").empty()) << model << " " << code;
            // The single-chamber families' battery is the decoder's.
            const bool panelBattery = model >= 5 && model != 9 && model != 11 && model != 13 && model < 25;
            // Of the models looped over, this leaves 5, 6, 7, 8, 10, 12, 16, 19, 21 and 24.
            if (panelBattery) {
                EXPECT_FALSE(caption(run, "bats").empty()) << model << " " << code;
            }
        }
    }
}

TEST(PanelRefresh, UnknownAfterKnownRewritesTheModelLabel) {
    PanelRun run = defaultsRun(25);
    refreshPanel(run, factsFor(25, 1000));
    EXPECT_EQ(caption(run, "model"), "Trevane-R");
    refreshPanel(run, factsFor(14, 1000));
    EXPECT_EQ(caption(run, "model"), "Unknown Model");
    // rfind with position 0 tests the beginning only, so a trailing change star is allowed.
    EXPECT_EQ(run.windowCaption.rfind("Unknown Model", 0), 0u);
}
