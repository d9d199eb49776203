// Marker telemetry: the on and off frames per family, every outcome of the
// switch, and the contract with the commands that switch it off and on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "commands/marker_contract.h"
#include "ecg/marker_mode.h"
#include "link/link_frame.h"

namespace {

// Drives the marker switch as a state machine without a serial port. A test calls start with a
// MarkerSituation, then feeds in what the outside world would report through replied, answered or
// interrogated, and checks the MarkerStep that comes back: the frame to send, the question to ask,
// the log entry, or the closing steps. The calls must follow the order the steps ask for, since
// the switch remembers what it is waiting for. The request frames are compared byte by byte as hex
// text, and the contract with other commands is checked through two functions that take the marker
// flag as an argument.
std::string hex(const std::string& bytes) {
    std::string out;
    // Room for a blank, two hex digits and the closing zero.
    char cell[4];
    // The loop variable is unsigned so that a byte such as 0xC6 is not widened to a negative int
    // and printed with leading Fs.
    for (unsigned char b : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X", out.empty() ? "" : " ", b);
        out += cell;
    }
    return out;
}

// Shows the frame before wireForm encodes it for the line.
std::string logicalHex(const telemetry::Request& r) { return hex(std::string(r.frame.begin(), r.frame.end())); }

// The serial is stored high byte first: 0x04BC = 1212.
const telemetry::PacerAddress kPacer{0x0C, 0x04, 0xBC};  // code 12, serial 1212

// Gives a situation in which start goes straight to the exchange: identified, and in a mode other
// than OFF. recordingOn keeps its default; tests that need it set it themselves.
MarkerSituation identified(int model, bool markerOn) {
    MarkerSituation s;
    s.modelCode = model;
    s.programmedMode = 8;  // DDD
    s.pacerIdentified = true;
    s.markerOn = markerOn;
    return s;
}

}  // namespace

