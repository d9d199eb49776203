#pragma once
// The log root and its family folders, where every per-pacemaker file lives.
// They hold patient data: the root and its folders are their owner's alone,
// and every file the program makes in them is its owner's alone; a root its
// owner shares with a group (set-group-ID, the group given access, or the
// group given full access and others none) stays shared with that group,
// its folders and files as well, and other users never get any access.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class NewFileAccess : std::uint8_t;

// The family folders under the log root, in the order they are created.
inline constexpr std::array<std::string_view, 8> kFamilyFolders = {"YSMER",    "Trevane", "Miroka", "TrevaneR",
                                                                   "SobraneR", "Quelo",   "Halvor", "DaDeza"};

inline constexpr std::string_view kLogRootVariable = "PACER_LOG_ROOT";

// The log root: the override when it is set and not empty, else
// <home>/LogFiles; nothing when neither is known.
std::optional<std::filesystem::path> logRootFor(const std::optional<std::string>& override,
                                                const std::optional<std::string>& home);

// Creates the log root (readable by its owner only, as it holds patient
// data) when it is missing, and every family folder that is missing, each
// readable by its owner only as well (and of the group of a shared root,
// with its access). A folder that cannot be created is left missing.
// Returns true when all family folders exist afterwards.
bool createLogFolders(const std::filesystem::path& root);

// A folder of the log root that others may enter and that could not be
// made its owner's alone.
struct OpenLogFolder {
    std::filesystem::path folder;
    std::string reason;  // the system's words
};

// The lead of the notice that names the folders still open to others.
inline constexpr std::string_view kOpenLogFoldersText =
    "Other users of this computer can read the patient data in these folders: their access could not be "
    "restricted to their owner.";

// Makes the log root and each of its family folders that others may enter
// (made by an earlier version, or by hand) readable, writable and searchable
// by their owner only, and by the group a shared root gives access. In a
// shared root, this user's own folders and files get the root's group and
// the group's access where they lack them (folders 2770, files 0660, as an
// earlier version may have left them its owner's alone), and a root its
// owner gave the group full access without set-group-ID gets it, so that
// what is made in it is the group's. Returns the folders that stay open to
// others (another owner's folder), in the order of the root first and then
// the families.
std::vector<OpenLogFolder> restrictLogFolders(const std::filesystem::path& root);

// The notice for the folders restrictLogFolders could not restrict: the
// lead, then one line per folder with the system's words.
std::string openLogFoldersNotice(const std::vector<OpenLogFolder>& open);

// Removes what killed saves left in the log root and its family folders,
// where reports and patient sheets are saved unless the user chooses
// another folder (see removeSaveLeftovers). Called at start-up.
void removeLogFolderLeftovers(const std::filesystem::path& root);

// How a file saved at `target` is made: owner only when its folder is the
// log root or lies inside it (a report or picture under its default name, or
// any other name there), as the process makes files elsewhere.
NewFileAccess accessForSaveAt(const std::filesystem::path& target, const std::filesystem::path& root);
