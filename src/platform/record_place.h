#pragma once
// Where this workstation's records go: what a run leaves for the next start
// (an accepted urgent programming, the entries it could not write into their
// logs). In the log root once this run has it; until then (the root is not
// there, not a full path, or another run's) in a folder of the user's own on
// this computer, owner-only, so that an urgent programming pressed at a box
// about the log root is on record all the same. The first start that has its
// log root brings what stands there in (shell/records_kept_locally.h), and
// the record goes on in the log root from there.
#include <filesystem>
#include <optional>
#include <string>

// The folder records go to now.
std::filesystem::path whereTheRecordGoes();

// Records go to the folder of the user's own until the run has its log root
// (recordsGoToTheLogRoot); a run that never waits for it keeps them in the
// log root from the start.
void recordsWaitForTheLogRoot();
void recordsGoToTheLogRoot();
// True while they go to the folder of the user's own.
bool recordsGoLocally();

// The folder of the user's own: "pacer" in $XDG_STATE_HOME, or in
// $HOME/.local/state when that is not set (or not a full path).
std::filesystem::path localRecordFolder();
std::filesystem::path localRecordFolderFor(const std::optional<std::string>& stateHome, const std::string& home);

// Makes the folder of the user's own (and the folders it lies in) where it
// is not there, its owner's alone (0700), and closes one left open to
// others; false with why when it cannot be had.
bool makeLocalRecordFolder(std::string& reason);
