#include "platform/file_writes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string systemReason(int err) { return err != 0 ? std::string(std::strerror(err)) : std::string("I/O error"); }

// Bytes of the file as it was, kept to be written back after a failure.
struct KeptBytes {
    std::uintmax_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// The file as it stood before the write.
struct FileBefore {
    bool existed = false;
    std::uintmax_t size = 0;
    std::vector<KeptBytes> kept;
};

bool seekTo(std::FILE* file, std::uintmax_t offset) {
    if (offset > static_cast<std::uintmax_t>(LONG_MAX)) {
        errno = EFBIG;
        return false;
    }
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

bool writeAt(std::FILE* file, std::uintmax_t offset, std::span<const std::uint8_t> bytes) {
    if (!seekTo(file, offset)) return false;
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Zeros from `from` up to `to`, where a run starts past the file's end.
bool writeZeros(std::FILE* file, std::uintmax_t from, std::uintmax_t to) {
    static constexpr std::uint8_t kZeros[512] = {};
    while (from < to) {
        const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(to - from, sizeof kZeros));
        if (!writeAt(file, from, std::span(kZeros, n))) return false;
        from += n;
    }
    return true;
}

// Keeps the bytes each run will overwrite inside the file's present length.
bool keepOverwritten(std::FILE* file, std::span<const FileBytes> runs, FileBefore& before) {
    for (const FileBytes& run : runs) {
        if (run.offset >= before.size || run.bytes.empty()) continue;
        const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(run.bytes.size(), before.size - run.offset));
        KeptBytes kept{run.offset, std::vector<std::uint8_t>(n)};
        if (!seekTo(file, run.offset) || std::fread(kept.bytes.data(), 1, n, file) != n) {
            if (errno == 0) errno = EIO;
            return false;
        }
        before.kept.push_back(std::move(kept));
    }
    return true;
}

// Puts the file back as it was: a file the write created goes; otherwise its
// length is cut back first (which frees what the failed write took on a full
// disk) and the overwritten bytes are written back, the latest run first.
bool putBack(const fs::path& path, const FileBefore& before) {
    std::error_code ec;
    if (!before.existed) return fs::remove(path, ec) || !fs::exists(path, ec);
    fs::resize_file(path, before.size, ec);
    bool ok = !ec;
    if (before.kept.empty()) return ok;
    std::FILE* file = std::fopen(path.string().c_str(), "r+b");
    if (file == nullptr) return false;
    for (auto it = before.kept.rbegin(); it != before.kept.rend(); ++it)
        ok = writeAt(file, it->offset, it->bytes) && ok;
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

FileWriteOutcome writeFileBytes(const fs::path& path, std::span<const FileBytes> runs, NewFileAccess access) {
    FileWriteOutcome out;
    auto fail = [&](FileWriteOutcome::Failure failure, std::string reason) {
        out.failure = failure;
        out.reason = std::move(reason);
        return out;
    };
    FileBefore before;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(FileWriteOutcome::Failure::Open, ec.message());
    before.existed = fs::exists(status);
    if (before.existed) {
        before.size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
        if (ec) return fail(FileWriteOutcome::Failure::Open, ec.message());
    } else {
        errno = 0;
        std::FILE* created = std::fopen(path.string().c_str(), "wbx");
        if (created == nullptr) return fail(FileWriteOutcome::Failure::Create, systemReason(errno));
        std::fclose(created);
        if (access == NewFileAccess::OwnerOnly) {
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
            if (ec) {
                out.restored = putBack(path, before);
                return fail(FileWriteOutcome::Failure::Restrict, ec.message());
            }
        }
    }

    errno = 0;
    std::FILE* file = std::fopen(path.string().c_str(), "r+b");
    if (file == nullptr) {
        const int err = errno;
        if (!before.existed) out.restored = putBack(path, before);
        return fail(FileWriteOutcome::Failure::Open, systemReason(err));
    }
    if (!keepOverwritten(file, runs, before)) {
        const int err = errno;
        std::fclose(file);
        if (!before.existed) out.restored = putBack(path, before);
        return fail(FileWriteOutcome::Failure::Open, systemReason(err));
    }

    errno = 0;
    bool written = true;
    std::uintmax_t end = before.size;
    for (const FileBytes& run : runs) {
        if (run.offset > end) written = writeZeros(file, end, run.offset);
        if (written) written = writeAt(file, run.offset, run.bytes);
        if (!written) break;
        end = std::max<std::uintmax_t>(end, run.offset + run.bytes.size());
    }
    int err = errno;
    if (written && std::fflush(file) != 0) {
        written = false;
        err = errno;
    }
    if (std::fclose(file) != 0 && written) {
        written = false;
        err = errno;
    }
    if (written) return out;
    out.restored = putBack(path, before);
    return fail(FileWriteOutcome::Failure::Write, systemReason(err));
}

// ---------------------------------------------------------------- FileReplacement

namespace {

// The access a new file gets from the process: everyone's read and write
// less the file-creation mask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::fail(int err) {
    reason_ = systemReason(err);
    failed_ = true;
    // What was written goes at once: on a full disk it frees the room it took.
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
}

void FileReplacement::abandon() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    failed_ = false;
}

bool FileReplacement::open(const fs::path& target) {
    abandon();
    reason_.clear();
    std::error_code ec;
    fs::path resolved = target;
    if (fs::is_symlink(target, ec)) {
        const fs::path named = fs::weakly_canonical(target, ec);
        if (!ec) resolved = named;
    }
    target_ = resolved;

    struct stat before {};
    errno = 0;
    const bool exists = ::stat(resolved.c_str(), &before) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && !S_ISREG(before.st_mode)) {
        // A device or a pipe takes the bytes as they come.
        errno = 0;
        file_ = std::fopen(resolved.c_str(), "wb");
        if (file_ == nullptr) return fail(errno);
        failed_ = false;
        return true;
    }
    // An older file that may not be written is not replaced either.
    if (exists && ::access(resolved.c_str(), W_OK) != 0) return fail(errno);

    const fs::path folder = resolved.parent_path();
    std::string pattern = (folder / ("." + resolved.filename().string() + ".XXXXXX")).string();
    errno = 0;
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail(errno);
    temporary_ = pattern;
    // The older file's access, or a new file's; a file left more private
    // than that when this fails is no harm.
    (void)::fchmod(fd, exists ? static_cast<mode_t>(before.st_mode & 07777) : newFileMode());
    errno = 0;
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    failed_ = false;
    return true;
}

bool FileReplacement::write(std::span<const char> bytes) {
    if (failed_) return false;
    if (file_ == nullptr) return fail(EBADF);
    if (bytes.empty()) return true;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return fail(errno != 0 ? errno : EIO);
    return true;
}

bool FileReplacement::commit() {
    if (failed_) return false;
    if (file_ == nullptr) return fail(EBADF);
    errno = 0;
    if (std::fflush(file_) != 0) return fail(errno != 0 ? errno : EIO);
    // On the disk before it takes the older file's place, so that a stop of
    // the machine never leaves an empty file under the target's name.
    if (!temporary_.empty() && ::fsync(::fileno(file_)) != 0) return fail(errno);
    std::FILE* file = std::exchange(file_, nullptr);
    errno = 0;
    if (std::fclose(file) != 0) return fail(errno != 0 ? errno : EIO);
    if (temporary_.empty()) return true;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    return true;
}
