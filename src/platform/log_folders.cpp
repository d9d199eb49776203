#include "platform/log_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_owner.h"
#include "platform/file_writes.h"
#include "platform/log_folders_testing.h"
#include "platform/log_root.h"

namespace fs = std::filesystem;

namespace {

std::function<int(const fs::path&)>& restrictRefusal() {
    static std::function<int(const fs::path&)> refuse;
    return refuse;
}

// The group a log root is shared with and what it gives that group (see
// sharedGroupAccess); `access` 0 when the root is its owner's alone.
struct RootSharing {
    mode_t access = 0;
    gid_t group = 0;
};

RootSharing sharingOf(const struct stat& root) {
    if (!S_ISDIR(root.st_mode)) return {};
    return {static_cast<mode_t>(sharedGroupAccess(root.st_mode)), root.st_gid};
}

RootSharing sharingOf(const fs::path& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) return {};
    return sharingOf(st);
}

// True when `name` in the folder open as `folderFd` is a folder of its own
// (not a link to one).
bool folderStandsAt(int folderFd, const char* name) {
    struct stat st {};
    return ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Makes the missing family folder `name` in the root open as `rootFd`, its
// owner's alone and the shared group's as the root gives it (the root's
// group, whether or not the root hands it on), never through a link; true
// when a folder of its own stands there afterwards.
bool makeOwnersFolder(int rootFd, const char* name, const RootSharing& sharing) {
    struct stat st {};
    if (::fstatat(rootFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    if (::mkdirat(rootFd, name, S_IRWXU) != 0) return folderStandsAt(rootFd, name);
    const int fd = ::openat(rootFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (sharing.access != 0) (void)::fchown(fd, static_cast<uid_t>(-1), sharing.group);
        ::fchmod(fd, S_IRWXU | sharing.access);
        ::close(fd);
    }
    return folderStandsAt(rootFd, name);
}

// True when `folder` is the log root of this run, however the path names it.
bool isTheLogRoot(const fs::path& folder) {
    struct stat root {
    }, here{};
    return ::stat(logRoot().c_str(), &root) == 0 && ::stat(folder.c_str(), &here) == 0 && root.st_dev == here.st_dev &&
           root.st_ino == here.st_ino;
}

// Gives this user's files in `folder` (patient data an earlier version, or
// a run before the root was shared, made its owner's alone) the access of
// files made there now: the shared group's, and nobody else's. Links and
// what is no file are left alone.
void openOwnFilesToTheGroup(const fs::path& folder, gid_t group) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    const auto wanted = static_cast<mode_t>(patientDataMode(folder));
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        // A save's temporary file stays its owner's alone until it is whole.
        if (isSaveFileName(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != self || ((st.st_mode & 07777) == wanted && st.st_gid == group))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino)
            (void)givePatientDataAccess(fd, folder);
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

namespace log_folders_testing {

void refuseRestricting(std::function<int(const fs::path&)> refuse) { restrictRefusal() = std::move(refuse); }

}  // namespace log_folders_testing

std::optional<fs::path> logRootFor(const std::optional<std::string>& override, const std::optional<std::string>& home) {
    if (override && !override->empty()) return fs::path(*override);
    if (home && !home->empty()) return fs::path(*home) / "LogFiles";
    return std::nullopt;
}

bool createLogFolders(const fs::path& root) {
    const int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return false;
    struct stat st {};
    const RootSharing sharing = ::fstat(rootFd, &st) == 0 ? sharingOf(st) : RootSharing{};
    bool all = true;
    for (std::string_view family : kFamilyFolders)
        if (!makeOwnersFolder(rootFd, std::string(family).c_str(), sharing)) all = false;
    ::close(rootFd);
    return all;
}

bool createLogRoot(const fs::path& root, std::string& reason) {
    std::error_code ec;
    if (root.has_parent_path() && !fs::is_directory(root.parent_path(), ec)) {
        fs::create_directories(root.parent_path(), ec);
        if (ec) {
            reason = ec.message();
            return false;
        }
    }
    if (::mkdir(root.c_str(), S_IRWXU) == 0) {
        ::chmod(root.c_str(), S_IRWXU);
    } else if (errno != EEXIST) {
        reason = std::strerror(errno);
        return false;
    }
    if (!fs::is_directory(root, ec)) {
        reason = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

int openFolderForFiles(const fs::path& folder) {
    fs::path named = folder.empty() ? fs::path(".") : folder;
    if (named.has_relative_path() && named.filename().empty()) named = named.parent_path();
    const fs::path name = named.filename();
    const fs::path parent = named.has_parent_path() ? named.parent_path() : fs::path(".");
    if (name.empty() || name == "." || name == ".." || !isTheLogRoot(parent))
        return ::open(named.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int rootFd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return -1;
    const int fd = ::openat(rootFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    struct stat st {};
    if (fd < 0 && ::fstatat(rootFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) err = ELOOP;
    ::close(rootFd);
    if (fd < 0) errno = err;
    return fd;
}

std::vector<fs::path> linkedLogFolders(const fs::path& root) {
    std::vector<fs::path> linked;
    for (std::string_view family : kFamilyFolders) {
        struct stat st {};
        if (::lstat((root / family).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) linked.push_back(root / family);
    }
    return linked;
}

std::string linkedLogFoldersNotice(const std::vector<fs::path>& linked) {
    std::string text(kLinkedLogFoldersText);
    for (const fs::path& folder : linked) text += "\r\n" + folder.string();
    return text;
}

std::optional<RootShareFault> rootShareFaultOf(unsigned mode, unsigned group, std::optional<unsigned> ownersGroup) {
    const bool setGroupId = (mode & S_ISGID) != 0;
    const bool givenToAGroup = setGroupId || ((mode & S_IRWXG) != 0 && ownersGroup && group != *ownersGroup);
    if (!givenToAGroup) return std::nullopt;
    const RootShareFault fault{.noSetGroupId = sharedGroupAccess(mode) == 0, .noGroupWrite = (mode & S_IWGRP) == 0};
    if (!fault.noSetGroupId && !fault.noGroupWrite) return std::nullopt;
    return fault;
}

std::optional<std::string> rootShareNotice(const fs::path& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    const std::optional<gid_t> ownersGroup = ownGroupOf(st.st_uid);
    const std::optional<RootShareFault> fault =
        rootShareFaultOf(st.st_mode & 07777, st.st_gid,
                         ownersGroup ? std::optional<unsigned>(*ownersGroup) : std::nullopt);
    if (!fault) return std::nullopt;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const std::string what = fault->noSetGroupId && fault->noGroupWrite
                                 ? "it has no set-group-ID bit and its group may not write in it"
                             : fault->noSetGroupId
                                 ? "it has no set-group-ID bit, so what each user's run makes in it stays that "
                                   "user's alone"
                                 : "its group may not write in it, so the others of the group cannot keep their logs "
                                   "there";
    return "The log folder " + root.string() + " (group " + groupName(st.st_gid) + ", mode " + mode +
           ") cannot be shared by the users of its group: " + what +
           ". Its owner or the administrator of this computer should set it with chmod 2770 " + root.string() +
           " and give the group what it holds already (see the README); this program goes on meanwhile";
}

std::vector<OpenLogFolder> restrictLogFolders(const fs::path& root) {
    std::vector<OpenLogFolder> open;
    const RootSharing sharing = sharingOf(root);
    const uid_t self = ::geteuid();
    const auto restrict = [&open, &sharing, self](const fs::path& folder, mode_t wanted, bool isFamily) {
        struct stat st {};
        // A missing folder has nobody's data; its files' writes tell of it.
        // A family folder is looked at itself: one that is a link is not
        // changed through it (and nothing is written in it).
        if ((isFamily ? ::lstat(folder.c_str(), &st) : ::stat(folder.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode))
            return;
        const mode_t mode = st.st_mode & 07777;
        // Access beyond the owner and the shared group is closed; the
        // owner's own folder gets the group's access (and the group) back
        // where it lacks it.
        const bool tooOpen = (mode & ~wanted & 077) != 0;
        const bool own = st.st_uid == self;
        const bool otherGroup = isFamily && sharing.access != 0 && st.st_gid != sharing.group;
        if (!tooOpen && (sharing.access == 0 || !own || (mode == wanted && !otherGroup))) return;
        int err = restrictRefusal() ? restrictRefusal()(folder) : 0;
        if (err == 0 && own && otherGroup && ::chown(folder.c_str(), static_cast<uid_t>(-1), sharing.group) != 0)
            err = errno;
        if (err == 0 && ::chmod(folder.c_str(), wanted) != 0) err = errno;
        if (err != 0 && tooOpen) open.push_back({folder, std::strerror(err)});
    };
    // The root keeps the group it is shared with (set-group-ID added where
    // its owner gave the group full access without it); its family folders
    // get what it gives them, and the owner's files in them the group's
    // access.
    restrict(root, S_IRWXU | sharing.access, false);
    for (std::string_view family : kFamilyFolders) restrict(root / family, S_IRWXU | sharing.access, true);
    if (sharing.access != 0) {
        openOwnFilesToTheGroup(root, sharing.group);
        for (std::string_view family : kFamilyFolders) openOwnFilesToTheGroup(root / family, sharing.group);
    }
    return open;
}

std::string openLogFoldersNotice(const std::vector<OpenLogFolder>& open) {
    std::string text(kOpenLogFoldersText);
    for (const OpenLogFolder& f : open) text += "\r\n" + f.folder.string() + ": " + f.reason;
    return text;
}

void removeLogFolderLeftovers(const fs::path& root) {
    removeSaveLeftovers(root);
    for (std::string_view family : kFamilyFolders) removeSaveLeftovers(root / family);
}

NewFileAccess accessForSaveAt(const fs::path& target, const fs::path& root) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(target.has_parent_path() ? target.parent_path() : fs::path("."), ec);
    if (ec || root.empty()) return NewFileAccess::Default;
    fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return NewFileAccess::Default;
    if (base.filename().empty()) base = base.parent_path();
    const auto [inBase, inFolder] = std::mismatch(base.begin(), base.end(), folder.begin(), folder.end());
    return inBase == base.end() ? NewFileAccess::OwnerOnly : NewFileAccess::Default;
}
