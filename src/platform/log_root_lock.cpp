#include "platform/log_root_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "platform/device_holders.h"
#include "platform/file_writes.h"
#include "platform/log_root_lock_testing.h"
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

std::function<void()>& replacing() {
    static std::function<void()> meanwhile;
    return meanwhile;
}

// Takes the lock on the open lock file at once or not at all; 0, or the errno.
int lockAtOnce(int fd) {
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// True while `file` names the very file open as `fd`: a run that took the
// lock on a file another run has since put aside holds nothing.
bool namesTheOpenFile(const std::filesystem::path& file, int fd) {
    struct stat opened {}, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(file.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Whether a run holds the file `st` describes, as far as the system's list
// of locks tells; unknown counts as held.
bool heldByARun(const struct stat& st) { return flockHeldOn(st.st_dev, st.st_ino).value_or(true); }

// The lock file stands and this user may not open it (another user's, its
// owner's alone where the log root is shared without set-group-ID). A run
// is there only while it holds the lock: a file that stands free is put
// aside for a lock file of this run's own, taken before it goes in its
// place. A run that took the old file meanwhile is never run beside: where
// the system exchanges the two names at once, the old file goes back in
// place; where it cannot, this run does not start (and such a run that
// took the old file after it went finds the name no longer its file's and
// looks again). `fd` is the new file, held, with Held.
LogRootHold putOwnLockFileInPlace(const std::filesystem::path& file, std::string& reason, int& fd) {
    struct stat standing {};
    if (::lstat(file.c_str(), &standing) != 0 || !S_ISREG(standing.st_mode)) {
        reason = file.filename().string() + ": it is no regular file";
        return LogRootHold::NotLockable;
    }
    if (heldByARun(standing)) return LogRootHold::HeldByAnother;
    const std::filesystem::path own = file.string() + "." + std::to_string(::getpid());
    const auto cannot = [&](int err) {
        reason = file.filename().string() + ": another user's lock file stands and cannot be replaced (" +
                 std::strerror(err) + ")";
        return LogRootHold::NotLockable;
    };
    // A file of this name can only be what a run of this process number on
    // this workstation left when it was killed.
    ::unlink(own.c_str());
    fd = ::open(own.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(patientDataMode(file.parent_path())));
    if (fd < 0) return cannot(errno);
    (void)givePatientDataAccess(fd, file.parent_path());
    const auto dropOwn = [&](int err) {
        ::unlink(own.c_str());
        ::close(std::exchange(fd, -1));
        return cannot(err);
    };
    if (const int err = lockAtOnce(fd); err != 0) return dropOwn(err);
    if (replacing()) replacing()();
    if (::renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) {
        // `own` now names what stood at the lock file's name.
        struct stat aside {};
        if (::lstat(own.c_str(), &aside) != 0 || !heldByARun(aside)) {
            ::unlink(own.c_str());
            return LogRootHold::Held;
        }
        // Taken meanwhile: it goes back, and this run's own goes.
        if (::renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) ::unlink(own.c_str());
        ::close(std::exchange(fd, -1));
        return LogRootHold::HeldByAnother;
    }
    if (errno != EINVAL && errno != ENOSYS) return dropOwn(errno);
    if (::rename(own.c_str(), file.c_str()) != 0) return dropOwn(errno);
    // A run that took the old file just before it went may already be
    // running on it: this one does not start.
    if (!heldByARun(standing)) return LogRootHold::Held;
    ::close(std::exchange(fd, -1));
    return LogRootHold::HeldByAnother;
}

// Each try finds the lock file at its name, takes it, and checks that the
// name still names it; a name another run changed meanwhile is looked at
// again, a few times at most.
constexpr int kLockFileLooks = 4;

}  // namespace

namespace log_root_lock_testing {

void whenReplacing(std::function<void()> meanwhile) { replacing() = std::move(meanwhile); }

}  // namespace log_root_lock_testing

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
    for (int look = 0; look < kLockFileLooks; ++look) {
        bool standsShut = false;
        int fd = openLockFile(file, reason, standsShut);
        if (fd < 0) {
            if (!standsShut) return LogRootHold::NotLockable;
            const LogRootHold put = putOwnLockFileInPlace(file, reason, fd);
            if (put != LogRootHold::Held) return put;
        } else if (const int err = lockAtOnce(fd); err != 0) {
            ::close(fd);
            if (err == EWOULDBLOCK) return LogRootHold::HeldByAnother;
            reason = file.filename().string() + ": " + std::strerror(err);
            return LogRootHold::NotLockable;
        }
        if (namesTheOpenFile(file, fd)) {
            holds()[key] = Hold{fd, 1};
            return LogRootHold::Held;
        }
        ::close(fd);
    }
    // Runs keep putting their files in place of each other's: one of them is there.
    return LogRootHold::HeldByAnother;
}

void releaseLogRoot(const std::filesystem::path& root, std::string_view hostName) {
    const auto it = holds().find(logRootLockFile(root, hostName).string());
    if (it == holds().end() || --it->second.count > 0) return;
    ::close(it->second.fd);  // the lock goes with the last descriptor of the file
    holds().erase(it);
}
