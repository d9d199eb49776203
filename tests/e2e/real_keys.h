#pragma once
// What the tests with real key events share: keys through XTest (xdotool)
// on the test's own X server, two busy loops per core, another
// application's window to take the keyboard away, and the program's own
// message boxes watched as they show.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <vector>

#include "../gui/event_pump.h"
#include "link/link.h"
#include "platform/serial_port.h"
#include "platform/window_registry.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"

namespace realkeys {

// Bounds for a loaded machine: generous, they only keep a wrong program from hanging the test.
constexpr int kLoadedMs = 45000;

// xdotool with these arguments ("keydown F4", "key Return", "windowfocus
// --sync ID key F4" ...): true when it did it. It returns once the X server
// has the events.
inline bool xdotool(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }

// The X window of a widget, as xdotool names it.
inline QString xWindow(QWidget* w) { return QString::number(w->winId()); }

// No urgent programming waits or runs, and the link is free.
inline bool urgentIdle() { return !telemetry::urgentProgrammingUnderWay() && !telemetry::linkBusy(); }

// The window has the keyboard: X gives the keys to it.
inline bool hasKeyboard(QWidget* window) {
    window->activateWindow();
    return pumpUntil([window] { return QApplication::activeWindow() == window; }, kLoadedMs);
}

// A program a test started (startProgram) goes, with its port, splash,
// busy window and the Code box's prompt.
inline void closeStartedProgram(QPointer<MainWindow>& program) {
    if (program) {
        program->setQuitOnExit(false);
        if (program->port) program->port->close();
        delete program.data();
    }
    if (QWidget* splash = loadedWindow(QStringLiteral("Fautosplash"))) unloadWindow(splash);
    BusyWindow::unload();
    MainWindow::setCodePrompt(nullptr);
    qunsetenv("PACER_WAND_PORT");
}

// Two busy loops per core, each a process of its own that dies with the
// test, for as long as the object lives.
class BusyLoops {
public:
    BusyLoops() {
        const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long k = 0; k < 2 * cores; ++k) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;) __asm__ volatile("" ::: "memory");
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    std::size_t count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// Another application on the same X server: a plain window of a process of
// its own (this test program run with kAnotherApplication), which can take
// the keyboard from the program. It ends with the object.
inline constexpr const char* kAnotherApplication = "--another-application";
class AnotherApplication {
public:
    AnotherApplication() {
        process_.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kAnotherApplication)});
        if (process_.waitForStarted(kLoadedMs) && process_.waitForReadyRead(kLoadedMs))
            window_ = QString::fromLatin1(process_.readLine().trimmed());
    }
    ~AnotherApplication() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    AnotherApplication(const AnotherApplication&) = delete;
    AnotherApplication& operator=(const AnotherApplication&) = delete;
    // Its window, as xdotool names it; empty when it did not start.
    const QString& window() const { return window_; }

private:
    QProcess process_;
    QString window_;
};

// The Code box at start-up, answered with real keys: F4 once the box has
// the keyboard (unless `pressF4` is false), then Return (its default,
// 65535) 300 ms later while the box still stands. The Code box waits
// inside the main window's load, so the keys go in from the event loop it
// runs; the watch checks every 10 ms for as long as the object lives.
class CodeBoxKeys {
public:
    enum class Keys { Waiting, F4Sent, Answered, Failed };
    explicit CodeBoxKeys(bool pressF4 = true) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, pressF4] {
            auto* code = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (keys_ == Keys::Waiting && code && QApplication::activeWindow() == code) {
                keys_ =
                    !pressF4 || xdotool({QStringLiteral("key"), QStringLiteral("F4")}) ? Keys::F4Sent : Keys::Failed;
                sinceF4_.start();
            } else if (keys_ == Keys::F4Sent && sinceF4_.elapsed() >= 300) {
                // F4 left the box standing: Return answers it.
                keys_ =
                    code && xdotool({QStringLiteral("key"), QStringLiteral("Return")}) ? Keys::Answered : Keys::Failed;
            }
        });
        timer_.start();
    }
    void stop() { timer_.stop(); }
    // The keys went in and the box took Return.
    bool answered() const { return keys_ == Keys::Answered; }

private:
    Keys keys_ = Keys::Waiting;
    QElapsedTimer sinceF4_;
    QTimer timer_;
};

// The program's message boxes as they show, in order, each text once for
// as long as it stands. `act` runs at each check while a box shows, with
// the box, its text, how long it has stood and its place in `shown`; it
// answers the box or lets it stand. A box nobody answers is cancelled once it has stood
// kLoadedMs / 3, so a wrong program never holds the test.
class BoxWatch {
public:
    using Act = std::function<void(MessageBox* box, const QString& text, qint64 stoodMs, int index)>;
    explicit BoxWatch(Act act) : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
        timer_.start();
    }
    QStringList shown;

private:
    void check() {
        MessageBox* box = openMessageBox();
        if (!box || !box->isVisible()) {
            current_ = nullptr;
            return;
        }
        const QString text = box->Label1->text();
        if (box != current_ || text != currentText_) {
            current_ = box;
            currentText_ = text;
            shown << text;
            stood_.start();
        }
        if (stood_.elapsed() > kLoadedMs / 3) {
            box->reject();
            return;
        }
        if (act_) act_(box, text, stood_.elapsed(), static_cast<int>(shown.size()) - 1);
    }

    Act act_;
    QTimer timer_;
    MessageBox* current_ = nullptr;
    QString currentText_;
    QElapsedTimer stood_;
};

}  // namespace realkeys
