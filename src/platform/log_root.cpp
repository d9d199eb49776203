#include "platform/log_root.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/log_folders.h"

namespace {

// The user's home as the system's libraries take it: $HOME with its
// separators and dots tidied, the file system's root when it is not set.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return "/";
    std::filesystem::path tidy = std::filesystem::path(home).lexically_normal();
    if (tidy.has_relative_path() && tidy.filename().empty()) tidy = tidy.parent_path();
    return tidy.string();
}

}  // namespace

std::filesystem::path logRoot() {
    const char* override = std::getenv(kLogRootVariable.data());
    const auto root = logRootFor(logRootConfigured() ? std::optional<std::string>(override) : std::nullopt, homeFolder());
    return root.value_or(std::filesystem::path("LogFiles"));
}

bool logRootConfigured() {
    const char* override = std::getenv(kLogRootVariable.data());
    return override != nullptr && *override != '\0';
}
