#include "platform/log_root_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

struct Hold {
    int fd = -1;
    int count = 0;
};

// The log roots this run holds, by name.
std::map<std::string, Hold>& holds() {
    static std::map<std::string, Hold> held;
    return held;
}

}  // namespace

LogRootHold holdLogRoot(const std::filesystem::path& root, std::string& reason) {
    const std::string key = root.string();
    if (auto it = holds().find(key); it != holds().end()) {
        ++it->second.count;
        return LogRootHold::Held;
    }
    // The folder itself is locked: nothing is created for it, and a folder
    // that is read-only to this run can be held all the same.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return LogRootHold::NotLockable;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return LogRootHold::HeldByAnother;
        reason = std::strerror(err);
        return LogRootHold::NotLockable;
    }
    holds()[key] = Hold{fd, 1};
    return LogRootHold::Held;
}

void releaseLogRoot(const std::filesystem::path& root) {
    const auto it = holds().find(root.string());
    if (it == holds().end() || --it->second.count > 0) return;
    ::close(it->second.fd);  // the lock goes with the last descriptor of the folder
    holds().erase(it);
}
