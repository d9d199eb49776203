#include "platform/log_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

#include "platform/file_writes.h"
#include "platform/log_folders_testing.h"

namespace fs = std::filesystem;

namespace {

std::function<int(const fs::path&)>& restrictRefusal() {
    static std::function<int(const fs::path&)> refuse;
    return refuse;
}

// Makes a missing folder, its owner's alone; true when it exists afterwards.
bool makeOwnersFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    if (fs::create_directory(folder, ec)) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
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
        makeOwnersFolder(root);
    }
    bool all = true;
    for (std::string_view family : kFamilyFolders)
        if (!makeOwnersFolder(root / family)) all = false;
    return all;
}

std::vector<OpenLogFolder> restrictLogFolders(const fs::path& root) {
    std::vector<OpenLogFolder> open;
    const auto restrict = [&open](const fs::path& folder) {
        struct stat st {};
        // A missing folder has nobody's data; its files' writes tell of it.
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0) return;
        int err = restrictRefusal() ? restrictRefusal()(folder) : 0;
        if (err == 0 && ::chmod(folder.c_str(), S_IRWXU) != 0) err = errno;
        if (err != 0) open.push_back({folder, std::strerror(err)});
    };
    restrict(root);
    for (std::string_view family : kFamilyFolders) restrict(root / family);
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
