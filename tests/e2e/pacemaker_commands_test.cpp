// The pacemaker commands of the main window against the wand simulator:
// interrogation of a fresh pacemaker of each family, its failures and the
// elective-replacement fallback, programming, urgent programming, reset, and
// a wand that falls silent in the middle of a command.
#include "pacemaker_sim_fixture.h"

namespace {

using namespace commandtest;

// Drives the pacemaker commands through the window while a simulator plays the pacemaker, then
// compares what the simulator received, the program's state and the command log. Each test begins
// with the fixture's start, and later steps in a test build on the state the earlier ones left.
// Answers in boxes_.answers are button numbers counted from 1 and must be set before the command
// runs, because the box opens inside the call. A sequence number taken just before a command keeps
// earlier traffic out of the requests compared afterwards.
TEST_F(PacemakerCommands, FreshPacemakerOfEachFamilyIsIdentifiedReadDecodedAndLogged) {
    for (int model : {2, 6, 12, 25, 28}) {
        SCOPED_TRACE(model);
        start(model);
        interrogate();

        // The fixture clears the received list after start-up, so this is the interrogation alone:
        // the first read finds no known pacemaker, identification and the stop follow, and the
        // read is repeated.
        EXPECT_EQ(requests(), (QStringList{"cmd_read", "cmd_identify", "cmd_stop", "cmd_stop_confirm", "cmd_read"}));
        const AppState& s = appState();
        EXPECT_EQ(s.ModelCode, model);
        EXPECT_EQ(s.PacerType, code_);
        EXPECT_EQ(s.PacerSerial, serial_);
        EXPECT_TRUE(w_->isVisible());

        // At most 25 elements are compared, ParaImage 19 to 43; a family with a shorter block is
        // checked only as far as its block reaches.
        const std::size_t count = std::min<std::size_t>(telemetry::interrogationBlock(code_, 0).count, 25);
        const auto image = simImage();
        ASSERT_GE(image.size(), count);
        for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(s.ParaImage[19 + k], image[k]) << "element " << 19 + k;
        EXPECT_EQ(s.ParaImage[7], code_);
        // The serial is held high byte first: 12000 would be 46 and 224, since 256 * 46 + 224 =
        // 12000.
        EXPECT_EQ(256 * s.ParaImage[8] + s.ParaImage[9], serial_);

        const auto entries = logEntries();
        ASSERT_FALSE(entries.empty());
        const auto& last = entries.back();
        // rfind from position 0 returns 0 only when the text begins with the phrase, so whatever
        // follows the colon is left open.
        EXPECT_EQ(entryText(last).rfind("Interrogation OK:", 0), 0u) << entryText(last);
        EXPECT_EQ(last.back(), 1);  // entry type: interrogation
        // In the log record the image bytes follow the kLogTextLen text bytes, with room for
        // kLogParaLen of them; a longer block is compared only up to that length.
        const std::size_t logged = std::min(count, kLogParaLen);
        for (std::size_t k = 0; k < logged; ++k) EXPECT_EQ(last[kLogTextLen + k], image[k]) << k;

        EXPECT_TRUE(commandsEnabled());
        EXPECT_TRUE(interrogateEnabled());
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        // The next model needs a new window and simulator. The test framework calls TearDown once
        // more after the last round, which the null check on port_ allows for.
        TearDown();
    }
}

TEST_F(PacemakerCommands, RepositionWandIsOfferedOrTheEriFallbackTakesOver) {
    start(2);
    fault({{"kind", "refuse"}, {"code", 1}, {"reason", 100}, {"times", 1}});
    boxes_.answers = {2};  // Cancel
    interrogate();
    EXPECT_EQ(boxes_.texts, QStringList{"Please Reposition Wand"});
    // No pacemaker was read: the entry is no log's yet and waits on the
    // journal for an identification to name one.
    ASSERT_TRUE(noPacemakerInHand());
    EXPECT_TRUE(logEntries().empty());
    EXPECT_EQ(unnamedEntries(), std::vector<std::string>{"Please Reposition Wand"});
    EXPECT_FALSE(commandsEnabled());
    EXPECT_TRUE(interrogateEnabled());
    TearDown();

    // Here the start-up prompt is answered with 12000 instead of the fixture's 65535. With the
    // read refused, that number is the serial expected below, and the model becomes 11 although
    // the simulator plays model 2.
    start(2, QStringLiteral("12000"));
    fault({{"kind", "refuse"}, {"code", 1}, {"reason", 100}});
    interrogate();
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
    EXPECT_EQ(w_->label("sno")->text().trimmed(), "12000");
    EXPECT_EQ(w_->label("bats")->text(), "ERI");
    EXPECT_TRUE(w_->label("bats")->styleSheet().contains("rgb(255, 0, 0)"));
    EXPECT_EQ(appState().ModelCode, 11);
    EXPECT_EQ(appState().PacerSerial, 12000);
    EXPECT_FALSE(commandsEnabled());
    EXPECT_TRUE(interrogateEnabled());
    EXPECT_FALSE(w_->fpar->isEnabled());
}

TEST_F(PacemakerCommands, DamagedReplyOffersRetryThatRepeatsAndCancelThatRestores) {
    start(25);
    interrogateFresh();
    const int seq = lastSeq();
    fault({{"kind", "corrupt_crc"}, {"code", 1}, {"times", 1}});
    boxes_.answers = {1};  // Retry
    interrogate();
    EXPECT_EQ(boxes_.texts, QStringList{"Interrogation Error"});
    // One read is the damaged exchange, the other its retry. The pacemaker is already identified,
    // so neither identification nor stop appears.
    EXPECT_EQ(requests(seq), (QStringList{"cmd_read", "cmd_read"}));
    EXPECT_EQ(appState().ModelCode, 25);
    EXPECT_TRUE(commandsEnabled());
    const auto entries = logEntries();
    ASSERT_GE(entries.size(), 2u);
    // The failed attempt is logged before the retry's success, which makes it the last entry but
    // one.
    EXPECT_EQ(entryText(entries[entries.size() - 2]), "Interrogation Error");
    EXPECT_EQ(entries[entries.size() - 2].back(), 0);

    boxes_.texts.clear();
    fault({{"kind", "corrupt_crc"}, {"code", 1}, {"times", 1}});
    boxes_.answers = {2};  // Cancel
    interrogate();
    EXPECT_EQ(boxes_.texts, QStringList{"Interrogation Error"});
    EXPECT_FALSE(commandsEnabled());
    EXPECT_TRUE(interrogateEnabled());
    // Cancelling must also put the link back to idle: the receive threshold returns to its resting
    // value and the watchdog watches again.
    EXPECT_EQ(port_->receiveThreshold(), telemetry::kReceiveThresholdIdle);
    EXPECT_TRUE(dog_->isArmed());
}

TEST_F(PacemakerCommands, ProgrammingWritesTheEncodedBytesAndLogsOrAsksOrFails) {
    start(25);
    interrogateFresh();
    AppState& s = appState();
    const auto before = simImage();
    // The working set now differs from the programmed one by one step of the rate, so there is
    // something to write. The cast undoes the promotion to int.
    s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
    const int seq = lastSeq();
    program();
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
    EXPECT_EQ(requests(seq), QStringList{"cmd_write"});
    const std::size_t count = telemetry::programmingCount(25);
    const auto after = simImage();
    EXPECT_NE(after, before);
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(after[k], s.ParaImage[19 + k]) << k;
    // The programmed set takes over the working values once the write is accepted; the refused
    // write further down must leave it alone.
    EXPECT_EQ(s.ProgrammedParams.lrbpm, s.WorkingParams.lrbpm);
    EXPECT_EQ(entryText(logEntries().back()).rfind("Programming OK", 0), 0u);
    EXPECT_EQ(logEntries().back().back(), 2);
    EXPECT_TRUE(commandsEnabled());

    // Not interrogated: the question, no entry.
    sim_->ask({{"cmd", "set"}, {"identified", false}});
    const std::size_t entriesBefore = logEntries().size();
    boxes_.answers = {2};  // No
    program();
    EXPECT_EQ(boxes_.texts, QStringList{"Pacemaker is not Interrogated, Interrogate?"});
    EXPECT_EQ(logEntries().size(), entriesBefore);

    // An acceptance already waiting in the input never answers the next write.
    sim_->ask({{"cmd", "set"}, {"identified", true}});
    boxes_.texts.clear();
    // A copy, not a reference: it has to keep the values from before the write for the comparison
    // after it.
    const auto programmedBefore = s.ProgrammedParams;
    s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
    // The simulator refuses the coming write, so the injected acceptance is the only one around.
    // Had the program taken it as the answer, no error box would appear and the programmed set
    // would change.
    fault({{"kind", "refuse"}, {"code", 4}, {"reason", 69}, {"times", 1}});
    sim_->ask({{"cmd", "inject"}, {"hex", "04 01 04 E9 63 FF"} /* a sound acceptance of a write */});
    // The acceptance reaches the program before the write goes out (a receive event reads it).
    const std::vector<std::uint8_t> injected = {0x04, 0x01, 0x04, 0xE9, 0x63, 0xFF};
    pumpUntil(
        [&] {
            // The six bytes are searched for anywhere in the input, since others may stand before
            // them.
            const auto& in = wandLink().InBytes;
            return std::search(in.begin(), in.end(), injected.begin(), injected.end()) != in.end();
        },
        1000);
    boxes_.answers = {2};  // Cancel
    program();
    EXPECT_EQ(boxes_.texts, QStringList{"Programming Error"});
    EXPECT_EQ(s.ProgrammedParams, programmedBefore);
    EXPECT_EQ(entryText(logEntries().back()), "Programming Error:");
    EXPECT_EQ(logEntries().back().back(), 0);
    EXPECT_TRUE(commandsEnabled());
}

TEST_F(PacemakerCommands, UrgentProgrammingWritesDefaultsOrTheScriptLogsAndInterrogates) {
    struct Case {
        int model;
        QString firstRequestStart;  // wire bytes the urgent request begins with
    };
    const Case cases[] = {
        {6, "0B 29 27 03 03 05 01 1A"},  // dual-chamber: type-only write of the defaults, count 11
        {25, "0B 1E 10 4B"},             // others: the fixed script
        {28, "0B 1E 10 4B"},             // the newer family: the script, entry type 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        start(c.model);
        interrogateFresh();
        const int seq = lastSeq();
        programUrgently();
        const QStringList names = requests(seq);
        // Only the first and last request are fixed: the urgent write opens the command and the
        // interrogation's read closes it. What lies between may differ by model.
        ASSERT_GE(names.size(), 2);
        EXPECT_EQ(names.first(), "cmd_urgent");
        EXPECT_EQ(names.last(), "cmd_read");
        const QJsonArray frames = sim_->ask({{"cmd", "received"}, {"since", seq}}).value("frames").toArray();
        EXPECT_TRUE(frames.first().toObject().value("wire").toString().startsWith(c.firstRequestStart))
            << frames.first().toObject().value("wire").toString().toStdString();
        const auto entries = logEntries();
        ASSERT_GE(entries.size(), 2u);
        // The closing interrogation logs its own entry, so the urgent one is second to last.
        EXPECT_EQ(entryText(entries[entries.size() - 2]), "Urgent Programming OK:");
        EXPECT_EQ(entries[entries.size() - 2].back(), isNewerFamily(c.model) ? 3 : 0);
        EXPECT_EQ(entryText(entries.back()).rfind("Interrogation OK:", 0), 0u);
        EXPECT_TRUE(commandsEnabled());
        TearDown();
    }
}

TEST_F(PacemakerCommands, ResetAsksConfirmationResetsAndInterrogates) {
    start(25);
    interrogateFresh();
    // Moved forward before each later step, so each list of requests covers one reset only.
    int seq = lastSeq();
    boxes_.answers = {2};  // Cancel at the confirmation
    resetPacemaker();
    EXPECT_EQ(boxes_.texts, QStringList{"Press OK to confirm pacemaker reset"});
    // The check goes out before the question is asked, so a cancelled reset has sent the check but
    // never the reset itself.
    EXPECT_EQ(requests(seq), QStringList{"cmd_reset_check"});
    EXPECT_TRUE(dog_->isArmed());

    seq = lastSeq();
    boxes_.texts.clear();
    boxes_.answers = {1};  // Ok
    resetPacemaker();
    EXPECT_EQ(boxes_.texts, QStringList{"Press OK to confirm pacemaker reset"});
    EXPECT_EQ(requests(seq), (QStringList{"cmd_reset_check", "cmd_reset", "cmd_read"}));
    const auto entries = logEntries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entryText(entries[entries.size() - 2]), "pacemaker reset OK:");
    EXPECT_EQ(entryText(entries.back()).rfind("Interrogation OK:", 0), 0u);

