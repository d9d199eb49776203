// The log root and its family folders.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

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

}  // namespace
