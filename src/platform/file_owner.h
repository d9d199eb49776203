#pragma once
// Whose a file is, for the words that tell a user why a file of another user
// could not be opened.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

// A user by name, or by number where the system has no name for it.
std::string userName(uid_t uid);
// A group by name, or by number where the system has no name for it.
std::string groupName(gid_t gid);
// The group the system's user list gives user `uid` as its own; nothing
// where the user is not listed.
std::optional<gid_t> ownGroupOf(uid_t uid);
// The system's user and group lists make user `uid` a member of group `gid`
// (its primary group, or one that lists it). A process takes its groups at
// login: one given since then is listed here before the process has it.
bool listedInGroup(uid_t uid, gid_t gid);
// This process has group `gid` (its own or among its supplementary groups).
bool processHasGroup(gid_t gid);

// Where `file` could not be opened for want of access: whose it is when it
// is another user's ("the file is user NAME's"), or, where the file itself
// cannot be reached, whose its folder is ("its folder F is user NAME's");
// empty when both are this user's or cannot be told.
std::string otherUsersFile(const std::filesystem::path& file);
