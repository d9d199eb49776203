// The panel's switches: what each check box, toggle and the AF COUNTS entry
// writes into the working set, which texts it shows and whether it refreshes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editing/switches.h"

namespace {

// One click on one control: setUp changes a default input, click runs the switch, check looks at
// the resulting working set, and texts lists the message numbers expected.
struct Case {
    const char* name;
    std::function<void(SwitchInput&)> setUp;
    std::function<SwitchOutcome(const SwitchInput&)> click;
    std::function<void(const ParamSet&)> check;
    std::vector<int> texts;
};

// Each case gets a fresh input, so no case depends on another. The text numbers are compared as a
// vector, so their order counts. A refresh is expected every time, even when the click was refused
// or changed nothing, so a control that does not refresh cannot be tested through this helper.
void run(const Case& c) {
    SCOPED_TRACE(c.name);
    SwitchInput in;
    c.setUp(in);
    const SwitchOutcome out = c.click(in);
    c.check(out.working);
    EXPECT_EQ(out.texts, c.texts);
    EXPECT_TRUE(out.refresh);
}

// The returned lambda copies the name pointer, not the characters, so the name must outlive the
// case. String literals do.
auto box(const char* name, bool ticked) {
    return [=](const SwitchInput& in) { return checkBoxClicked(name, ticked, in); };
}
auto toggle(const char* name) {
    return [=](const SwitchInput& in) { return toggleClicked(name, in); };
}

// The fields do not share one coding for "on": chkBiv and chkarc store -1, while chkAF, chkRtDrp
// and chkNite store 1. The cases therefore compare exact values and not just zero against
// non-zero.
TEST(EditingSwitches, CheckBoxesWriteTheirFields) {
    const Case cases[] = {
        {"VSP cleared in DDD with atrial AM returns to 1 with text 145",
         [](SwitchInput& in) {
             // Clearing the box is undone only when atrial AM is on and the mode is DDD. The next
             // two cases each drop one of these conditions, and the 0 then stays without a text.
             in.working.btAMA = 1;
             in.working.lmo = 8;
             in.working.chkVSP = 1;
         },
         box("chkVSP", false),
         [](const ParamSet& w) { EXPECT_EQ(w.chkVSP, 1); },
         {145}},
        {"VSP cleared in VVI with atrial AM stays 0",
         [](SwitchInput& in) {
             in.working.btAMA = 1;
             in.working.chkVSP = 1;
         },
         box("chkVSP", false),
         [](const ParamSet& w) { EXPECT_EQ(w.chkVSP, 0); },
         {}},
        {"VSP cleared in DDDR without atrial AM stays 0",
         [](SwitchInput& in) {
             in.working.lmo = 14;
             in.working.chkVSP = 1;
         },
         box("chkVSP", false),
         [](const ParamSet& w) { EXPECT_EQ(w.chkVSP, 0); },
         {}},
        {"Clearing bi-ventricular pacing clears LV only and LV first",
         [](SwitchInput& in) {
             // All three fields start set, so the zeros below can only come from the click.
             in.working.lbiv = -1;
             in.working.chkLVOnly = 1;
             in.working.chkLvFst = 1;
         },
         box("chkBiv", false),
         [](const ParamSet& w) {
             EXPECT_EQ(w.lbiv, 0);
             EXPECT_EQ(w.chkLVOnly, 0);
             EXPECT_EQ(w.chkLvFst, 0);
         },
         {}},
        {"Ticking bi-ventricular pacing sets -1",
         [](SwitchInput&) {},
         box("chkBiv", true),
         [](const ParamSet& w) { EXPECT_EQ(w.lbiv, -1); },
         {}},
        {"ARC ticked stores -1 and refreshes",
         [](SwitchInput&) {},
         box("chkarc", true),
         [](const ParamSet& w) { EXPECT_EQ(w.chkarc, -1); },
         {}},
        {"AF ticked stores 1 and refreshes",
         [](SwitchInput&) {},
         box("chkAF", true),
         [](const ParamSet& w) { EXPECT_EQ(w.chkAF, 1); },
         {}},
        {"AF COUNTS entry marked stores 1",
         [](SwitchInput&) {},
         box("AFCNT", true),
         [](const ParamSet& w) { EXPECT_EQ(w.chkAF, 1); },
         {}},
        {"Auto polarity on model 2 stores nothing",
         [](SwitchInput& in) { in.modelCode = 2; },
         box("chkAutoPol", true),
         [](const ParamSet& w) { EXPECT_EQ(w.chkAutoPol, 0); },
         {}},
        {"Auto polarity on model 21 stores the value",
         [](SwitchInput& in) { in.modelCode = 21; },
         box("chkAutoPol", true),
         [](const ParamSet& w) { EXPECT_EQ(w.chkAutoPol, 1); },
         {}},
        {"Search ticked with neither hysteresis leaves both 0",
         [](SwitchInput& in) {
             // Both search fields start at 1 although no hysteresis is on. Ticking the box must
             // actively clear them, not just leave them alone.
             in.working.Hsrch = 1;
             in.working.Hsrchav = 1;
         },
         box("Hsrch", true),
         [](const ParamSet& w) {
             EXPECT_EQ(w.Hsrch, 0);
             EXPECT_EQ(w.Hsrchav, 0);
         },
         {}},
        {"Search ticked with AV hysteresis goes to the AV search",
         [](SwitchInput& in) { in.avHysOn = -1; },
         box("Hsrch", true),
         [](const ParamSet& w) {
             // One box serves two fields: with AV hysteresis on, the tick goes to Hsrchav and
             // Hsrch stays 0.
             EXPECT_EQ(w.Hsrch, 0);
             EXPECT_EQ(w.Hsrchav, 1);
         },
         {}},
        {"Rate drop box ticked",
         [](SwitchInput&) {},
         box("chkRtDrp", true),
         [](const ParamSet& w) { EXPECT_EQ(w.btrtdrp, 1); },
         {}},
        {"A-tachy therapy unticked",
         [](SwitchInput& in) { in.working.enatachy = 1; },
         box("enatachy", false),
         [](const ParamSet& w) { EXPECT_EQ(w.enatachy, 0); },
         {}},
        {"Night rate enabled",
         [](SwitchInput&) {},
         box("chkNite", true),
         [](const ParamSet& w) { EXPECT_EQ(w.chkNite, 1); },
         {}},
    };
    for (const Case& c : cases) run(c);
}

// A toggle gets no new state from the caller; it derives it from the stored value. For polarity,
// any non-zero value counts as on, so 7 becomes 0.
TEST(EditingSwitches, TogglesAndAutomaticMeasurement) {
    const Case cases[] = {
        {"Polarity 1 becomes 0",
         [](SwitchInput& in) { in.working.fpol1 = 1; },
         toggle("fpol(1)"),
         [](const ParamSet& w) { EXPECT_EQ(w.fpol1, 0); },
         {}},
        {"Polarity holding 7 becomes 0",
         [](SwitchInput& in) { in.working.fpol3 = 7; },
         toggle("fpol(3)"),
         [](const ParamSet& w) { EXPECT_EQ(w.fpol3, 0); },
         {}},
        {"Polarity 0 becomes 1",
         [](SwitchInput&) {},
         toggle("fpol(2)"),
         [](const ParamSet& w) { EXPECT_EQ(w.fpol2, 1); },
         {}},
        {"Bi-ventricular button flips -1 to 0",
         [](SwitchInput& in) { in.working.lbiv = -1; },
         toggle("lbiv"),
         [](const ParamSet& w) { EXPECT_EQ(w.lbiv, 0); },
         {}},
        {"Dynamic AV delay flips 0 to -1",
         [](SwitchInput&) {},
         toggle("ldyavi"),
         [](const ParamSet& w) { EXPECT_EQ(w.ldyavi, -1); },
         {}},
        {"Rate drop on model 27 unchanged",
         [](SwitchInput& in) { in.modelCode = 27; },
         toggle("btrtdrp"),
         [](const ParamSet& w) { EXPECT_EQ(w.btrtdrp, 0); },
         {}},
        {"Rate drop holding 5 becomes 1",
         [](SwitchInput& in) {
             // Rate drop treats an unexpected value differently from polarity: 5 becomes 1, not 0.
             // On model 27 above, the same toggle leaves the field alone.
             in.modelCode = 9;
             in.working.btrtdrp = 5;
         },
         toggle("btrtdrp"),
         [](const ParamSet& w) { EXPECT_EQ(w.btrtdrp, 1); },
         {}},
        {"AM on model 9 above 4.5 V switches off again",
         [](SwitchInput& in) {
             // The toggle first switches AM on, then the amplitude test switches it off again and
             // gives text 142.
             in.modelCode = 9;
             in.working.lam = 29;
         },
         toggle("btAM"),
         [](const ParamSet& w) { EXPECT_EQ(w.btAM, 0); },
         {142}},
        {"AM off on model 9 above 4.5 V shows both texts",
         [](SwitchInput& in) {
             // Starting from on, the press gives text 140 for switching off, and the amplitude
             // test still runs and adds 142. On model 9 the test does not depend on the direction
             // of the press.
             in.modelCode = 9;
             in.working.lam = 29;
             in.working.btAM = -1;
         },
         toggle("btAM"),
         [](const ParamSet& w) { EXPECT_EQ(w.btAM, 0); },
         {140, 142}},
        {"AM on model 25 at 2.5 V is refused",
         [](SwitchInput& in) {
             // Text 143 stands for an amplitude outside the range at either end: here it is too
             // low, and in the case with lam 40 too high.
             in.modelCode = 25;
             in.working.lam = 15;
         },
         toggle("btAM"),
         [](const ParamSet& w) { EXPECT_EQ(w.btAM, 0); },
         {143}},
        {"AM on model 25 in VOO is refused",
         [](SwitchInput& in) {
             // Amplitude 20 is in range, as the later case that goes on shows, so the mode alone
             // causes the refusal and text 144.
             in.modelCode = 25;
             in.working.lam = 20;
             in.working.lmo = 1;
         },
         toggle("btAM"),
         [](const ParamSet& w) { EXPECT_EQ(w.btAM, 0); },
         {144}},
        {"AM on model 25 above 4.5 V in OVO shows both texts",
         [](SwitchInput& in) {
             // Both tests fail here and both texts appear, amplitude before mode, so the first
             // failure must not end the checks.
             in.modelCode = 25;
             in.working.lam = 40;
             in.working.lmo = 3;
         },
         toggle("btAM"),
         [](const ParamSet& w) { EXPECT_EQ(w.btAM, 0); },
         {143, 144}},
        {"AM on model 25 in range goes on",
         [](SwitchInput& in) {
             // The mode stays at its default, which passes the mode test. On is stored as -1, not
             // 1.
             in.modelCode = 25;
             in.working.lam = 20;
         },
         toggle("btAM"),
         [](const ParamSet& w) { EXPECT_EQ(w.btAM, -1); },
         {}},
        {"AM off on model 13 tests nothing more",
         [](SwitchInput& in) {
             // Mode 1 is one that gives text 144 on model 25 when switching on. Here the press
             // switches off, so only 140 may appear, unlike model 9, which goes on testing.
             in.modelCode = 13;
             in.working.btAM = -1;
             in.working.lmo = 1;
         },
         toggle("btAM"),
         [](const ParamSet& w) { EXPECT_EQ(w.btAM, 0); },
         {140}},
    };
    for (const Case& c : cases) run(c);
}

TEST(EditingSwitches, TwoPressesRestoreAndUnknownNamesDoNothing) {
    SwitchInput in;
    in.working.lbiv = -1;
    // The result goes back into the input, because the second press has to start from the state
    // the first one left: -1 becomes 0 and then -1 again.
    in.working = toggleClicked("lbiv", in).working;
    EXPECT_EQ(toggleClicked("lbiv", in).working.lbiv, -1);
    // An unknown name is no error: the call returns normally and only asks for no refresh. This
    // goes for check boxes and toggles alike.
    const SwitchOutcome none = checkBoxClicked("nothing", true, in);
    EXPECT_FALSE(none.refresh);
    EXPECT_FALSE(toggleClicked("nothing", in).refresh);
}

}  // namespace
