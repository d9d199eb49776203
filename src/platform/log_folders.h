#pragma once
// The log root and its family folders, where every per-pacemaker file lives.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The family folders under the log root, in the order they are created.
inline constexpr std::array<std::string_view, 8> kFamilyFolders = {"YSMER",    "Trevane", "Miroka", "TrevaneR",
                                                                   "SobraneR", "Quelo",   "Halvor", "DaDeza"};

inline constexpr std::string_view kLogRootVariable = "PACER_LOG_ROOT";

// The log root: the override when it is set and not empty, else
// <home>/LogFiles; nothing when neither is known.
std::optional<std::filesystem::path> logRootFor(const std::optional<std::string>& override,
                                                const std::optional<std::string>& home);

// Creates the log root (readable by its owner only, as it holds patient
// data) when it is missing, and every family folder that is missing. A
// folder that cannot be created is left missing. Returns true when all
// family folders exist afterwards.
bool createLogFolders(const std::filesystem::path& root);

// Removes what killed saves left in the log root and its family folders,
// where reports and patient sheets are saved unless the user chooses
// another folder (see removeSaveLeftovers). Called at start-up.
void removeLogFolderLeftovers(const std::filesystem::path& root);
