#pragma once
// Switches of FileReplacement for tests only: the program never sets them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace file_writes_testing {

// Makes every FileReplacement of this process use a named temporary file, as
// on a file system that has no unnamed ones; false restores the usual way.
void forceNamedTemporaries(bool on);

// Gives the saves of this process the mark of another machine (eight of
// 0-9 and a-z) in their temporary files' names, as a program on another
// machine saving into a shared folder; an empty mark gives back this
// machine's own.
void actAsMachine(std::string mark);

// The mark of this machine (or of the one actAsMachine set) that the saves
// of this process put in their temporary files' names.
std::string machineMark();

// The moments of a replacement that a watch is told of.
enum class Moment : std::uint8_t {
    Opened,   // the temporary file is made, nothing written yet
    Written,  // after each write, with the bytes written so far
    Whole,    // every byte on the disk, before the file is named or renamed
    Named,    // an unnamed file has just been given its name
    Renamed,  // the file has taken the target's place, its final access not set yet
};

// Called at each moment of every FileReplacement of this process; an empty
// function stops the calls.
void watchReplacements(std::function<void(Moment, std::uintmax_t written)> watch);

// Makes renameFile fail with the error number `fault` gives for the file to
// be renamed, as a network folder's transient error would (0: renamed as
// ever); an empty function stops it.
void failRenames(std::function<int(const std::filesystem::path& from)> fault);

}  // namespace file_writes_testing
