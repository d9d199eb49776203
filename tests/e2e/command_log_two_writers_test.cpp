// Two writers appending to one pacemaker's command log at the same moment
// (two runs, or two workstations on a shared log root): every entry of both
// stands, once. Through one folder, where the file system's locks reach both
// writers, and through two FUSE mounts of one folder (bindfs), each with
// locks of its own, as machines that share a network folder.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bind_mounts.h"
#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_record.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntriesEach = 2000;
constexpr CmdLogHeader kHeader{28, 0x5C, 0xFF};

enum class Reach : std::uint8_t {
    OneFolder,  // both writers through one folder
    TwoMounts,  // each through a mount of its own
};

class TwoWriters : public ::testing::TestWithParam<Reach> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const fs::path real = folder_.path().toStdString();
        fs::create_directories(real / "shared");
        first_ = second_ = real / "shared";
        if (GetParam() == Reach::TwoMounts) {
            if (const std::string why = BindMounts::unavailable(); !why.empty()) GTEST_SKIP() << why;
            for (const char* mount : {"first", "second"}) {
                std::string output;
                ASSERT_TRUE(mounts_.mount(real / "shared", real / mount, output)) << output;
            }
            first_ = real / "first";
            second_ = real / "second";
        }
    }
    void TearDown() override { mounts_.unmountAll(); }

    // A process that appends its entries ("<who> <n>") once the pipe `go`
    // is closed; its exit status is the number of appends that did not
    // report success.
    static pid_t writer(const fs::path& log, char who, const int (&go)[2]) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        ::close(go[1]);
        char byte = 0;
        if (::read(go[0], &byte, 1) < 0) ::_exit(255);
        int failed = 0;
        for (int n = 0; n < kEntriesEach; ++n) {
            CmdLogRecN entry;
            storeTextField(entry.Text, scrambleText(std::string(1, who) + " " + std::to_string(n)));
            entry.RecType = 1;
            if (!appendLogEntry(log, kCmdLogRecNLen, entry.bytes(), kHeader, kHeader).ok) ++failed;
        }
        ::_exit(std::min(failed, 254));
    }

    QTemporaryDir folder_;
    BindMounts mounts_;
    fs::path first_;
    fs::path second_;
};

TEST_P(TwoWriters, EveryEntryOfBothStands) {
    const std::string name = "C23807.iex";
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t one = writer(first_ / name, 'A', go);
    const pid_t two = writer(second_ / name, 'B', go);
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    ::close(go[0]);
    ::close(go[1]);  // both start now
    for (const pid_t pid : {one, two}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "appends that failed";
    }

    const LogFileContents log = readLogFile(first_ / name, kCmdLogRecNLen);
    ASSERT_TRUE(log.ok) << log.error;
    EXPECT_EQ(log.size, (2u * kEntriesEach + 1) * kCmdLogRecNLen);
    EXPECT_EQ(log.header, kHeader);
    std::set<std::string> texts;
    for (const auto& rec : log.records) texts.insert(entryText(rec));
    std::vector<std::string> missing;
    for (const char who : {'A', 'B'})
        for (int n = 0; n < kEntriesEach; ++n)
            if (!texts.contains(std::string(1, who) + " " + std::to_string(n)))
                missing.push_back(std::string(1, who) + " " + std::to_string(n));
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << 2 * kEntriesEach << " entries lost, the first "
                                 << missing.front();
    EXPECT_EQ(texts.size(), 2u * kEntriesEach);
}

INSTANTIATE_TEST_SUITE_P(CommandLog, TwoWriters, ::testing::Values(Reach::OneFolder, Reach::TwoMounts),
                         [](const auto& info) {
                             return std::string(info.param == Reach::OneFolder ? "OneFolder"
                                                                               : "TwoMountsLocksDoNotSpan");
                         });

}  // namespace
