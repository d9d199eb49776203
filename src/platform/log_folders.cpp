#include "platform/log_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_writes.h"
#include "platform/log_folders_testing.h"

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

RootSharing sharingOf(const fs::path& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return {static_cast<mode_t>(sharedGroupAccess(st.st_mode)), st.st_gid};
}

// Makes a missing folder, its owner's alone and the shared group's as the
// root gives it (the root's group, whether or not the root hands it on);
// true when it exists afterwards.
bool makeOwnersFolder(const fs::path& folder, const RootSharing& sharing) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    if (fs::create_directory(folder, ec)) {
        if (sharing.access != 0) (void)::chown(folder.c_str(), static_cast<uid_t>(-1), sharing.group);
        ::chmod(folder.c_str(), S_IRWXU | sharing.access);
    }
    return fs::is_directory(folder, ec);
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
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        if (root.has_parent_path()) fs::create_directories(root.parent_path(), ec);
        makeOwnersFolder(root, {});
    }
    const RootSharing sharing = sharingOf(root);
    bool all = true;
    for (std::string_view family : kFamilyFolders)
        if (!makeOwnersFolder(root / family, sharing)) all = false;
    return all;
}

std::vector<OpenLogFolder> restrictLogFolders(const fs::path& root) {
    std::vector<OpenLogFolder> open;
    const RootSharing sharing = sharingOf(root);
    const uid_t self = ::geteuid();
    const auto restrict = [&open, &sharing, self](const fs::path& folder, mode_t wanted, bool takesTheGroup) {
        struct stat st {};
        // A missing folder has nobody's data; its files' writes tell of it.
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        const mode_t mode = st.st_mode & 07777;
        // Access beyond the owner and the shared group is closed; the
        // owner's own folder gets the group's access (and the group) back
        // where it lacks it.
        const bool tooOpen = (mode & ~wanted & 077) != 0;
        const bool own = st.st_uid == self;
        const bool otherGroup = takesTheGroup && sharing.access != 0 && st.st_gid != sharing.group;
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
