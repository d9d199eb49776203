#include "cmdlog/cmdlog_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cmdlog/cmdlog_hold.h"
#include "platform/file_owner.h"
#include "platform/file_writes.h"
#include "platform/log_folders.h"

namespace fs = std::filesystem;

namespace {

// The system's words for a failure of `path`, and, where this user may not
// open a file or folder of another user, whose it is.
std::string withOwner(const fs::path& path, int err) {
    std::string reason = std::strerror(err);
    if (err == EACCES || err == EPERM)
        if (const std::string whose = otherUsersFile(path); !whose.empty()) reason += ": " + whose;
    return reason;
}

// Checks that the log can be written: a missing file (created by the write)
// or a regular one; `size` gets its length.
bool checkWritable(const fs::path& path, std::uintmax_t& size, LogWriteResult& out) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        out.reason = withOwner(path, ec.value());
        out.error = "Cannot reach the log file " + path.string() + ": " + out.reason;
        return false;
    }
    size = 0;
    if (!fs::exists(status)) return true;
    if (fs::is_symlink(status)) {
        out.reason = kLinkNotWrittenReason;
        out.error = "Cannot write the log file " + path.string() + ": " + out.reason;
        return false;
    }
    if (!fs::is_regular_file(status)) {
        out.reason = "it is not a file";
        out.error = "Cannot use " + path.string() + " as a log file: " + out.reason;
        return false;
    }
    size = fs::file_size(path, ec);
    if (ec) {
        out.reason = ec.message();
        out.error = "Cannot read the size of the log file " + path.string() + ": " + out.reason;
        return false;
    }
    return true;
}

// The bytes that stand in for the missing end of a record cut short: blanks
// in its text field (an empty text), zeros after it.
void fillMissing(std::span<std::uint8_t> record, std::size_t have) {
    for (std::size_t i = have; i < record.size(); ++i) record[i] = i < kLogTextLen ? ' ' : 0;
}

// Writes the runs into the log, a new log readable by its owner only; a
// failed write leaves the file as it was.
LogWriteResult writeRuns(const fs::path& path, std::span<const FileBytes> runs, long recordNo) {
    LogWriteResult out;
    const FileWriteOutcome written = writeFileBytes(path, runs, NewFileAccess::OwnerOnly);
    out.reason = written.reason;
    switch (written.failure) {
        case FileWriteOutcome::Failure::None:
            out.ok = true;
            out.recordNo = recordNo;
            return out;
        case FileWriteOutcome::Failure::Create:
            out.error = "Cannot create the log file " + path.string() + ": " + written.reason;
            break;
        case FileWriteOutcome::Failure::Restrict:
            out.error = "Cannot restrict the log file " + path.string() + ": " + written.reason;
            break;
        case FileWriteOutcome::Failure::Open:
            out.error = "Cannot open the log file " + path.string() + ": " + written.reason;
            break;
        case FileWriteOutcome::Failure::Write:
        case FileWriteOutcome::Failure::Link:
            out.error = "Cannot write the log file " + path.string() + ": " + written.reason;
            break;
    }
    return out;
}

}  // namespace

std::size_t logEntryCount(std::uintmax_t fileSize, std::size_t recLen) {
    if (recLen == 0 || fileSize <= recLen) return 0;
    return static_cast<std::size_t>((fileSize - recLen + recLen - 1) / recLen);
}

std::size_t wholeLogEntries(std::uintmax_t fileSize, std::size_t recLen) {
    if (recLen == 0 || fileSize < 2 * static_cast<std::uintmax_t>(recLen)) return 0;
    return static_cast<std::size_t>(fileSize / recLen - 1);
}

