#include "platform/log_root_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/file_writes.h"
#include "platform/workstation.h"

namespace {

struct Hold {
    int fd = -1;
    int count = 0;
};

// The lock files this run holds, by name.
std::map<std::string, Hold>& holds() {
    static std::map<std::string, Hold> held;
    return held;
}

// The lock file opened (made when missing, its owner's alone and the
// shared group's, so that every user of the log root can take it), never
// through a link, and never waiting on something that is no file; -1 with
// `reason` when it cannot be, and `standsShut` when it stands and this user
// may not open it.
int openLockFile(const std::filesystem::path& file, std::string& reason, bool& standsShut) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const mode_t mode = patientDataMode(file.parent_path());
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | kFlags, mode);
    // A log root this run cannot write in: a lock file made earlier is
    // held all the same.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = ::open(file.c_str(), O_RDONLY | kFlags);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        standsShut = (err == EACCES || err == EPERM) && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        reason = file.filename().string() + ": " + std::strerror(err);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = file.filename().string() + ": it is no regular file";
        ::close(fd);
        return -1;
    }
    if (st.st_uid == ::geteuid()) (void)givePatientDataAccess(fd, file.parent_path());
    return fd;
}

}  // namespace

std::filesystem::path logRootLockFile(const std::filesystem::path& root, std::string_view hostName) {
    return root / ("Workstation." + workstationFileName(hostName) + ".lock");
}

LogRootHold holdLogRoot(const std::filesystem::path& root, std::string_view hostName, std::string& reason) {
    const std::filesystem::path file = logRootLockFile(root, hostName);
    const std::string key = file.string();
    if (auto it = holds().find(key); it != holds().end()) {
        ++it->second.count;
        return LogRootHold::Held;
    }
    bool standsShut = false;
    const int fd = openLockFile(file, reason, standsShut);
    // A lock that stands and may not be taken here is another user's run.
    if (fd < 0) return standsShut ? LogRootHold::HeldByAnother : LogRootHold::NotLockable;
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return LogRootHold::HeldByAnother;
        reason = file.filename().string() + ": " + std::strerror(err);
        return LogRootHold::NotLockable;
    }
    holds()[key] = Hold{fd, 1};
    return LogRootHold::Held;
}

void releaseLogRoot(const std::filesystem::path& root, std::string_view hostName) {
    const auto it = holds().find(logRootLockFile(root, hostName).string());
    if (it == holds().end() || --it->second.count > 0) return;
    ::close(it->second.fd);  // the lock goes with the last descriptor of the file
    holds().erase(it);
}
