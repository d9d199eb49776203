#include "platform/log_folders.h"

#include <system_error>

#include "platform/file_writes.h"

std::optional<std::filesystem::path> logRootFor(const std::optional<std::string>& override,
                                                const std::optional<std::string>& home) {
    if (override && !override->empty()) return std::filesystem::path(*override);
    if (home && !home->empty()) return std::filesystem::path(*home) / "LogFiles";
    return std::nullopt;
}

bool createLogFolders(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        if (fs::create_directories(root, ec)) {
            fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace, ec);
        }
    }
    bool all = true;
    for (std::string_view family : kFamilyFolders) {
        const fs::path folder = root / family;
        if (fs::is_directory(folder, ec)) continue;
        // The folders hold patient data: owner only, like the root.
        if (fs::create_directory(folder, ec))
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (!fs::is_directory(folder, ec)) all = false;
    }
    return all;
}

void removeLogFolderLeftovers(const std::filesystem::path& root) {
    removeSaveLeftovers(root);
    for (std::string_view family : kFamilyFolders) removeSaveLeftovers(root / family);
}