std::optional<std::uintmax_t> logFileSize(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

bool logEndsInsideEntry(std::uintmax_t fileSize, std::size_t recLen) {
    return recLen != 0 && fileSize > recLen && fileSize % recLen != 0;
}

namespace {

// Opens a log for reading. A missing file is no error: `exists` stays false.
bool openForReading(const fs::path& path, std::ifstream& file, std::uintmax_t& size, bool& exists, std::string* error) {
    std::error_code ec;
    exists = fs::exists(path, ec);
    if (ec) {
        *error = "Cannot reach the log file " + path.string() + ": " + withOwner(path, ec.value());
        return false;
    }
    if (!exists) return true;
    if (!fs::is_regular_file(path, ec)) {
        *error = "Cannot use " + path.string() + " as a log file: it is not a file";
        return false;
    }
    size = fs::file_size(path, ec);
    if (ec) {
        *error = "Cannot read the size of the log file " + path.string() + ": " + ec.message();
        return false;
    }
    errno = 0;
    file.open(path, std::ios::binary);
    if (!file) {
        *error = "Cannot open the log file " + path.string() + ": " + withOwner(path, errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// Bytes 0 to 2; `got` tells how many the file had.
CmdLogHeader readHeaderFrom(std::ifstream& file, std::size_t& got) {
    std::array<std::uint8_t, kCmdLogHeaderLen> head{};
    file.seekg(0);
    file.read(reinterpret_cast<char*>(head.data()), head.size());
    got = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
    file.clear();
    return CmdLogHeader::fromBytes(std::span(head).first(got));
}

// Record slot `index` (0 = the header's slot); a record cut short is
// completed as the listing shows it. `have` tells how many bytes the file had.
std::vector<std::uint8_t> readRecordAt(std::ifstream& file, std::size_t recLen, std::uintmax_t index,
                                       std::size_t& have) {
    std::vector<std::uint8_t> rec(recLen, 0);
    file.seekg(static_cast<std::streamoff>(index * recLen));
    file.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(recLen));
    have = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
    file.clear();
    if (have < recLen) fillMissing(rec, have);
    return rec;
}

}  // namespace

LogFileContents readLogFile(const fs::path& path, std::size_t recLen) {
    LogFileContents out;
    std::ifstream file;
    if (!openForReading(path, file, out.size, out.exists, &out.error)) return out;
    out.ok = true;
    if (!out.exists) return out;
    std::size_t have = 0;
    out.header = readHeaderFrom(file, have);
    const std::size_t count = logEntryCount(out.size, recLen);
    out.records.reserve(count);
    for (std::size_t k = 1; k <= count; ++k) {
        auto rec = readRecordAt(file, recLen, k, have);
        // A file that shrank while being read keeps the records read whole.
        if (have == 0 || (have < recLen && k < count)) break;
        out.records.push_back(std::move(rec));
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> readLogRecord(const fs::path& path, std::size_t recLen, long recordNo) {
    std::ifstream file;
    std::uintmax_t size = 0;
    bool exists = false;
    std::string error;
    if (recLen == 0 || recordNo < 2 || !openForReading(path, file, size, exists, &error) || !exists)
        return std::nullopt;
    const auto index = static_cast<std::uintmax_t>(recordNo - 1);
    if (index > logEntryCount(size, recLen)) return std::nullopt;
    std::size_t have = 0;
    auto rec = readRecordAt(file, recLen, index, have);
    if (have == 0) return std::nullopt;
    return rec;
}

LogHeaderRead readLogHeader(const fs::path& path) {
    LogHeaderRead out;
    std::ifstream file;
    std::uintmax_t size = 0;
    if (!openForReading(path, file, size, out.exists, &out.error)) return out;
    out.ok = true;
    if (!out.exists) return out;
    std::size_t got = 0;
    out.header = readHeaderFrom(file, got);
    out.empty = got == 0;
    return out;
}

namespace {

// Times an append writes its entry again when other writers took its place
// each time; far more than writers ever share one log at once.
constexpr int kAppendAttempts = 1000;

// The size of a file as its file system holds it now: a network or FUSE
// folder may keep an older size for a while, which would put the entry over
// the one another machine wrote last.
bool currentSize(int fd, std::uintmax_t& size) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &st) == 0 && (st.stx_mask & STATX_SIZE)) {
        size = st.stx_size;
        return true;
    }
    struct stat plain {};
    if (::fstat(fd, &plain) != 0) return false;
    size = static_cast<std::uintmax_t>(plain.st_size);
    return true;
}

// The folder of a log, open while an append works in it.
struct FolderOfLog {
    explicit FolderOfLog(int opened) : fd(opened) {}
    ~FolderOfLog() {
        if (fd >= 0) ::close(fd);
    }
    FolderOfLog(const FolderOfLog&) = delete;
    FolderOfLog& operator=(const FolderOfLog&) = delete;
    int fd;
};

// One append's hold of the log: the file opened (made when missing, its
// owner's alone and a shared root's group's) and locked against the appends
// of every process whose file system's locks reach it.
class HeldLog {
public:
    ~HeldLog() {
        if (fd_ >= 0) ::close(fd_);  // the lock goes with it
    }
    // Where opening the log failed.
    enum class Failed : std::uint8_t { None, Open, Create, Restrict, Taken, Locked };
    // Failed::None, or where it failed with the system's error number in
    // `err`; `created` when this call made the file. Failed::Taken: another
    // writer made the missing file first. Failed::Locked: another writer
    // holds its lock (never waited for).
    // The log is `path`, named inside its folder open as `folder`.
    Failed open(int folder, const fs::path& path, bool& created, int& err) {
        created = false;
        const std::string name = path.filename().string();
        fd_ = ::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0 && errno == ENOENT) {
            const mode_t mode = patientDataMode(path.parent_path());
            fd_ = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            err = errno;
            if (fd_ < 0) return err == EEXIST ? Failed::Taken : Failed::Create;
            created = true;
            if (!givePatientDataAccess(fd_, path.parent_path())) {
                err = errno;
                return Failed::Restrict;
            }
        }
        if (fd_ < 0) {
            err = errno;
            return Failed::Open;
        }
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        int rc = 0;
        do {
            rc = ::fcntl(fd_, F_OFD_SETLK, &whole);
        } while (rc != 0 && errno == EINTR);
        // A file system without such locks is written all the same.
        if (rc != 0 && (errno == EAGAIN || errno == EACCES)) return Failed::Locked;
        return Failed::None;
    }
    int fd() const { return fd_; }
    // Closes the file; 0, or the error the close reported (on a network
    // folder the last errors of a write come with it).
    int close() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }

private:
    int fd_ = -1;
};

// True when record slot `index` of the file `name` in `folder` holds
// `entry`, read afresh from the file system (not from what this process
// wrote through its own view).
bool entryStands(int folder, const std::string& name, std::size_t recLen, std::uintmax_t index,
                 std::span<const std::uint8_t> entry) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::uintmax_t size = 0;
    std::vector<std::uint8_t> found(recLen);
    const bool read =
        currentSize(fd, size) && size >= (index + 1) * recLen &&
        ::pread(fd, found.data(), recLen, static_cast<off_t>(index * recLen)) == static_cast<ssize_t>(recLen);
    ::close(fd);
    return read && std::equal(found.begin(), found.end(), entry.begin(), entry.end());
}

