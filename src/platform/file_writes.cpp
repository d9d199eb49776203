#include "platform/file_writes.h"

#include "platform/file_writes_testing.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string systemReason(int err) { return err != 0 ? std::string(std::strerror(err)) : std::string("I/O error"); }

// Bytes of the file as it was, kept to be written back after a failure.
struct KeptBytes {
    std::uintmax_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// The file as it stood before the write.
struct FileBefore {
    bool existed = false;
    std::uintmax_t size = 0;
    std::vector<KeptBytes> kept;
};

bool seekTo(std::FILE* file, std::uintmax_t offset) {
    if (offset > static_cast<std::uintmax_t>(LONG_MAX)) {
        errno = EFBIG;
        return false;
    }
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

bool writeAt(std::FILE* file, std::uintmax_t offset, std::span<const std::uint8_t> bytes) {
    if (!seekTo(file, offset)) return false;
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Zeros from `from` up to `to`, where a run starts past the file's end.
bool writeZeros(std::FILE* file, std::uintmax_t from, std::uintmax_t to) {
    static constexpr std::uint8_t kZeros[512] = {};
    while (from < to) {
        const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(to - from, sizeof kZeros));
        if (!writeAt(file, from, std::span(kZeros, n))) return false;
        from += n;
    }
    return true;
}

// Keeps the bytes each run will overwrite inside the file's present length.
bool keepOverwritten(std::FILE* file, std::span<const FileBytes> runs, FileBefore& before) {
    for (const FileBytes& run : runs) {
        if (run.offset >= before.size || run.bytes.empty()) continue;
        const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(run.bytes.size(), before.size - run.offset));
        KeptBytes kept{run.offset, std::vector<std::uint8_t>(n)};
        if (!seekTo(file, run.offset) || std::fread(kept.bytes.data(), 1, n, file) != n) {
            if (errno == 0) errno = EIO;
            return false;
        }
        before.kept.push_back(std::move(kept));
    }
    return true;
}

// Puts the file back as it was: a file the write created goes; otherwise its
// length is cut back first (which frees what the failed write took on a full
// disk) and the overwritten bytes are written back, the latest run first.
bool putBack(const fs::path& path, const FileBefore& before) {
    std::error_code ec;
    if (!before.existed) return fs::remove(path, ec) || !fs::exists(path, ec);
    fs::resize_file(path, before.size, ec);
    bool ok = !ec;
    if (before.kept.empty()) return ok;
    std::FILE* file = std::fopen(path.string().c_str(), "r+b");
    if (file == nullptr) return false;
    for (auto it = before.kept.rbegin(); it != before.kept.rend(); ++it)
        ok = writeAt(file, it->offset, it->bytes) && ok;
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

FileWriteOutcome writeFileBytes(const fs::path& path, std::span<const FileBytes> runs, NewFileAccess access) {
    FileWriteOutcome out;
    auto fail = [&](FileWriteOutcome::Failure failure, std::string reason) {
        out.failure = failure;
        out.reason = std::move(reason);
        return out;
    };
    FileBefore before;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(FileWriteOutcome::Failure::Open, ec.message());
    before.existed = fs::exists(status);
    if (before.existed) {
        before.size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
        if (ec) return fail(FileWriteOutcome::Failure::Open, ec.message());
    } else {
        errno = 0;
        std::FILE* created = std::fopen(path.string().c_str(), "wbx");
        if (created == nullptr) return fail(FileWriteOutcome::Failure::Create, systemReason(errno));
        std::fclose(created);
        if (access == NewFileAccess::OwnerOnly) {
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
            if (ec) {
                out.restored = putBack(path, before);
                return fail(FileWriteOutcome::Failure::Restrict, ec.message());
            }
        }
    }

    errno = 0;
    std::FILE* file = std::fopen(path.string().c_str(), "r+b");
    if (file == nullptr) {
        const int err = errno;
        if (!before.existed) out.restored = putBack(path, before);
        return fail(FileWriteOutcome::Failure::Open, systemReason(err));
    }
    if (!keepOverwritten(file, runs, before)) {
        const int err = errno;
        std::fclose(file);
        if (!before.existed) out.restored = putBack(path, before);
        return fail(FileWriteOutcome::Failure::Open, systemReason(err));
    }

    errno = 0;
    bool written = true;
    std::uintmax_t end = before.size;
    for (const FileBytes& run : runs) {
        if (run.offset > end) written = writeZeros(file, end, run.offset);
        if (written) written = writeAt(file, run.offset, run.bytes);
        if (!written) break;
        end = std::max<std::uintmax_t>(end, run.offset + run.bytes.size());
    }
    int err = errno;
    if (written && std::fflush(file) != 0) {
        written = false;
        err = errno;
    }
    if (std::fclose(file) != 0 && written) {
        written = false;
        err = errno;
    }
    if (written) return out;
    out.restored = putBack(path, before);
    return fail(FileWriteOutcome::Failure::Write, systemReason(err));
}

// ---------------------------------------------------------------- FileReplacement

namespace {

// The name of a save's temporary file: the prefix, the writer's process id
// and a random part, ".pacer-save.<pid>.<random>".
constexpr std::string_view kSavePrefix = ".pacer-save.";
constexpr std::size_t kRandomChars = 8;
constexpr int kNameAttempts = 100;
// Links followed from a target before giving up, as the system does.
constexpr int kMaxLinks = 40;

struct TestSwitches {
    bool namedOnly = false;
    std::function<void(file_writes_testing::Moment, std::uintmax_t)> watch;
};

TestSwitches& testSwitches() {
    static TestSwitches switches;
    return switches;
}

void reach(file_writes_testing::Moment moment, std::uintmax_t written) {
    if (const auto& watch = testSwitches().watch) watch(moment, written);
}

// The access a new file gets from the process: everyone's read and write
// less the file-creation mask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

std::string randomChars() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    std::string s(kRandomChars, ' ');
    for (char& c : s) c = kChars[engine() % (sizeof kChars - 1)];
    return s;
}

fs::path freshSaveName(const fs::path& folder) {
    return folder / (std::string(kSavePrefix) + std::to_string(::getpid()) + "." + randomChars());
}

// The process id in a save's name; none for any other name.
std::optional<pid_t> saveNamePid(std::string_view name) {
    if (!name.starts_with(kSavePrefix)) return std::nullopt;
    name.remove_prefix(kSavePrefix.size());
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 != kRandomChars) return std::nullopt;
    long pid = 0;
    for (const char c : name.substr(0, dot)) {
        if (c < '0' || c > '9' || pid > 4194304) return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    for (const char c : name.substr(dot + 1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// Follows `path` through symbolic links (each read relative to its own
// folder) to the name it ends at, which may not exist yet.
bool followLinks(fs::path& path, int& err) {
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            err = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        std::vector<char> buffer(std::max<std::size_t>(static_cast<std::size_t>(st.st_size), PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) {
            err = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const fs::path points(std::string(buffer.data(), static_cast<std::size_t>(n)));
        path = points.is_absolute() ? points : path.parent_path() / points;
    }
    err = ELOOP;
    return false;
}

// Errors of an unnamed temporary file that only say the file system (or
// the system) has none: a named one is made instead.
bool noUnnamedFiles(int err) { return err == EOPNOTSUPP || err == ENOTSUP || err == EISDIR || err == EINVAL; }

// A named temporary file in `folder`, readable and writable by its owner
// only and locked for as long as it is open; -1 with `err` when none could
// be made.
int createNamedTemporary(const fs::path& folder, fs::path& name, int& err) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path candidate = freshSaveName(folder);
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            err = errno;
            return -1;
        }
        // Between its creation and the lock, a save into the same folder may
        // take the file for a leftover and remove it: then another is made.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const bool lockRefused = !locked && errno != EWOULDBLOCK;
        struct stat opened {}, named {};
        if ((locked || lockRefused) && ::fstat(fd, &opened) == 0 && ::lstat(candidate.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            name = candidate;
            return fd;
        }
        ::close(fd);
    }
    err = EEXIST;
    return -1;
}

}  // namespace

namespace file_writes_testing {

void forceNamedTemporaries(bool on) { testSwitches().namedOnly = on; }

void watchReplacements(std::function<void(Moment, std::uintmax_t)> watch) { testSwitches().watch = std::move(watch); }

}  // namespace file_writes_testing

void removeSaveLeftovers(const fs::path& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<pid_t> pid = saveNamePid(entry->d_name);
        if (!pid) continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != self) {
            ::close(fd);
            continue;
        }
        // A save under way holds the lock. Where the file system has no
        // locks, only a file whose writer has ended is a leftover.
        bool leftover = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!leftover && errno != EWOULDBLOCK)
            leftover = *pid != ::getpid() && ::kill(*pid, 0) != 0 && errno == ESRCH;
        struct stat named {};
        if (leftover && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::fail(int err) {
    reason_ = systemReason(err);
    failed_ = true;
    // What was written goes at once: on a full disk it frees the room it took.
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    if (held_ >= 0) ::close(held_);
    held_ = -1;
    return false;
}

void FileReplacement::abandon() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    if (held_ >= 0) ::close(held_);
    held_ = -1;
    failed_ = false;
}

bool FileReplacement::open(const fs::path& target, NewFileAccess access) {
    abandon();
    reason_.clear();
    written_ = 0;
    fs::path resolved = target;
    int err = 0;
    if (!followLinks(resolved, err)) return fail(err);
    target_ = resolved;

    struct stat before {};
    errno = 0;
    const bool exists = ::stat(resolved.c_str(), &before) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && !S_ISREG(before.st_mode)) {
        // A device or a pipe takes the bytes as they come.
        errno = 0;
        file_ = std::fopen(resolved.c_str(), "wb");
        if (file_ == nullptr) return fail(errno);
        kind_ = Kind::InPlace;
        failed_ = false;
        reach(file_writes_testing::Moment::Opened, 0);
        return true;
    }
    // An older file that may not be written is not replaced either.
    if (exists && ::access(resolved.c_str(), W_OK) != 0) return fail(errno);
    finalMode_ = exists                                 ? static_cast<unsigned>(before.st_mode & 07777)
                 : access == NewFileAccess::OwnerOnly ? 0600u
                                                        : static_cast<unsigned>(newFileMode());

    folder_ = resolved.parent_path();
    if (folder_.empty()) folder_ = ".";
    removeSaveLeftovers(folder_);

    // Unnamed where the file system has such files and /proc is there to
    // give the whole file its name.
    int fd = -1;
    if (!testSwitches().namedOnly && ::access("/proc/self/fd", X_OK) == 0) {
        errno = 0;
        fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && !noUnnamedFiles(errno)) return fail(errno);
    }
    if (fd >= 0) {
        // Locked like a named one, so that once it has a name a save into
        // the same folder never takes it for a leftover.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        kind_ = Kind::Unnamed;
    } else {
        fd = createNamedTemporary(folder_, temporary_, err);
        if (fd < 0) return fail(err);
        kind_ = Kind::Named;
    }
    errno = 0;
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        err = errno;
        ::close(fd);
        return fail(err);
    }
    failed_ = false;
    reach(file_writes_testing::Moment::Opened, 0);
    return true;
}

