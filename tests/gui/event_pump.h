#pragma once
// The top of the event loop, as a test drives it: pending events run until
// a condition holds or the deadline passes. Unlike the program's named waits
// this is no wait of the program's own, so work handed to the top of the
// event loop (runAtTop) runs here.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done && done()) return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(left, 2)), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

inline void pumpFor(int ms) { pumpUntil(nullptr, ms); }
