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

// A file that replaces another one only once it is whole: the bytes go to a
// new temporary file beside the target (same folder, so one rename puts it
// in place), and commit() renames it over the target. Until then, and
// whenever a step fails or the object goes without commit(), the target is
// as it was (absent, or the older file untouched) and the temporary file is
// removed. A target that exists and is no regular file (a device such as
// /dev/null, a pipe) cannot be replaced and is written in place. For
// documents saved under a name the user chose.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file beside `target` (a symbolic link is
    // followed: the file it names is replaced). The new file gets the older
    // file's access, or the process's default for a new file. An existing
    // target that may not be written is refused as opening it would be.
    // False, with reason(), when it cannot be made.
    bool open(const std::filesystem::path& target);
    bool isOpen() const { return file_ != nullptr; }
    // Appends bytes; false, with reason(), when they could not all be written.
    bool write(std::span<const char> bytes);
    // Flushes the file to the disk and renames it over the target; false,
    // with reason(), when any step fails (the target then is as it was).
    bool commit();
    // Drops what was written: the temporary file goes, the target stays.
    void abandon();
    // The system's words for the last failure.
    const std::string& reason() const { return reason_; }

private:
    bool fail(int err);
    std::FILE* file_ = nullptr;
    bool failed_ = false;  // a write failed: nothing more is written, commit() fails
    std::filesystem::path target_;
    std::filesystem::path temporary_;  // empty when the target is written in place
    std::string reason_;
};