// What an append writes over: the header and the bytes of a record cut
// short at the log's end, as they stood.
struct BytesBefore {
    std::array<std::uint8_t, kCmdLogHeaderLen> head{};
    std::size_t headHad = 0;
    std::uintmax_t tailAt = 0;
    std::vector<std::uint8_t> tail;
};

// Puts the log `name` in `folder` back as it was before an append that
// failed: its length, the record cut short at its end, its header, and no
// file where there was none.
void putBack(int folder, const std::string& name, int fd, bool created, std::uintmax_t size,
             const BytesBefore& before) {
    if (created) {
        ::unlinkat(folder, name.c_str(), 0);
        return;
    }
    const int back = fd >= 0 ? fd : ::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (back < 0) return;
    if (::ftruncate(back, static_cast<off_t>(size)) == 0) {
        if (!before.tail.empty()) writeAt(back, before.tailAt, before.tail);
        if (before.headHad > 0) writeAt(back, 0, std::span<const std::uint8_t>(before.head).first(before.headHad));
    }
    if (back != fd) ::close(back);
}

// Makes the name of a log this append created stand on disk: its folder is
// flushed (opened for it, as the folder is held by path only). A file
// system that cannot flush a folder keeps the name as it keeps it.
void flushFolderOf(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

LogWriteResult tryAppendLogEntry(const fs::path& path, std::size_t recLen, std::span<const std::uint8_t> entry,
                                 const std::optional<CmdLogHeader>& header, const CmdLogHeader& newFileHeader) {
    LogWriteResult out;
    if (recLen < kCmdLogHeaderLen || entry.size() != recLen) {
        out.error = "Wrong record length for the log file " + path.string();
        return out;
    }
    const auto fail = [&out, &path](const char* what, std::string reason) {
        out = LogWriteResult{};
        out.reason = std::move(reason);
        out.error = std::string(what) + path.string() + ": " + out.reason;
        return out;
    };
    const auto waiting = [&fail, &out] {
        fail("Cannot write the log file ", kLogHeldReason);
        out.waiting = true;
        return out;
    };
    // Other writers may append to the same log at the same moment (a second
    // run of another user, another workstation on a shared log root): the
    // entry goes where the file ends while the log is held, read just before
    // it is written, and is read back. Where the file system's locks do not
    // reach the other writer (two machines on one network folder), the hold
    // beside the log keeps them apart; should another entry have taken its
    // place all the same, it is written again where the file ends then.
    const std::string name = path.filename().string();
    for (int attempt = 0; attempt < kAppendAttempts; ++attempt) {
        // Its folder first: one of the log root is never reached through a link.
        const FolderOfLog folder(openFolderForFiles(path.parent_path()));
        const int folderErr = folder.fd < 0 ? errno : 0;
        if (folderErr == ELOOP) return fail("Cannot write the log file ", kLinkedFolderNotWrittenReason);
        std::uintmax_t size = 0;
        if (!checkWritable(path, size, out)) return out;
        if (folderErr == ENOENT || folderErr == ENOTDIR)
            return fail("Cannot create the log file ", withOwner(path, folderErr));
        if (folder.fd < 0) return fail("Cannot open the log file ", withOwner(path, folderErr));
        LogHold machines(path);
        if (machines.take() == LogHold::Taken::Stands) return waiting();
        HeldLog held;
        bool created = false;
        int openErr = 0;
        switch (held.open(folder.fd, path, created, openErr)) {
            case HeldLog::Failed::None:
                break;
            case HeldLog::Failed::Taken:
                continue;
            case HeldLog::Failed::Locked:
                return waiting();
            case HeldLog::Failed::Create:
                return fail("Cannot create the log file ", withOwner(path, openErr));
            case HeldLog::Failed::Restrict:
                putBack(folder.fd, name, held.fd(), created, 0, {});
                return fail("Cannot restrict the log file ", std::strerror(openErr));
            case HeldLog::Failed::Open:
                if (openErr == ELOOP) return fail("Cannot write the log file ", kLinkNotWrittenReason);
                return fail("Cannot open the log file ", withOwner(path, openErr));
        }
        BytesBefore before;
        if (!currentSize(held.fd(), size)) return fail("Cannot read the size of the log file ", std::strerror(errno));
        if (size > 0) {
            const ssize_t n = ::pread(held.fd(), before.head.data(), before.head.size(), 0);
            before.headHad = n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        // The entry goes after the last whole record: a record a killed
        // writer cut short at the end is no entry, and the whole entry takes
        // its place (its writer's journal still holds that entry, and writes
        // it whole).
        const std::uintmax_t recordIndex = 1 + wholeLogEntries(size, recLen);  // 0-based record slot
        before.tailAt = recordIndex * recLen;
        if (size > before.tailAt) {
            before.tail.resize(static_cast<std::size_t>(size - before.tailAt));
            const ssize_t n = ::pread(held.fd(), before.tail.data(), before.tail.size(), static_cast<off_t>(before.tailAt));
            if (n != static_cast<ssize_t>(before.tail.size())) continue;  // the file changed under the read
        }

        // The entry first, right after the size was read and the file found
        // to end there; then the header. Flushed to the disk before the
        // append says it is written: its writer lets go of its copy then.
        std::uint8_t probe = 0;
        if (::pread(held.fd(), &probe, 1, static_cast<off_t>(size)) > 0) continue;
        bool written = writeAt(held.fd(), recordIndex * recLen, entry);
        if (written && (header || size < kCmdLogHeaderLen)) {
            const auto head = header ? header->bytes() : newFileHeader.bytes();
            written = writeAt(held.fd(), 0, head);
        }
        if (written) written = ::fsync(held.fd()) == 0;
        int err = written ? 0 : errno;
        if (written) err = held.close();
        if (err != 0) {
            putBack(folder.fd, name, held.fd(), created, size, before);
            return fail("Cannot write the log file ", std::strerror(err));
        }
        if (created) flushFolderOf(folder.fd);
        if (entryStands(folder.fd, name, recLen, recordIndex, entry)) {
            out = LogWriteResult{};
            out.ok = true;
            out.recordNo = static_cast<long>(recordIndex + 1);
            return out;
        }
    }
    return fail("Cannot write the log file ", "other writers took the place of the entry each time");
}

static_assert(kLogHoldWaitAtMost > kLogHoldLeftAfter, "a waiting append outlives a killed writer's hold");

LogWriteResult appendLogEntry(const fs::path& path, std::size_t recLen, std::span<const std::uint8_t> entry,
                              const std::optional<CmdLogHeader>& header, const CmdLogHeader& newFileHeader,
                              std::chrono::milliseconds waitAtMost) {
    const auto giveUp = std::chrono::steady_clock::now() + waitAtMost;
    for (;;) {
        LogWriteResult out = tryAppendLogEntry(path, recLen, entry, header, newFileHeader);
        if (!out.waiting || std::chrono::steady_clock::now() >= giveUp) return out;
        std::this_thread::sleep_for(kLogHoldRetryPause);
    }
}

LogWriteResult writeLogHeader(const fs::path& path, const CmdLogHeader& header) {
    LogWriteResult out;
    std::uintmax_t size = 0;
    if (!checkWritable(path, size, out)) return out;
    const std::array<std::uint8_t, kCmdLogHeaderLen> head = header.bytes();
    const FileBytes run{0, head};
    return writeRuns(path, std::span(&run, 1), 1);
}
