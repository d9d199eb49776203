#pragma once
// SIGTERM, SIGHUP and SIGINT (a shutdown, a logout, the terminal's end,
// Ctrl-C) close the program as its own close does, asking nothing: every box
// and dialog standing closes with its least committing answer, nothing more
// is asked from then on (UserDialogs::askNothing), and the main window's
// close runs from the top of the event loop, a running temporary program
// ended first within its own deadlines; the program then ends with status
// 0. A second signal, or kDeadlineS after the first, ends the process at
// once (status 128 + the signal's number): whatever stands on record, a
// temporary program's record among it, stays for the next start to tell.
// A signal the program was started with ignored (nohup) stays ignored.
//
// The handler only notes the signal; the event loop learns of it through a
// pipe it watches, so the close runs as any event does.
#include <chrono>
#include <memory>

class QSocketNotifier;

class CloseOnSignals {
public:
    // From the first signal to the process's end, however far its close got.
    static constexpr unsigned kDeadlineS = 20;
    // How long a signal's close waits for logs other writers hold: entries
    // still waiting then are kept for the next start, which writes them.
    static constexpr std::chrono::milliseconds kLogEntriesWithin{2000};

    // From now on, for as long as the object lives.
    CloseOnSignals();
    ~CloseOnSignals();
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

    // A signal asked the program to close: nothing is asked any more.
    static bool closing();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
