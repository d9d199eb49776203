// One run of the program at a time per workstation on a log root: a
// workstation's lock is its run's while any of its holds lasts, another run
// on that workstation (another descriptor) cannot take it meanwhile, another
// workstation on the same log root holds its own beside it, and the last
// release lets go. What stands at the lock file's name and is no file of its
// own is not held, and the start never waits on it. Another user's lock file
// that this user may not open is another run only while it is held.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/log_root_lock.h"
#include "platform/log_root_lock_testing.h"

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

namespace {

// A user that is not the test's own, for a run that may not open the test's files.
constexpr uid_t kOtherUser = 47311;

// What a run of another user makes of workstation ws1's lock on `root`, in a
// process of its own: its verdict, and with Held whether the lock file at
// the name is then its own and held (another descriptor cannot take it).
// As root the run is another user's; otherwise this user's own, for which a
// file of mode 0000 is as shut as another user's. With `takenMeanwhile` (a
// descriptor of the old lock file) the old file's run takes its lock in the
// moment the other run is about to put its own file in place.
struct OtherRun {
    LogRootHold hold = LogRootHold::NotLockable;
    bool holdsTheFileAtTheName = false;
};
OtherRun runOfAnotherUser(const std::filesystem::path& root, int takenMeanwhile = -1) {
    int toTest[2] = {-1, -1};
    int toRun[2] = {-1, -1};
    if (::pipe(toTest) != 0 || ::pipe(toRun) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
                                 ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0))
            ::_exit(99);
        if (takenMeanwhile >= 0)
            log_root_lock_testing::whenReplacing([&] {
                char c = 'r';
                if (::write(toTest[1], &c, 1) != 1 || ::read(toRun[0], &c, 1) != 1) ::_exit(98);
            });
        std::string reason;
        const LogRootHold hold = holdLogRoot(root, "ws1", reason);
        bool holds = false;
        if (hold == LogRootHold::Held) {
            struct stat st {};
            const int other = ::open(logRootLockFile(root, "ws1").c_str(), O_RDONLY | O_CLOEXEC);
            holds = ::lstat(logRootLockFile(root, "ws1").c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
                    other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0;
        }
        ::_exit(static_cast<int>(hold) * 2 + (holds ? 1 : 0));
    }
    ::close(toTest[1]);
    ::close(toRun[0]);
    char c = 0;
    if (takenMeanwhile >= 0 && ::read(toTest[0], &c, 1) == 1) {
        (void)::flock(takenMeanwhile, LOCK_EX | LOCK_NB);
        (void)::write(toRun[1], &c, 1);
    }
    ::close(toTest[0]);
    ::close(toRun[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    if (code >= 6) return {LogRootHold::NotLockable, false};
    return {static_cast<LogRootHold>(code / 2), code % 2 == 1};
}

}  // namespace

// Another user's lock file, which this user may not open (its owner's alone,
// as a root shared without set-group-ID leaves it): a run is there only while
// the system lists a lock on it. One whose run has ended gives way to a lock
// file of this run's own, taken; one held stops this run, and so does one
// whose run takes it just as this run puts its own in place (the old file
// goes back to its name); one that cannot be replaced (a root this user may
// not write in) leaves the run to go on without a lock, as any root where no
// lock can be had.
TEST(LogRootLock, AnotherUsersLockFileIsARunOnlyWhileHeld) {
    enum class ItsRun : std::uint8_t { Ended, RunsOn, StartsMeanwhile };
    const struct {
        const char* what;
        ItsRun run;
        bool rootWritable;  // this user may write in the root
        LogRootHold verdict;
    } cases[] = {
        {"its run has ended", ItsRun::Ended, true, LogRootHold::Held},
        {"its run goes on", ItsRun::RunsOn, true, LogRootHold::HeldByAnother},
        {"its run starts as this one replaces the file", ItsRun::StartsMeanwhile, true, LogRootHold::HeldByAnother},
        {"its run goes on, the root not writable", ItsRun::RunsOn, false, LogRootHold::HeldByAnother},
        {"its run has ended, the root not writable", ItsRun::Ended, false, LogRootHold::NotLockable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path root = freshRoot();
        ASSERT_FALSE(root.empty());
        const std::filesystem::path file = logRootLockFile(root, "ws1");
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        if (c.run == ItsRun::RunsOn) {
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        // Shut to the other run: another user's as root, of no access to its owner otherwise.
        if (::geteuid() != 0) {
            ASSERT_EQ(::fchmod(fd, 0), 0);
        }
        struct stat before {};
        ASSERT_EQ(::fstat(fd, &before), 0);
        ASSERT_EQ(::chmod(root.c_str(), c.rootWritable ? 0777 : 0555), 0);

        const OtherRun run = runOfAnotherUser(root, c.run == ItsRun::StartsMeanwhile ? fd : -1);
        EXPECT_EQ(run.hold, c.verdict);
        EXPECT_EQ(run.holdsTheFileAtTheName, c.verdict == LogRootHold::Held);
        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.verdict != LogRootHold::Held) << "the file at the name";
        // Nothing of the exchange is left beside it.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root)) ++files;
        EXPECT_EQ(files, 1u);
        ::close(fd);
        ::chmod(root.c_str(), 0700);
        std::filesystem::remove_all(root);
    }
}
