#include "platform/bounded_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <deque>

namespace {

constexpr int kPollMs = 2;

int depth = 0;
int running[kWaitPointCount] = {};  // waits of each kind on the stack
std::function<void(WaitPoint, int)> turnHook;

std::deque<std::function<void()>>& topWork() {
    static std::deque<std::function<void()>> work;
    return work;
}
bool drainScheduled = false;
bool draining = false;

void drainTopWork();

void scheduleDrain() {
    if (drainScheduled || topWork().empty() || QCoreApplication::instance() == nullptr) return;
    drainScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        drainScheduled = false;
        drainTopWork();
    });
}

// Runs the work handed to the top, oldest first, for as long as no named wait
// runs; the end of the outermost wait asks again.
void drainTopWork() {
    if (draining || depth > 0) return;
    draining = true;
    while (depth == 0 && !topWork().empty()) {
        std::function<void()> work = std::move(topWork().front());
        topWork().pop_front();
        if (work) work();
    }
    draining = false;
    scheduleDrain();
}

void runTurnHook(WaitPoint point, int turn) {
    if (turnHook) turnHook(point, turn);
}

}  // namespace

const char* waitPointName(WaitPoint point) {
    switch (point) {
        case WaitPoint::ExchangeReply:
            return "ExchangeReply";
        case WaitPoint::ExchangeTail:
            return "ExchangeTail";
        case WaitPoint::DiscoveryProof:
            return "DiscoveryProof";
        case WaitPoint::PrinterDrain:
            return "PrinterDrain";
        case WaitPoint::PrinterAck:
            return "PrinterAck";
        case WaitPoint::TemporaryEnd:
            return "TemporaryEnd";
        case WaitPoint::TemporaryEndByte:
            return "TemporaryEndByte";
        case WaitPoint::CommandBusyWindow:
            return "CommandBusyWindow";
        case WaitPoint::ThresholdMarkersOff:
            return "ThresholdMarkersOff";
        case WaitPoint::ThresholdInterrogate:
            return "ThresholdInterrogate";
        case WaitPoint::ExitFlush:
            return "ExitFlush";
        case WaitPoint::MessageBox:
            return "MessageBox";
        case WaitPoint::InputBox:
            return "InputBox";
        case WaitPoint::FileDialog:
            return "FileDialog";
        case WaitPoint::SystemPrinter:
            return "SystemPrinter";
    }
    return "?";
}

WaitScope::WaitScope(WaitPoint point) : point_(point) {
    ++depth;
    ++running[static_cast<int>(point)];
}

WaitScope::~WaitScope() {
    --running[static_cast<int>(point_)];
    if (--depth == 0) scheduleDrain();
}

void WaitScope::turn() { runTurnHook(point_, turns_++); }

namespace {

// Runs pending events, `turn` before each pass, until `done` holds or the
// deadline passes. The deadline can pass while the program is off the
// processor, and what it waits for can have come in that time without its
// event having run (bytes from the wand, a timer due): one last pass takes
// it before the wait gives up.
bool runEvents(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& turn) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done && done()) return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            if (turn) turn();
            QCoreApplication::processEvents();
            return done && done();
        }
        if (turn) turn();
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(left, kPollMs)), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace

bool waitUntil(WaitPoint point, const std::function<bool()>& done, int timeoutMs) {
    WaitScope scope(point);
    return runEvents(done, timeoutMs, [&scope] { scope.turn(); });
}

bool runTopOfEventLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    return runEvents(done, timeoutMs, nullptr);
}

void waitFor(WaitPoint point, int ms) { waitUntil(point, nullptr, ms); }

int waitsRunning() { return depth; }

bool waitRunning(WaitPoint point) { return running[static_cast<int>(point)] > 0; }

void runAtTop(std::function<void()> work) {
    topWork().push_back(std::move(work));
    scheduleDrain();
}

int topWorkWaiting() { return static_cast<int>(topWork().size()); }

void runTopWorkNow() { drainTopWork(); }

void setWaitTurnHook(std::function<void(WaitPoint, int)> hook) { turnHook = std::move(hook); }
