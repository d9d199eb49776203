// Test main for the end-to-end tests that press keys through the window
// system: the program runs on the xcb platform on an X server of the
// test's own, every test gets a temporary log root, and the program is wired
// as at start-up. Listing the tests needs no server. Run with
// --another-application it is the other application some tests need.
#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/text_display.h"
#include "real_keys.h"
#include "shell/wiring.h"
#include "x_server.h"

namespace {

// Another application for the tests (AnotherApplication): a plain window on
// the tests' X server, its id on the first line of the output, until the
// test closes its input.
int beAnotherApplication(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QWindow window;
    window.setTitle(QStringLiteral("Another application"));
    window.resize(320, 200);
    window.show();
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
    });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], realkeys::kAnotherApplication) == 0) return beAnotherApplication(argc, argv);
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
    // Records a run keeps before it has its log root go to a folder of the test's own too.
    QTemporaryDir stateHome;
    qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
    int rc = 0;
    {
        QApplication app(argc, argv);
        useDesignFaceMetrics();
        wireProgram();
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