bool FileReplacement::write(std::span<const char> bytes) {
    if (failed_) return false;
    if (file_ == nullptr) return fail(EBADF);
    if (bytes.empty()) return true;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return fail(errno != 0 ? errno : EIO);
    written_ += bytes.size();
    reach(file_writes_testing::Moment::Written, written_);
    return true;
}

// Links the whole unnamed file into its folder under a fresh save's name,
// still readable by its owner only and locked.
bool FileReplacement::giveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(held_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path candidate = freshSaveName(folder_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return fail(errno);
        }
        temporary_ = candidate;
        reach(file_writes_testing::Moment::Named, written_);
        return true;
    }
    return fail(EEXIST);
}

bool FileReplacement::commit() {
    if (failed_) return false;
    if (file_ == nullptr) return fail(EBADF);
    errno = 0;
    if (std::fflush(file_) != 0) return fail(errno != 0 ? errno : EIO);
    if (kind_ == Kind::InPlace) {
        std::FILE* file = std::exchange(file_, nullptr);
        errno = 0;
        if (std::fclose(file) != 0) return fail(errno != 0 ? errno : EIO);
        return true;
    }
    // On the disk before it takes the older file's place, so that a stop of
    // the machine never leaves an empty file under the target's name.
    if (::fsync(::fileno(file_)) != 0) return fail(errno);
    // The file stays open (and locked) past fclose(), which reports the
    // last errors of the write, to be named and to get its final access.
    held_ = ::fcntl(::fileno(file_), F_DUPFD_CLOEXEC, 0);
    if (held_ < 0) return fail(errno);
    std::FILE* file = std::exchange(file_, nullptr);
    errno = 0;
    if (std::fclose(file) != 0) return fail(errno != 0 ? errno : EIO);
    reach(file_writes_testing::Moment::Whole, written_);
    if (kind_ == Kind::Unnamed && !giveName()) return false;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    reach(file_writes_testing::Moment::Renamed, written_);
    // Only now, in the target's place, may others read it as they read the
    // older file; a file left more private when this fails is no harm.
    (void)::fchmod(held_, static_cast<mode_t>(finalMode_));
    ::close(std::exchange(held_, -1));
    return true;
}
