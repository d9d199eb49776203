// The program: the splash, then the main window (shell/program_start.h).
#include <QApplication>
#include <QPointer>

#include "shell/close_on_signals.h"
#include "shell/main_window.h"
#include "shell/program_start.h"
#include "platform/text_display.h"
#include "shell/wiring.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    useDesignFaceMetrics();
    QApplication::setApplicationName(QStringLiteral("QUV"));
    QApplication::setQuitOnLastWindowClosed(false);

    wireProgram();
    // A shutdown, a logout or Ctrl-C closes the program as its close does.
    const CloseOnSignals closeOnSignals;
    QPointer<MainWindow> mainWindow;
    startProgram(mainWindow);
    const int rc = app.exec();
    delete mainWindow.data();
    return rc;
}
