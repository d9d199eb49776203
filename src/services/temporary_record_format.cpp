#include "services/temporary_record_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>  // renameat2
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "link/link_frame.h"
#include "platform/device_holders.h"
#include "platform/file_owner.h"
#include "platform/file_writes.h"
#include "platform/workstation.h"

namespace services {

namespace {

constexpr std::string_view kHeading = "TEMPORARY PROGRAM 1";
constexpr std::string_view kCheckKey = "check ";
constexpr char kHex[] = "0123456789ABCDEF";

std::uint16_t checksumOf(std::string_view text) {
    return telemetry::crc16(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::size_t>(text.size())));
}

std::string hex4(std::uint16_t v) {
    std::string out(4, '0');
    for (int k = 3; k >= 0; --k) {
        out[static_cast<std::size_t>(k)] = kHex[v & 0xF];
        v = static_cast<std::uint16_t>(v >> 4);
    }
    return out;
}

bool printable(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// A whole decimal number within [lo, hi].
std::optional<long> number(std::string_view text, long lo, long hi) {
    long v = 0;
    if (text.empty() || text.size() > 6) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

TempRecordRead damaged(std::string why) {
    TempRecordRead r;
    r.damage = std::move(why);
    return r;
}

}  // namespace

std::string encodeTempRecord(const StoredTempRecord& record) {
    std::string caption = record.rateCaption.substr(0, kStoredRateCaptionMax);
    for (char& c : caption)
        if (c < 0x20 || c > 0x7E) c = '?';
    std::string body;
    body += kHeading;
    body += "\nmodel " + std::to_string(record.modelCode);
    body += "\ncode " + std::to_string(record.pacer.type);
    body += "\nserial " + std::to_string(256 * record.pacer.serHi + record.pacer.serLo);
    body += "\nrate " + caption + "\n";
    return body + std::string(kCheckKey) + hex4(checksumOf(body)) + "\n";
}

TempRecordRead decodeTempRecord(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return damaged("it is empty");
    if (bytes.size() > kStoredTempRecordMaxBytes) return damaged("it is too long");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.back() != '\n') return damaged("it is cut short");

    std::vector<std::string_view> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    if (lines.size() != 6) return damaged("it does not have the lines of a record");
    const std::string_view check = lines[5];
    if (!check.starts_with(kCheckKey) || check.size() != kCheckKey.size() + 4)
        return damaged("its check line is missing");
    const std::size_t bodyLength = text.size() - check.size() - 1;
    if (check.substr(kCheckKey.size()) != hex4(checksumOf(text.substr(0, bodyLength))))
        return damaged("its check does not match");

    const auto field = [&lines](std::size_t k, std::string_view key) -> std::optional<std::string_view> {
        const std::string_view line = lines[k];
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') return std::nullopt;
        return line.substr(key.size() + 1);
    };
    if (lines[0] != kHeading) return damaged("it is no record of a temporary program");
    const auto model = field(1, "model");
    const auto code = field(2, "code");
    const auto serial = field(3, "serial");
    const auto rate = field(4, "rate");
    const long modelValue = model ? number(*model, 1, 255).value_or(-1) : -1;
    const long codeValue = code ? number(*code, 0, 255).value_or(-1) : -1;
    const long serialValue = serial ? number(*serial, 0, 65534).value_or(-1) : -1;
    if (modelValue < 0 || codeValue < 0 || serialValue < 0 || !rate || rate->size() > kStoredRateCaptionMax ||
        !printable(*rate))
        return damaged("a field of it is out of range");

    StoredTempRecord record;
    record.modelCode = static_cast<std::int16_t>(modelValue);
    record.pacer.type = static_cast<std::uint8_t>(codeValue);
    record.pacer.serHi = static_cast<std::uint8_t>(serialValue / 256);
    record.pacer.serLo = static_cast<std::uint8_t>(serialValue % 256);
    record.rateCaption = std::string(*rate);
    TempRecordRead r;
    r.record = std::move(record);
    return r;
}

}  // namespace services

