// Test main for the end-to-end tests that press keys through the window
// system: the program runs on the xcb platform on an X server of the
// test's own, every test gets a temporary log root, and the program is wired
// as at start-up. Listing the tests needs no server.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/text_display.h"
#include "shell/wiring.h"
#include "x_server.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef GTEST_FLAG_GET
    const bool listing = GTEST_FLAG_GET(list_tests);
#else
    const bool listing = ::testing::GTEST_FLAG(list_tests);
#endif
    if (listing) return RUN_ALL_TESTS();

    XServerForTest server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir logRoot;
    qputenv("PACER_LOG_ROOT", logRoot.path().toUtf8());
    int rc = 0;
    {
        QApplication app(argc, argv);
        useDesignFaceMetrics();
        wireProgram();
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
