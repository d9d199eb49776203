#include "platform/file_writes.h"

#include "platform/file_writes_testing.h"
#include "platform/log_folders.h"
#include "platform/workstation.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string systemReason(int err) { return err != 0 ? std::string(std::strerror(err)) : std::string("I/O error"); }

// The mode of a file of patient data made in `folder`: its owner's, and
// the group's too where a group shares the folder.
unsigned patientDataModeIn(const struct stat& folder) {
    const unsigned owner = S_IRUSR | S_IWUSR;
    if (!S_ISDIR(folder.st_mode)) return owner;
    return owner | (sharedGroupAccess(folder.st_mode) & (S_IRGRP | S_IWGRP));
}

// The group a file of patient data made in `folder` gets: the folder's,
// where a group shares it.
std::optional<gid_t> patientDataGroupIn(const struct stat& folder) {
    if (!S_ISDIR(folder.st_mode) || sharedGroupAccess(folder.st_mode) == 0) return std::nullopt;
    return folder.st_gid;
}

// Gives the open file the group, unless it has it already.
void giveGroup(int fd, std::optional<gid_t> group) {
    struct stat st {};
    if (group && ::fstat(fd, &st) == 0 && st.st_gid != *group) (void)::fchown(fd, static_cast<uid_t>(-1), *group);
}

