/*
 * Turns a model code and serial number into a file path under the log root, and creates the
 * folders for it. LogPath picks folder and name from a table, logFileBase joins them to the root,
 * and withExtension adds the kind of file. The folder functions work from the root downwards,
 * report the first failure as text and can be run again over folders that already exist.
 */
#include "link/cmdlog_path.h"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Suffix { None, AM, AMFrom3390 };

struct LogNameRule {
    int modelCode;
    std::string_view folder;
    std::string_view prefix;
    Suffix suffix;
};

// Family folder, prefix letter and suffix of every model code.
constexpr LogNameRule kLogNameRules[] = {
    {1, "Trevane", "", Suffix::None},   {2, "Trevane", "", Suffix::None},
    {3, "Trevane", "", Suffix::None},   {9, "Trevane", "", Suffix::None},
    {4, "Miroka", "", Suffix::None},    {5, "Halvor", "", Suffix::None},
    {7, "Halvor", "", Suffix::None},    {12, "Halvor", "", Suffix::None},
    {24, "Halvor", "", Suffix::None},   {6, "DaDeza", "", Suffix::None},
    {8, "Quelo", "", Suffix::None},     {10, "Quelo", "", Suffix::None},
    {11, "YSMER", "", Suffix::None},    {13, "SobraneR", "", Suffix::AM},
    {16, "Trevane", "P", Suffix::None}, {19, "TrevaneR", "R", Suffix::None},
    {21, "DaDeza", "T", Suffix::None},  {25, "TrevaneR", "", Suffix::AMFrom3390},
    {27, "Trevane", "", Suffix::AM},    {28, "Halvor", "C", Suffix::None},
    {29, "Miroka", "", Suffix::AM},     {30, "YSMER", "", Suffix::AM},
};

// Model 25 pacemakers from serial 3390 on are the AM version.
constexpr std::uint16_t kFirstAmSerialOfModel25 = 3390;

}  // namespace

std::optional<LogName> LogPath(int modelCode, std::uint16_t serial) {
    for (const auto& rule : kLogNameRules) {
        if (rule.modelCode != modelCode) continue;
        // For code 25, serial 3389 gives "3389" and serial 3390 gives "3390AM"; a row marked AM
        // adds the suffix at any serial.
        const bool am = rule.suffix == Suffix::AM ||
                        (rule.suffix == Suffix::AMFrom3390 && serial >= kFirstAmSerialOfModel25);
        LogName out;
        out.folder = rule.folder;
        out.name = std::string(rule.prefix) + std::to_string(serial) + (am ? "AM" : "");
        return out;
    }
    return std::nullopt;
}

fs::path logFileBase(const fs::path& root, const LogName& name) { return root / name.folder / name.name; }

fs::path withExtension(const fs::path& base, std::string_view ext) {
    fs::path out = base;
    // Appending keeps a dot in the base: "12.3" becomes "12.3.iex", where replace_extension would
    // give "12.iex".
    out += std::string(ext);
    return out;
}

fs::path logRootFrom(const char* override, const char* home) {
    if (override != nullptr && *override != '\0') return fs::path(override);
    return fs::path(home != nullptr ? home : ".") / "LogFiles";
}

bool createOwnerOnlyFolder(const fs::path& folder, std::string* error) {
    // Created one level at a time so that each new level gets owner-only rights.
    std::vector<fs::path> missing;
    std::error_code ec;
    // Climbs from the wanted folder to the nearest existing one, collecting the deepest level
    // first, hence the reverse walk below. A root path is its own parent, so without the break the
    // climb would not end there.
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // create_directory also returns false, with no error set, when the folder already exists;
        // only a real error stops the work.
        if (!fs::create_directory(*it, ec) && ec) {
            if (error) *error = "Cannot create the folder " + it->string() + ": " + ec.message();
            return false;
        }
        // Replaces the rights the new folder got at creation. Levels that existed before the climb
        // are not in the list and keep theirs.
        fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) {
            if (error) *error = "Cannot restrict the folder " + it->string() + ": " + ec.message();
            return false;
        }
    }
    // Catches a path that exists but is a file: nothing was missing, so the loop above had nothing
    // to do.
    if (!fs::is_directory(folder, ec)) {
        if (error) *error = "Not a folder: " + folder.string();
        return false;
    }
    return true;
}

bool createLogFolders(const fs::path& root, std::string* error) {
    if (!createOwnerOnlyFolder(root, error)) return false;
    for (auto folder : kLogFamilyFolders)
        if (!createOwnerOnlyFolder(root / folder, error)) return false;
    return true;
}
