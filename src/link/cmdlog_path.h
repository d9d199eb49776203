#pragma once
// Names of the per-pacemaker files: one base name per model family and serial
// number, with an extension per kind of file, under the log root.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_catalogue.h"

// Extensions of the per-pacemaker files, each with its dot.
inline constexpr std::string_view kExtCmdLog = ".iex";        // command log
inline constexpr std::string_view kExtEcgLog = ".mex";        // ECG log
inline constexpr std::string_view kExtThrLog = ".thx";        // threshold log
inline constexpr std::string_view kExtPatientSheet = ".imd";  // patient sheet

// Record lengths of the other per-pacemaker files.
inline constexpr std::size_t kEcgLogRecLen = 45;
inline constexpr std::size_t kThrLogRecLen = 51;
inline constexpr std::size_t kPatientSheetRecLen = 235;

// The family folders under the log root: kLogFamilyFolders of the model catalogue.

// The name of a pacemaker's files: its family folder and the file name
// without extension (prefix letter, serial number, suffix).
struct LogName {
    std::string folder;
    std::string name;
    bool operator==(const LogName&) const = default;
};

// The name for a model code and serial number; none for a model code that has
// no row (0 and the codes no model has): the caller keeps the name it built last.
std::optional<LogName> LogPath(int modelCode, std::uint16_t serial);

// root / folder / name, without extension.
std::filesystem::path logFileBase(const std::filesystem::path& root, const LogName& name);

// The base path with an extension added (a base may itself contain dots).
std::filesystem::path withExtension(const std::filesystem::path& base, std::string_view ext);

// The log root: `override` when given and not empty, else `home`/LogFiles.
std::filesystem::path logRootFrom(const char* override, const char* home);

// Creates a folder and its missing parents; every folder created here is
// readable by its owner only (the logs hold patient data). False with a
// message in `error` when it cannot be created.
bool createOwnerOnlyFolder(const std::filesystem::path& folder, std::string* error);

// Creates the log root and its family folders, owner-only.
bool createLogFolders(const std::filesystem::path& root, std::string* error);
