#pragma once
// Who holds a device this run found in use. A run of the program holds the
// wand's serial device with an advisory lock on the open device (flock),
// which the system lists, with the process that took it, in /proc/locks;
// the process's owner is the user whose run holds the wand.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_owner.h"  // userName(): the holders' users by name

// The processes that `locks` (the text of /proc/locks) lists as holding an
// flock on the file `inode` of the file system `device`; processes waiting
// for one, and locks of other kinds, are left out.
std::vector<pid_t> flockHoldersIn(std::string_view locks, dev_t device, ino_t inode);

// Whether `locks` lists an flock held on the file `inode` of the file system
// `device` by a process this system shows. On a file system the system
// numbers itself (device major 0) the inode counts under any such number:
// some (btrfs subvolumes, overlayfs) list their files under another number
// than stat gives them, and a file taken for held is the side to err on.
bool flockHeldIn(std::string_view locks, dev_t device, ino_t inode);
// The same from the system's own list; nothing when it cannot be read.
std::optional<bool> flockHeldOn(dev_t device, ino_t inode);

// The users whose processes hold an flock on the file at `path` (a link is
// followed), each once, as far as this system tells: empty when it does not.
std::vector<std::string> usersHoldingFlockOn(const std::filesystem::path& path);

// Who holds an flock on the file at `path` (a link is followed), as far as
// this system tells: the users whose processes hold it, each once, and
// whether one of those processes runs this very program (its executable is
// this process's own).
struct FlockHolders {
    std::vector<std::string> users;
    bool thisProgram = false;
};
FlockHolders flockHoldersOf(const std::filesystem::path& path);
