#pragma once
// The ways the record of a temporary program cannot be written in the log
// root, each made for as long as the object it returns lives: the folder
// read-only to the program, a full disk (every file of the process limited
// to a few bytes, as a full disk cuts a write short), and a folder standing
// where the record's new file goes. The full disk holds for the whole
// process: drop it as soon as the write has failed (when the box is asked).
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/workstation.h"
#include "services/temporary_record_format.h"
#include "unchangeable_path.h"

namespace unwritablerecord {

struct Way {
    const char* name;
    // Null when it cannot be made here.
    std::shared_ptr<void> (*make)(const std::filesystem::path& root);
};

class FullDisk {
public:
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = saved_;
        lim.rlim_cur = kBytesLeft;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool ok() const { return ok_; }

private:
    static constexpr rlim_t kBytesLeft = 16;  // less than a record
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool ok_ = false;
};

class FolderInTheWay {
public:
    explicit FolderInTheWay(const std::filesystem::path& root) : path_(root / services::tempRecordFileName(thisWorkstation())) {
        path_ += ".new";
        std::filesystem::create_directories(path_ / "inside");
    }
    ~FolderInTheWay() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    FolderInTheWay(const FolderInTheWay&) = delete;
    FolderInTheWay& operator=(const FolderInTheWay&) = delete;

private:
    std::filesystem::path path_;
};

template <typename T>
std::shared_ptr<void> madeOrNull(std::shared_ptr<T> made) {
    return made->ok() ? made : nullptr;
}

inline const std::vector<Way>& ways() {
    static const std::vector<Way> all = {
        {"log folder read-only",
         [](const std::filesystem::path& root) { return madeOrNull(std::make_shared<Unchangeable>(root)); }},
        {"disk full", [](const std::filesystem::path&) { return madeOrNull(std::make_shared<FullDisk>()); }},
        {"a folder named like the new file",
         [](const std::filesystem::path& root) -> std::shared_ptr<void> {
             return std::make_shared<FolderInTheWay>(root);
         }},
    };
    return all;
}

}  // namespace unwritablerecord