    // A refused reset check: logged, Retry sends the check again.
    seq = lastSeq();
    boxes_.texts.clear();
    boxes_.answers = {1, 2};  // Retry, then Cancel
    // Two refusals are needed, one for the first check and one for the retried one. As no check
    // succeeds, the confirmation box must not appear.
    fault({{"kind", "refuse"}, {"code", 10}, {"reason", 69}, {"times", 2}});
    resetPacemaker();
    EXPECT_EQ(boxes_.texts, (QStringList{"Pacemaker Reset Error", "Pacemaker Reset Error"}));
    EXPECT_EQ(requests(seq), (QStringList{"cmd_reset_check", "cmd_reset_check"}));
    EXPECT_EQ(entryText(logEntries().back()), "Pacemaker Reset Error");
}

TEST_F(PacemakerCommands, SilentWandEndsTheCommandInTheLinkLossHandlingWithinItsDeadline) {
    start(25);
    interrogateFresh();
    // The spy has to exist before the wand falls silent, as it counts only signals emitted after
    // its creation.
    QSignalSpy lost(dog_, &LinkWatchdog::lost);
    sim_->ask({{"cmd", "silent"}, {"on", true}});
    QElapsedTimer clock;
    clock.start();
    interrogate();
    const auto read = telemetry::readImageRequest(25, 14);
    // The second on top of the reply deadline leaves room for the handling around the exchange.
    EXPECT_LE(clock.elapsed(), telemetry::replyDeadlineMs(read) + 1000);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(dog_->isArmed());

    clock.restart();
    program();
    EXPECT_LE(clock.elapsed(), telemetry::replyDeadlineMs(read) + 1000);
    // The spy counts on from the first command, so 2 means that this one reported the loss exactly
    // once as well.
    EXPECT_EQ(lost.count(), 2);
}

}  // namespace
