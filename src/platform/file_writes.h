#pragma once
// Writes that a failure, whole or in part (a full disk, a file-size limit),
// never leaves half done. writeFileBytes writes runs of bytes into a file and
// puts the file back exactly as it was when a run fails: the bytes it
// overwrote go back, its length is cut back to what it was, and a file the
// write created is removed; for the log files, which grow by records and are
// rewritten in place (a header, a previous record). FileReplacement writes a
// whole new file beside the one it replaces and puts it in its place at the
// end; for documents saved over an older one.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

// One run of bytes to write at a byte offset of a file.
struct FileBytes {
    std::uintmax_t offset = 0;
    std::span<const std::uint8_t> bytes;
};

// Who may read and write a file the write creates.
enum class NewFileAccess : std::uint8_t {
    Default,    // as the process creates files
    OwnerOnly,  // its owner only, as files of patient data
};

struct FileWriteOutcome {
    enum class Failure : std::uint8_t {
        None,
        Create,    // the missing file could not be created
        Restrict,  // the new file's access could not be restricted
        Open,      // the file could not be opened for reading and writing
        Write,     // a write (or its flush) failed, whole or in part
    };
    Failure failure = Failure::None;
    std::string reason;  // the system's words for what failed
    // False when, after a failure, the file could not be put back as it was.
    bool restored = true;
    bool ok() const { return failure == Failure::None; }
};

// Writes each run at its offset, in order, into `path`, creating the file
// when it does not exist. Bytes between the file's end and a run that starts
// past it are written as zeros. When any step fails the file is put back as
// it was before the call (see the head of this file).
FileWriteOutcome writeFileBytes(const std::filesystem::path& path, std::span<const FileBytes> runs,
                                NewFileAccess access = NewFileAccess::Default);

// A file that replaces another one only once it is whole. The bytes go to a
// temporary file in the target's folder (so one rename puts it in place),
// readable and writable by its owner only until it has taken the target's
// place. Where the file system allows it the temporary file has no name
// while it is written, so a process that is killed leaves nothing: the
// system drops the file with the process; it gets a name only once whole,
// just before the rename. Elsewhere it is named from the start, under a name
// that marks it as a save's (see removeSaveLeftovers) and locked while the
// save runs, so that the leftover of a killed save is told from a save under
// way and removed by the next save into that folder. Until commit(), and
// whenever a step fails or the object goes without commit(), the target is
// as it was (absent, or the older file untouched) and the temporary file is
// gone. A target that exists and is no regular file (a device such as
// /dev/null, a pipe) cannot be replaced and is written in place. For
// documents saved under a name the user chose, and files saved whole.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the temporary file for `target`. A symbolic link, or a chain of
    // them, is followed to the name it ends at, whether or not a file is
    // there yet: that file is replaced or created, the link stays. Leftovers
    // of killed saves in that folder are removed first. Once in place the
    // new file gets the older file's access, or `access` for a new file. An
    // existing target that may not be written is refused as opening it
    // would be. False, with reason(), when it cannot be made.
    bool open(const std::filesystem::path& target, NewFileAccess access = NewFileAccess::Default);
    bool isOpen() const { return file_ != nullptr; }
    // Appends bytes; false, with reason(), when they could not all be written.
    bool write(std::span<const char> bytes);
    // Flushes the file to the disk and puts it in the target's place; false,
    // with reason(), when any step fails (the target then is as it was).
    bool commit();
    // Drops what was written: the temporary file goes, the target stays.
    void abandon();
    // The system's words for the last failure.
    const std::string& reason() const { return reason_; }

private:
    enum class Kind : std::uint8_t {
        InPlace,  // a device or a pipe, written as it is
        Unnamed,  // a file without a name until it is whole
        Named,    // a locked file under a leftover's name from the start
    };
    bool fail(int err);
    bool giveName();
    std::FILE* file_ = nullptr;
    int held_ = -1;  // the file, kept open past fclose() to set its access once in place
    Kind kind_ = Kind::Named;
    bool failed_ = false;  // a write failed: nothing more is written, commit() fails
    std::uintmax_t written_ = 0;
    unsigned finalMode_ = 0;
    std::filesystem::path target_;
    std::filesystem::path folder_;
    std::filesystem::path temporary_;  // the temporary file's name, while it has one
    std::string reason_;
};

// Removes from `folder` the temporary files that killed saves left: files of
// this user under a save's name whose save no longer runs (no process holds
// their lock). Saves under way, other users' files and every other name are
// left alone. Start-up calls it for the folders the program saves to.
void removeSaveLeftovers(const std::filesystem::path& folder);
