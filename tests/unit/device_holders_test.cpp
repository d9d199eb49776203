// Who holds a device: the processes the system's list of locks names as
// holding an flock on one file, and the users who run them.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device_holders.h"

namespace {

TEST(DeviceHolders, FlockHoldersOfOneFileAreReadFromTheSystemsList) {
    // The file: inode 5 on device 103:1a (the list gives both numbers in hexadecimal).
    const dev_t device = makedev(0x103, 0x1a);
    const ino_t inode = 5;
    struct Case {
        const char* what;
        const char* locks;
        std::vector<pid_t> holders;
    };
    const Case cases[] = {
        {"one holder", "1: FLOCK  ADVISORY  WRITE 4242 103:1a:5 0 EOF\n", {4242}},
        {"among others", "1: POSIX  ADVISORY  WRITE 10 08:01:77 0 EOF\n2: FLOCK  ADVISORY  WRITE 4242 103:1a:5 0 EOF\n"
                         "3: FLOCK  ADVISORY  WRITE 11 103:1a:6 0 EOF", {4242}},
        {"a waiter holds nothing",
         "1: FLOCK  ADVISORY  WRITE 4242 103:1a:5 0 EOF\n1: -> FLOCK  ADVISORY  WRITE 777 103:1a:5 0 EOF\n", {4242}},
        {"record locks are another kind",
         "1: POSIX  ADVISORY  WRITE 4242 103:1a:5 0 EOF\n2: OFDLCK ADVISORY  WRITE -1 103:1a:5 0 EOF\n", {}},
        {"another inode", "1: FLOCK  ADVISORY  WRITE 4242 103:1a:55 0 EOF\n", {}},
        {"another device", "1: FLOCK  ADVISORY  WRITE 4242 103:1b:5 0 EOF\n", {}},
        {"the device's numbers read as decimal name another", "1: FLOCK  ADVISORY  WRITE 4242 259:26:5 0 EOF\n", {}},
        {"a holder this system does not show", "1: FLOCK  ADVISORY  WRITE 0 103:1a:5 0 EOF\n", {}},
        {"shared holders, each once",
         "1: FLOCK  ADVISORY  READ  10 103:1a:5 0 EOF\n2: FLOCK  ADVISORY  READ  11 103:1a:5 0 EOF\n"
         "3: FLOCK  ADVISORY  READ  10 103:1a:5 0 EOF\n",
         {10, 11}},
        {"damaged lines", "garbage\n1: FLOCK\n1: FLOCK  ADVISORY  WRITE x 103:1a:5 0 EOF\n"
                          "1: FLOCK  ADVISORY  WRITE 12 103:1a 0 EOF\n1: FLOCK  ADVISORY  WRITE 13 103:1a:5x 0\n",
         {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(flockHoldersIn(c.locks, device, inode), c.holders) << c.what;
}

// Whether a file is held at all, as a run's lock file is judged: a file of a
// file system the system numbers itself (major 0) counts under any such
// number, since some list their files under another one than stat gives;
// one of a disk only under its own.
TEST(DeviceHolders, AFileIsHeldWhereTheListShowsAHolderOfIt) {
    const struct {
        const char* what;
        dev_t device;
        const char* locks;
        bool held;
    } cases[] = {
        {"a disk's file, held", makedev(0xfe, 0), "1: FLOCK  ADVISORY  WRITE 4242 fe:00:5 0 EOF\n", true},
        {"a disk's file under another disk", makedev(0xfe, 0), "1: FLOCK  ADVISORY  WRITE 4242 fe:01:5 0 EOF\n", false},
        {"a disk's file under a numbered file system", makedev(0xfe, 0), "1: FLOCK  ADVISORY  WRITE 4242 00:2f:5 0 EOF\n",
         false},
        {"a numbered file system's file, under its own number", makedev(0, 0x2e),
         "1: FLOCK  ADVISORY  WRITE 4242 00:2e:5 0 EOF\n", true},
        {"a numbered file system's file, under another such number", makedev(0, 0x2e),
         "1: FLOCK  ADVISORY  WRITE 4242 00:2f:5 0 EOF\n", true},
        {"a numbered file system's file under a disk", makedev(0, 0x2e), "1: FLOCK  ADVISORY  WRITE 4242 fe:00:5 0 EOF\n",
         false},
        {"another inode", makedev(0, 0x2e), "1: FLOCK  ADVISORY  WRITE 4242 00:2e:6 0 EOF\n", false},
        {"only waited for", makedev(0, 0x2e), "1: -> FLOCK  ADVISORY  WRITE 4242 00:2e:5 0 EOF\n", false},
        {"a record lock", makedev(0, 0x2e), "1: POSIX  ADVISORY  WRITE 4242 00:2e:5 0 EOF\n", false},
        {"nothing", makedev(0, 0x2e), "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(flockHeldIn(c.locks, c.device, 5), c.held) << c.what;
}

// This process's own hold on a file, found through the system's list: the
// user who runs it, until it lets go.
TEST(DeviceHolders, TheUserOfAHoldIsFoundUntilItGoes) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("device_holders_test." + std::to_string(::getpid()));
    std::ofstream(file).put('x');
    const std::filesystem::path link = file.string() + ".link";
    std::filesystem::create_symlink(file, link);
    EXPECT_TRUE(usersHoldingFlockOn(file).empty());

    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::vector<std::string> me{userName(::geteuid())};
    EXPECT_EQ(usersHoldingFlockOn(file), me);
    EXPECT_EQ(usersHoldingFlockOn(link), me);
    ::close(fd);
    EXPECT_TRUE(usersHoldingFlockOn(file).empty());
    EXPECT_TRUE(usersHoldingFlockOn(file.string() + ".missing").empty());
    std::filesystem::remove(link);
    std::filesystem::remove(file);
}

TEST(DeviceHolders, AUserWithoutANameIsNamedByNumber) {
    EXPECT_EQ(userName(0), "root");
    EXPECT_EQ(userName(47999), "47999");
}

}  // namespace
