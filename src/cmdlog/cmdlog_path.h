#pragma once
// Names of the per-pacemaker files: one base name per model family and serial
// number, with an extension per kind of file, under the log root.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Extensions of the per-pacemaker files, each with its dot.
inline constexpr std::string_view kExtCmdLog = ".iex";        // command log
inline constexpr std::string_view kExtEcgLog = ".mex";        // ECG log
inline constexpr std::string_view kExtThrLog = ".thx";        // threshold log
inline constexpr std::string_view kExtPatientSheet = ".imd";  // patient sheet

// Record length of the patient sheet; the ECG and threshold log records are
// those of the live strip (ecg/ecg_log_record.h).
inline constexpr std::size_t kPatientSheetRecLen = 235;

// The name of a pacemaker's files: its family folder and the file name
// without extension (prefix letter, serial number, suffix).
struct LogName {
    std::string folder;
    std::string name;
    bool operator==(const LogName&) const = default;
};

// The name for a model code and serial number; none for a model code that has
// no row (0 and the codes no model has): the caller keeps the name it built last.
std::optional<LogName> logNameFor(int modelCode, std::uint16_t serial);

// The log of a pacemaker whose model code has no name: in the log root
// itself, named from its telemetry code and serial number ("T5-8000").
LogName unnamedModelLogName(std::uint8_t telemetryCode, std::uint16_t serial);

// root / folder / name, without extension.
std::filesystem::path logFileBase(const std::filesystem::path& root, const LogName& name);

// The base path with an extension added (a base may itself contain dots).
std::filesystem::path withExtension(const std::filesystem::path& base, std::string_view ext);
