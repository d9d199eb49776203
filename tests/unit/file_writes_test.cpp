// Runs of bytes written into a file, and a write that fails part-way (the
// file may not grow past a limit, as on a full disk): the file stays exactly
// as it was, a file the write created is gone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "platform/file_writes.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

class FileWrites : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("file_writes_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static Bytes bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void writeBytes(const fs::path& p, const Bytes& b) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static Bytes counting(std::size_t n, std::uint8_t first) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
        return b;
    }

    fs::path dir_;
};

TEST_F(FileWrites, RunsOverwriteExtendAndFillGapsWithZeros) {
    const auto path = dir_ / "f.bin";
    writeBytes(path, counting(10, 1));
    const Bytes head{0xA0, 0xA1};
    const Bytes tail{0xB0, 0xB1, 0xB2};
    const FileBytes runs[] = {{2, head}, {14, tail}};
    ASSERT_TRUE(writeFileBytes(path, runs).ok());
    Bytes expected = counting(10, 1);
    expected[2] = 0xA0;
    expected[3] = 0xA1;
    expected.resize(14, 0);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(bytesOf(path), expected);

    // A new file: created, readable by its owner only when asked.
    const auto fresh = dir_ / "new.bin";
    const FileBytes one[] = {{3, head}};
    ASSERT_TRUE(writeFileBytes(fresh, one, NewFileAccess::OwnerOnly).ok());
    EXPECT_EQ(bytesOf(fresh), (Bytes{0, 0, 0, 0xA0, 0xA1}));
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // No runs: the file is only opened (and created when missing).
    EXPECT_TRUE(writeFileBytes(dir_ / "empty.bin", {}).ok());
    EXPECT_EQ(fs::file_size(dir_ / "empty.bin"), 0u);
}

TEST_F(FileWrites, AFailedWriteLeavesTheFileAsItWas) {
    const Bytes start = counting(300, 7);
    const Bytes header{0xC0, 0xC1, 0xC2};
    const Bytes previous = counting(40, 0x50);
    const Bytes record = counting(100, 0x90);
    // A rewrite at the start, one that runs past the end, then an append
    // after a gap.
    const FileBytes runs[] = {{0, header}, {280, previous}, {330, record}};
    struct Case {
        const char* name;
        bool exists;
        std::uintmax_t limit;
    };
    const Case cases[] = {
        {"no byte more", true, 300},
        {"cut inside the rewrite past the end", true, 301},
        {"cut inside the gap", true, 325},
        {"cut inside the record", true, 380},
        {"one byte short", true, 429},
        {"new file, nothing may be written", false, 0},
        {"new file cut in its header", false, 2},
        {"new file cut in its record", false, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir_ / (std::string(c.name) + ".bin");
        if (c.exists) writeBytes(path, start);
        const auto r = filelimit::writeWithSizeLimit(c.limit, [&] {
            const FileWriteOutcome w = writeFileBytes(path, runs, NewFileAccess::OwnerOnly);
            return filelimit::ChildWrite{w.ok(),
                                         w.ok() ? std::string() : w.reason + (w.restored ? "" : " (not restored)")};
        });
        ASSERT_TRUE(r.has_value());
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->error, std::strerror(EFBIG));
        if (c.exists) {
            EXPECT_EQ(bytesOf(path), start);
        } else {
            EXPECT_FALSE(fs::exists(path));
        }
        // Without the limit the same write goes through whole.
        ASSERT_TRUE(writeFileBytes(path, runs).ok());
        const Bytes after = bytesOf(path);
        ASSERT_EQ(after.size(), 430u);
        EXPECT_TRUE(std::equal(header.begin(), header.end(), after.begin()));
        EXPECT_TRUE(std::equal(previous.begin(), previous.end(), after.begin() + 280));
        EXPECT_TRUE(std::all_of(after.begin() + 320, after.begin() + 330, [](std::uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(record.begin(), record.end(), after.begin() + 330));
    }
}

TEST_F(FileWrites, WhatCannotBeOpenedIsReportedAndUntouched) {
    const Bytes bytes{1, 2, 3};
    const FileBytes run[] = {{0, bytes}};
    // A folder where the file should be (fails for root as well).
    fs::create_directories(dir_ / "folder.bin");
    auto w = writeFileBytes(dir_ / "folder.bin", run);
    EXPECT_EQ(w.failure, FileWriteOutcome::Failure::Open);
    EXPECT_FALSE(w.reason.empty());
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.bin"));
    // A folder that does not exist, and one whose place a file takes.
    w = writeFileBytes(dir_ / "missing" / "f.bin", run);
    EXPECT_EQ(w.failure, FileWriteOutcome::Failure::Create);
    writeBytes(dir_ / "plain", {9});
    w = writeFileBytes(dir_ / "plain" / "f.bin", run);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(bytesOf(dir_ / "plain"), Bytes{9});
}

}  // namespace
