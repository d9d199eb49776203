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

// Creates every family folder that is missing in the log root, each
// readable by its owner only (and of the group of a shared root, with its
// access). The root itself is never made here: a root that is not there (a
// network folder not mounted) stays missing, and so does every family. A
// folder that cannot be created is left missing, and a symbolic link where
// a family folder should be stays as it is. Returns true when all family
// folders exist afterwards, each a folder of its own.
bool createLogFolders(const std::filesystem::path& root);

// Creates the log root, and the folders it lies in where they are missing,
// the root readable by its owner only, as it holds patient data. Only when
// the clinician asked for it. False, with the system's words in `reason`,
// when it is not a folder afterwards.
bool createLogRoot(const std::filesystem::path& root, std::string& reason);

// Opens `folder` (O_PATH), for the calls that make, open, rename or remove
// files by name inside it. A folder of the log root (a family folder: its
// parent is the log root, however the path names it) is never reached
// through a symbolic link: -1 with errno ELOOP when it is one. Any other
// folder, the log root itself among them, is opened as the system finds it.
// -1 with errno when it cannot be opened.
int openFolderForFiles(const std::filesystem::path& folder);

// Why nothing is made or written in a folder of the log root that is a
// symbolic link (see openFolderForFiles).
inline constexpr const char* kLinkedFolderNotWrittenReason =
    "its folder is a symbolic link, and nothing is written through a link";

// The family folders of the log root that are symbolic links, in the order
// of kFamilyFolders: nothing is written in them (openFolderForFiles).
std::vector<std::filesystem::path> linkedLogFolders(const std::filesystem::path& root);

// The lead of the notice that names them.
inline constexpr std::string_view kLinkedLogFoldersText =
    "Nothing is written in these folders of the log folder: each is a symbolic link, and nothing is written "
    "through a link. Put a folder of its own in the place of each:";

// The notice for the linked family folders: the lead, then one line per
// folder.
std::string linkedLogFoldersNotice(const std::vector<std::filesystem::path>& linked);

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

// What in the modes of a log root given to a group keeps the users of that
// group from sharing it. A root is given to a group when it has the
// set-group-ID bit, or when a group other than its owner's own has access
// to it (its owner's own group, as a user's private group, gives nothing to
// share).
struct RootShareFault {
    // Neither set-group-ID nor full access for the group alone: what each
    // user's run makes in it stays that user's alone.
    bool noSetGroupId = false;
    // The group may not write in it: its users cannot keep their logs there.
    bool noGroupWrite = false;
    bool operator==(const RootShareFault&) const = default;
};

// The fault of a root of mode `mode` and group `group` whose owner's own
// group is `ownersGroup` (nothing where the owner is not listed); nothing
// when the root is given to no group or is shared as it should be.
std::optional<RootShareFault> rootShareFaultOf(unsigned mode, unsigned group, std::optional<unsigned> ownersGroup);

// The notice for a log root whose modes keep the users of its group from
// sharing it: what is wrong and what to do; nothing when there is no such
// fault (or the root cannot be looked at).
std::optional<std::string> rootShareNotice(const std::filesystem::path& root);

// Makes the log root and each of its family folders that others may enter
// (made by an earlier version, or by hand) readable, writable and searchable
// by their owner only, and by the group a shared root gives access. In a
// shared root, this user's own folders and files get the root's group and
// the group's access where they lack them (folders 2770, files 0660, as an
// earlier version may have left them its owner's alone), and a root its
// owner gave the group full access without set-group-ID gets it, so that
// what is made in it is the group's. Returns the folders that stay open to
// others (another owner's folder), in the order of the root first and then
// the families. A family folder that is a symbolic link is left alone: its
// access is never changed through the link (see linkedLogFolders).
std::vector<OpenLogFolder> restrictLogFolders(const std::filesystem::path& root);

// The notice for the folders restrictLogFolders could not restrict: the
// lead, then one line per folder with the system's words.
std::string openLogFoldersNotice(const std::vector<OpenLogFolder>& open);

// Removes what killed saves left in the log root and its family folders,
// where reports and patient sheets are saved unless the user chooses
// another folder (see removeSaveLeftovers); never in a linked family
// folder. Called at start-up.
void removeLogFolderLeftovers(const std::filesystem::path& root);

// How a file saved at `target` is made: owner only when its folder is the
// log root or lies inside it (a report or picture under its default name, or
// any other name there), as the process makes files elsewhere.
NewFileAccess accessForSaveAt(const std::filesystem::path& target, const std::filesystem::path& root);
