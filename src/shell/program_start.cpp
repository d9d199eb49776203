#include "shell/program_start.h"

#include <QTimer>

#include "shell/main_window.h"
#include "shell/splash_window.h"
#include "shell/urgent_key.h"

SplashWindow* startProgram(QPointer<MainWindow>& mainWindow) {
    // F4 is the program's key from its first window on.
    UrgentKey::programStarts();
    auto* splash = new SplashWindow([&mainWindow] {
        if (mainWindow) return;
        mainWindow = new MainWindow();
        mainWindow->load();
        mainWindow->showMaximized();
        // Without a window manager no activation arrives; the first
        // activation must still run.
        QTimer::singleShot(0, mainWindow, [&mainWindow] {
            if (mainWindow && !mainWindow->activatedOnce()) mainWindow->onActivated();
        });
    });
    splash->show();
    return splash;
}
