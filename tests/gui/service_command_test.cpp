// The command state a clock, implant-data or temporary-programming command
// gives back: the state found when it switched the commands off, but never the
// pacemaker commands for an unidentified pacemaker or a lost link.
#include <gtest/gtest.h>

#include "fake_wand_port.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "model/command_state.h"
#include "program_state.h"
#include "services/service_command.h"

namespace {

class CommandHoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        port_.streaming = false;
        wandLink().port = &port_;
    }
    void TearDown() override {
        port_.close();
        wandLink().port = nullptr;
        resetProgramState();
    }
    fakewand::FakeWandPort port_;
};

TEST_F(CommandHoldTest, GivesBackWhatItFoundAsFarAsIdentityAndLinkAllow) {
    struct Case {
        bool identified;
        bool linkUp;
        CommandState found;
        CommandState given;
    };
    const Case cases[] = {
        {true, true, {true, true}, {true, true}},    // as found
        {true, true, {false, true}, {false, true}},  // never more than found
        {true, true, {false, false}, {false, false}},
        {false, true, {true, true}, {false, true}},  // no pacemaker identified
        {true, false, {true, true}, {false, true}},  // the link was lost
        {false, false, {true, false}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.identified << c.linkUp << c.found.pacemakerCommands << c.found.interrogation);
        AppState& s = appState();
        s.PacerSerHi = c.identified ? 4 : 255;
        s.PacerSerLo = c.identified ? 210 : 255;
        if (c.linkUp) {
            port_.open();
        } else {
            port_.close();
        }
        setCommandState(c.found.pacemakerCommands, c.found.interrogation);
        services::CommandHold hold;
        hold.off();
        EXPECT_FALSE(appState().commandState.pacemakerCommands);
        EXPECT_FALSE(appState().commandState.interrogation);
        hold.interrogateOnly();
        hold.off();  // a second exchange keeps the state found first
        hold.giveBack();
        EXPECT_EQ(appState().commandState.pacemakerCommands, c.given.pacemakerCommands);
        EXPECT_EQ(appState().commandState.interrogation, c.given.interrogation);
        // Given back once: a later state stays.
        setCommandState(false, false);
        hold.giveBack();
        EXPECT_FALSE(appState().commandState.interrogation);
    }
}

TEST_F(CommandHoldTest, ADroppedHoldLeavesTheLinkLossState) {
    appState().PacerSerHi = 4;
    port_.open();
    setCommandState(true, true);
    services::CommandHold hold;
    hold.off();
    setCommandState(false, true);  // as the link-loss handling leaves it
    hold.drop();
    hold.giveBack();
    EXPECT_FALSE(appState().commandState.pacemakerCommands);
    EXPECT_TRUE(appState().commandState.interrogation);
}

}  // namespace
