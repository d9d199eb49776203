// The threshold test's state machine driven by scripted inputs: presses,
// replies, timeouts, boxes answered, events and ends of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "link/link_frame.h"
#include "model/param_codec.h"
#include "model/power_on_defaults.h"
#include "platform/text_table.h"
#include "threshold/threshold_test.h"
#include "threshold/threshold_texts.h"

namespace {

using namespace threshold;
using Kind = Action::Kind;
using Bytes = std::vector<std::uint8_t>;

// The bytes are read as unsigned char because a signed 0xFF would be widened and print as
// FFFFFFFF. The buffer holds exactly two digits, the space and the terminating zero, and the last
// space is dropped so that results compare equal to constants such as kStop.
std::string hex(const std::string& wire) {
    std::string s;
    char b[4];
    for (unsigned char c : wire) {
        std::snprintf(b, sizeof b, "%02X ", c);
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

std::string textOf(const Text& t) { return numberedText(t.id) + t.suffix; }

// A reply frame as extraction leaves it: status, n, bytes, CRC, end byte.
Bytes frame(Bytes head) {
    // The CRC is taken before anything is appended, so it covers status, count and data only. It
    // goes in low byte first, followed by the end byte.
    const std::uint16_t crc = telemetry::crc16(head);
    head.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    head.push_back(static_cast<std::uint8_t>(crc >> 8));
    head.push_back(0xFF);
    return head;
}
// Status 4 with one data byte: the command code that was accepted. The machine must compare this
// code with the command it is waiting for.
Bytes accept(std::uint8_t code) { return frame({4, 1, code}); }
// Status 5 with two data bytes, the refused command and the reason. The reason matters: 69 leads
// to the error box, 79 to the question whether to interrogate.
Bytes refuse(std::uint8_t code, std::uint8_t reason) { return frame({5, 2, code, reason}); }
// Changes the low CRC byte, third from the end, and leaves status and code readable. A reply
// damaged this way still looks like an acceptance, so only the CRC check can turn it down.
Bytes damaged(Bytes f) {
    f[f.size() - 3] ^= 0x5A;
    return f;
}
// Joins frames into one reply, as when several arrive before the machine looks at them.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ReplyInput answered(Bytes replies) { return ReplyInput{ReplyInput::Link::Answered, std::move(replies)}; }
ReplyInput timedOut() { return ReplyInput{ReplyInput::Link::TimedOut, {}}; }
ReplyInput portFailed() { return ReplyInput{ReplyInput::Link::PortFailed, {}}; }

// Both frames begin with 06 and are accepted by the same 04 .. 06 reply. The machine therefore has
// to know from its phase whether that reply lets a step go out or finishes the test.
const std::string kStop = "06 03 0C 00 00 34 32 FF";
const std::string kEnd = "06 03 0D 10 00 77 06 FF";

// Plays the program around the test: carries out what the actions change
// (working set, image) and records what they send, show and log.
class Script {
public:
    // Builds a context from the model's power-on values. The address bytes 0x01 0x2C are 300, the
    // same number as pacerSerial and the label. Auto measure is turned off because press()
    // otherwise stops at its message, and the working mode becomes the group's test mode where it
    // has one.
    explicit Script(std::int16_t model, Tested tested = Tested::Amplitude, int chamber = kVentricle) : test(model) {
        const auto defaults = powerOnDefaultsForModel(model, {}, {});
        ctx.modelCode = model;
        ctx.pacer = {0x21, 0x01, 0x2C};
        ctx.working = defaults->working;
        ctx.programmed = defaults->programmed;
        ctx.image = defaults->image;
        ctx.encode.modelCode = model;
        ctx.encode.pacerSerial = 300;
        ctx.tested = tested;
        ctx.chamber = chamber;
        ctx.serialLabel = " 300";
        ctx.captions = {" 2.5 V", " 3.5 V", " 4.0 V", " 0.4 ms", " 0.5 ms", " 0.6 ms", " 1.5 mV", " 2.5 mV"};
        ctx.programmed.btAM = kFalse;
        if (const auto mode = testModeFor(groupOf(model), ctx.working.lmo)) ctx.working.lmo = *mode;
    }

    // Applies the actions in order, so the next call sees the working set and image that this one
    // left. Only SetWorking, CancelEdits and SetImage change the context. The returned list is
    // replaced by the next run.
    const Actions& run(Actions acts) {
        last = std::move(acts);
        for (const Action& a : last) {
            switch (a.kind) {
                case Kind::Send:
                    sent.push_back(hex(telemetry::wireForm(a.request.frame)));
                    break;
                case Kind::Ask:
                    asked.push_back(textOf(a.text));
                    // Remembers the id only of boxes that offer a choice, since answer() hands it
                    // back to the machine. A plain Ok box must not displace the one still waiting
                    // for its answer.
                    if (a.buttons != Buttons::Ok) box = a.boxId;
                    break;
                case Kind::Log:
                    // The text, the record type and, where set, the skipped header are joined into
                    // one string, so a single comparison checks all three.
                    logged.push_back(textOf(a.text) + "|" + std::to_string(a.recordType) +
                                     (a.skipHeader ? "|skip" : ""));
                    break;
                case Kind::SetWorking:
                    ctx.working = a.working;
                    break;
                case Kind::CancelEdits:
                    ctx.working = cancelEdits(ctx.programmed);
                    break;
                case Kind::SetImage:
                    ctx.image = a.image;
                    break;
                default:
                    break;
            }
        }
        return last;
    }
    const Actions& press() { return run(test.press(ctx)); }
    const Actions& reply(ReplyInput in) { return run(test.reply(in, ctx)); }
    const Actions& answer(int button) { return run(test.answer(button, box, ctx)); }
    const Actions& end(EndReason r) { return run(test.end(r, ctx)); }

    // Looks at the latest list of actions only; what was sent, asked or logged earlier is kept in
    // the vectors below.
    bool did(Kind k) const {
        return std::any_of(last.begin(), last.end(), [k](const Action& a) { return a.kind == k; });
    }
    std::size_t count(Kind k) const {
        return static_cast<std::size_t>(
            std::count_if(last.begin(), last.end(), [k](const Action& a) { return a.kind == k; }));
    }
    // The first-step frame the test should send for the working set as it stands.
    std::string firstStepFrame() const {
        // Built from the context at the moment of the call. Taken before the first press it gives
        // the starting value; taken after a press it carries the lowered one. The running flag is
        // left unset, which is the only difference in inputs from stepFrame().
        FrameInputs in;
        in.modelCode = ctx.modelCode;
        in.tested = ctx.tested;
        in.chamber = ctx.chamber;
        in.working = ctx.working;
        in.image = encodeParams(ctx.encode, ctx.working, ctx.image).image;
        in.pacer = ctx.pacer;
        in.serialLabel = ctx.serialLabel;
        return hex(telemetry::wireForm(thrFirstFrame(in).frame));
    }
    // Must be called after the press that lowered the value, otherwise the expected frame would
    // carry the previous step's value.
    std::string stepFrame() const {
        FrameInputs in;
        in.modelCode = ctx.modelCode;
        in.running = true;
        in.tested = ctx.tested;
        in.chamber = ctx.chamber;
        in.working = ctx.working;
        in.image = encodeParams(ctx.encode, ctx.working, ctx.image).image;
        in.pacer = ctx.pacer;
        in.serialLabel = ctx.serialLabel;
        return hex(telemetry::wireForm(thrStepFrame(in).frame));
    }

    // Start, and the first step accepted.
    void firstStepAccepted() {
        // Serves the groups whose step is accepted with code 27. A Dual model needs accept(4) for
        // its write, so the Dual tests spell these two calls out.
        press();
        reply(answered(accept(27)));
    }

    // The machine keeps its own phase and flags, while ctx stands for the program's state and is
    // passed in anew with each call. A test can therefore change ctx between calls to imitate
    // edits made elsewhere.
    ThresholdTest test;
    StepContext ctx;
    Actions last;
    std::vector<std::string> sent, asked, logged;
    std::uint32_t box = 0;
};

TEST(ThresholdTestMachine, FirstPressSendsOnlyTheFirstStepFrame) {
    Script s(12);
    // Taken before the press; as the first press lowers nothing, the frame built now must be the
    // one that is sent.
    const std::string expected = s.firstStepFrame();
    s.press();
    ASSERT_EQ(s.sent, std::vector<std::string>{expected});
    EXPECT_EQ(s.last.back().kind, Kind::Send);
    EXPECT_TRUE(s.did(Kind::StopWatchdog));
    EXPECT_FALSE(s.did(Kind::SetWorking));  // the first press lowers nothing
    EXPECT_EQ(s.test.phase(), ThresholdTest::Phase::FirstStep);
    EXPECT_TRUE(s.test.share().startMark);
    // The ventricular amplitude caption " 3.5 V" without its leading space.
    EXPECT_EQ(s.test.share().valueText, "3.5 V");
    const auto buttons =
        std::find_if(s.last.begin(), s.last.end(), [](const Action& a) { return a.kind == Kind::SetButtons; });
    // Stops the test if no SetButtons action was given, because the next line dereferences the
    // iterator.
    ASSERT_NE(buttons, s.last.end());
    EXPECT_EQ(buttons->windowButtons, (WindowButtons{kTextNext, false, false, false}));
}

// Follows two whole steps. The first goes out directly; each later one lowers the value, sends the
// stop frame, waits for its acceptance and only then sends the step frame. Running becomes true
// with the first accepted step.
TEST(ThresholdTestMachine, AcceptedStepIsLoggedAndLaterStepsStopFirst) {
    Script s(12);
    s.press();
    s.reply(answered(accept(27)));
    EXPECT_TRUE(s.test.running());
    EXPECT_EQ(s.logged, std::vector<std::string>{"Threshold  OK:|8"});
    EXPECT_TRUE(s.did(Kind::DisableChoices));
    EXPECT_EQ(s.test.phase(), ThresholdTest::Phase::Stepping);

    const std::int16_t before = s.ctx.working.lvm;
    s.press();
    EXPECT_EQ(s.ctx.working.lvm, before - 1);  // lowered by exactly one index
    ASSERT_EQ(s.sent.size(), 2u);
    EXPECT_EQ(s.sent[1], kStop);
    // Only the stop frame's acceptance (04 .. 06) lets the step frame go; a
    // data reply before the acceptance is passed over.
    s.reply(answered(frame({3, 1, 6}) + accept(6)));
    ASSERT_EQ(s.sent.size(), 3u);
    EXPECT_EQ(s.sent[2], s.stepFrame());
    // 1B is 27, the command code that the acceptance of a step repeats.
    EXPECT_EQ(s.sent[2].substr(0, 5), "1B 1B");
    s.reply(answered(frame({3, 1, 27}) + accept(27)));
    EXPECT_EQ(s.logged.size(), 2u);
}

// A retry repeats the step that failed and does not take a new one. Lowering again would skip a
// value, and the threshold could be passed without being seen. The repeat uses the first-step
// frame, which is why running is false until it is accepted.
TEST(ThresholdTestMachine, RefusedStepRetriesWithTheFirstStepFrameAndTheLoweredValue) {
    Script s(12);
    s.firstStepAccepted();
    s.press();
    s.reply(answered(accept(6)));
    s.reply(answered(refuse(27, 69)));
    EXPECT_EQ(s.asked.back(), "Threshold Error");
    EXPECT_EQ(s.logged.back(), "Threshold Error|0|skip");
    EXPECT_EQ(s.last.back().buttons, Buttons::RetryCancel);
    EXPECT_EQ(s.last.back().icon, Icon::Crit);

    const std::int16_t lowered = s.ctx.working.lvm;
    s.answer(kFirstButton);
    EXPECT_EQ(s.ctx.working.lvm, lowered);  // not lowered again
    EXPECT_EQ(s.sent.back(), s.firstStepFrame());
    EXPECT_FALSE(s.test.running());
}

// A step counts only with a sound acceptance of its own command. Each other outcome leaves running
// false and asks, but still marks the pacemaker as possibly holding test values, because the
// missing answer does not prove that the frame was not taken.
TEST(ThresholdTestMachine, NoAnswerIsNeverAnAcceptedStep) {
    struct Case {
        const char* what;
        ReplyInput in;
    };
    // The third row has a valid acceptance behind a damaged frame: the damage must spoil the whole
    // reply, not be skipped to reach the good frame. Contrast this with a sound data reply, which
    // may come before an acceptance.
    const Case cases[] = {
        {"timeout", timedOut()},
        {"damaged reply", answered(damaged(accept(27)))},
        {"damaged first frame, sound acceptance behind it", answered(damaged(accept(4)) + accept(27))},
        {"acceptance of another command", answered(accept(1))},
        {"nothing extracted", answered({})},
    };
    for (const Case& c : cases) {
        Script s(28);
        s.press();
        s.reply(c.in);
        EXPECT_FALSE(s.test.running()) << c.what;
        EXPECT_EQ(s.asked.back(), "Threshold Error") << c.what;
        // The pacemaker may have taken the frame: the end restores.
        EXPECT_TRUE(s.test.mayHoldTestValues()) << c.what;
        s.answer(kSecondButton);
        s.end(EndReason::EndButton);
        EXPECT_EQ(s.sent.back(), kEnd) << c.what;
    }
}

TEST(ThresholdTestMachine, AStepAnswerToTheStopFrameIsNotAStep) {
    Script s(12);
    s.firstStepAccepted();
    s.press();
    s.reply(answered(accept(27)));  // 04 .. 1B while the stop frame awaits 04 .. 06
    EXPECT_EQ(s.sent.back(), kStop);
    EXPECT_EQ(s.asked.back(), "Threshold Error");
    // One entry for the accepted first step and one for the error; the stray acceptance must not
    // add an entry for a second step.
    EXPECT_EQ(s.logged.size(), 1u + 1u);
}

TEST(ThresholdTestMachine, EndOfLimitAtIndexZeroEndsBeforeItsMessage) {
    Script s(12);
    s.firstStepAccepted();
    // Puts the lowered field at its lowest index, so the next press has nothing left to lower.
    s.ctx.working.lvm = 0;
    s.press();
    EXPECT_EQ(s.sent.back(), kEnd);  // nothing lowered, nothing stepped: the end
    EXPECT_TRUE(s.did(Kind::EnableEcgOff));
    EXPECT_TRUE(s.asked.empty());
    s.reply(answered(accept(6)));
    // The message waits until the end frame is accepted, so the programmed values are back before
    // a box can hold the user up. The watchdog is armed again last, with 10 seconds.
    EXPECT_EQ(s.asked, std::vector<std::string>{"End of Limit"});
    EXPECT_EQ(s.last.back().kind, Kind::ArmWatchdog);
    EXPECT_EQ(s.last.back().watchdogMs, 10000);
    EXPECT_EQ(s.test.phase(), ThresholdTest::Phase::Ended);
    EXPECT_FALSE(s.test.mayHoldTestValues());
}

TEST(ThresholdTestMachine, AutomaticEndOfLimitTellsNoThresholdWasFound) {
    Script s(12, Tested::Sensing);
    s.test.autoChecked(true);
    s.firstStepAccepted();
    s.ctx.working.lstv = 0;
    // A countdown of zero makes the next drawn ECG frame act as the automatic press. With lstv
    // already at index 0 it runs into the end of the limit, and the message adds that no threshold
    // was found.
    s.test.share().countdown = 0;
    s.run(s.test.ecgFrameDrawn(s.ctx));
    s.reply(answered(accept(6)));
    EXPECT_EQ(s.asked, std::vector<std::string>{"End of Limit,NO  Sens Threshold Found"});
}

// Marker frames as the strip reads them: an ECG frame with its stamp, then
// a marker frame of length 7 carrying one coded event.
Bytes ecgWithEvent(std::uint8_t frameStamp, std::uint8_t eventStamp, std::uint8_t code) {
    // The count 0x22 is 34: the 33 samples and the frame stamp. The marker frame behind it counts
    // 7 bytes, from 0x51 through the two zeros after the code. The two bytes before each 0xFF are
    // fixed values, not a computed CRC, so these frames suit the strip step and not reply().
    Bytes f = {6, 0x22};
    for (int i = 0; i < 33; ++i) f.push_back(0x80);
    f.push_back(frameStamp);
    f.insert(f.end(), {0x12, 0x34, 0xFF});
    f.insert(f.end(), {7, 7, 0x51, eventStamp, 0, 0, code, 0, 0, 0x11, 0x22, 0xFF});
    f.resize(101, 0);
    return f;
}

// Joins the strip's event counting with the machine. The strip lowers the shared countdown for
// each counted event, ecgFrameDrawn takes the next step when it reaches zero, and a sensed event
// in third place ends the test with the value found.
TEST(ThresholdTestMachine, AutomaticTestStepsAfterThreeEventsAndEndsOnASensedThird) {
    Script s(25, Tested::Sensing, kNoChamber);
    s.test.autoChecked(true);
    s.firstStepAccepted();
    ASSERT_EQ(s.test.phase(), ThresholdTest::Phase::Stepping);

    MarkerState markers;
    ThrLogRec rec;
    ThrStripInputs in;
    in.decode.modelCode = 25;
    in.decode.modeCaption = "VVI";
    in.workingMode = kModeVVI;
    in.lsttCaption = " 1.5 mV";
    std::uint8_t stamp = 0;
    // One event every 200 stamp units (100 ms), one per frame.
    auto frameWith = [&](std::uint8_t code) {
        // The event lies halfway between two frame stamps. Stamps are one byte and wrap: after 200
        // the next is 400 - 256 = 144, so the intervals must be worked out modulo 256.
        const std::uint8_t eventStamp = static_cast<std::uint8_t>(stamp + 100);
        stamp = static_cast<std::uint8_t>(stamp + 200);
        // Refreshed before each frame, because the machine stops counting while it waits for a
        // reply and the strip must not count events during that time.
        in.counting = s.test.counting();
        const ThrStripOutcome o =
            thresholdStripStep(markers, rec, s.test.share(), in, ecgWithEvent(stamp, eventStamp, code));
        // A found threshold takes the place of the ordinary frame notice. Sending both would let
        // the used-up countdown trigger another step as well as the end.
        if (o.found) {
            s.run(s.test.thresholdFound(*o.found, s.ctx));
        } else {
            s.run(s.test.ecgFrameDrawn(s.ctx));
        }
        return o;
    };
    const ThrStripOutcome start = frameWith(0x10);  // the step's first event: START, not counted
    EXPECT_TRUE(start.startVentricle);
    EXPECT_EQ(std::string(rec.Ecg.TxtV.begin(), rec.Ecg.TxtV.end()), "STAR");
    EXPECT_EQ(s.test.share().countdown, 3);
    frameWith(0x10);
    frameWith(0x10);
    // Two events have been counted after START, so the countdown has gone from 3 to 1 and the
    // first-step frame is still the only one sent.
    EXPECT_EQ(s.sent.size(), 1u);
    frameWith(0x10);  // third paced event: the next step
    ASSERT_EQ(s.sent.size(), 2u);
    EXPECT_EQ(s.sent.back(), kStop);
    // The count is already back at 3 when the stop frame goes out, so the new step starts with a
    // full count.
    EXPECT_EQ(s.test.share().countdown, 3);
    s.reply(answered(accept(6)));
    s.reply(answered(accept(27)));

    frameWith(0x10);  // START of the new step
    frameWith(0x10);
    frameWith(0x10);
    const ThrStripOutcome found = frameWith(0x20);  // third counted event sensed
    ASSERT_TRUE(found.found);
    // The value is lstt's caption, since the SR group lowers lstt when sensing is tested.
    EXPECT_EQ(*found.found, " 1.5 mV");
    EXPECT_EQ(s.sent.back(), kEnd);
    s.reply(answered(accept(6)));
    EXPECT_EQ(s.asked, std::vector<std::string>{"Threshold Found( 1.5 mV)"});
    EXPECT_FALSE(s.test.share().autoMode);
}

// The end frame is needed only if the pacemaker may hold test values. Before any step, or after a
// first step that was clearly refused, ending just cancels the edits and closes the test; the
// single frame counted below is that refused step.
TEST(ThresholdTestMachine, EndWithoutAnAcceptedStepSendsNothing) {
    Script s(28);
    s.end(EndReason::EndButton);
    EXPECT_TRUE(s.sent.empty());
    EXPECT_TRUE(s.did(Kind::CancelEdits));
    EXPECT_TRUE(s.did(Kind::TestEnded));
    EXPECT_EQ(s.test.phase(), ThresholdTest::Phase::Ended);

    Script refused(28);  // a first step clearly refused never reached the pacemaker
    refused.press();
    refused.reply(answered(refuse(27, 69)));
    refused.answer(kSecondButton);
    refused.end(EndReason::WindowClosed);
    EXPECT_EQ(refused.sent.size(), 1u);
}

TEST(ThresholdTestMachine, EndAfterAStepSendsExactlyTheEndFrame) {
    // One or more models from each group that ends with the fixed frame. The Dual models are
    // missing because their end is a parameter write. Single and SR models get no chamber, as they
    // have no list to choose from.
    for (std::int16_t model : {12, 16, 21, 25, 28, 2, 9, 11}) {
        Script s(model, Tested::PulseWidth,
                 groupOf(model) == Group::Single || groupOf(model) == Group::SR ? kNoChamber : kVentricle);
        s.firstStepAccepted();
        s.end(EndReason::EndButton);
        ASSERT_EQ(s.sent.size(), 2u) << model;
        EXPECT_EQ(s.sent.back(), kEnd) << model;
        EXPECT_TRUE(s.did(Kind::CancelEdits)) << model;
        EXPECT_TRUE(s.did(Kind::ShowBusy)) << model;
        s.reply(answered(accept(6)));
        // An ordinary end does not interrogate; that follows only if the user asked for it or the
        // group is Dual.
        EXPECT_FALSE(s.did(Kind::Interrogate)) << model;
        EXPECT_TRUE(s.did(Kind::TestEnded)) << model;
        EXPECT_TRUE(s.did(Kind::ResetIntervalLabels)) << model;
        EXPECT_TRUE(s.asked.empty()) << model;
    }
}

// An end counts as done only with a sound acceptance of command 6. Any other answer asks again,
// and giving up closes the test with a warning that the initial values may not be back.
TEST(ThresholdTestMachine, EndAnswerIsCheckedWithRetryThenText207) {
    struct Case {
        const char* what;
        ReplyInput in;
    };
    const Case cases[] = {
        {"refused", answered(refuse(6, 69))},
        {"damaged", answered(damaged(accept(6)))},
        {"timeout", timedOut()},
        {"another answer", answered(accept(27))},
    };
    for (const Case& c : cases) {
        Script s(21);
        s.firstStepAccepted();
        s.end(EndReason::EndButton);
        s.reply(c.in);
        EXPECT_EQ(s.asked.back(), "Threshold Error") << c.what;
        EXPECT_EQ(s.logged.back(), "Threshold Error|0|skip") << c.what;
        s.answer(kFirstButton);  // Retry: the same end frame again
        EXPECT_EQ(s.sent.back(), kEnd) << c.what;
        // The first step, the end frame and its repeat.
        EXPECT_EQ(s.sent.size(), 3u) << c.what;
        s.reply(c.in);
        s.answer(kSecondButton);
        EXPECT_EQ(s.asked.back(), "Initial values Programming Error, Please check parameters") << c.what;
        EXPECT_EQ(s.test.phase(), ThresholdTest::Phase::Ended) << c.what;
        EXPECT_TRUE(s.did(Kind::TestEnded)) << c.what;
    }
}

TEST(ThresholdTestMachine, EndThatCannotBeSentWarnsWith207) {
    Script s(12);
    s.firstStepAccepted();
    // The end is tried even when the reason is a lost link, because an accepted step's values may
    // still be in the pacemaker. Only when the port fails for the end frame too does the warning
    // appear.
    s.end(EndReason::LinkLost);
    s.reply(portFailed());
    EXPECT_EQ(s.asked, std::vector<std::string>{"Initial values Programming Error, Please check parameters"});
    EXPECT_TRUE(s.did(Kind::TestEnded));
}

// The restoring write (or end frame) went out and the port went before its
// answer: whether the values are back is unknown, and the log says so before
// the warning; an end that never went out logs nothing of the kind.
TEST(ThresholdTestMachine, EndCutOffByTheLostLinkIsLoggedAsOfUnknownResult) {
    for (int model : {12, 28}) {
        for (const bool sent : {false, true}) {
            SCOPED_TRACE(std::to_string(model) + (sent ? " sent" : " not sent"));
            Script s(model);
            s.firstStepAccepted();
            s.end(EndReason::EndButton);
            ASSERT_EQ(s.test.phase(), ThresholdTest::Phase::Ending);
            // Only entries added after this point are compared, so the entry of the accepted first
            // step does not count.
            const std::size_t logged = s.logged.size();
            ReplyInput cut = portFailed();
            cut.sent = sent;
            s.reply(cut);
            const std::vector<std::string> added(s.logged.begin() + static_cast<std::ptrdiff_t>(logged),
                                                 s.logged.end());
            EXPECT_EQ(added, sent ? std::vector<std::string>{"Threshold End Result Unknown:|0|skip"}
                                  : std::vector<std::string>{});
            EXPECT_EQ(s.asked.back(), "Initial values Programming Error, Please check parameters");
            EXPECT_TRUE(s.did(Kind::TestEnded));
        }
    }
}

// The step's answer has to be awaited before the end frame may follow, so end() returns no actions
// and only records the reason. The acceptance then leads straight to the end frame, and the
// original reason is kept to the close.
TEST(ThresholdTestMachine, CloseDuringAStepEndsOnceTheAnswerIsIn) {
    for (EndReason reason : {EndReason::WindowClosed, EndReason::ProgramClosing}) {
        Script s(28);
        s.press();
        s.end(reason);  // the step frame still awaits its answer
        EXPECT_TRUE(s.last.empty());
        s.reply(answered(accept(27)));
        EXPECT_EQ(s.sent.back(), kEnd);
        EXPECT_FALSE(std::count(s.asked.begin(), s.asked.end(), "Threshold Error"));
        s.reply(answered(accept(6)));
        EXPECT_TRUE(s.did(Kind::TestEnded));
        EXPECT_EQ(s.test.endReason(), reason);
    }
}

TEST(ThresholdTestMachine, LinkLostDuringAStepStillTriesTheEnd) {
    Script s(25, Tested::Amplitude, kNoChamber);
    s.firstStepAccepted();
    s.press();
    s.reply(answered(accept(6)));
    // The link-loss handling closes the window while the step frame waits.
    s.end(EndReason::LinkLost);
    // The failed step brings no Retry box, since the window is already closing; the machine goes
    // straight on to the end frame.
    s.reply(portFailed());
    EXPECT_EQ(s.sent.back(), kEnd);
    s.reply(portFailed());
    EXPECT_EQ(s.asked.back(), "Initial values Programming Error, Please check parameters");
}

TEST(ThresholdTestMachine, AcceptedStepThenRefusedRetryStillEndsTheTest) {
    Script s(12);
    s.firstStepAccepted();
    s.press();
    s.reply(answered(accept(6)));
    s.reply(answered(refuse(27, 69)));
    s.answer(kFirstButton);             // Retry: first-step frame, ThrRunning 0
    s.reply(answered(refuse(27, 69)));  // refused again
    s.answer(kSecondButton);
    EXPECT_FALSE(s.test.running());
    s.end(EndReason::EndButton);
    EXPECT_EQ(s.sent.back(), kEnd);  // the accepted step's values are still in force
}

// A Dual model is stepped with full parameter writes, each accepted by 04 .. 04, and has no stop
// frame in between. Its end is one more write, built from the programmed set, so that neither the
// lowered value nor an edit made meanwhile is sent back.
TEST(ThresholdTestMachine, DualGroupWritesEveryStepAndRestoresTheProgrammedSet) {
    Script s(5, Tested::PulseWidth, kVentricle);
    s.press();
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].substr(0, 5), "04 2B");
    EXPECT_FALSE(s.did(Kind::SetValueText));
    s.reply(answered(accept(4)));
    s.press();
    ASSERT_EQ(s.sent.size(), 2u);
    EXPECT_EQ(s.sent[1].substr(0, 5), "04 2B");  // no stop frame
    EXPECT_EQ(s.ctx.working.lvp, s.ctx.programmed.lvp - 1);
    s.reply(answered(accept(4)));
    // An edit made meanwhile is not written back.
    s.ctx.working.lrbpm = static_cast<std::int16_t>(s.ctx.working.lrbpm + 1);

    s.end(EndReason::EndButton);
    const auto image =
        std::find_if(s.last.begin(), s.last.end(), [](const Action& a) { return a.kind == Kind::SetImage; });
    ASSERT_NE(image, s.last.end());
    const ParamImage programmedImage = encodeParams(s.ctx.encode, cancelEdits(s.ctx.programmed), s.ctx.image).image;
    EXPECT_EQ(image->image, programmedImage);
    EXPECT_EQ(s.sent.back(), hex(telemetry::wireForm(thrWriteFrame(s.ctx.pacer, programmedImage).frame)));
    s.reply(answered(accept(4)));
    const auto busy =
        std::find_if(s.last.begin(), s.last.end(), [](const Action& a) { return a.kind == Kind::ShowBusy; });
    ASSERT_NE(busy, s.last.end());
    EXPECT_EQ(textOf(busy->text), "Threshold End OK");
    EXPECT_TRUE(busy->timedClose);
    EXPECT_EQ(s.count(Kind::Interrogate), 1u);
}

// What the Dual group's pacemaker may hold while its test runs, as the
// record names it before each write: its values from before the test until a
// step is taken, then that step's write; a write refused is none of them, one
// left unanswered stays one beside the step taken before it.
TEST(ThresholdTestMachine, DualGroupNamesTheWritesThePacemakerMayHold) {
    using Writes = std::vector<std::vector<std::uint8_t>>;
    Script s(5, Tested::PulseWidth, kVentricle);
    const auto bytes = [](const ParamImage& image) {
        // Cuts out the part of the image that a Dual write carries, kDualWriteCount bytes from the
        // first parameter byte, which is the form the record keeps.
        return std::vector<std::uint8_t>(image.begin() + kImageFirstParamByte,
                                         image.begin() + kImageFirstParamByte + kDualWriteCount);
    };
    const std::vector<std::uint8_t> before =
        bytes(encodeParams(s.ctx.encode, cancelEdits(s.ctx.programmed), s.ctx.image).image);
    EXPECT_TRUE(s.test.stepValuesMayHold().empty());
    // A pulse width picked on the strip before the first step.
    s.ctx.working.lvp = static_cast<std::int16_t>(s.ctx.programmed.lvp - 1);
    s.press();
    const std::vector<std::uint8_t> first = bytes(s.ctx.image);
    ASSERT_NE(first, before);
    EXPECT_EQ(s.test.stepValuesMayHold(), (Writes{before, first}));
    s.reply(answered(accept(4)));
    EXPECT_EQ(s.test.stepValuesMayHold(), Writes{first});

    s.press();
    const std::vector<std::uint8_t> second = bytes(s.ctx.image);
    ASSERT_NE(second, first);
    // While the second write is unanswered either set may be in force, so both are named, the one
    // taken earlier first. An acceptance would drop the older set; the refusal that follows drops
    // the newer.
    EXPECT_EQ(s.test.stepValuesMayHold(), (Writes{first, second}));
    s.reply(answered(refuse(4, 69)));
    EXPECT_EQ(s.test.stepValuesMayHold(), Writes{first});
    s.answer(kFirstButton);  // Retry: the write again, left unanswered
    const std::vector<std::uint8_t> retried = bytes(s.ctx.image);
    s.reply(timedOut());
    EXPECT_EQ(s.test.stepValuesMayHold(), (Writes{first, retried}));
    // Other groups' ends are a fixed frame: nothing to name.
    Script newer(28);
    newer.press();
    // A first step is under way here and test values may be held, yet the list stays empty because
    // this group's end frame carries no values.
    EXPECT_TRUE(newer.test.stepValuesMayHold().empty());
}

// The shown state may change under a running test (another pacemaker's log,
// a model chosen): the restoring write still goes to the pacemaker the test
// started with, carrying the values it had then, whatever the end is told.
TEST(ThresholdTestMachine, DualEndRestoresThePacemakerAndValuesTheTestStartedWith) {
    struct Shown {
        const char* what;
        telemetry::PacerAddress pacer;
        std::uint32_t serial;
        std::int16_t rateChange;  // the programmed rate shown, against the one at the start
    };
    // In the first row the address stays the same, 0x04D2 being 1234, so only the values tell the
    // two apart. In the second the address changes as well, with 0xFFFF, or 65535, in place of a
    // serial.
    const Shown cases[] = {
        {"another pacemaker's log: the same address, its own values", {0x1A, 0x04, 0xD2}, 1234, 1},
        {"a model chosen: no serial, the model's defaults", {0x0E, 0xFF, 0xFF}, 65535, -3},
    };
    for (const Shown& shown : cases) {
        SCOPED_TRACE(shown.what);
        Script s(6, Tested::Amplitude, kVentricle);
        s.ctx.pacer = {0x1A, 0x04, 0xD2};
        s.ctx.encode.pacerSerial = 1234;
        const StepContext start = s.ctx;
        // Worked out before the first press from the copied context, so nothing changed later can
        // slip into the expected frame.
        const std::string restoring = hex(telemetry::wireForm(
            thrWriteFrame(start.pacer, encodeParams(start.encode, cancelEdits(start.programmed), start.image).image)
                .frame));
        s.press();
        s.reply(answered(accept(4)));
        ASSERT_TRUE(s.test.mayHoldTestValues());

        s.ctx.pacer = shown.pacer;
        s.ctx.encode.pacerSerial = shown.serial;
        s.ctx.programmed.lrbpm = static_cast<std::int16_t>(s.ctx.programmed.lrbpm + shown.rateChange);
        s.ctx.working = cancelEdits(s.ctx.programmed);
        // Replaces the image too, because encoding builds on an existing image. A machine that
        // kept the programmed set but took the image from here could still send foreign bytes.
        s.ctx.image = encodeParams(s.ctx.encode, s.ctx.programmed, s.ctx.image).image;
        s.end(EndReason::WindowClosed);
        EXPECT_EQ(s.sent.back(), restoring);
    }
}

// A clear refusal of the restoring write is shown but not logged, while a damaged answer is both
// shown and logged. The log therefore still holds only the first step's entry after the refusal.
TEST(ThresholdTestMachine, DualRefusedEndIsAskedWithoutALogEntry) {
    Script d(7, Tested::Sensing, kAtrium);
    d.press();
    d.reply(answered(accept(4)));
    d.end(EndReason::EndButton);
    d.reply(answered(refuse(4, 69)));
    EXPECT_EQ(d.logged, std::vector<std::string>{"Threshold  OK:|8"});
    EXPECT_EQ(d.asked.back(), "Threshold Error");
    // The error box is open, so no frame is waiting for an answer. The stray reply must not close
    // the box or use up the retry.
    d.reply(answered({}));  // a reply nobody waits for changes nothing
    d.answer(kFirstButton);
    d.reply(answered(damaged(accept(4))));
    EXPECT_EQ(d.logged.back(), "Threshold Error:|0|skip");
}

// Reason 79 changes the box from Retry and Cancel to a Yes or No question. Yes first ends the
// test, and the interrogation comes only after the end is accepted, as the last action, so it
// reads the restored values and not the test's.
TEST(ThresholdTestMachine, NotInterrogatedAsksAndInterrogatesAfterTheEnd) {
    Script s(12);
    s.firstStepAccepted();
    s.press();
    s.reply(answered(accept(6)));
    s.reply(answered(refuse(27, 79)));
    EXPECT_EQ(s.asked.back(), "Pacemaker is not Interrogated, Interrogate?");
    EXPECT_EQ(s.last.back().buttons, Buttons::YesNo);
    s.answer(kFirstButton);
    EXPECT_EQ(s.sent.back(), kEnd);
    s.reply(answered(accept(6)));
    EXPECT_EQ(s.count(Kind::Interrogate), 1u);
    EXPECT_EQ(s.last.back().kind, Kind::Interrogate);
}

// Retry and Cancel part ways here. Retry arms the watchdog before it sends the first-step frame
// again, so another silence is noticed too; Cancel ends the test with its own reason and sends the
// end frame.
TEST(ThresholdTestMachine, CommunicationLostRetrySendsTheFirstStepAgain) {
    Script s(28);
    s.firstStepAccepted();
    s.run(s.test.communicationLost());
    EXPECT_EQ(s.logged.back(), "Communication Lost:|0|skip");
    EXPECT_EQ(s.asked.back(), "Communication Lost");
    s.answer(kFirstButton);
    EXPECT_EQ(s.last.front().kind, Kind::ArmWatchdog);
    EXPECT_EQ(s.sent.back(), s.firstStepFrame());

    Script c(28);
    c.firstStepAccepted();
    c.run(c.test.communicationLost());
    c.answer(kSecondButton);
    EXPECT_EQ(c.sent.back(), kEnd);
    EXPECT_EQ(c.test.endReason(), EndReason::CommunicationLostCancel);

    // The link's own "Communication Lost" box retries through the same step.
    Script l(12);
    l.firstStepAccepted();
    l.run(l.test.retryStep(l.ctx));
    EXPECT_EQ(l.sent.back(), l.firstStepFrame());
    EXPECT_FALSE(l.test.running());
}

// These checks come before anything is lowered or sent. Auto measure and a missing option each
// stop the press with a message, while markers that are on do not stop it but are switched off as
// the first action.
TEST(ThresholdTestMachine, PressChecksBeforeAnyFrame) {
    Script am(9, Tested::Amplitude, kNoChamber);
    am.ctx.programmed.btAM = kTrue;
    am.press();
    EXPECT_EQ(am.asked, std::vector<std::string>{"Please turn OFF Auto Measure for Threshold Test"});
    EXPECT_TRUE(am.sent.empty());

    Script none(12, Tested::None);
    none.press();
    EXPECT_EQ(none.asked, std::vector<std::string>{"Select an Option for Threshold"});
    EXPECT_TRUE(none.sent.empty());

    Script markers(12);
    markers.ctx.markerOn = true;
    markers.press();
    EXPECT_EQ(markers.last.front().kind, Kind::SwitchMarkersOff);
}

TEST(ThresholdTestMachine, AnAnswerToABoxNoLongerOpenIsIgnored) {
    Script s(12);
    s.press();
    s.reply(answered(refuse(27, 69)));
    // The id is copied because the box is closed below without being answered. No end frame is
    // needed, as the only step was refused. A late Retry with this id must give no actions, or it
    // would send a step after the test had ended.
    const std::uint32_t oldBox = s.box;
    s.end(EndReason::LinkLost);  // the link-loss handling closes the window under the box
    EXPECT_TRUE(s.did(Kind::TestEnded));
    EXPECT_TRUE(s.test.answer(kFirstButton, oldBox, s.ctx).empty());
}

}  // namespace
