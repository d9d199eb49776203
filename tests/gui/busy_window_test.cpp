// The busy window: its look, its one-second close and the postponed close of
// the main window.
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/bounded_wait.h"
#include "event_pump.h"
#include "shell/shell_state.h"
#include "shell/busy_window.h"
#include "platform/window_registry.h"

namespace {

// RepeatClose sits in shell state shared by the tests, so it is cleared on both sides of each one.
// The main window is a member and outlives TearDown, which lets the busy window close while the
// main window is still registered.
class BusyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_.setObjectName(QStringLiteral("auto1"));
        main_.resize(800, 600);
        main_.show();
        setMainWindow(&main_);
        shellState().RepeatClose = false;
    }
    void TearDown() override {
        // Unloading comes before the main window is unregistered, because closing the busy window
        // shows the main window again.
        BusyWindow::unload();
        setMainWindow(nullptr);
        shellState().RepeatClose = false;
    }
    QWidget main_;
};

TEST_F(BusyWindowTest, ShowsPlainBoldTextWithoutTimerUnlessAsked) {
    BusyWindow::showText(QStringLiteral("Order in Progress >>>>"), false);
    BusyWindow* w = BusyWindow::loaded();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->objectName(), QStringLiteral("Fbbord"));
    EXPECT_EQ(w->bbord->objectName(), QStringLiteral("bbord"));
    EXPECT_EQ(w->bbord->text(), QStringLiteral("Order in Progress >>>>"));
    EXPECT_EQ(w->bbord->textFormat(), Qt::PlainText);
    EXPECT_TRUE(w->bbord->font().bold());
    EXPECT_FALSE(w->closeTimer->isActive());
    // The interval is set even when the timer was not asked to run.
    EXPECT_EQ(w->closeTimer->interval(), 1000);
    // Without its timer it stays.
    EXPECT_FALSE(pumpUntil([] { return !BusyWindow::isShown(); }, 1300));
    EXPECT_TRUE(BusyWindow::isShown());
}

TEST_F(BusyWindowTest, ClosesItselfAfterOneSecondOrClosesMainWindowWithRepeatClose) {
    struct Case {
        bool repeatClose;
        bool mainVisibleAfter;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        // Shown again so that each pass starts alike, whatever the pass before did to the main
        // window.
        main_.show();
        shellState().RepeatClose = c.repeatClose;
        QElapsedTimer clock;
        clock.start();
        BusyWindow::showText(QStringLiteral("Interrogation OK"), true);
        // The limit lies well above the 1600 ms bound below, so a close after 2000 ms fails there
        // with its time.
        ASSERT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fbbord")); }, 3000));
        const qint64 took = clock.elapsed();
        EXPECT_GE(took, 900) << c.repeatClose;  // a coarse timer may fire a little early
        EXPECT_LT(took, 1600) << c.repeatClose;
        // The flag is used up: it reads false even in the pass that set it.
        EXPECT_FALSE(shellState().RepeatClose) << c.repeatClose;
        // The main window may close a little after the busy one, so the loop is pumped first; the
        // check below gives the verdict.
        pumpUntil([&] { return main_.isVisible() == c.mainVisibleAfter; }, 1000);
        EXPECT_EQ(main_.isVisible(), c.mainVisibleAfter) << c.repeatClose;
    }
}

TEST_F(BusyWindowTest, ClosingShowsHiddenMainWindow) {
    main_.hide();
    BusyWindow::showText(QStringLiteral("Order in Progress >>>>"), false);
    // It shows while the main window is hidden during an exchange.
    EXPECT_TRUE(BusyWindow::isShown());
    BusyWindow::unload();
    EXPECT_TRUE(main_.isVisible());
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fbbord")));
}

}  // namespace
