#include "shell/program_start.h"

#include <QCoreApplication>
#include <QTimer>

#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "shell/main_window.h"
#include "shell/splash_window.h"
#include "shell/urgent_key.h"

SplashWindow* startProgram(QPointer<MainWindow>& mainWindow) {
    // F4 is the program's key from its first window on.
    UrgentKey::programStarts();
    auto* splash = new SplashWindow([&mainWindow] {
        if (mainWindow) return;
        mainWindow = new MainWindow();
        if (!mainWindow->load()) {
            // The log folder cannot be used (it is not there, or another run
            // on this workstation uses it and the wand): the clinician is
            // told, and this run ends without a window. A press kept for the
            // start-up goes with it: what it kept is shown.
            UrgentKey::mainWindowGone();
            showKeptNotices();
            mainWindow->deleteLater();
            if (QWidget* splash = loadedWindow(QStringLiteral("Fautosplash"))) {
                splash->hide();
                splash->deleteLater();
            }
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return;
        }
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
