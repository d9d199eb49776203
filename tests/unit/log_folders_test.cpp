// The log root and its family folders.
#include <filesystem>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <string>

#include "platform/log_folders.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/pacer_logXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};

TEST(LogFolders, RootFromOverrideOrHome) {
    struct Case {
        std::optional<std::string> override, home;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/data/logs", "/home/a", "/data/logs"},
        {"", "/home/a", "/home/a/LogFiles"},
        {std::nullopt, "/home/a", "/home/a/LogFiles"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = logRootFor(c.override, c.home);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->string(), *c.expected);
        }
    }
}

TEST(LogFolders, FirstStartCreatesOwnerOnlyRootAndEveryFamily) {
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    ASSERT_TRUE(createLogFolders(root));
    struct stat st {};
    ASSERT_EQ(stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (auto family : kFamilyFolders) EXPECT_TRUE(fs::is_directory(root / family)) << family;
}

TEST(LogFolders, MissingFamiliesAreCreatedAgainExistingLeftAlone) {
    struct Case {
        const char* what;
        std::vector<std::string_view> removed;
    };
    const Case cases[] = {
        {"first family lost", {"YSMER"}},
        {"a later family lost", {"Halvor"}},
        {"several lost", {"Trevane", "DaDeza", "Quelo"}},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const fs::path root = tmp.path / "LogFiles";
        ASSERT_TRUE(createLogFolders(root));
        std::ofstream(root / "Miroka" / "keep.iex") << "x";
        for (auto f : c.removed) fs::remove_all(root / f);
        EXPECT_TRUE(createLogFolders(root)) << c.what;
        for (auto family : kFamilyFolders) EXPECT_TRUE(fs::is_directory(root / family)) << c.what << family;
        EXPECT_TRUE(fs::exists(root / "Miroka" / "keep.iex")) << c.what;
    }
}

TEST(LogFolders, FamiliesMadeUnderAnExistingRootAreOwnerOnly) {
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    fs::create_directory(root);
    ASSERT_TRUE(createLogFolders(root));
    for (auto family : kFamilyFolders) {
        struct stat st {};
        ASSERT_EQ(stat((root / family).c_str(), &st), 0) << family;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << family;
    }
}

TEST(LogFolders, UnwritableRootReportsMissingFolders) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    fs::create_directory(root);
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    EXPECT_FALSE(createLogFolders(root));
}

// What killed saves left in the log root and its family folders, where
// reports and patient sheets are saved by default, goes at start-up: files
// of this user under a save's name that no save holds locked, whatever
// process id the name carries. A save under way, another user's file, a
// folder, and other names stay.
TEST(LogFolders, StartUpRemovesWhatKilledSavesLeft) {
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    ASSERT_TRUE(createLogFolders(root));
    const auto make = [](const fs::path& p) { std::ofstream(p) << "%PDF-1.3 patient"; };
    const fs::path leftovers[] = {
        root / ".pacer-save.123.AbCdEfGh",
        root / "Trevane" / ".pacer-save.1.ZZZZZZZZ",
        root / "DaDeza" / (".pacer-save." + std::to_string(::getpid()) + ".a1b2c3d4"),
    };
    for (const fs::path& p : leftovers) make(p);
    std::vector<fs::path> kept = {
        root / "Trevane" / ".P512.PDF.a1B2c3",
        root / "Halvor" / ".pacer-save.12.short",
        root / "Halvor" / ".pacer-save.x.AbCdEfGh",
        root / "Halvor" / "C4000.imd",
        root / "Halvor" / ".pacer-save.77.UnderWay",
    };
    for (const fs::path& p : kept) make(p);
    const fs::path folder = root / "Quelo" / ".pacer-save.5.Folder00";
    fs::create_directories(folder);
    kept.push_back(folder);
    // The save under way holds its file's lock.
    const int underWay = ::open(kept[4].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(underWay, 0);
    ASSERT_EQ(::flock(underWay, LOCK_EX), 0);
    if (::geteuid() == 0) {
        const fs::path others = root / "Quelo" / ".pacer-save.9.Others00";
        make(others);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        kept.push_back(others);
    }

    removeLogFolderLeftovers(root);
    for (const fs::path& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    ::close(underWay);
}

}  // namespace
