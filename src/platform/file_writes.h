#pragma once
// Writing runs of bytes into a file so that a write that fails, whole or in
// part (a full disk, a file-size limit), leaves the file exactly as it was:
// the bytes it overwrote go back, its length is cut back to what it was, and
// a file the write created is removed. For the log files, which grow by
// records and are rewritten in place (a header, a previous record).
#include <cstdint>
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
