/*
 * Draws an ECG log into the PDF as a series of JPEG pictures, and manages the temporary folder
 * such pictures can be kept in. placeLogStrips plans the strips, paints each one, writes it to a
 * single reused file, hands that file to the canvas and deletes it. PrivateTempFolder first clears
 * folders left behind by earlier runs, then makes its own and holds a lock on it for as long as it
 * lives. That lock is how the clearing tells a folder in use from an abandoned one.
 */
#include "reports/report_strip_pages.h"

#include <cerrno>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "docwriters/jpeg_encoder.h"

namespace report {

namespace fs = std::filesystem;

namespace {

constexpr int kFolderAttempts = 16;
constexpr const char* kStripFileName = "strip.jpg";
// The picture folder's name: the prefix and a random number.
constexpr std::string_view kFolderPrefix = "pacer-report-";

// Removes the strip picture when it goes out of scope, on every path.
struct TempFileGuard {
    fs::path path;
    ~TempFileGuard() {
        // The error code overload reports a failed removal without throwing, which matters here
        // because the guard may run while another exception is under way.
        std::error_code ec;
        fs::remove(path, ec);
    }
};

// Encodes the strip picture as a JPEG file at `path`, with the encoder's
// default quality and sampling.
void writeStripJpeg(const dib::cImage& picture, const fs::path& path) {
    jpeg::cJpeg encoder;
    if (encoder.SampleHDC(picture, picture.Width(), picture.Height(), 0, 0) != 0)
        throw std::runtime_error("the strip picture could not be encoded");
    std::error_code ec;
    fs::remove(path, ec);
    const int saved = encoder.SaveFile(path.string());
    if (saved != jpeg::cJpeg::kSaved) {
        // The encoder's own description is used only for kFailed; other codes get the fixed text.
        const std::string reason =
            saved == jpeg::cJpeg::kFailed ? encoder.LastError().Description : "the file could not be written";
        throw std::runtime_error("the strip picture could not be written: " + reason);
    }
}

}  // namespace

// Deletes a folder only if its name is the prefix followed by digits alone, it belongs to the
// effective user, its lock is free and the name still leads to the directory that was locked.
// Whatever fails a test is passed over silently, as is a parent that cannot be opened.
void removeReportTempLeftovers(const fs::path& parent) {
    DIR* dir = ::opendir(parent.c_str());
    if (dir == nullptr) return;
    // Belongs to dir and is closed with it by closedir, so it must not be closed separately.
    const int dirFd = ::dirfd(dir);
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kFolderPrefix) || name.size() == kFolderPrefix.size() ||
            name.find_first_not_of("0123456789", kFolderPrefix.size()) != std::string_view::npos)
            continue;
        // O_NOFOLLOW and O_DIRECTORY make the open fail for symbolic links and plain files, which
        // are then skipped.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {}, named {};
        // A report under way holds its folder's lock.
        if (::fstat(fd, &opened) == 0 && opened.st_uid == self && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            std::error_code ec;
            fs::remove_all(parent / entry->d_name, ec);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

PrivateTempFolder::PrivateTempFolder(const fs::path& parent) {
    removeReportTempLeftovers(parent);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        const fs::path candidate = parent / (std::string(kFolderPrefix) + std::to_string(random()));
        std::error_code ec;
        if (!fs::create_directory(candidate, ec)) {
            // A name already taken only costs an attempt. Other errors, such as a missing parent,
            // would come back for every name, so they end the loop and lead to the exception.
            if (ec && ec != std::errc::file_exists) break;
            continue;
        }
        fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) {
            fs::remove(candidate, ec);
            break;
        }
        // Locked while the report runs, so that another report never takes
        // it for the leftover of a killed one (where the file system has no
        // locks, it goes unlocked); one that a report into the same parent
        // took for a leftover before it was locked is made again.
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            fs::remove(candidate, ec);
            break;
        }
        // Only EWOULDBLOCK means that someone else holds the lock. errno is read straight after
        // flock, before another call can change it.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        struct stat opened {}, named {};
        // The descriptor may refer to a folder that was removed before the lock was taken.
        // Comparing device and inode with what the name leads to now shows this, and the loop then
        // tries a new name.
        if (locked && ::fstat(fd, &opened) == 0 && ::lstat(candidate.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            path_ = candidate;
            // The descriptor stays open in the object, since closing it would release the lock.
            lock_ = fd;
            return;
        }
        ::close(fd);
    }
    throw std::runtime_error("no temporary folder could be made in " + parent.string());
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code ec;
    // Removed while the lock is still held, so that another report clearing leftovers does not
    // start on the same folder.
    fs::remove_all(path_, ec);
    if (lock_ >= 0) ::close(lock_);
}

// Returns the number of strips placed, 0 for a log without records, and throws when the log, a
// record or a picture fails. The canvas must have a page open and be set to points; the last page
// is left open for the caller to end.
int placeLogStrips(ReportCanvas& canvas, const fs::path& logPath, EcgLogLayout layout, StripPainter& painter,
                   const fs::path& tempFolder) {
    std::string error;
    std::optional<EcgLogReader> reader = EcgLogReader::open(logPath, layout, &error);
    if (!reader) throw std::runtime_error("the log " + logPath.string() + " cannot be read: " + error);

    const LogStripGeometry g = logStripGeometry(kStripOuterWidth, kStripOuterHeight);
    // Declared outside the strip loop, so the value carries over from record to record and from
    // one strip to the next.
    int prevY = g.base;
    int placed = 0;
    // Created before the loop so that the file is also removed when a later strip throws.
    const TempFileGuard stripFile{tempFolder / kStripFileName};
    std::vector<LogStripOp> ops;
    for (const StripPlacement& strip : planStrips(reader->count())) {
        ops.clear();
        appendLogStripGrid(g, kStripGridFirstX, ops);
        int stripX = 0;
        for (std::int64_t r = strip.firstRecord; r <= strip.lastRecord; ++r) {
            const std::optional<ThrLogRec> record = reader->read(r);
            if (!record) throw std::runtime_error("record " + std::to_string(r) + " of the log cannot be read");
            appendLogStripRecord(*record, layout, stripX, g, kStripPagesStyle, prevY, ops);
            stripX += kPixelsPerRecord;
        }
        // The page is ended only after all records of the strip have been read, so an unreadable
        // record throws before the page change.
        if (strip.newPageBefore) {
            canvas.textOut(std::to_string(canvas.pageNumber()), canvas.pageWidth() / 2, canvas.pageHeight() - 10);
            canvas.endPage();
            canvas.newPage();
        }
        dib::cImage picture;
        if (!painter.paint(ops, kStripInsideWidth, kStripInsideHeight, picture))
            throw std::runtime_error("the strip picture could not be made");
        writeStripJpeg(picture, stripFile.path);
        // The file is deleted just below and its name used again for the next strip, so the canvas
        // has to take in the picture during this call.
        canvas.image(stripFile.path.string(), kStripImageX, strip.y, kStripImageWidth, kStripImageHeight);
        std::error_code ec;
        fs::remove(stripFile.path, ec);
        ++placed;
    }
    return placed;
}

}  // namespace report
