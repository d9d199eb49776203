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
    // The step the splash's timer runs lives on past the splash: the boxes
    // of the load (the log root's, the Code box) can stand for as long as
    // the clinician leaves them, and the splash can close meanwhile (the
    // discovery's deadline after F4 found the wand). It touches the splash
    // only by its name, and the main window only through `mainWindow`.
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
            if (mainWindow) mainWindow->deleteLater();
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
