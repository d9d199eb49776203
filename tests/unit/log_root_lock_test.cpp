// One run of the program at a time per workstation on a log root: a
// workstation's lock is its run's while any of its holds lasts, another run
// on that workstation (another descriptor) cannot take it meanwhile, another
// workstation on the same log root holds its own beside it, and the last
// release lets go. What stands at the lock file's name and is no file of its
// own is not held, and the start never waits on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/log_root_lock.h"

namespace {

std::filesystem::path freshRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "log_root_XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

// Whether another run on workstation `host` could take its lock now (and gives it back).
bool anotherRunCouldHold(const std::filesystem::path& root, const char* host) {
    const int fd = ::open(logRootLockFile(root, host).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool took = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return took;
}

}  // namespace

TEST(LogRootLock, EachWorkstationHoldsItsOwnWhileAnyHoldLasts) {
    const std::filesystem::path root = freshRoot();
    ASSERT_FALSE(root.empty());
    std::string reason;

    ASSERT_EQ(holdLogRoot(root, "ws1", reason), LogRootHold::Held) << reason;
    EXPECT_FALSE(anotherRunCouldHold(root, "ws1"));
    // Another workstation on the same log root, at the same time.
    ASSERT_EQ(holdLogRoot(root, "ws2", reason), LogRootHold::Held) << reason;
    EXPECT_NE(logRootLockFile(root, "ws1"), logRootLockFile(root, "ws2"));
    EXPECT_EQ(holdLogRoot(root, "ws1", reason), LogRootHold::Held) << "held once more";
    releaseLogRoot(root, "ws1");
    EXPECT_FALSE(anotherRunCouldHold(root, "ws1")) << "one hold still lasts";
    releaseLogRoot(root, "ws1");
    EXPECT_TRUE(anotherRunCouldHold(root, "ws1"));
    EXPECT_FALSE(anotherRunCouldHold(root, "ws2"));
    releaseLogRoot(root, "ws2");

    // The lock file is its owner's alone.
    struct stat st {};
    ASSERT_EQ(::lstat(logRootLockFile(root, "ws1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another run on ws1 holds it: this one is told so, and holds nothing;
    // ws2 is not in its way.
    const int other = ::open(logRootLockFile(root, "ws1").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(holdLogRoot(root, "ws1", reason), LogRootHold::HeldByAnother);
    EXPECT_EQ(holdLogRoot(root, "ws2", reason), LogRootHold::Held);
    releaseLogRoot(root, "ws2");
    ::close(other);
    EXPECT_EQ(holdLogRoot(root, "ws1", reason), LogRootHold::Held);
    releaseLogRoot(root, "ws1");
    std::filesystem::remove_all(root);
}

// A folder that is not there, and what stands at the lock file's name and
// is no file of its own (a link, even one to nothing, a pipe, a folder):
// not held, nor held by anyone else, and nothing made through the link.
TEST(LogRootLock, WhatIsNoLockFileOfItsOwnIsNotHeld) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path& lockFile)> make;
    } cases[] = {
        {"folder missing", nullptr},
        {"a link to nothing",
         [](const std::filesystem::path& f) { std::filesystem::create_symlink(f.parent_path() / "elsewhere", f); }},
        {"a pipe", [](const std::filesystem::path& f) { ::mkfifo(f.c_str(), 0600); }},
        {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path made = freshRoot();
        ASSERT_FALSE(made.empty());
        const std::filesystem::path root = c.make ? made : made / "missing";
        if (c.make) c.make(logRootLockFile(root, "ws1"));
        std::string reason;
        EXPECT_EQ(holdLogRoot(root, "ws1", reason), LogRootHold::NotLockable);
        EXPECT_FALSE(reason.empty());
        EXPECT_FALSE(std::filesystem::exists(made / "elsewhere"));
        std::filesystem::remove_all(made);
    }
}
