#include "platform/file_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

std::string userName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

std::string groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->gr_name)
        return found->gr_name;
    return std::to_string(gid);
}

std::string otherUsersFile(const std::filesystem::path& file) {
    const uid_t self = ::geteuid();
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) return st.st_uid != self ? "the file is user " + userName(st.st_uid) + "'s" : "";
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (::stat(folder.c_str(), &st) == 0 && st.st_uid != self)
        return "its folder " + folder.string() + " is user " + userName(st.st_uid) + "'s";
    return {};
}
