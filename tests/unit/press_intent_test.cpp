// A press judged as its turn comes: carried out while what it was pressed
// for stands, otherwise the box says which command for which pacemaker was
// not done and why, the pacemaker's reasons before the window's. Which
// deliberate act an input event belongs to.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/press_intent.h"

namespace {

using telemetry::PacerAddress;
using telemetry::PressFacts;

// The last two bytes form the number shown in messages, high byte first: 0x5C * 256 + 0xFF = 92 *
// 256 + 255 = 23807.
const PacerAddress kMeant{28, 0x5C, 0xFF};  // 23807
const PacerAddress kOther{28, 0x10, 0x92};  // 4242
// Both number bytes at 255 mean that no pacemaker is in hand, so the message for this case names
// none as the one interrogated now.
const PacerAddress kNone{28, 255, 255};

// The starting point for the refusal cases: meant and in hand agree and nothing else has happened,
// so a refusal can come only from what the case changes.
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
    // `meant` stays unset, which is what makes this a press for whichever pacemaker is there.
    // Facts that would refuse a press meant for 23807, such as another one in hand or named, have
    // no effect on it.
    any.inHand = kOther;
    any.urgentSince = true;
    any.namedSince = kOther;
    any.programFollowed = kOther;
    EXPECT_EQ(telemetry::pressRefusal("the interrogation", any), std::nullopt);
}

