#include "shell/program_start.h"

#include <QTimer>

#include "shell/main_window.h"
#include "shell/splash_window.h"

Fautosplash* startProgram(QPointer<auto1>& mainWindow) {
    auto* splash = new Fautosplash([&mainWindow] {
        if (mainWindow) return;
        mainWindow = new auto1();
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
