#include "platform/log_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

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

// The group a log root is shared with: the bits of its group's access, with
// set-group-ID, when the root hands its group on to what is made in it (a
// root its owner shares with a group of users); 0 when the root is its
// owner's alone.
mode_t sharedGroupAccess(const fs::path& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_ISGID) == 0) return 0;
    return S_ISGID | (st.st_mode & S_IRWXG);
}

// Makes a missing folder, its owner's alone and the shared group's as the
// root gives it; true when it exists afterwards.
bool makeOwnersFolder(const fs::path& folder, mode_t group) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    if (fs::create_directory(folder, ec)) ::chmod(folder.c_str(), S_IRWXU | group);
    return fs::is_directory(folder, ec);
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
        makeOwnersFolder(root, 0);
    }
    const mode_t group = sharedGroupAccess(root);
    bool all = true;
    for (std::string_view family : kFamilyFolders)
        if (!makeOwnersFolder(root / family, group)) all = false;
    return all;
}

std::vector<OpenLogFolder> restrictLogFolders(const fs::path& root) {
    std::vector<OpenLogFolder> open;
    const mode_t group = sharedGroupAccess(root);
    const auto restrict = [&open, group](const fs::path& folder, mode_t wanted) {
        struct stat st {};
        // A missing folder has nobody's data; its files' writes tell of it.
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        const mode_t mode = st.st_mode & 07777;
        // Access beyond the owner and the shared group is closed; the
        // owner's own folder gets the group's access back where it lacks it.
        const bool tooOpen = (mode & ~wanted & 077) != 0;
        if (!tooOpen && (group == 0 || mode == wanted || st.st_uid != ::geteuid())) return;
        int err = restrictRefusal() ? restrictRefusal()(folder) : 0;
        if (err == 0 && ::chmod(folder.c_str(), wanted) != 0) err = errno;
        if (err != 0 && tooOpen) open.push_back({folder, std::strerror(err)});
    };
    // The root keeps the group it is shared with; its family folders get what it gives them.
    restrict(root, S_IRWXU | group);
    for (std::string_view family : kFamilyFolders) restrict(root / family, S_IRWXU | group);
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
