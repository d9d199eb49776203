#pragma once
// Where this workstation's journal is kept while the run has no log root (it
// is not there, not a full path, or another run's): a folder of the user's
// own on this computer, owner-only, so that an urgent programming pressed at
// a box about the log root is on record all the same. The first start that
// has its log root takes that journal over (shell/records_kept_locally.h).
#include <filesystem>
#include <optional>
#include <string>

// The folder of the user's own: "pacer" in $XDG_STATE_HOME, or in
// $HOME/.local/state when that is not set (or not a full path).
std::filesystem::path localRecordFolder();
std::filesystem::path localRecordFolderFor(const std::optional<std::string>& stateHome, const std::string& home);

// Makes the folder of the user's own (and the folders it lies in) where it
// is not there, its owner's alone (0700), and closes one left open to
// others; false with why when it cannot be had.
bool makeLocalRecordFolder(std::string& reason);