TEST(MarkerRequests, OnFramePerFamilyAndTheOffFrame) {
    const struct {
        int model;
        // The second byte counts the bytes after it: 0x18 = 24 in the 26-byte frames, 0x0F = 15 in
        // the 17-byte ones. Byte 20, which differs between the two long scripts, is counted from
        // 0.
        const char* logical;
    } cases[] = {
        // dual-chamber rate-responsive: the long script with byte 20 = 4
        {12, "11 18 27 03 03 05 03 0C 04 BC 01 01 01 F4 3C 07 00 0A 28 08 04 09 01 89 06 11"},
        // older single-chamber: byte 20 = 3
        {11, "11 18 27 03 03 05 03 0C 04 BC 01 01 01 F4 3C 07 00 0A 28 08 03 09 01 89 06 11"},
        // single-chamber rate-responsive: the 15-byte script
        {25, "11 0F 27 03 03 05 03 0C 04 BC 28 10 3C 02 01 06 09"},
        {16, "11 18 27 03 03 05 03 0C 04 BC 01 01 01 F4 3C 07 00 0A 28 08 04 09 01 89 06 11"},
        {6, "11 18 27 03 03 05 03 0C 04 BC 01 01 01 F4 3C 07 00 0A 28 08 03 09 01 89 06 11"},
        {30, "11 0F 27 03 03 05 03 0C 04 BC 28 10 3C 02 01 06 09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The model picks the script alone. The address bytes 0C 04 BC come from kPacer, so they
        // are the same in all rows, even where the model is not 12.
        const telemetry::Request r = markerOnRequest(c.model, kPacer);
        EXPECT_EQ(r.command, telemetry::Command::MarkerOn);
        EXPECT_EQ(logicalHex(r), c.logical);
        EXPECT_FALSE(telemetry::wireForm(r.frame).empty());
    }
    // The off request takes neither model nor address, so one expected frame covers all families.
    const telemetry::Request off = markerOffRequest();
    EXPECT_EQ(off.command, telemetry::Command::MarkerOff);
    EXPECT_EQ(hex(telemetry::wireForm(off.frame)), "18 03 0C 00 00 C6 F9 FF");
}

TEST(MarkerSwitch, EveryOutcomeOfTheExchange) {
    using R = MarkerReply;
    const struct {
        const char* name;
        int model;
        bool wasOn;  // MarkerOn before the press: the press sends off when it was on
        R reply;
        // Matters for a refused on request: 79 leads to the question about interrogating, 69 to
        // the general error. A refused off request is logged like an accepted one.
        std::uint8_t reason;
        // Both end up true only when an on request was accepted. After a failed off request the
        // markers count as off too, although no reply confirmed it.
        bool markerOn, button;
        int logText;  // 0: no entry
        // In the accepted rows this is 5 for models 16 and 28 and 0 for model 11; the error
        // entries use 0 and set skipHeader.
        std::uint8_t logType;
        bool skipHeader;
        int busy;     // 0: none
        int askText;  // 0: no question, closing steps follow
        // Compared only in rows without a question, because the link is handed back with the
        // closing steps, and those wait for the answer.
        MarkerLinkEnd link;
    } cases[] = {
        {"on accepted, newer family", 16, false, R::Accepted, 0, true, true, 157, 5, false, 157, 0,
         MarkerLinkEnd::HandBack},
        {"on accepted, older family", 11, false, R::Accepted, 0, true, true, 157, 0, false, 157, 0,
         MarkerLinkEnd::HandBack},
        {"off accepted", 28, true, R::Accepted, 0, false, false, 156, 5, false, 156, 0, MarkerLinkEnd::HandBack},
        {"off refused counts as done", 12, true, R::Refused, 69, false, false, 156, 0, false, 156, 0,
         MarkerLinkEnd::HandBack},
        {"on refused, not interrogated", 25, false, R::Refused, 79, false, false, 0, 0, false, 0, 193,
         MarkerLinkEnd::HandBack},
        {"on refused, other reason", 21, false, R::Refused, 69, false, false, 195, 0, true, 0, 195,
         MarkerLinkEnd::HandBack},
        {"bad CRC", 21, false, R::BadCrc, 0, false, false, 195, 0, true, 0, 195, MarkerLinkEnd::HandBack},
        {"bad CRC of the off request", 12, true, R::BadCrc, 0, false, false, 195, 0, true, 0, 195,
         MarkerLinkEnd::HandBack},
        {"silent until the bound", 12, false, R::Timeout, 0, false, false, 195, 0, true, 0, 195,
         MarkerLinkEnd::HandBack},
        {"no matching reply", 12, false, R::NoMatch, 0, false, false, 0, 0, false, 0, 0, MarkerLinkEnd::HandBack},
        {"no matching reply to off", 12, true, R::NoMatch, 0, false, false, 0, 0, false, 0, 0, MarkerLinkEnd::HandBack},
        {"port failed", 12, false, R::PortFailed, 0, false, false, 0, 0, false, 0, 0, MarkerLinkEnd::LeftToLinkLoss},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new switch for each row, so no state carries over from the row before.
        MarkerSwitch sw;
        const MarkerStep first = sw.start(identified(c.model, c.wasOn));
        ASSERT_EQ(first.send, c.wasOn ? MarkerFrame::Off : MarkerFrame::On);
        EXPECT_EQ(first.buttonPressed, !c.wasOn);  // pressed while the on frame is sent
        EXPECT_EQ(first.prepareEcgLog, !c.wasOn);
        const MarkerStep s = sw.replied(c.reply, c.reason);
        EXPECT_EQ(s.markerOn, c.markerOn);
        EXPECT_EQ(s.buttonPressed, c.button);
        // The switch's own flag must agree with the one in the step it returned.
        EXPECT_EQ(sw.markerOn(), c.markerOn);
        if (c.logText) {
            ASSERT_TRUE(s.log);
            EXPECT_EQ(s.log->textId, c.logText);
            EXPECT_EQ(s.log->recType, c.logType);
            EXPECT_EQ(s.log->skipHeader, c.skipHeader);
        } else {
            EXPECT_FALSE(s.log);
        }
        EXPECT_EQ(s.busyText.value_or(0), c.busy);
        // A step either asks or closes. While a question is open the switch is not done, and the
        // closing steps have to wait.
        if (c.askText) {
            ASSERT_TRUE(s.ask);
            EXPECT_EQ(s.ask->textId, c.askText);
            EXPECT_EQ(s.ask->icon, "info");
            EXPECT_FALSE(s.close);
            EXPECT_FALSE(sw.done());
        } else {
            EXPECT_FALSE(s.ask);
            EXPECT_TRUE(s.close);
            EXPECT_TRUE(s.done);
            EXPECT_EQ(s.linkEnd, c.link);
        }
    }
}

TEST(MarkerSwitch, ErrorRetrySendsOffAndEveryFailureEndsWithTheClosingSteps) {
    MarkerSwitch sw;
    sw.start(identified(12, false));
    MarkerStep s = sw.replied(MarkerReply::BadCrc, 0);
    ASSERT_TRUE(s.ask);
    EXPECT_EQ(s.ask->first, "Retry");
    EXPECT_EQ(s.ask->second, "Cancel");
    // Retry does not repeat the on frame: after an error it is unclear whether the markers run, so
    // the retry switches them off.
    s = sw.answered(1);  // Retry
    EXPECT_EQ(s.send, MarkerFrame::Off);
    EXPECT_FALSE(s.buttonPressed);
    // A retry that fails asks again instead of closing.
    s = sw.replied(MarkerReply::Timeout, 0);
    ASSERT_TRUE(s.ask);
    for (int answer : {2, 0}) {  // Cancel, or the box closed otherwise
        // Works on a copy, so both answers start from the same open question.
        MarkerSwitch again = sw;
        const MarkerStep end = again.answered(answer);
        EXPECT_TRUE(end.close);
        EXPECT_TRUE(end.done);
        EXPECT_EQ(end.linkEnd, MarkerLinkEnd::HandBack);  // watchdog and threshold restored
        EXPECT_FALSE(end.markerOn);
        EXPECT_FALSE(end.buttonPressed);
        EXPECT_FALSE(end.log);  // the error was logged once, when it happened
    }
}

TEST(MarkerSwitch, NotInterrogatedYesInterrogatesThenSwitchesOff) {
    MarkerSwitch sw;
    sw.start(identified(25, false));
    MarkerStep s = sw.replied(MarkerReply::Refused, 79);
    ASSERT_TRUE(s.ask);
    EXPECT_EQ(s.ask->first, "Yes");
    EXPECT_EQ(s.ask->second, "No");
    // Yes only requests the interrogation. The caller carries it out and reports back through
    // interrogated, and that call yields the off frame.
    s = sw.answered(1);
    EXPECT_TRUE(s.interrogate);
    s = sw.interrogated();
    EXPECT_EQ(s.send, MarkerFrame::Off);
    // The path ends with the markers off although the first press meant on; switching them on
    // takes another start.
    s = sw.replied(MarkerReply::Accepted, 0);
    EXPECT_EQ(s.busyText.value_or(0), kTextMarkerOffOk);
    EXPECT_TRUE(s.done);

    MarkerSwitch no;
    no.start(identified(25, false));
    no.replied(MarkerReply::Refused, 79);
    s = no.answered(2);
    EXPECT_TRUE(s.close);
    EXPECT_FALSE(s.interrogate);
}

TEST(MarkerSwitch, BeforeTheExchange) {
    // Programmed mode OFF: only the notice; nothing else changes.
    MarkerSituation off = identified(12, true);
    off.programmedMode = kModeIndexOff;
    // Set so that the check on switchRecordingOff below means something: the mode test has to come
    // before the recording is touched.
    off.recordingOn = true;
    MarkerSwitch sw;
    MarkerStep s = sw.start(off);
    ASSERT_TRUE(s.notice);
    EXPECT_EQ(*s.notice, " This Operation can not be performed in current mode");
    EXPECT_TRUE(s.markerOn);
    EXPECT_FALSE(s.switchRecordingOff);
    EXPECT_EQ(s.send, MarkerFrame::None);
    // Done without closing steps, as no exchange was begun that would need winding up.
    EXPECT_FALSE(s.close);
    EXPECT_FALSE(s.log);
    EXPECT_TRUE(s.done);

    // No pacemaker identified: recording goes off, the question, an
    // interrogation on Yes, then the closing steps; MarkerOn unchanged.
    MarkerSituation none = identified(12, false);
    none.pacerIdentified = false;
    none.recordingOn = true;
    // start may be called again on a finished switch and begins afresh.
    s = sw.start(none);
    EXPECT_TRUE(s.switchRecordingOff);
    ASSERT_TRUE(s.ask);
    EXPECT_EQ(s.ask->textId, kTextNotInterrogated);
    EXPECT_EQ(s.send, MarkerFrame::None);
    s = sw.answered(1);
    EXPECT_TRUE(s.interrogate);
    s = sw.interrogated();
    // Unlike the path after a refusal, no off frame follows the interrogation, since no on frame
    // was sent before it.
    EXPECT_EQ(s.send, MarkerFrame::None);
    EXPECT_TRUE(s.close);
    EXPECT_FALSE(s.markerOn);

    // Recording on: switched off before the markers go on.
    MarkerSituation rec = identified(12, false);
    rec.recordingOn = true;
    s = sw.start(rec);
    // One step carries both the recording switch-off and the on frame, so a caller has to act on
    // the recording before it sends.
    EXPECT_TRUE(s.switchRecordingOff);
    EXPECT_EQ(s.send, MarkerFrame::On);
}

TEST(MarkerSwitch, AnswersOutOfTurnEndTheSwitch) {
    MarkerSwitch sw;
    // A reply without a start ends the switch and must not turn the markers on, even when it says
    // accepted.
    MarkerStep s = sw.replied(MarkerReply::Accepted, 0);
    EXPECT_TRUE(s.done);
    EXPECT_FALSE(s.markerOn);
    sw.start(identified(12, false));
    // The switch is waiting for a reply here, so an answer closes it instead of being ignored.
    s = sw.answered(1);  // no question was asked
    EXPECT_TRUE(s.close);
    EXPECT_TRUE(sw.done());
}

TEST(MarkerContract, OffBeforeAndOnAfterCommands) {
    const struct {
        MarkerUser user;
        bool restarts;
        // SetClock sets the flag but does not restart the markers. The flag stays set until an
        // interrogation, programming or impedance command ends, which then switches them on.
        bool setsWasOn;
    } cases[] = {
        {MarkerUser::Interrogation, true, true}, {MarkerUser::Programming, true, true},
        {MarkerUser::Impedance, true, true},     {MarkerUser::SetClock, false, true},
        {MarkerUser::Other, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.user));
        // With the markers off there is nothing to stop, and the flag must not be set, or the
        // markers would come on after a command that found them off.
        const MarkerBeforeCommand quiet = markerBeforeCommand(c.user, false);
        EXPECT_FALSE(quiet.switchOff);
        EXPECT_FALSE(quiet.setMarkerWasOn);
        const MarkerBeforeCommand on = markerBeforeCommand(c.user, true);
        EXPECT_TRUE(on.switchOff);
        EXPECT_TRUE(on.waitForBusyWindow);
        EXPECT_EQ(on.setMarkerWasOn, c.setsWasOn);
        // Whoever set the flag, the three that restart switch the markers on again.
        const MarkerAfterCommand after = markerAfterCommand(c.user, true);
        EXPECT_EQ(after.switchOn, c.restarts);
        // The flag is cleared in the same step that restarts the markers, so a later command does
        // not switch them on a second time.
        EXPECT_EQ(after.clearMarkerWasOn, c.restarts);
        EXPECT_FALSE(markerAfterCommand(c.user, false).switchOn);
    }
}
