#pragma once
// Runs a file write in a child process whose files may not grow past a given
// length, as on a full disk: the write that crosses the limit is cut short
// (SIGXFSZ ignored, so it returns what it wrote, then EFBIG). Needs no
// privileges, and holds for root too.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace filelimit {

// What the write in the child reported.
struct ChildWrite {
    bool ok = false;
    std::string error;
};

// Runs `write` with files limited to `limit` bytes; none when the child did
// not come back with a report.
inline std::optional<ChildWrite> writeWithSizeLimit(std::uintmax_t limit, const std::function<ChildWrite()>& write) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = static_cast<rlim_t>(limit);
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(2);
        const ChildWrite r = write();
        const std::string report = std::string(1, r.ok ? '1' : '0') + r.error;
        const ssize_t sent = ::write(fds[1], report.data(), report.size());
        ::_exit(sent == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) return std::nullopt;
    return ChildWrite{report[0] == '1', report.substr(1)};
}

}  // namespace filelimit
