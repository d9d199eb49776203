#pragma once
// One run of the program at a time per workstation on a log root: the run
// that uses a log root (its logs, its patient files and the record of a
// running temporary program, and through them the wand they are about)
// holds an advisory lock for as long as it runs. The lock is the
// workstation's own, on a file of its name in the log root
// (`Workstation.<its host name as a file name>.lock`): workstations that
// share the log root, each with its own wand, run side by side, while a
// second run on the same workstation finds the lock held. The system lets
// go of it when the process ends however it ends, so a run that was killed
// leaves its record to the next start and nothing else in its way. A run is
// there only while it holds the lock: a lock file of another user that this
// one may not open is another run only while the system lists a lock on it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

enum class LogRootHold : std::uint8_t {
    Held,           // this run holds the folder now
    HeldByAnother,  // another run of the program on this workstation holds it (or the system cannot tell)
    NotLockable,    // the lock cannot be made or taken here (`reason`); nobody else is known to hold it
};

// The file whose lock workstation `hostName` holds while a run of it uses `root`.
std::filesystem::path logRootLockFile(const std::filesystem::path& root, std::string_view hostName);

// Holds `root` for this run on workstation `hostName`; holding it again only
// counts once more (a releaseLogRoot for each). The lock is not passed to
// programs this one starts.
LogRootHold holdLogRoot(const std::filesystem::path& root, std::string_view hostName, std::string& reason);
// One hold of `root` given back; the last lets go of the lock.
void releaseLogRoot(const std::filesystem::path& root, std::string_view hostName);
