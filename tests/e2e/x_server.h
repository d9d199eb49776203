#pragma once
// An X server of the test's own (Xvfb) on a display it picks itself, for the
// tests that press keys through the window system as a keyboard does: keys
// go in through the XTest extension (xdotool) and a held key repeats with
// the server's own auto-repeat (660 ms delay, 25 repeats a second, the X
// defaults). The server dies with the test process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

class XServerForTest {
public:
    static constexpr int kStartTimeoutMs = 20000;

    XServerForTest() = default;
    XServerForTest(const XServerForTest&) = delete;
    XServerForTest& operator=(const XServerForTest&) = delete;
    ~XServerForTest() { stop(); }

    // Starts Xvfb (found on PATH); true once it serves its display.
    bool start() {
        const std::string xvfb = onPath("Xvfb");
        if (xvfb.empty()) {
            error_ = "Xvfb is not installed (scripts/deps installs it)";
            return false;
        }
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                    "-ardelay", "660", "-arinterval", "40", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        while (number.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            error_ = "Xvfb did not start";
            stop();
            return false;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

    // The full path of `program` on PATH; empty when it is not there.
    static std::string onPath(const std::string& program) {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        std::size_t from = 0;
        while (from <= dirs.size()) {
            const std::size_t to = std::min(dirs.find(':', from), dirs.size());
            const std::string candidate = dirs.substr(from, to - from) + "/" + program;
            if (to > from && ::access(candidate.c_str(), X_OK) == 0) return candidate;
            from = to + 1;
        }
        return {};
    }

private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int k = 0; k < 100; ++k) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};