// Several cases set a weaker reason beside the stronger one, so the expected text also fixes the
// order: urgent programming, another in hand, another named under the wand, another's program
// followed, then pressed again, values changed and window gone. Moving a check in pressRefusal
// changes which message appears.
TEST(PressIntent, OneThatNoLongerStandsSaysWhyFirstReasonFirst) {
    struct Case {
        const char* name;
        // Changes a fresh copy of the standing facts, so the cases do not affect one another.
        void (*change)(PressFacts&);
        const char* said;
    };
    const Case cases[] = {
        {"urgent programming, then another interrogated",
         [](PressFacts& f) {
             f.urgentSince = true;
             f.inHand = kOther;
             // Set here to show that the advice to close the window and open it again is left out
             // when urgent programming is the reason.
             f.windowOfItsData = true;
         },
         "Urgent programming went first: the implant data write for pacemaker 23807 was not carried out:\n"
         "press again once pacemaker 23807 is under the wand and interrogated"},
        {"another interrogated, from a window of its data",
         [](PressFacts& f) {
             f.inHand = kOther;
             f.namedSince = kOther;
             // This flag adds the last line of the advice: a window filled from 23807 has to be
             // opened again before it can serve 4242.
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
             // Both facts hold, and the one about the wand's position is reported rather than the
             // running program.
             f.programFollowed = kOther;
         },
         "Pacemaker 4242 is under the wand, not pacemaker 23807: the implant data write for pacemaker 23807 was not "
         "carried out:\nplace the wand over pacemaker 23807 and press again"},
        {"another's program followed under the wand",
         [](PressFacts& f) {
             f.programFollowed = kOther;
             // A closed window is also true here, but the pacemaker's reason comes first.
             f.windowGone = true;
         },
         "Pacemaker 4242 under the wand runs a temporary program: the implant data write for pacemaker 23807 was "
         "not carried out:\nplace the wand over pacemaker 23807 and press again"},
        {"pressed again after an edit, values changed, window gone",
         [](PressFacts& f) {
             // The later press replaces this one, so the text tells the user that the newer press
             // is carried out and does not ask for another.
             f.pressedAgainSince = true;
             f.valuesChanged = true;
             f.windowGone = true;
         },
         "The implant data write for pacemaker 23807 was not carried out with the values shown at its press:\n"
         "they were changed, and the press made after the change is carried out in its place"},
        {"values changed, window gone",
         [](PressFacts& f) {
             // Without a later press nothing will run in its place, so the user is asked to check
             // the values and press again.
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
        // The whole text is compared, line breaks included, so a change of wording in pressRefusal
        // has to be made here too.
        EXPECT_EQ(telemetry::pressRefusal("the implant data write", f), std::optional<std::string>(c.said));
    }
    // No pacemaker is meant, so the message leaves out "for pacemaker" and begins with the
    // command's name, its first letter raised.
    PressFacts printout;
    printout.windowGone = true;
    EXPECT_EQ(telemetry::pressRefusal("the command log printout", printout),
              std::optional<std::string>(
                  "The command log printout was not carried out: its window was closed before the link was free"));
}

// The pacemaker named under the wand last is the one there now: a press
// kept for 23807 while 4242 and then 23807 again were named is carried
// out; one kept while 4242 and then 777 were named names 777.
TEST(PressIntent, ThePacemakerNamedLastSinceThePressIsTheOneUnderTheWand) {
    // 0x03 * 256 + 0x09 = 768 + 9 = 777.
    const PacerAddress third{11, 0x03, 0x09};  // 777
    const struct {
        const char* name;
        // Given to namedUnderWand in this order; only the last name may decide the outcome.
        std::vector<PacerAddress> named;
        std::optional<std::string> said;
    } cases[] = {
        {"another, then its own again", {kOther, kMeant}, std::nullopt},
        {"its own, then another",
         {kMeant, kOther},
         "Pacemaker 4242 is under the wand, not pacemaker 23807: the implant data write for pacemaker 23807 was not "
         "carried out:\nplace the wand over pacemaker 23807 and press again"},
        {"another, then a third",
         {kOther, third},
         "Pacemaker 777 is under the wand, not pacemaker 23807: the implant data write for pacemaker 23807 was not "
         "carried out:\nplace the wand over pacemaker 23807 and press again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PressFacts f = standing();
        // Each call has to replace what the one before left. If the first foreign name stuck, the
        // case that ends with 23807 again would be refused.
        for (const PacerAddress& who : c.named) f.namedUnderWand(who);
        EXPECT_EQ(telemetry::pressRefusal("the implant data write", f), c.said);
    }
}

// The kind of end picks the reason and the advice: a lost link asks for a new press once the
// interface is found, a closed program gives no advice. An empty address leaves the pacemaker out
// of the sentence.
TEST(PressIntent, APressKeptAtTheProgramsEndOrALostLinkSaysWhy) {
    EXPECT_EQ(telemetry::keptPressEndText("the clock set", kMeant, telemetry::KeptPressEnd::ProgramClosed),
              "The clock set for pacemaker 23807 was not carried out: the program was closed before the link was "
              "free");
    EXPECT_EQ(telemetry::keptPressEndText("the interrogation", std::nullopt, telemetry::KeptPressEnd::LinkLost),
              "The interrogation was not carried out: the connection to the interface was lost:\npress again once "
              "the interface is found");
}

// Input events, in order, and the act each one leaves current: a key held
// (its repeats, marked or not, its one going down seen twice) and clicks in
// a row on one control, each within the double-click interval and distance
// of the one before, are one act; anything else is a new one. Once a key's
// act pressed a command, its repeats go nowhere until it is released.
TEST(DeliberateActs, OneActPerKeyHeldAndPerChainOfClicksOnOneControl) {
    // The interval itself is already too long: the click at 1399 is 319 ms after the one at 1080
    // and joins it, while the one at 1799 is exactly 400 ms after 1399 and starts act 2.
    constexpr int kInterval = 400;
    // Counted from the click before: x 102 against 100 stays in the chain, x 106 is 6 away and
    // starts a new act.
    constexpr int kDistance = 5;
    constexpr int kLeft = 1;
    constexpr int kRight = 2;
    constexpr int kKeyP = 'P';
    constexpr int kKeyI = 'I';
    constexpr int kKeySpace = ' ';
    constexpr int kKeyCtrl = 0x01000021;
    // Only the addresses of these four are used. Their values are equal, but separate objects have
    // separate addresses, so each stands for a different control.
    const int program = 0;  // controls: anything that names them
    const int rate = 0;
    const int picker = 0;
    const int parent = 0;
    struct Input {
        // KeyRepeat and KeyUpRepeat are events the toolkit marked as repeats. A repeat may also
        // arrive as a plain KeyDown, with or without a KeyUp before it, and has to be recognised
        // from the key's state and the times.
        enum Kind { KeyDown, KeyRepeat, KeyUp, KeyUpRepeat, ButtonDown, ButtonUp, Wheel, KeyboardElsewhere, Command } kind;
        int which;  // the key or the button
        std::uint64_t atMs;
        // Acts are numbered from 1 within a case. An equal number on the next row means the event
        // continued the act, a number one higher that it began a new one.
        std::uint64_t act;  // the act current after it
        const void* control = nullptr;
        int x = 100;
        // Expected for repeats that follow a command. A repeated key down at the time of the first
        // one is the same press seen twice and still passes.
        bool goesNowhere = false;  // the event is taken, reaching nothing
    };
    // A release does not end a key's act at once: a key down at the very same time, as with 760
    // and 760, continues it, while a later one, 900 and then 1100, starts a new act. Time 0 means
    // the time is unknown, so a release and a press both at 0 do not join, and neither do clicks
    // at 0. A time earlier than the click before, 900 after 1200, also starts a new act.
    const struct {
        const char* name;
        // The order of rows matters, since each event is judged against what the earlier ones
        // left. In the Space case the command comes between the release and the key down at 760;
        // that key down is therefore a repeat of an act that has pressed a command, and is
        // swallowed.
        std::vector<Input> inputs;
    } cases[] = {
        {"Ctrl+P held, then pressed again",
         {{Input::KeyDown, kKeyCtrl, 100, 1},
          {Input::KeyDown, kKeyP, 150, 2},
          {Input::KeyDown, kKeyP, 150, 2},  // the same going down, as the key after the shortcut's look
          {Input::KeyRepeat, kKeyP, 810, 2},
          {Input::KeyRepeat, kKeyP, 850, 2},
          {Input::KeyUp, kKeyP, 1750, 2},
          {Input::KeyDown, kKeyP, 2000, 3}}},
        {"repeats the toolkit did not mark: the key up and down again at one time",
         {{Input::KeyDown, kKeyP, 100, 1},
          {Input::KeyUp, kKeyP, 760, 1},
          {Input::KeyDown, kKeyP, 760, 1},
          {Input::KeyUp, kKeyP, 800, 1},
          {Input::KeyDown, kKeyP, 800, 1},
          {Input::KeyUp, kKeyP, 900, 1},
          {Input::KeyDown, kKeyP, 1100, 2}}},
        {"repeats neither marked nor released between: the key going down again",
         {{Input::KeyDown, kKeyCtrl, 100, 1},
          {Input::KeyDown, kKeyI, 150, 2},
          {Input::KeyDown, kKeyI, 810, 2},
          {Input::KeyDown, kKeyI, 850, 2},
          {Input::KeyUp, kKeyI, 2150, 2},
          {Input::KeyDown, kKeyI, 2300, 3}}},
        {"a repeat after another key's going up still belongs to the key held",
         {{Input::KeyDown, kKeyP, 100, 1}, {Input::KeyUp, kKeyCtrl, 300, 1}, {Input::KeyRepeat, kKeyP, 760, 1}}},
        {"the repeats of a key whose act pressed a command go nowhere, marked or not, until its release",
         {{Input::KeyDown, kKeyCtrl, 100, 1},
          {Input::KeyDown, kKeyI, 150, 2},
          {Input::Command, 0, 150, 2},
          {Input::KeyDown, kKeyI, 150, 2},  // the same going down, seen again: not a repeat
          {Input::KeyRepeat, kKeyI, 810, 2, nullptr, 100, true},
          {Input::KeyUpRepeat, kKeyI, 850, 2, nullptr, 100, true},
          {Input::KeyDown, kKeyI, 850, 2, nullptr, 100, true},
          {Input::KeyUp, kKeyI, 900, 2},
          {Input::KeyDown, kKeyI, 900, 2, nullptr, 100, true},  // up and down at one time
          {Input::KeyUp, kKeyI, 1500, 2},
          {Input::KeyDown, kKeyI, 1700, 3}}},
        {"Space on a button: the command at a release the server repeats the key with",
         {{Input::KeyDown, kKeySpace, 100, 1},
          {Input::KeyUp, kKeySpace, 760, 1},
          {Input::Command, 0, 760, 1},
          {Input::KeyDown, kKeySpace, 760, 1, nullptr, 100, true},
          {Input::KeyUp, kKeySpace, 800, 1},
          {Input::KeyDown, kKeySpace, 800, 1, nullptr, 100, true},
          {Input::KeyUp, kKeySpace, 1600, 1},
          {Input::KeyDown, kKeySpace, 1800, 2}}},
        {"the repeats of a key whose act pressed nothing reach where they go",
         {{Input::KeyDown, kKeyP, 100, 1}, {Input::KeyRepeat, kKeyP, 760, 1}, {Input::KeyDown, kKeyP, 800, 1}}},
        {"a triple click on one control, then a click further apart",
         {{Input::ButtonDown, kLeft, 1000, 1, &program},
          {Input::ButtonDown, kLeft, 1000, 1, &parent},  // the same going down, offered to the control's parent
          {Input::ButtonUp, kLeft, 1040, 1},
          {Input::ButtonDown, kLeft, 1080, 1, &program, 102},  // within the distance
          {Input::ButtonDown, kLeft, 1080, 1, &program},       // its double click
          {Input::ButtonDown, kLeft, 1399, 1, &program},  // a chain however long: within the interval of the one before
          {Input::ButtonDown, kLeft, 1799, 2, &program}}},
        {"clicks in a row on other controls: Program, the rate, its picker, Program",
         {{Input::ButtonDown, kLeft, 1000, 1, &program},
          {Input::ButtonUp, kLeft, 1050, 1},
          {Input::ButtonDown, kLeft, 1180, 2, &rate},
          {Input::ButtonUp, kLeft, 1230, 2},
          {Input::ButtonDown, kLeft, 1360, 3, &picker},
          {Input::ButtonUp, kLeft, 1410, 3},
          {Input::ButtonDown, kLeft, 1540, 4, &program}}},
        {"clicks on one control beyond the double-click distance, or with the wheel between",
         {{Input::ButtonDown, kLeft, 1000, 1, &program},
          {Input::ButtonUp, kLeft, 1050, 1},
          {Input::ButtonDown, kLeft, 1180, 2, &program, 106},
          {Input::ButtonUp, kLeft, 1230, 2},
          {Input::Wheel, 0, 1250, 2},
          {Input::ButtonDown, kLeft, 1360, 3, &program, 106}}},
        {"events without a time (made by a program): each an act of its own",
         {{Input::KeyDown, kKeyP, 0, 1},
          {Input::KeyUp, kKeyP, 0, 1},
          {Input::KeyDown, kKeyP, 0, 2},
          {Input::ButtonDown, kLeft, 0, 3, &program},
          {Input::ButtonDown, kLeft, 0, 4, &program}}},
        {"another button, a key between, an earlier time",
         {{Input::ButtonDown, kLeft, 1000, 1, &program},
          {Input::ButtonDown, kRight, 1100, 2, &program},
          {Input::KeyDown, kKeyP, 1150, 3},
          {Input::ButtonDown, kRight, 1200, 4, &program},
          {Input::ButtonDown, kRight, 900, 5, &program}}},
        {"a key held whose release the application did not see (the keyboard went elsewhere)",
         {{Input::KeyDown, kKeyP, 100, 1}, {Input::Command, 0, 100, 1}, {Input::KeyboardElsewhere, 0, 300, 1},
          {Input::KeyDown, kKeyP, 2000, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that numbering starts again and no held key or click
        // chain carries over.
        telemetry::DeliberateActs acts;
        for (const Input& in : c.inputs) {
            // Stays false for the kinds whose calls report nothing, so swallowing can be expected
            // only of key events.
            bool nowhere = false;
            switch (in.kind) {
                case Input::KeyDown:
                    // The last argument says whether the toolkit marked the event as a repeat.
                    // False does not prove a new press; keyDown must find that out itself.
                    nowhere = acts.keyDown(in.which, in.atMs, false);
                    break;
                case Input::KeyRepeat:
                    nowhere = acts.keyDown(in.which, in.atMs, true);
                    break;
                case Input::KeyUp:
                    // An unmarked release is passed on even after a command, while the repeated
                    // key down that follows at the same time is swallowed.
                    nowhere = acts.keyUp(in.which, in.atMs, false);
                    break;
                case Input::KeyUpRepeat:
                    nowhere = acts.keyUp(in.which, in.atMs, true);
                    break;
                case Input::ButtonDown:
                    // The height is fixed at 50, so the distance is tested through x alone.
                    acts.buttonDown({in.which, in.control, in.x, 50, in.atMs}, kInterval, kDistance);
                    break;
                case Input::ButtonUp:
                    // A button's release leaves the act as it is, and the next click can still
                    // join the chain.
                    acts.buttonUp(in.which);
                    break;
                case Input::Wheel:
                    // The wheel starts no act of its own, but it breaks the chain: the click after
                    // it gets a new number though it is on the same control, at the same place and
                    // 180 ms after the last.
                    acts.otherInput();
                    break;
                case Input::KeyboardElsewhere:
                    // The release may never be seen once the keyboard is elsewhere. Forgetting the
                    // held key here lets the next key down start a new act; otherwise it would
                    // count as a repeat and, after a command, be swallowed.
                    acts.keysLost();
                    break;
                case Input::Command:
                    // Belongs to the act current at that moment and starts none. From here on the
                    // held key's repeats go nowhere.
                    acts.commandPressed();
                    break;
            }
            // Checked after each event, not just at the end, so a failure shows the time at which
            // the numbering went wrong.
            EXPECT_EQ(acts.current(), in.act) << "at " << in.atMs;
            EXPECT_EQ(nowhere, in.goesNowhere) << "at " << in.atMs;
        }
    }
}

// The second argument is the pacemaker the command was for, the third the one whose program runs.
// When they differ the advice is to move the wand; when they are the same that would not help, so
// the user is told to end the temporary program first.
TEST(PressIntent, ACommandTheRecordKeptFromRunningSaysWhoseProgramRuns) {
    EXPECT_EQ(telemetry::programLeftRunningText("the clock read", kMeant, kOther),
              "Pacemaker 4242 under the wand runs a temporary program: the clock read for pacemaker 23807 was not "
              "carried out:\nplace the wand over pacemaker 23807 and press again");
    EXPECT_EQ(telemetry::programLeftRunningText("the clock read", kMeant, kMeant),
              "Pacemaker 23807 under the wand runs a temporary program: the clock read for pacemaker 23807 was not "
              "carried out:\nend the temporary program and press again");
}

}  // namespace
