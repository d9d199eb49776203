// Start-up: the splash first; one second later it loads and shows the main
// window, whose first activation sets the program up and starts the search
// for the programming interface.
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "shell/main_window.h"
#include "shell/splash_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QUV"));
    QApplication::setQuitOnLastWindowClosed(false);

    QPointer<auto1> mainWindow;
    auto* splash = new Fautosplash([&mainWindow] {
        if (mainWindow) return;
        mainWindow = new auto1();
        mainWindow->Form_Load();
        mainWindow->showMaximized();
        // Without a window manager no activation arrives; the first
        // activation must still run.
        QTimer::singleShot(0, mainWindow, [&mainWindow] {
            if (mainWindow && !mainWindow->activatedOnce()) mainWindow->Form_Activate();
        });
    });
    splash->show();
    const int rc = app.exec();
    delete mainWindow.data();
    return rc;
}
