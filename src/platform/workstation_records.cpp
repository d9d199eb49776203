#include "platform/workstation_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <fstream>

#include "platform/file_owner.h"
#include "platform/file_writes.h"

namespace fs = std::filesystem;

namespace {

// The longest note read back.
constexpr std::size_t kNoteMaxBytes = 256;

std::string systemReason(int err) { return std::strerror(err); }

// Which file a step failed on, and the system's words for why.
std::string failedOn(const fs::path& file, int err) {
    return file.filename().string() + ": " + systemReason(err != 0 ? err : EIO);
}

fs::path folderOf(const fs::path& path) {
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Flushes a folder's entries (a file renamed into it) to the disk; 0 or why not.
int syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// Renames without replacing; 0, or why not.
int renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a name nothing
    // stands under is taken (the names beside a workstation's record are
    // its one run's alone while it runs).
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The note that a damaged record that could not be moved was reported.
fs::path toldNotePath(const fs::path& path) { return path.string() + ".reported"; }

// The note that a record set aside was not yet seen by the clinician.
constexpr char kUnseenNoteSuffix[] = ".unseen";
fs::path unseenNotePath(const fs::path& keptAs) { return keptAs.string() + kUnseenNoteSuffix; }

// Writes the note, flushed to the disk; false when it cannot be written.
bool writeUnseenNote(const fs::path& keptAs) {
    const fs::path note = unseenNotePath(keptAs);
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (flushed && closed) return true;
    ::unlink(note.c_str());
    return false;
}

// What tells one file from another, and a file from itself once changed:
// its device, inode, size and times. Empty when it cannot be read.
std::string identityOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    const auto time = [](const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); };
    return "device " + std::to_string(st.st_dev) + " inode " + std::to_string(st.st_ino) + " size " +
           std::to_string(st.st_size) + " modified " + time(st.st_mtim) + " changed " + time(st.st_ctim) + "\n";
}

bool toldBefore(const fs::path& path) {
    const std::string identity = identityOf(path);
    if (identity.empty()) return false;
    std::ifstream in(toldNotePath(path), std::ios::binary);
    if (!in) return false;
    std::string note(kNoteMaxBytes, '\0');
    in.read(note.data(), static_cast<std::streamsize>(note.size()));
    note.resize(static_cast<std::size_t>(in.gcount()));
    return note == identity;
}

// The user whose file `path` is, when it is another user's; empty otherwise.
std::string otherOwnerOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid == ::geteuid()) return {};
    return userName(st.st_uid);
}

}  // namespace

bool writeRecordFile(const fs::path& path, std::string_view bytes, std::string& reason) {
    const fs::path fresh = path.string() + ".new";
    ::unlink(fresh.c_str());
    // Its owner's, and the group's of a log root shared with a group: any
    // user of the workstation may find it at the next start.
    const mode_t mode = patientDataMode(folderOf(path));
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        reason = failedOn(fresh, errno);
        return false;
    }
    int err = givePatientDataAccess(fd, folderOf(path)) ? 0 : errno;
    std::size_t done = 0;
    while (err == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        reason = failedOn(fresh, err);
        ::unlink(fresh.c_str());
        return false;
    }
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        reason = failedOn(path, errno);
        ::unlink(fresh.c_str());
        return false;
    }
    // The rename is on the disk only once the folder is: a record that might
    // not outlive a crash is no record, and goes.
    const fs::path folder = folderOf(path);
    if (const int folderErr = syncFolder(folder); folderErr != 0) {
        reason = failedOn(folder, folderErr);
        ::unlink(path.c_str());
        syncFolder(folder);
        return false;
    }
    return true;
}

bool removeRecordFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    return !ec && !fs::exists(fs::symlink_status(path, ec));
}

RecordFileRead readRecordFile(const fs::path& path, std::size_t maxBytes) {
    RecordFileRead out;
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return out;
    out.state = RecordFileRead::State::Unreadable;
    if (status.type() != fs::file_type::regular) {
        out.damage = "it is no regular file";
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        out.owner = otherOwnerOf(path);
        // Another user's record, shut to this one: that user's, not damaged.
        if ((err == EACCES || err == EPERM) && !out.owner.empty()) {
            out.state = RecordFileRead::State::ShutToThisUser;
            out.damage = systemReason(err);
            return out;
        }
        out.damage = "it cannot be read";
        return out;
    }
    out.bytes.resize(maxBytes + 1);
    in.read(reinterpret_cast<char*>(out.bytes.data()), static_cast<std::streamsize>(out.bytes.size()));
    out.bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    out.state = RecordFileRead::State::Read;
    out.owner = otherOwnerOf(path);
    return out;
}