namespace services {

namespace {

std::string systemReason(int err) { return std::strerror(err); }

// Which file a step failed on, and the system's words for why.
std::string failedOn(const std::filesystem::path& file, int err) {
    return file.filename().string() + ": " + systemReason(err != 0 ? err : EIO);
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Flushes a folder's entries (a file renamed into it) to the disk; 0 or why not.
int syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// Renames `from` to `to` only when nothing stands under `to`; 0, or why not
// (EEXIST when the name is taken).
int renameToFreeName(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a name nothing
    // stands under is taken (the names beside a workstation's record are
    // its one run's alone while it runs).
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The note that a damaged record that could not be moved was reported.
std::filesystem::path toldNotePath(const std::filesystem::path& path) { return path.string() + ".reported"; }

// The note that a record set aside was not yet seen by the clinician.
constexpr char kUnseenNoteSuffix[] = ".unseen";
std::filesystem::path unseenNotePath(const std::filesystem::path& keptAs) {
    return keptAs.string() + kUnseenNoteSuffix;
}

// Writes the note, flushed to the disk; false when it cannot be written.
bool writeUnseenNote(const std::filesystem::path& keptAs) {
    const std::filesystem::path note = unseenNotePath(keptAs);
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
std::string identityOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    const auto time = [](const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); };
    return "device " + std::to_string(st.st_dev) + " inode " + std::to_string(st.st_ino) + " size " +
           std::to_string(st.st_size) + " modified " + time(st.st_mtim) + " changed " + time(st.st_ctim) + "\n";
}

bool toldBefore(const std::filesystem::path& path) {
    const std::string identity = identityOf(path);
    if (identity.empty()) return false;
    std::ifstream in(toldNotePath(path), std::ios::binary);
    if (!in) return false;
    std::string note(kStoredTempRecordMaxBytes, '\0');
    in.read(note.data(), static_cast<std::streamsize>(note.size()));
    note.resize(static_cast<std::size_t>(in.gcount()));
    return note == identity;
}

}  // namespace

std::string tempRecordFileName(std::string_view hostName) {
    return "TemporaryProgram." + workstationFileName(hostName) + ".rec";
}

UnnamedTempRecord takeUnnamedTempRecord(const std::filesystem::path& unnamed, const std::filesystem::path& own) {
    struct stat st {};
    if (::lstat(own.c_str(), &st) == 0) return UnnamedTempRecord::OwnStands;
    switch (renameToFreeName(unnamed, own)) {
        case 0:
            syncFolder(folderOf(own));
            forgetUnmovedTempRecordTold(unnamed);
            return UnnamedTempRecord::Taken;
        case EEXIST:
            return UnnamedTempRecord::OwnStands;
        case ENOENT:
            forgetUnmovedTempRecordTold(unnamed);
            return UnnamedTempRecord::None;
        default:
            return UnnamedTempRecord::Unmovable;
    }
}

TempRecordFile readTempRecordFile(const std::filesystem::path& path) {
    TempRecordFile out;
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return out;
    out.state = TempRecordFile::State::Damaged;
    if (status.type() != std::filesystem::file_type::regular) {
        out.damage = "it is no regular file";
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        struct stat st {};
        // Another user's record, shut to this one: that user's, not damaged.
        if ((err == EACCES || err == EPERM) && ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
            out.state = TempRecordFile::State::OtherUsers;
            out.owner = userName(st.st_uid);
            out.damage = systemReason(err);
            return out;
        }
        out.damage = "it cannot be read";
        return out;
    }
    std::vector<std::uint8_t> bytes(kStoredTempRecordMaxBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    const TempRecordRead read = decodeTempRecord(bytes);
    if (!read.record) {
        out.damage = read.damage;
        // Another user's damaged record stays that user's.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
            out.state = TempRecordFile::State::OtherUsers;
            out.owner = userName(st.st_uid);
        }
        return out;
    }
    out.state = TempRecordFile::State::Sound;
    out.record = *read.record;
    return out;
}

bool writeTempRecordFile(const std::filesystem::path& path, const StoredTempRecord& record, std::string& reason) {
    const std::string bytes = encodeTempRecord(record);
    const std::filesystem::path fresh = path.string() + ".new";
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
    const std::filesystem::path folder = folderOf(path);
    if (const int folderErr = syncFolder(folder); folderErr != 0) {
        reason = failedOn(folder, folderErr);
        ::unlink(path.c_str());
        syncFolder(folder);
        return false;
    }
    return true;
}

bool removeTempRecordFile(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return !ec && !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

DamagedTempRecordAside setDamagedTempRecordAside(const std::filesystem::path& path) {
    // Far more names than damaged records a folder ever gathers.
    constexpr int kAsideNames = 1000;
    DamagedTempRecordAside out;
    int err = EEXIST;
    for (int k = 1; k <= kAsideNames && err == EEXIST; ++k) {
        const std::filesystem::path aside = path.string() + ".damaged" + (k == 1 ? "" : "." + std::to_string(k));
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0) continue;  // an earlier one's, and its note
        // The note first: a run that stops once the record is moved still
        // finds it not seen.
        const bool noted = writeUnseenNote(aside);
        err = renameToFreeName(path, aside);
        if (err == 0) {
            syncFolder(folderOf(aside));
            out.keptAs = aside;
            forgetUnmovedTempRecordTold(path);
            return out;
        }
        if (noted) ::unlink(unseenNotePath(aside).c_str());
    }
    out.whyNotMoved = err == EEXIST ? "every name for it beside it is taken" : systemReason(err);
    out.toldBefore = toldBefore(path);
    return out;
}

void damagedTempRecordSeen(const std::filesystem::path& keptAs) {
    if (::unlink(unseenNotePath(keptAs).c_str()) == 0) syncFolder(folderOf(keptAs));
}

std::vector<std::filesystem::path> unseenDamagedTempRecords(const std::filesystem::path& path) {
    const std::string asidePrefix = path.filename().string() + ".damaged";
    const std::string noteSuffix = kUnseenNoteSuffix;
    std::vector<std::filesystem::path> unseen;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folderOf(path), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < asidePrefix.size() + noteSuffix.size() || !name.starts_with(asidePrefix) ||
            !name.ends_with(noteSuffix))
            continue;
        const std::filesystem::path aside =
            entry.path().parent_path() / name.substr(0, name.size() - noteSuffix.size());
        std::error_code statEc;
        if (std::filesystem::exists(std::filesystem::symlink_status(aside, statEc)))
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

bool noteUnmovedTempRecordTold(const std::filesystem::path& path) {
    const std::string identity = identityOf(path);
    if (identity.empty()) return false;
    const std::filesystem::path note = toldNotePath(path);
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool whole = ::write(fd, identity.data(), identity.size()) == static_cast<ssize_t>(identity.size());
    const bool closed = ::close(fd) == 0;
    if (whole && closed) return true;
    ::unlink(note.c_str());
    return false;
}

void forgetUnmovedTempRecordTold(const std::filesystem::path& path) { ::unlink(toldNotePath(path).c_str()); }

}  // namespace services
