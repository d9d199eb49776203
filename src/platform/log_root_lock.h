#pragma once
// One run of the program at a time on a log root: the run that uses a log
// root (its logs, its patient files and the record of a running temporary
// program, and through them the wand they are about) holds an advisory lock
// on the folder for as long as it runs. The system lets go of it when the
// process ends however it ends, so a run that was killed leaves its record
// to the next start and nothing else in its way.
#include <cstdint>
#include <filesystem>
#include <string>

enum class LogRootHold : std::uint8_t {
    Held,           // this run holds the folder now
    HeldByAnother,  // another run of the program holds it
    NotLockable,    // the folder cannot be opened or locked here (`reason`); nobody else is known to hold it
};

// Holds `root` for this run; holding it again only counts once more (a
// releaseLogRoot for each). The lock is not passed to programs this one starts.
LogRootHold holdLogRoot(const std::filesystem::path& root, std::string& reason);
// One hold of `root` given back; the last lets go of the lock.
void releaseLogRoot(const std::filesystem::path& root);
