#pragma once
// A file or folder that this process cannot change while an Unchangeable
// lives: nothing in a folder can be made, removed or renamed, and a file
// cannot be renamed or written. Permissions do not stop root, so as root the
// file system's immutable flag does it; otherwise a folder loses its write
// permission (a file's own permissions do not stop its rename: pass its
// folder then). Given back as it was when this goes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

class Unchangeable {
public:
    explicit Unchangeable(std::filesystem::path path) : path_(std::move(path)) {
        if (::geteuid() == 0) {
            flagged_ = setImmutable(true);
            return;
        }
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) return;
        mode_ = st.st_mode & 07777;
        chmodded_ = ::chmod(path_.c_str(), mode_ & ~static_cast<mode_t>(0222)) == 0;
    }
    ~Unchangeable() {
        if (flagged_) setImmutable(false);
        if (chmodded_) ::chmod(path_.c_str(), mode_);
    }
    Unchangeable(const Unchangeable&) = delete;
    Unchangeable& operator=(const Unchangeable&) = delete;

    // False when the file system offers no way to make it so here.
    bool ok() const { return flagged_ || chmodded_; }
    // As root this holds for a file too, not only for a folder.
    static bool filesToo() { return ::geteuid() == 0; }

private:
    bool setImmutable(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::filesystem::path path_;
    bool flagged_ = false;
    bool chmodded_ = false;
    mode_t mode_ = 0;
};
