/*
 * Works out the user's record folder from the environment and, on request, makes it. The path is
 * worked out anew at each call, so callers agree on it only while the variables stay the same.
 * Making it goes from the outermost folder inwards, then checks what stands at the last name.
 */
#include "platform/record_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// A variable set but empty counts as not set, so the caller's fallback applies.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

fs::path localRecordFolderFor(const std::optional<std::string>& stateHome, const std::string& home) {
    // A relative $XDG_STATE_HOME is to be ignored, as the base directory
    // rules say.
    if (stateHome && fs::path(*stateHome).is_absolute()) return fs::path(*stateHome) / "pacer";
    return fs::path(home.empty() ? std::string("/") : home) / ".local" / "state" / "pacer";
}

fs::path localRecordFolder() { return localRecordFolderFor(variable("XDG_STATE_HOME"), variable("HOME").value_or("/")); }

bool makeLocalRecordFolder(std::string& reason) {
    const fs::path folder = localRecordFolder();
    // The folders it lies in, each one made owner-only as the base directory
    // rules ask; those that stand are left as they are.
    fs::path made;
    // For /home/u/.local/state/pacer this tries /, /home, /home/u and so on down to state; pacer
    // itself comes after.
    for (const fs::path& part : folder.parent_path()) {
        made /= part;
        if (::mkdir(made.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
            reason = made.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        reason = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // EEXIST does not tell what stands there; lstat does not follow a link, so even one to a
    // folder ends as ENOTDIR.
    if (::lstat(folder.c_str(), &st) != 0) {
        reason = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        reason = folder.string() + ": " + std::strerror(S_ISDIR(st.st_mode) ? EACCES : ENOTDIR);
        return false;
    }
    // The mask takes in the set-ID and sticky bits: 0755 and 02700 both differ from 0700 and are
    // reset.
    if ((st.st_mode & 07777) != S_IRWXU && ::chmod(folder.c_str(), S_IRWXU) != 0) {
        reason = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