bool isLinkAt(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// A folder open for the calls inside it, closed when this goes.
struct OpenFolder {
    explicit OpenFolder(int opened) : fd(opened) {}
    ~OpenFolder() {
        if (fd >= 0) ::close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd;
};

// Bytes of the file as it was, kept to be written back after a failure.
struct KeptBytes {
    std::uintmax_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// The file as it stood before the write.
struct FileBefore {
    bool existed = false;
    bool regular = false;
    std::uintmax_t size = 0;
    std::vector<KeptBytes> kept;
};

constexpr auto kMaxOffset = static_cast<std::uintmax_t>(std::numeric_limits<off_t>::max());

bool readAt(int fd, std::uintmax_t offset, std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Zeros from `from` up to `to`, where a run starts past the file's end.
bool writeZeros(int fd, std::uintmax_t from, std::uintmax_t to) {
    static constexpr std::uint8_t kZeros[512] = {};
    while (from < to) {
        const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(to - from, sizeof kZeros));
        if (!writeAt(fd, from, std::span(kZeros, n))) return false;
        from += n;
    }
    return true;
}

// Keeps the bytes each run will overwrite inside the file's present length.
bool keepOverwritten(int fd, std::span<const FileBytes> runs, FileBefore& before) {
    for (const FileBytes& run : runs) {
        if (run.offset >= before.size || run.bytes.empty()) continue;
        const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(run.bytes.size(), before.size - run.offset));
        KeptBytes kept{run.offset, std::vector<std::uint8_t>(n)};
        if (!readAt(fd, run.offset, kept.bytes)) return false;
        before.kept.push_back(std::move(kept));
    }
    return true;
}

// Puts the file back as it was: a file the write created goes (while its
// name `name` in `folder` still is that file); otherwise its length is cut
// back first (which frees what the failed write took on a full disk) and the
// overwritten bytes are written back, the latest run first.
bool putBack(int fd, int folder, const std::string& name, const FileBefore& before) {
    if (!before.existed) {
        struct stat opened {
        }, named{};
        if (::fstat(fd, &opened) != 0) return false;
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
        if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return true;
        return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
    }
    bool ok = !before.regular || ::ftruncate(fd, static_cast<off_t>(before.size)) == 0;
    for (auto it = before.kept.rbegin(); it != before.kept.rend(); ++it) ok = writeAt(fd, it->offset, it->bytes) && ok;
    return ok;
}

}  // namespace

bool writeAt(int fd, std::uintmax_t offset, std::span<const std::uint8_t> bytes) {
    if (offset > kMaxOffset || bytes.size() > kMaxOffset - offset) {
        errno = EFBIG;
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

unsigned sharedGroupAccess(unsigned folderMode) {
    if ((folderMode & S_ISGID) != 0) return S_ISGID | (folderMode & S_IRWXG);
    if ((folderMode & S_IRWXG) == S_IRWXG && (folderMode & S_IRWXO) == 0) return S_ISGID | S_IRWXG;
    return 0;
}

unsigned patientDataMode(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return S_IRUSR | S_IWUSR;
    return patientDataModeIn(st);
}

bool givePatientDataAccess(int fd, const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    // The group first: a change of group may take away set-group-ID bits,
    // never the mode set after it.
    giveGroup(fd, patientDataGroupIn(st));
    return ::fchmod(fd, static_cast<mode_t>(patientDataModeIn(st))) == 0;
}

FileWriteOutcome writeFileBytes(const fs::path& path, std::span<const FileBytes> runs, NewFileAccess access) {
    FileWriteOutcome out;
    auto fail = [&](FileWriteOutcome::Failure failure, std::string reason) {
        out.failure = failure;
        out.reason = std::move(reason);
        return out;
    };
    FileBefore before;
    // Every step works on the name inside its folder, and a folder of the
    // log root is never reached through a link.
    const OpenFolder folder(openFolderForFiles(path.parent_path()));
    if (folder.fd < 0) {
        const int err = errno;
        if (err == ELOOP) return fail(FileWriteOutcome::Failure::Link, kLinkedFolderNotWrittenReason);
        return fail(FileWriteOutcome::Failure::Create, systemReason(err));
    }
    const std::string name = path.filename().string();
    // The name itself is never followed: a link is refused, whether it leads
    // to a file or nowhere.
    int fd = ::openat(folder.fd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        struct stat folderStat {};
        const mode_t mode = access != NewFileAccess::OwnerOnly ? 0666
                            : ::fstat(folder.fd, &folderStat) == 0
                                ? static_cast<mode_t>(patientDataModeIn(folderStat))
                                : static_cast<mode_t>(S_IRUSR | S_IWUSR);
        fd = ::openat(folder.fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            const int err = errno;
            if (isLinkAt(folder.fd, name)) return fail(FileWriteOutcome::Failure::Link, kLinkNotWrittenReason);
            return fail(FileWriteOutcome::Failure::Create, systemReason(err));
        }
        if (access == NewFileAccess::OwnerOnly && !givePatientDataAccess(fd, path.parent_path())) {
            const int err = errno;
            out.restored = putBack(fd, folder.fd, name, before);
            ::close(fd);
            return fail(FileWriteOutcome::Failure::Restrict, systemReason(err));
        }
    } else if (fd < 0) {
        const int err = errno;
        if (isLinkAt(folder.fd, name)) return fail(FileWriteOutcome::Failure::Link, kLinkNotWrittenReason);
        return fail(FileWriteOutcome::Failure::Open, systemReason(err));
    } else {
        before.existed = true;
    }

    struct stat opened {};
    bool kept = ::fstat(fd, &opened) == 0;
    if (kept) {
        before.regular = S_ISREG(opened.st_mode);
        before.size = before.regular ? static_cast<std::uintmax_t>(opened.st_size) : 0;
        kept = keepOverwritten(fd, runs, before);
    }
    if (!kept) {
        const int err = errno;
        if (!before.existed) out.restored = putBack(fd, folder.fd, name, before);
        ::close(fd);
        return fail(FileWriteOutcome::Failure::Open, systemReason(err));
    }

    errno = 0;
    bool written = true;
    std::uintmax_t end = before.size;
    for (const FileBytes& run : runs) {
        if (run.offset > end) written = writeZeros(fd, end, run.offset);
        if (written) written = writeAt(fd, run.offset, run.bytes);
        if (!written) break;
        end = std::max<std::uintmax_t>(end, run.offset + run.bytes.size());
    }
    if (!written) {
        const int err = errno;
        out.restored = putBack(fd, folder.fd, name, before);
        ::close(fd);
        return fail(FileWriteOutcome::Failure::Write, systemReason(err));
    }
    if (::close(fd) == 0) return out;
    // The last errors of the write (on a network folder) come with the close:
    // the file is opened again to be put back.
    const int err = errno;
    fd = ::openat(folder.fd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    out.restored = fd >= 0 && putBack(fd, folder.fd, name, before);
    if (fd >= 0) ::close(fd);
    return fail(FileWriteOutcome::Failure::Write, systemReason(err));
}

// ---------------------------------------------------------------- FileReplacement

namespace {

// The name of a save's temporary file: the prefix, the mark of the machine
// (and process space) that writes it, the writer's process id and a random
// part, ".pacer-save.<mark>.<pid>.<random>"; short, so that it fits beside
// any name that fits. Saves of earlier versions named theirs without the
// mark, ".pacer-save.<pid>.<random>".
constexpr std::string_view kSavePrefix = ".pacer-save.";
constexpr std::size_t kMarkChars = 8;
constexpr std::size_t kRandomChars = 8;
constexpr std::string_view kNameChars = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kNameAttempts = 100;
// Links followed from a target before giving up, as the system does.
constexpr int kMaxLinks = 40;
// A save's file that has not changed for this long is no save under way,
// whichever machine made it.
constexpr std::time_t kSaveLeftoverAge = 24 * 60 * 60;

struct TestSwitches {
    bool namedOnly = false;
    std::string machine;
    std::function<void(file_writes_testing::Moment, std::uintmax_t)> watch;
    std::function<int(const fs::path&)> renameFault;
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

// This machine's mark: a digest of its name, of the boot it runs in and of
// the process space, so that two machines (or two containers of one) sharing
// a folder tell their saves apart and a process id in a name of this mark
// means this machine's process.
std::string ownMachineMark() {
    std::string seed;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) seed += host;
    seed += '\n';
    seed += thisBoot();
    seed += '\n';
    seed += thisProcessSpace();
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (const char c : seed) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 1099511628211ull;
    }
    std::string mark(kMarkChars, '0');
    for (char& c : mark) {
        c = kNameChars[digest % kNameChars.size()];
        digest /= kNameChars.size();
    }
    return mark;
}

std::string machineMark() {
    static const std::string own = ownMachineMark();
    return testSwitches().machine.empty() ? own : testSwitches().machine;
}

std::string randomChars() {
    thread_local std::mt19937_64 engine{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    std::string s(kRandomChars, ' ');
    for (char& c : s) c = kNameChars[engine() % kNameChars.size()];
    return s;
}

std::string freshSaveName() {
    return std::string(kSavePrefix) + machineMark() + "." + std::to_string(::getpid()) + "." + randomChars();
}

// What a save's name tells: the writer's machine (none in the older names)
// and process.
struct SaveName {
    std::optional<std::string_view> machine;
    pid_t pid = 0;
};

bool allOf(std::string_view text, std::string_view chars) {
    return !text.empty() && text.find_first_not_of(chars) == std::string_view::npos;
}

std::optional<SaveName> parseSaveName(std::string_view name) {
    if (!name.starts_with(kSavePrefix)) return std::nullopt;
    name.remove_prefix(kSavePrefix.size());
    std::vector<std::string_view> fields;
    for (std::size_t dot; (dot = name.find('.')) != std::string_view::npos; name.remove_prefix(dot + 1))
        fields.push_back(name.substr(0, dot));
    fields.push_back(name);
    SaveName save;
    std::string_view pid;
    if (fields.size() == 3 && fields[0].size() == kMarkChars && allOf(fields[0], kNameChars) &&
        fields[2].size() == kRandomChars && allOf(fields[2], kNameChars)) {
        save.machine = fields[0];
        pid = fields[1];
    } else if (fields.size() == 2 && fields[1].size() == kRandomChars &&
               allOf(fields[1], "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) {
        pid = fields[0];
    } else {
        return std::nullopt;
    }
    if (!allOf(pid, "0123456789") || pid.size() > 7) return std::nullopt;
    long value = 0;
    for (const char c : pid) value = value * 10 + (c - '0');
    if (value > 4194304) return std::nullopt;
    save.pid = static_cast<pid_t>(value);
    return save;
}

// Removes the leftovers of killed saves from the folder `folder` (see
// removeSaveLeftovers).
void removeLeftoversIn(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    const uid_t self = ::geteuid();
    const pid_t me = ::getpid();
    const std::string mark = machineMark();
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<SaveName> save = parseSaveName(entry->d_name);
        if (!save) continue;
        struct stat st {};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != self)
            continue;
        bool dead = false;
        if (save->machine && *save->machine == mark) {
            // This machine's: a leftover once its process has ended. This
            // process's own files belong to its saves under way.
            dead = save->pid != me && ::kill(save->pid, 0) != 0 && errno == ESRCH;
        } else {
            // Another machine's process, or one the older name does not
            // place: only a file long unchanged is surely no save under way.
            dead = now - st.st_mtime > kSaveLeftoverAge;
        }
        if (dead) ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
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

// Errors of a rename that does not replace, where the file system has none.
bool noExclusiveRename(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP; }

// A named temporary file in `folder`, readable and writable by its owner
// only; -1 with `err` when none could be made.
int createNamedTemporary(int folder, std::string& name, int& err) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = freshSaveName();
        const int fd = ::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            err = errno;
            return -1;
        }
    }
    err = EEXIST;
    return -1;
}

}  // namespace

namespace file_writes_testing {

void forceNamedTemporaries(bool on) { testSwitches().namedOnly = on; }

void actAsMachine(std::string mark) { testSwitches().machine = std::move(mark); }

std::string machineMark() { return ::machineMark(); }

void watchReplacements(std::function<void(Moment, std::uintmax_t)> watch) { testSwitches().watch = std::move(watch); }

void failRenames(std::function<int(const std::filesystem::path& from)> fault) {
    testSwitches().renameFault = std::move(fault);
}

}  // namespace file_writes_testing

void removeSaveLeftovers(const fs::path& folder) {
    const int fd = openFolderForFiles(folder);
    if (fd < 0) return;
    removeLeftoversIn(fd);
    ::close(fd);
}

std::string shortLivedFileName() { return freshSaveName(); }

int renameFile(const fs::path& from, const fs::path& to) {
    if (const auto& fault = testSwitches().renameFault)
        if (const int err = fault(from); err != 0) return err;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool isSaveFileName(std::string_view name) { return parseSaveName(name).has_value(); }

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::dropTemporary() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty() && folder_ >= 0) ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    if (held_ >= 0) ::close(held_);
    held_ = -1;
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
}

bool FileReplacement::fail(int err) { return failWith(err, systemReason(err)); }

bool FileReplacement::failWith(int err, std::string reason) {
    error_ = err;
    reason_ = std::move(reason);
    failed_ = true;
    // What was written goes at once: on a full disk it frees the room it took.
    dropTemporary();
    return false;
}

void FileReplacement::abandon() {
    dropTemporary();
    failed_ = false;
}

bool FileReplacement::open(const fs::path& target, NewFileAccess access, ExistingFile existing) {
    abandon();
    reason_.clear();
    error_ = 0;
    written_ = 0;
    access_ = access;
    existing_ = existing;
    fs::path resolved = target;
    int err = 0;
    // A file of patient data is never reached through a link; a document
    // saved elsewhere follows them.
    if (access == NewFileAccess::Default && !followLinks(resolved, err)) return fail(err);
    name_ = resolved.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..") return fail(EISDIR);
    const fs::path folder = resolved.has_parent_path() ? resolved.parent_path() : fs::path(".");
    // A folder of the log root is never reached through a link, whatever
    // the file.
    folder_ = openFolderForFiles(folder);
    if (folder_ < 0 && errno == ELOOP) return failWith(ELOOP, kLinkedFolderNotWrittenReason);
    if (folder_ < 0) return fail(errno);

    struct stat before {};
    errno = 0;
    const bool exists = ::fstatat(folder_, name_.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && S_ISLNK(before.st_mode)) return failWith(ELOOP, kLinkNotWrittenReason);
    if (exists && existing == ExistingFile::Keep) return fail(EEXIST);
    if (exists && !S_ISREG(before.st_mode)) {
        if (access == NewFileAccess::OwnerOnly) return failWith(EINVAL, kNotAFileReason);
        // A device or a pipe takes the bytes as they come.
        const int fd = ::openat(folder_, name_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) {
            err = errno;
            ::close(fd);
            return fail(err);
        }
        kind_ = Kind::InPlace;
        failed_ = false;
        reach(file_writes_testing::Moment::Opened, 0);
        return true;
    }
    // An older file that may not be written is not replaced either.
    if (exists && ::faccessat(folder_, name_.c_str(), W_OK, 0) != 0) return fail(errno);
    struct stat folderStat {};
    const bool folderStatRead = ::fstat(folder_, &folderStat) == 0;
    const unsigned patientMode = folderStatRead ? patientDataModeIn(folderStat) : unsigned{S_IRUSR | S_IWUSR};
    finalGroup_.reset();
    if (access == NewFileAccess::OwnerOnly && folderStatRead) finalGroup_ = patientDataGroupIn(folderStat);
    finalMode_ = access == NewFileAccess::OwnerOnly ? patientMode
                 : exists                           ? static_cast<unsigned>(before.st_mode & 07777)
                                                    : static_cast<unsigned>(newFileMode());

    removeLeftoversIn(folder_);

    // Unnamed where the file system has such files and /proc is there to
    // give the whole file its name.
    int fd = -1;
    if (!testSwitches().namedOnly && ::access("/proc/self/fd", X_OK) == 0) {
        errno = 0;
        fd = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && !noUnnamedFiles(errno)) return fail(errno);
    }
    if (fd >= 0) {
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
// still readable by its owner only.
bool FileReplacement::giveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(held_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = freshSaveName();
        if (::linkat(AT_FDCWD, self.c_str(), folder_, candidate.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return fail(errno);
        }
        temporary_ = candidate;
        reach(file_writes_testing::Moment::Named, written_);
        return true;
    }
    return fail(EEXIST);
}

// A file of patient data replaces only a regular file or a missing name,
// never a link or anything else put there meanwhile.
bool FileReplacement::targetStillReplaceable() {
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT || fail(errno);
    if (S_ISLNK(st.st_mode)) return failWith(ELOOP, kLinkNotWrittenReason);
    if (!S_ISREG(st.st_mode)) return failWith(EINVAL, kNotAFileReason);
    return true;
}

// Puts the whole file under the target's name only while no file has it.
bool FileReplacement::placeNew() {
    if (kind_ == Kind::Unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(held_);
        if (::linkat(AT_FDCWD, self.c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) return fail(errno);
        return true;
    }
    if (::renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) == 0) {
        temporary_.clear();
        return true;
    }
    int err = errno;
    if (!noExclusiveRename(err)) return failWith(err, temporaryGoneReason(err));
    // A file system without such a rename: a second name, then the
    // temporary one goes; without links either, the name is looked at first.
    if (::linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) == 0) {
        ::unlinkat(folder_, temporary_.c_str(), 0);
        temporary_.clear();
        return true;
    }
    err = errno;
    if (err == EEXIST || err == ENOENT) return failWith(err, temporaryGoneReason(err));
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return fail(EEXIST);
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        err = errno;
        return failWith(err, temporaryGoneReason(err));
    }
    temporary_.clear();
    return true;
}

