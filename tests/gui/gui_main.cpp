// Test main for the window and end-to-end tests: a QApplication must exist
// before any widget, every test gets a temporary log root, and the program
// is wired as at start-up (tests replace single members of the hosts).
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/text_display.h"
#include "shell/wiring.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir logRoot;
    qputenv("PACER_LOG_ROOT", logRoot.path().toUtf8());
    // Records a run keeps before it has its log root go to a folder of the test's own too.
    // A run of the program in a process of its own (tests/e2e/workstation_process.h)
    // keeps the folder it was given: the runs of one test are one user's on one computer,
    // and what one run keeps there is the next one's to find.
    QTemporaryDir stateHome;
    if (qEnvironmentVariableIsEmpty("PACER_WORKSTATION_CHILD_ROOT") || qEnvironmentVariableIsEmpty("XDG_STATE_HOME"))
        qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
    QApplication app(argc, argv);
    useDesignFaceMetrics();
    wireProgram();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
