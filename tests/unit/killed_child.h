#pragma once
// Runs a save in a child process that stops at a chosen moment and is then
// killed there (SIGKILL), as when the program is killed part-way: none of
// the child's own clean-up runs.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace killtest {

// The child calls `stop` at the moment it is to be killed; `stop` never
// returns. A child that ends without calling it was never stopped.
using Stop = std::function<void()>;

class StoppedChild {
public:
    // Forks, runs `save(stop)` in the child and waits (up to `deadline`)
    // for the child to reach `stop`; the child then waits there.
    explicit StoppedChild(const std::function<void(const Stop& stop)>& save,
                          std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        if (pid_ == 0) {
            ::close(fds[0]);
            const int told = fds[1];
            save([told] {
                const char reached = 1;
                (void)!::write(told, &reached, 1);
                for (;;) ::pause();
            });
            ::_exit(0);
        }
        ::close(fds[1]);
        pollfd wait{fds[0], POLLIN, 0};
        char reached = 0;
        stopped_ = ::poll(&wait, 1, static_cast<int>(deadline.count())) == 1 && ::read(fds[0], &reached, 1) == 1;
        ::close(fds[0]);
    }
    ~StoppedChild() { kill(); }
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;

    // True when the child reached `stop` and waits there.
    bool stopped() const { return stopped_; }

    // Kills the child with SIGKILL and waits for its end; true when it was
    // killed where it stopped.
    bool kill() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return stopped_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

}  // namespace killtest
