#include "shell/close_on_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cerrno>
#include <utility>

#include "platform/bounded_wait.h"
#include "platform/user_dialogs.h"
#include "shell/main_window.h"

namespace {

constexpr std::array<int, 3> kClosingSignals = {SIGTERM, SIGHUP, SIGINT};

// The pipe from the signal handler to the event loop.
int signalPipe[2] = {-1, -1};
// The first signal's number, 0 before any; the handler's alone to set.
volatile std::sig_atomic_t firstSignal = 0;
// The event loop has begun the close.
bool closingNow = false;

extern "C" void onClosingSignal(int signal) {
    // A second signal: the clinician or the system will not wait.
    if (firstSignal != 0) ::_exit(128 + signal);
    firstSignal = signal;
    ::alarm(CloseOnSignals::kDeadlineS);
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

extern "C" void onCloseDeadline(int) { ::_exit(128 + firstSignal); }

// Nothing is asked from here on; what stands closes, and the main window's
// close runs once no wait is left on the stack.
void closeProgram() {
    if (closingNow) return;
    closingNow = true;
    closeOpenDialogs();
    runAtTop([] {
        MainWindow* main = theMainWindow();
        if (main && !main->closed()) {
            main->close();
            return;
        }
        // No main window yet (the splash), or its close is over: nothing holds the wand.
        QCoreApplication::quit();
    });
}

void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int blocked : kClosingSignals) sigaddset(&action.sa_mask, blocked);
    sigaddset(&action.sa_mask, SIGALRM);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

bool ignoredAtStart(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

CloseOnSignals::CloseOnSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        closeProgram();
    });
    install(SIGALRM, onCloseDeadline);
    for (int signal : kClosingSignals)
        if (!ignoredAtStart(signal)) install(signal, onClosingSignal);
}

CloseOnSignals::~CloseOnSignals() {
    if (!notifier_) return;
    for (int signal : kClosingSignals)
        if (!ignoredAtStart(signal)) ::signal(signal, SIG_DFL);
    ::alarm(0);
    ::signal(SIGALRM, SIG_DFL);
    notifier_.reset();
    for (int& fd : signalPipe) ::close(std::exchange(fd, -1));
    firstSignal = 0;
    closingNow = false;
}

bool CloseOnSignals::closing() { return closingNow; }
