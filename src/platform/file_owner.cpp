/*
 * Answers ownership and membership questions from the system's account lists, the process's own
 * credentials and file metadata. The account lookups are the reentrant kind: their strings point
 * into a local buffer, so names are copied into a std::string before it goes.
 */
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
    // A missing entry also returns 0, with found left null, so both are tested. Any failure falls
    // through to the number, such as "1000".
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

std::optional<gid_t> ownGroupOf(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
    return found->pw_gid;
}

bool listedInGroup(uid_t uid, gid_t gid) {
    std::vector<char> buffer(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    if (::getpwuid_r(uid, &user, buffer.data(), buffer.size(), &foundUser) != 0 || foundUser == nullptr ||
        foundUser->pw_name == nullptr)
        return false;
    // Member lists often leave out users who have the group as their primary one, so this is
    // compared first.
    if (foundUser->pw_gid == gid) return true;
    const std::string name = foundUser->pw_name;
    // Holds the group's whole member list; if that does not fit, the lookup fails and the answer
    // is false.
    std::vector<char> groupBuffer(65536);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &found) != 0 || found == nullptr ||
        found->gr_mem == nullptr)
        return false;
    for (char** member = found->gr_mem; *member != nullptr; ++member)
        if (name == *member) return true;
    return false;
}

bool processHasGroup(gid_t gid) {
    // Asked separately because getgroups need not include the effective group.
    if (::getegid() == gid) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    // A failed getgroups gives -1, so the loop does not run.
    for (int k = 0; k < got; ++k)
        if (groups[static_cast<std::size_t>(k)] == gid) return true;
    return false;
}

std::string otherUsersFile(const std::filesystem::path& file) {
    const uid_t self = ::geteuid();
    struct stat st {};
    // lstat judges a link itself, not its target. Once the name is found the answer is final and
    // the folder is not looked at.
    if (::lstat(file.c_str(), &st) == 0)
        return st.st_uid != self ? "the file is user " + userName(st.st_uid) + "'s" : "";
    // A bare name such as "a.log" has no parent path, so the working folder is examined.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (::stat(folder.c_str(), &st) == 0 && st.st_uid != self)
        return "its folder " + folder.string() + " is user " + userName(st.st_uid) + "'s";
    return {};
}
