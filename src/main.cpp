// The program: the splash, then the main window (shell/program_start.h).
#include <QApplication>
#include <QPointer>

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
    QPointer<MainWindow> mainWindow;
    startProgram(mainWindow);
    const int rc = app.exec();
    delete mainWindow.data();
    return rc;
}
