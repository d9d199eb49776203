// The splash window: it shows the main window one second after it loads and,
// when it goes, turns Interrogate and the panel on.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include "program_state.h"
#include "platform/bounded_wait.h"
#include "event_pump.h"
#include "link/link_host.h"
#include "platform/flat_button.h"
#include "platform/twips.h"
#include "model/app_state.h"
#include "shell/main_window.h"
#include "shell/splash_window.h"
#include "platform/window_registry.h"

namespace {

TEST(Splash, ShowsMainWindowAfterOneSecondOnce) {
    int calls = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 at = -1;
    auto* splash = new SplashWindow([&] {
        ++calls;
        at = clock.elapsed();
    });
    splash->show();
    EXPECT_EQ(splash->objectName(), QStringLiteral("Fautosplash"));
    EXPECT_EQ(splash->size(), QSize(twipsToPixelsX(7815), twipsToPixelsY(4695)));
    EXPECT_NE(splash->findChild<QLabel*>(QStringLiteral("splash")), nullptr);
    EXPECT_TRUE(splash->showMainTimer->isActive());
    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }, 3000));
    EXPECT_GE(at, 900);  // a coarse timer may fire a little early
    EXPECT_LT(at, 1500);
    // It shows the main window once: no second call comes.
    EXPECT_FALSE(pumpUntil([&] { return calls > 1; }, 1200));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(splash->showMainTimer->isActive());
    EXPECT_TRUE(splash->isVisible());  // it stays until it is unloaded
    unloadWindow(splash);
}

TEST(Splash, UnloadingTurnsInterrogateAndPanelOn) {
    resetProgramState();
    MainWindow::setCodePrompt([] { return std::optional<QString>(); });
    MainWindow main(nullptr);
    main.setQuitOnExit(false);
    main.load();
    setCommandState(false, false);
    auto* splash = new SplashWindow(nullptr);
    splash->show();
    ASSERT_TRUE(isWindowLoaded(QStringLiteral("Fautosplash")));
    unloadWindow(splash);
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fautosplash")));
    EXPECT_TRUE(main.tbLvint->isEnabled());
    EXPECT_TRUE(main.fpar->isEnabled());
    EXPECT_FALSE(main.tbLvprg->isEnabled());
    MainWindow::setCodePrompt(nullptr);
}

// The wand found before the main window loads (F4 at a box about the log
// root searches for it) starts the discovery's deadline for the splash, which
// can close it while the start-up's Code prompt stands: the start goes on
// without it.
TEST(Splash, ClosedWhileTheCodePromptStandsTheStartGoesOnWithoutIt) {
    resetProgramState();
    auto* splash = new SplashWindow(nullptr);
    splash->showMainTimer->stop();
    splash->show();
    MainWindow::setCodePrompt([] {
        unloadWindow(loadedWindow(QStringLiteral("Fautosplash")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return std::optional<QString>(QStringLiteral("1234"));
    });
    // Closed but its deletion still to come, it is not shown again either.
    auto* pending = new SplashWindow(nullptr);
    pending->showMainTimer->stop();
    pending->show();
    unloadWindow(pending);
    pending->setOnTop(true);
    EXPECT_FALSE(pending->isVisible());
    MainWindow main(nullptr);
    main.setQuitOnExit(false);
    EXPECT_TRUE(main.load());
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fautosplash")));
    EXPECT_EQ(appState().CodeNumber, 1234);
    MainWindow::setCodePrompt(nullptr);
}

// Discovery gives the splash up at that moment at most ten seconds. That
// deadline goes with it: a splash loaded after it went (a second start in
// this process) keeps its own second and shows its main window.
TEST(Splash, DiscoverysDeadlineClosesOnlyTheSplashUpAtDiscovery) {
    resetProgramState();
    auto* atDiscovery = new SplashWindow(nullptr);
    atDiscovery->show();
    ASSERT_TRUE(telemetry::host().interfaceReady);
    telemetry::host().interfaceReady();
    unloadWindow(atDiscovery);  // the strip scrolled
    pumpFor(8000);
    int shown = 0;
    auto* later = new SplashWindow([&] { ++shown; });
    later->showMainTimer->stop();  // the deadline must meet it before its second
    later->show();
    pumpFor(3000);
    EXPECT_TRUE(isWindowLoaded(QStringLiteral("Fautosplash")));
    later->showMainTimer->start(0);
    EXPECT_TRUE(pumpUntil([&] { return shown == 1; }, 1000));
    unloadWindow(later);
}

}  // namespace
