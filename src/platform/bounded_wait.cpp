#include "platform/bounded_wait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int kPollMs = 2;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done && done()) return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(left, kPollMs)), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void waitFor(int ms) { waitUntil(nullptr, ms); }
