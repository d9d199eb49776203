/*
 * Checks the options dialog, which serves two purposes chosen by its first argument: 0 for the
 * lead monitor and 1 for automatic measurement. layoutOptions decides which boxes appear, how they
 * are ticked and what the label announces, and confirmOptions takes the two box states and returns
 * the changed parameters with an optional notice. For automatic measurement the model and mode
 * decide which chambers count. The label previews the amplitude limits that confirmation then
 * applies.
 */
#include <gtest/gtest.h>

#include "dialogs/options_dialog.h"

namespace {
TEST(OptionsDialog, LeadMonitorBoxesFollowTheFields) {
    ParamSet w;
    w.butLdMon = 1;
    const OptionsView v = layoutOptions(0, 28, w);
    EXPECT_EQ(v.caption, "Lead Monitor");
    EXPECT_EQ(v.chk1Caption, "Monitor Only");
    EXPECT_EQ(v.chk2Caption, "Auto Pol SW");
    EXPECT_TRUE(v.chk1Ticked);
    EXPECT_FALSE(v.chk2Ticked);
    EXPECT_FALSE(v.labelShown);
    // The two booleans are the first and second box as the user left them. Each overwrites its own
    // field, so unticking the first clears butLdMon although it was 1.
    const OptionsOutcome out = confirmOptions(0, 28, w, false, true);
    EXPECT_EQ(out.working.butLdMon, 0);
    EXPECT_EQ(out.working.chkAutoPol, 1);
    EXPECT_FALSE(out.notice);
}

TEST(OptionsDialog, AutomaticMeasurementAnnouncesTheAmplitudes) {
    struct Case {
        std::int16_t model;
        std::int16_t mode, lam, lvm;
        // A chamber's box depends on model and mode together: mode 4 shows the first box on model
        // 21, the second on model 16 and none on model 24.
        bool chk1Shown, chk2Shown;
        // Text appears when an offered chamber's amplitude lies outside the limits. Model 28 in
        // mode 9 offers the second box, but lvm 10 is within them, so the label is empty; the low
        // lam does not count there. Spaces and "\r" differ between rows and are compared exactly.
        std::string label;
    } cases[] = {
        {21, 8, 20, 5, true, true, "A Amplitude will be 4.4V \rV Amplitude will be 2.0V "},
        {28, 0, 10, 30, false, true, "V Amplitude will be 4.4V \r"},
        {16, 0, 10, 30, false, true, "Amplitude will be 4.4V \r"},
        {16, 4, 10, 2, false, true, " Amplitude will be 2.0V \r"},
        {21, 4, 2, 10, true, false, "A Amplitude will be 2.0V "},
        {24, 4, 2, 10, false, false, ""},
        {24, 8, 2, 30, false, true, "V Amplitude will be 4.4V "},
        {28, 9, 2, 10, false, true, ""},
        {28, 1, 2, 2, false, false, ""},
    };
    for (const auto& c : cases) {
        ParamSet w;
        w.lmo = c.mode;
        w.lam = c.lam;
        w.lvm = c.lvm;
        const OptionsView v = layoutOptions(1, c.model, w);
        SCOPED_TRACE(testing::Message() << c.model << " mode " << c.mode);
        EXPECT_EQ(v.caption, "Auto Measure (AM)");
        EXPECT_EQ(v.chk1Shown, c.chk1Shown);
        EXPECT_EQ(v.chk2Shown, c.chk2Shown);
        EXPECT_EQ(v.label, c.label);
        // The label is shown even when its text is empty.
        EXPECT_TRUE(v.labelShown);
    }
}

TEST(OptionsDialog, OkClampsTheAmplitudesAndWarns) {
    struct Case {
        std::int16_t model;
        std::int16_t mode, lam, lvm, chkVSP;
        bool chk1, chk2;
        // Ticking an offered box pulls the amplitude into its limits: on model 21 lam 20 drops to
        // 18 and lvm 5 rises to 8, and on model 24 lvm 40 drops to 27. Unticked boxes leave the
        // amplitude as it was and bring the warning instead. In mode 1 on model 28 ticks have no
        // effect, because neither box is offered.
        std::int16_t lamAfter, lvmAfter, btAMA, btAMV, vspAfter;
        std::string message;
    } cases[] = {
        {21, 8, 20, 5, 0, true, true, 18, 8, 1, 1, 1, "VSP will be ON\r\n"},
        {21, 8, 20, 5, 1, true, true, 18, 8, 1, 1, 1, ""},
        {28, 0, 0, 10, 0, false, false, 0, 10, 0, 0, 0, "Please make sure that Amplitude is at safe value(V)"},
        {16, 0, 0, 10, 0, false, false, 0, 10, 0, 0, 0, "Please make sure that Amplitude is at safe value"},
        {24, 4, 10, 0, 0, false, false, 10, 0, 0, 0, 0, "Please make sure that Amplitude is at safe value(A)"},
        {28, 1, 0, 0, 0, true, true, 0, 0, 0, 0, 0, ""},
        {21, 11, 20, 5, 1, false, false, 20, 5, 0, 0, 1, "Please make sure that Amplitude is at safe value(V)\r\n"},
        {24, 9, 0, 40, 0, false, true, 0, 27, 0, 1, 0, ""},
    };
    for (const auto& c : cases) {
        ParamSet w;
        w.lmo = c.mode;
        w.lam = c.lam;
        w.lvm = c.lvm;
        // The first two rows differ in this field alone: going from 0 to 1 is announced, while a
        // field that is already 1 stays silent.
        w.chkVSP = c.chkVSP;
        // Both flags start on, so an expected 0 proves that confirming clears them, also for a
        // chamber without a box.
        w.btAMA = w.btAMV = 1;
        const OptionsOutcome out = confirmOptions(1, c.model, w, c.chk1, c.chk2);
        SCOPED_TRACE(testing::Message() << c.model << " mode " << c.mode);
        EXPECT_EQ(out.working.lam, c.lamAfter);
        EXPECT_EQ(out.working.lvm, c.lvmAfter);
        EXPECT_EQ(out.working.btAMA, c.btAMA);
        EXPECT_EQ(out.working.btAMV, c.btAMV);
        EXPECT_EQ(out.working.chkVSP, c.vspAfter);
        // An empty expected message stands for no notice at all.
        EXPECT_EQ(out.notice ? out.notice->text : std::string(), c.message);
        if (out.notice) {
            EXPECT_EQ(out.notice->icon, "info");
        }
    }
}
}  // namespace