// The words for a failed rename of the temporary file: when the file itself
// has gone (removed by another program), that is said, not the system's
// words, which would seem to speak of the target.
std::string FileReplacement::temporaryGoneReason(int err) const {
    struct stat st {};
    if (err == ENOENT && !temporary_.empty() && ::fstatat(folder_, temporary_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT)
        return "its temporary file " + temporary_ + " was removed before it could take the file's place";
    return systemReason(err);
}

bool FileReplacement::commit() {
    if (failed_) return false;
    if (file_ == nullptr) return fail(EBADF);
    errno = 0;
    if (std::fflush(file_) != 0) return fail(errno != 0 ? errno : EIO);
    if (kind_ == Kind::InPlace) {
        std::FILE* file = std::exchange(file_, nullptr);
        errno = 0;
        const bool closed = std::fclose(file) == 0;
        const int err = errno;
        ::close(std::exchange(folder_, -1));
        if (!closed) return fail(err != 0 ? err : EIO);
        return true;
    }
    // On the disk before it takes the older file's place, so that a stop of
    // the machine never leaves an empty file under the target's name.
    if (::fsync(::fileno(file_)) != 0) return fail(errno);
    // The file stays open past fclose(), which reports the last errors of
    // the write, to be named and to get its final access.
    held_ = ::fcntl(::fileno(file_), F_DUPFD_CLOEXEC, 0);
    if (held_ < 0) return fail(errno);
    std::FILE* file = std::exchange(file_, nullptr);
    errno = 0;
    if (std::fclose(file) != 0) return fail(errno != 0 ? errno : EIO);
    reach(file_writes_testing::Moment::Whole, written_);
    if (existing_ == ExistingFile::Keep) {
        if (!placeNew()) return false;
    } else {
        if (kind_ == Kind::Unnamed && !giveName()) return false;
        if (access_ == NewFileAccess::OwnerOnly && !targetStillReplaceable()) return false;
        if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
            const int err = errno;
            return failWith(err, temporaryGoneReason(err));
        }
        temporary_.clear();
    }
    reach(file_writes_testing::Moment::Renamed, written_);
    // Only now, in the target's place, may others read it as they read the
    // older file; a file left more private when this fails is no harm.
    giveGroup(held_, finalGroup_);
    (void)::fchmod(held_, static_cast<mode_t>(finalMode_));
    dropTemporary();
    return true;
}