RecordJudged judgeRecordFile(const fs::path& path, std::size_t maxBytes,
                             const std::function<bool(std::span<const std::uint8_t>, std::string& damage)>& judge) {
    const RecordFileRead file = readRecordFile(path, maxBytes);
    RecordJudged out;
    switch (file.state) {
        case RecordFileRead::State::None:
            return out;
        case RecordFileRead::State::ShutToThisUser:
            out.standing = RecordStanding::OtherUsers;
            out.damage = file.damage;
            out.owner = file.owner;
            return out;
        case RecordFileRead::State::Unreadable:
            out.standing = RecordStanding::Damaged;
            out.damage = file.damage;
            return out;
        case RecordFileRead::State::Read:
            break;
    }
    if (judge(file.bytes, out.damage)) {
        out.standing = RecordStanding::Sound;
        return out;
    }
    // Another user's damaged record stays that user's.
    out.standing = file.owner.empty() ? RecordStanding::Damaged : RecordStanding::OtherUsers;
    out.owner = file.owner;
    return out;
}

int renameRecordToFreeName(const fs::path& from, const fs::path& to) {
    const int err = renameWithoutReplacing(from, to);
    if (err == 0) syncFolder(folderOf(to));
    return err;
}

DamagedRecordAside setDamagedRecordAside(const fs::path& path) {
    // Far more names than damaged records a folder ever gathers.
    constexpr int kAsideNames = 1000;
    DamagedRecordAside out;
    int err = EEXIST;
    for (int k = 1; k <= kAsideNames && err == EEXIST; ++k) {
        const fs::path aside = path.string() + ".damaged" + (k == 1 ? "" : "." + std::to_string(k));
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0) continue;  // an earlier one's, and its note
        // The note first: a run that stops once the record is moved still
        // finds it not seen.
        const bool noted = writeUnseenNote(aside);
        err = renameRecordToFreeName(path, aside);
        if (err == 0) {
            out.keptAs = aside;
            forgetUnmovedRecordTold(path);
            return out;
        }
        if (noted) ::unlink(unseenNotePath(aside).c_str());
    }
    out.whyNotMoved = err == EEXIST ? "every name for it beside it is taken" : systemReason(err);
    out.toldBefore = toldBefore(path);
    return out;
}

void damagedRecordSeen(const fs::path& keptAs) {
    if (::unlink(unseenNotePath(keptAs).c_str()) == 0) syncFolder(folderOf(keptAs));
}

std::vector<fs::path> unseenDamagedRecords(const fs::path& path) {
    const std::string asidePrefix = path.filename().string() + ".damaged";
    const std::string noteSuffix = kUnseenNoteSuffix;
    std::vector<fs::path> unseen;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folderOf(path), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < asidePrefix.size() + noteSuffix.size() || !name.starts_with(asidePrefix) ||
            !name.ends_with(noteSuffix))
            continue;
        const fs::path aside = entry.path().parent_path() / name.substr(0, name.size() - noteSuffix.size());
        std::error_code statEc;
        if (fs::exists(fs::symlink_status(aside, statEc)))
            unseen.push_back(aside);
        else
            ::unlink(entry.path().c_str());
    }
    // ".damaged" before ".damaged.2" before ".damaged.10".
    std::sort(unseen.begin(), unseen.end(), [](const auto& a, const auto& b) {
        const std::string x = a.string(), y = b.string();
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    return unseen;
}

bool noteUnmovedRecordTold(const fs::path& path) {
    const std::string identity = identityOf(path);
    if (identity.empty()) return false;
    const fs::path note = toldNotePath(path);
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool whole = ::write(fd, identity.data(), identity.size()) == static_cast<ssize_t>(identity.size());
    const bool closed = ::close(fd) == 0;
    if (whole && closed) return true;
    ::unlink(note.c_str());
    return false;
}

void forgetUnmovedRecordTold(const fs::path& path) { ::unlink(toldNotePath(path).c_str()); }
