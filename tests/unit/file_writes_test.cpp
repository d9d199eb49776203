// Runs of bytes written into a file, and a write that fails part-way (the
// file may not grow past a limit, as on a full disk): the file stays exactly
// as it was, a file the write created is gone. A file replaced whole: a save
// killed part-way, and links followed to files not there yet.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "killed_child.h"
#include "platform/file_writes.h"
#include "platform/file_writes_testing.h"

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

// Every name in a folder, the hidden ones too, with its access bits.
std::map<std::string, unsigned> accessByName(const fs::path& folder) {
    std::map<std::string, unsigned> all;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        all[e.path().filename().string()] = st.st_mode & 07777;
    }
    return all;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& [name, mode] : accessByName(folder)) names.push_back(name);
    return names;
}

std::string textOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool replaceWith(const fs::path& target, const std::string& text) {
    FileReplacement file;
    return file.open(target) && file.write(text) && file.commit();
}

// A save over an older file, killed (SIGKILL) at each of its moments, with
// unnamed temporary files and with named ones (as on a file system without
// unnamed files). The target is the older file or the new one whole, never
// more widely readable than the older one was; nothing else left in the
// folder is readable by anyone but its owner, and with an unnamed file
// nothing at all is left until the whole file gets its name. A save into the
// same folder while the killed one still ran left its file alone; the save
// after the kill removes whatever it left.
TEST_F(FileWrites, AReplacementKilledPartWayLeavesNothingOthersCanReadNorPastTheNextSave) {
    using file_writes_testing::Moment;
    const fs::path target = dir_ / "report.pdf";
    const std::string older = "%PDF-1.3 the older report\r\n%%EOF\r\n";
    std::string whole = "%PDF-1.3\r\n";
    while (whole.size() < 256 * 1024) whole += "a line of the new report, patient and pacemaker\r\n";
    const std::string_view firstHalf = std::string_view(whole).substr(0, whole.size() / 2);
    const std::string_view secondHalf = std::string_view(whole).substr(whole.size() / 2);

    enum class At { Opened, PartWritten, Whole, Named, Renamed };
    const struct {
        const char* what;
        bool named;
        At at;
    } cases[] = {
        {"unnamed, made, nothing written", false, At::Opened},
        {"unnamed, half written", false, At::PartWritten},
        {"unnamed, whole on the disk, without a name", false, At::Whole},
        {"unnamed, named once whole, not yet in place", false, At::Named},
        {"unnamed, in place, its access not yet set", false, At::Renamed},
        {"named, made, nothing written", true, At::Opened},
        {"named, half written", true, At::PartWritten},
        {"named, whole on the disk, not in place", true, At::Whole},
        {"named, in place, its access not yet set", true, At::Renamed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
        writeBytes(target, Bytes(older.begin(), older.end()));
        fs::permissions(target, static_cast<fs::perms>(0640), fs::perm_options::replace);

        killtest::StoppedChild child([&](const killtest::Stop& stop) {
            file_writes_testing::forceNamedTemporaries(c.named);
            file_writes_testing::watchReplacements([&](Moment m, std::uintmax_t) {
                if ((c.at == At::Whole && m == Moment::Whole) || (c.at == At::Named && m == Moment::Named) ||
                    (c.at == At::Renamed && m == Moment::Renamed))
                    stop();
            });
            FileReplacement file;
            if (!file.open(target)) return;
            if (c.at == At::Opened) stop();
            file.write(firstHalf);
            if (c.at == At::PartWritten) stop();
            file.write(secondHalf);
            file.commit();
        });
        ASSERT_TRUE(child.stopped());
        const std::vector<std::string> underWay = namesIn(dir_);
        ASSERT_TRUE(replaceWith(dir_ / "other.pdf", "saved meanwhile"));
        std::vector<std::string> withOther = underWay;
        withOther.push_back("other.pdf");
        std::sort(withOther.begin(), withOther.end());
        EXPECT_EQ(namesIn(dir_), withOther) << "a save under way was taken for a leftover";
        ASSERT_TRUE(child.kill());

        const bool inPlace = c.at == At::Renamed;
        EXPECT_TRUE(textOf(target) == (inPlace ? whole : older)) << "the target is neither as it was nor whole";
        for (const auto& [name, mode] : accessByName(dir_)) {
            if (name == "report.pdf") {
                EXPECT_EQ(mode & ~0640u, 0u) << "the target became readable by more than before";
            } else if (name != "other.pdf") {
                EXPECT_EQ(mode & 077u, 0u) << name << " is readable by others";
            }
        }
        const bool unnamedYet = !c.named && (c.at == At::Opened || c.at == At::PartWritten || c.at == At::Whole);
        if (unnamedYet || inPlace) {
            EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"other.pdf", "report.pdf"}));
        } else {
            EXPECT_EQ(namesIn(dir_).size(), 3u) << "the killed save left no named file to remove";
        }

        ASSERT_TRUE(replaceWith(dir_ / "other.pdf", "the next save"));
        EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"other.pdf", "report.pdf"}));
    }
}

// A link, or a chain of them, is followed to the name it ends at, whether or
// not a file is there yet: that file is written and the links stay links. A
// link into a folder that does not exist, or a loop of links, is refused
// with the system's words and leaves nothing.
TEST_F(FileWrites, AReplacementFollowsLinksToFilesNotThereYet) {
    fs::create_directories(dir_ / "sub");
    fs::create_directories(dir_ / "other");
    fs::create_symlink("new.pdf", dir_ / "beside.pdf");
    fs::create_symlink("sub/hop.pdf", dir_ / "chain.pdf");
    fs::create_symlink("../other/end.pdf", dir_ / "sub" / "hop.pdf");
    fs::create_symlink(dir_ / "other" / "absolute.pdf", dir_ / "absolute.pdf");
    fs::create_symlink("missing/x.pdf", dir_ / "nowhere.pdf");
    fs::create_symlink("loop-b.pdf", dir_ / "loop-a.pdf");
    fs::create_symlink("loop-a.pdf", dir_ / "loop-b.pdf");
    const struct {
        const char* link;
        const char* written;  // where the file lands; null when refused
        int refusal;
    } cases[] = {
        {"beside.pdf", "new.pdf", 0},
        {"chain.pdf", "other/end.pdf", 0},
        {"absolute.pdf", "other/absolute.pdf", 0},
        {"nowhere.pdf", nullptr, ENOENT},
        {"loop-a.pdf", nullptr, ELOOP},
    };
    for (const bool named : {false, true}) {
        file_writes_testing::forceNamedTemporaries(named);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.link) + (named ? ", named" : ", unnamed"));
            const fs::path link = dir_ / c.link;
            FileReplacement file;
            const bool opened = file.open(link);
            EXPECT_EQ(opened, c.written != nullptr);
            if (!opened) {
                EXPECT_EQ(file.reason(), std::strerror(c.refusal));
                EXPECT_FALSE(fs::exists(dir_ / "missing"));
            } else {
                ASSERT_TRUE(file.write(std::string_view("the report")));
                ASSERT_TRUE(file.commit());
                EXPECT_EQ(textOf(dir_ / c.written), "the report");
                fs::remove(dir_ / c.written);
            }
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
    file_writes_testing::forceNamedTemporaries(false);
    EXPECT_EQ(namesIn(dir_ / "sub"), std::vector<std::string>{"hop.pdf"});
    EXPECT_TRUE(fs::is_empty(dir_ / "other"));
}

}  // namespace
