#pragma once
// Writes that a failure, whole or in part (a full disk, a file-size limit),
// never leaves half done. writeFileBytes writes runs of bytes into a file and
// puts the file back exactly as it was when a run fails: the bytes it
// overwrote go back, its length is cut back to what it was, and a file the
// write created is removed; for the log files, which grow by records and are
// rewritten in place (a header, a previous record). FileReplacement writes a
// whole new file beside the one it replaces and puts it in its place at the
// end; for documents saved over an older one, and pictures saved whole.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// One run of bytes to write at a byte offset of a file.
struct FileBytes {
    std::uintmax_t offset = 0;
    std::span<const std::uint8_t> bytes;
};

// Who may read and write a file the write creates.
enum class NewFileAccess : std::uint8_t {
    Default,    // as the process creates files in that folder
    OwnerOnly,  // its owner only, as files of patient data (see FileReplacement), and
                // the group of a folder shared with it (patientDataMode)
};

// What a folder a group shares gives that group, from the folder's mode:
// set-group-ID and the group's bits where the folder hands its group on to
// what is made in it (a log root its owner shares with a group, as 2770),
// and the same where its owner gave the group full access and others none
// (0770: a root opened to the group without set-group-ID, which is shared
// as a 2770 one is); 0 where no group shares the folder.
unsigned sharedGroupAccess(unsigned folderMode);

// Who may read and write a file of patient data the program makes in
// `folder`: its owner, and the group of a folder a group shares
// (sharedGroupAccess), as far as the folder lets that group read and write;
// other users never. A mode (permission bits).
unsigned patientDataMode(const std::filesystem::path& folder);

// Gives the file of patient data open as `fd`, made in `folder`, the access
// patientDataMode names and, where a group shares the folder, the folder's
// group (a folder without set-group-ID does not hand it on by itself).
// False, with errno set, when its mode cannot be set; a group that cannot be
// given leaves the file its owner's alone.
bool givePatientDataAccess(int fd, const std::filesystem::path& folder);

// A name for a short-lived file that this process makes in a folder and
// removes again; one a killed process left is removed at a later start
// (removeSaveLeftovers), as the leftover of a save.
std::string shortLivedFileName();

// Renames `from` to `to` (replacing what stands there); 0, or the system's
// error number.
int renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// True for the name of a save's temporary file, or of a short-lived file:
// one that stays its maker's alone while it stands.
bool isSaveFileName(std::string_view name);

// Writes every byte at `offset` of the open file `fd` (pwrite, again where
// it was interrupted or wrote less); false with errno set when it cannot.
bool writeAt(int fd, std::uintmax_t offset, std::span<const std::uint8_t> bytes);

// Why a file of patient data that is a symbolic link is not written: the
// program never writes through a link to another file.
inline constexpr const char* kLinkNotWrittenReason = "it is a symbolic link, and nothing is written through a link";
// Why a file of patient data that is a device, a pipe or a folder is not replaced.
inline constexpr const char* kNotAFileReason = "it is no regular file";

struct FileWriteOutcome {
    enum class Failure : std::uint8_t {
        None,
        Create,    // the missing file could not be created
        Restrict,  // the new file's access could not be restricted
        Open,      // the file could not be opened for reading and writing
        Write,     // a write (or its flush) failed, whole or in part
        Link,      // the name is a symbolic link, which is never written through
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
// it was before the call (see the head of this file). A `path` that is a
// symbolic link is never followed: nothing is written (Failure::Link).
FileWriteOutcome writeFileBytes(const std::filesystem::path& path, std::span<const FileBytes> runs,
                                NewFileAccess access = NewFileAccess::Default);

// What a FileReplacement does with a file already under the target's name.
enum class ExistingFile : std::uint8_t {
    Replace,  // the new file takes its place
    Keep,     // it stays: the save fails (EEXIST), also when it appears during the save
};

// A file that replaces another one only once it is whole. The bytes go to a
// temporary file in the target's folder (so one rename puts it in place),
// readable and writable by its owner only until it has taken the target's
// place. Where the file system allows it the temporary file has no name
// while it is written, so a process that is killed leaves nothing: the
// system drops the file with the process; it gets a name only once whole,
// just before the rename. Elsewhere it is named from the start, under a short
// name that marks it as a save's and tells which machine and process made it
// (see removeSaveLeftovers), so that the leftover of a killed save is told
// from a save under way, also one of another machine sharing the folder.
// Every step works on the name inside its folder, so a target whose path is
// near the system's limit is saved as well. Until commit(), and whenever a
// step fails or the object goes without commit(), the target is as it was
// (absent, or the older file untouched) and the temporary file is gone. With
// NewFileAccess::Default a target that exists and is no regular file (a
// device such as /dev/null, a pipe) cannot be replaced and is written in
// place. For documents saved under a name the user chose, files saved whole,
// and the files of patient data the program keeps (NewFileAccess::OwnerOnly).
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the temporary file for `target`. With NewFileAccess::Default a
    // symbolic link, or a chain of them, is followed to the name it ends at,
    // whether or not a file is there yet: that file is replaced or created,
    // the link stays; once in place the new file gets the older file's
    // access, or the access the process gives a new file. With
    // NewFileAccess::OwnerOnly the target is a file of patient data: a link
    // is refused (kLinkNotWrittenReason) and so is anything but a regular
    // file (kNotAFileReason), and the new file is readable and writable by
    // its owner only, also when it replaces an older one. Leftovers of killed
    // saves in that folder are removed first. An existing target that may
    // not be written is refused as opening it would be; with
    // ExistingFile::Keep any existing target is refused (EEXIST). False, with
    // reason(), when it cannot be made.
    bool open(const std::filesystem::path& target, NewFileAccess access = NewFileAccess::Default,
              ExistingFile existing = ExistingFile::Replace);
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
    // The system's error number of the last failure (0 when it has none).
    int error() const { return error_; }

private:
    enum class Kind : std::uint8_t {
        InPlace,  // a device or a pipe, written as it is
        Unnamed,  // a file without a name until it is whole
        Named,    // a file under a save's name from the start
    };
    bool fail(int err);
    bool failWith(int err, std::string reason);
    bool giveName();
    bool placeNew();
    bool targetStillReplaceable();
    std::string temporaryGoneReason(int err) const;
    void dropTemporary();
    std::FILE* file_ = nullptr;
    int held_ = -1;    // the file, kept open past fclose() to set its access once in place
    int folder_ = -1;  // the target's folder, where every name is looked up
    Kind kind_ = Kind::Named;
    NewFileAccess access_ = NewFileAccess::Default;
    ExistingFile existing_ = ExistingFile::Replace;
    bool failed_ = false;  // a write failed: nothing more is written, commit() fails
    std::uintmax_t written_ = 0;
    unsigned finalMode_ = 0;
    std::optional<unsigned> finalGroup_;  // the group of the folder a group shares
    std::string name_;                    // the target's name in its folder
    std::string temporary_;               // the temporary file's name in that folder, while it has one
    std::string reason_;
    int error_ = 0;
};

// Removes from `folder` the temporary files that killed saves left: files of
// this user under a save's name that surely belong to no save under way. A
// save's name tells the machine (and process space) and the process that
// made it: one of this machine is a leftover once its process has ended;
// one of another machine, or under the older name without it, only once it
// has not changed for a day, as a lock on a folder that machines share does
// not show a save under way on another machine. Saves under way, this
// process's own files, other users' files and every other name are left
// alone. Start-up calls it for the folders the program saves to.
void removeSaveLeftovers(const std::filesystem::path& folder);
