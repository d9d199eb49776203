// One run of the program at a time on a log root: the folder's lock is this
// run's while any of its holds lasts, another descriptor (another run)
// cannot take it meanwhile, and the last release lets go of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/log_root_lock.h"

namespace {

// Whether another run could take the folder's lock now (and gives it back).
bool anotherRunCouldHold(const std::filesystem::path& root) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool took = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return took;
}

}  // namespace

TEST(LogRootLock, HeldWhileAnyHoldLastsAndGoneWithTheLast) {
    std::string pattern = (std::filesystem::temp_directory_path() / "log_root_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    std::string reason;

    ASSERT_EQ(holdLogRoot(root, reason), LogRootHold::Held) << reason;
    EXPECT_FALSE(anotherRunCouldHold(root));
    EXPECT_EQ(holdLogRoot(root, reason), LogRootHold::Held) << "held once more";
    releaseLogRoot(root);
    EXPECT_FALSE(anotherRunCouldHold(root)) << "one hold still lasts";
    releaseLogRoot(root);
    EXPECT_TRUE(anotherRunCouldHold(root));

    // Another run holds it: this one is told so, and holds nothing.
    const int other = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(holdLogRoot(root, reason), LogRootHold::HeldByAnother);
    ::close(other);
    EXPECT_EQ(holdLogRoot(root, reason), LogRootHold::Held);
    releaseLogRoot(root);

    // A folder that is not there cannot be held, nor held by anyone else.
    reason.clear();
    EXPECT_EQ(holdLogRoot(root / "missing", reason), LogRootHold::NotLockable);
    EXPECT_FALSE(reason.empty());
    std::filesystem::remove_all(root);
}
