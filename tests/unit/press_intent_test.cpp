// A press judged as its turn comes: carried out while what it was pressed
// for stands, otherwise the box says which command for which pacemaker was
// not done and why, the pacemaker's reasons before the window's.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/press_intent.h"

namespace {

using telemetry::PacerAddress;
using telemetry::PressFacts;

const PacerAddress kMeant{28, 0x5C, 0xFF};  // 23807
const PacerAddress kOther{28, 0x10, 0x92};  // 4242
const PacerAddress kNone{28, 255, 255};

PressFacts standing() {
    PressFacts f;
    f.meant = kMeant;
    f.inHand = kMeant;
    return f;
}

TEST(PressIntent, IsCarriedOutWhileWhatItWasPressedForStands) {
    PressFacts f = standing();
    // Its own pacemaker named again, and its own program followed (a command
    // ends it first, as ever).
    f.namedSince = kMeant;
    f.programFollowed = kMeant;
    EXPECT_EQ(telemetry::pressRefusal("the implant data write", f), std::nullopt);
    // A press for whichever pacemaker is under the wand minds no pacemaker.
    PressFacts any;
    any.inHand = kOther;
    any.urgentSince = true;
    any.namedSince = kOther;
    any.programFollowed = kOther;
    EXPECT_EQ(telemetry::pressRefusal("the interrogation", any), std::nullopt);
}

TEST(PressIntent, OneThatNoLongerStandsSaysWhyFirstReasonFirst) {
    struct Case {
        const char* name;
        void (*change)(PressFacts&);
        const char* said;
    };
    const Case cases[] = {
        {"urgent programming, then another interrogated",
         [](PressFacts& f) {
             f.urgentSince = true;
             f.inHand = kOther;
             f.windowOfItsData = true;
         },
         "Urgent programming went first: the implant data write for pacemaker 23807 was not carried out:\n"
         "press again once pacemaker 23807 is under the wand and interrogated"},
        {"another interrogated, from a window of its data",
         [](PressFacts& f) {
             f.inHand = kOther;
             f.namedSince = kOther;
             f.windowOfItsData = true;
         },
         "Pacemaker 4242 is interrogated now, not pacemaker 23807: the implant data write for pacemaker 23807 was "
         "not carried out:\npress again once pacemaker 23807 is under the wand and interrogated,\nor close the window "
         "and open it again for pacemaker 4242"},
        {"none in hand any more", [](PressFacts& f) { f.inHand = kNone; },
         "Pacemaker 23807 is no longer the one interrogated: the implant data write for pacemaker 23807 was not "
         "carried out:\npress again once pacemaker 23807 is under the wand and interrogated"},
        {"another named under the wand, whose program is followed",
         [](PressFacts& f) {
             f.namedSince = kOther;
             f.programFollowed = kOther;
         },
         "Pacemaker 4242 is under the wand, not pacemaker 23807: the implant data write for pacemaker 23807 was not "
         "carried out:\nplace the wand over pacemaker 23807 and press again"},
        {"another's program followed under the wand",
         [](PressFacts& f) {
             f.programFollowed = kOther;
             f.windowGone = true;
         },
         "Pacemaker 4242 under the wand runs a temporary program: the implant data write for pacemaker 23807 was "
         "not carried out:\nplace the wand over pacemaker 23807 and press again"},
        {"values changed, window gone",
         [](PressFacts& f) {
             f.valuesChanged = true;
             f.windowGone = true;
         },
         "The implant data write for pacemaker 23807 was not carried out: its values were changed after the press:\n"
         "check them and press again"},
        {"window gone", [](PressFacts& f) { f.windowGone = true; },
         "The implant data write for pacemaker 23807 was not carried out: its window was closed before the link was "
         "free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PressFacts f = standing();
        c.change(f);
        EXPECT_EQ(telemetry::pressRefusal("the implant data write", f), std::optional<std::string>(c.said));
    }
    PressFacts printout;
    printout.windowGone = true;
    EXPECT_EQ(telemetry::pressRefusal("the command log printout", printout),
              std::optional<std::string>(
                  "The command log printout was not carried out: its window was closed before the link was free"));
}

TEST(PressIntent, ACommandTheRecordKeptFromRunningSaysWhoseProgramRuns) {
    EXPECT_EQ(telemetry::programLeftRunningText("the clock read", kMeant, kOther),
              "Pacemaker 4242 under the wand runs a temporary program: the clock read for pacemaker 23807 was not "
              "carried out:\nplace the wand over pacemaker 23807 and press again");
    EXPECT_EQ(telemetry::programLeftRunningText("the clock read", kMeant, kMeant),
              "Pacemaker 23807 under the wand runs a temporary program: the clock read for pacemaker 23807 was not "
              "carried out:\nend the temporary program and press again");
}

}  // namespace
