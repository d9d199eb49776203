/*
 * Turns a model code and serial number into the folder and file name of a pacemaker's logs, using
 * looked-up naming parts, and joins these into paths.
 */
#include "cmdlog/cmdlog_path.h"

#include "model/model_catalogue.h"

namespace fs = std::filesystem;

std::optional<LogName> logNameFor(int modelCode, std::uint16_t serial) {
    const auto parts = logNameParts(static_cast<std::int16_t>(modelCode), serial);
    if (!parts) return std::nullopt;
    LogName out;
    out.folder = parts->folder;
    out.name = std::string(parts->prefix) + std::to_string(serial) + std::string(parts->suffix);
    return out;
}

LogName unnamedModelLogName(std::uint8_t telemetryCode, std::uint16_t serial) {
    // The empty folder adds no directory level when logFileBase joins the path.
    return LogName{std::string(), "T" + std::to_string(telemetryCode) + "-" + std::to_string(serial)};
}

fs::path logFileBase(const fs::path& root, const LogName& name) { return root / name.folder / name.name; }

fs::path withExtension(const fs::path& base, std::string_view ext) {
    fs::path out = base;
    // Unlike replace_extension, += leaves earlier dots in the name alone.
    out += std::string(ext);
    return out;
}
