// Runs of bytes written into a file, and a write that fails part-way (the
// file may not grow past a limit, as on a full disk): the file stays exactly
// as it was, a file the write created is gone. A file replaced whole: a save
// killed part-way, and links followed to files not there yet. Files of
// patient data: owner only, never written through a link. Saves of two
// machines into one shared folder, and a folder whose path is near the
// system's limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        {"beside.pdf", "new.pdf", 0},     {"chain.pdf", "other/end.pdf", 0}, {"absolute.pdf", "other/absolute.pdf", 0},
        {"nowhere.pdf", nullptr, ENOENT}, {"loop-a.pdf", nullptr, ELOOP},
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

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// A log of patient data that is a symbolic link, to another file of the
// user's, to a name not there yet, or through a chain of links, is never
// written through: the write is refused as a link, the other file keeps its
// bytes, nothing is made where the link points, and the link stays.
TEST_F(FileWrites, ALogThatIsALinkIsNeverWrittenThrough) {
    fs::create_directories(dir_ / "elsewhere");
    const fs::path notes = dir_ / "elsewhere" / "notes.txt";
    const Bytes other = counting(11, 0x30);
    writeBytes(notes, other);
    fs::create_symlink(notes, dir_ / "to-a-file.iex");
    fs::create_symlink(dir_ / "elsewhere" / "new.mex", dir_ / "to-nothing.mex");
    fs::create_symlink("to-a-file.iex", dir_ / "chain.thx");
    const Bytes header{25, 255, 255};
    const Bytes entry = counting(149, 1);
    const FileBytes runs[] = {{0, header}, {149, entry}};
    for (const char* link : {"to-a-file.iex", "to-nothing.mex", "chain.thx"}) {
        for (const NewFileAccess access : {NewFileAccess::OwnerOnly, NewFileAccess::Default}) {
            SCOPED_TRACE(std::string(link) + (access == NewFileAccess::OwnerOnly ? ", owner only" : ", default"));
            const FileWriteOutcome w = writeFileBytes(dir_ / link, runs, access);
            EXPECT_EQ(w.failure, FileWriteOutcome::Failure::Link);
            EXPECT_EQ(w.reason, kLinkNotWrittenReason);
            EXPECT_TRUE(fs::is_symlink(dir_ / link));
        }
    }
    EXPECT_EQ(bytesOf(notes), other);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "new.mex"));
}

// A file of patient data saved whole (a patient sheet, a report in the log
// root) is its owner's alone, new or replacing an older file that others
// could read. A link in its place, to another file or to none, and a folder
// are refused with their reason and stay as they are, as does a link put in
// its place while the save runs; nothing of the saves is left beside them.
TEST_F(FileWrites, AFileOfPatientDataIsTheOwnersAloneAndNeverReplacesALink) {
    const mode_t mask = ::umask(022);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        file_writes_testing::forceNamedTemporaries(named);
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
        fs::create_directories(dir_ / "elsewhere");
        const fs::path notes = dir_ / "elsewhere" / "notes.txt";
        writeBytes(notes, {'n', 'o', 't', 'e', 's'});
        writeBytes(dir_ / "older.imd", {'o', 'l', 'd'});
        fs::permissions(dir_ / "older.imd", static_cast<fs::perms>(0644), fs::perm_options::replace);
        for (const char* name : {"new.imd", "older.imd"}) {
            FileReplacement file;
            ASSERT_TRUE(file.open(dir_ / name, NewFileAccess::OwnerOnly)) << file.reason();
            ASSERT_TRUE(file.write(std::string_view("the sheet")));
            ASSERT_TRUE(file.commit()) << file.reason();
            EXPECT_EQ(textOf(dir_ / name), "the sheet") << name;
            EXPECT_EQ(modeOf(dir_ / name), 0600u) << name;
        }

        fs::create_symlink(notes, dir_ / "link.imd");
        fs::create_symlink(dir_ / "elsewhere" / "none.imd", dir_ / "dangling.imd");
        fs::create_directory(dir_ / "folder.imd");
        const struct {
            const char* name;
            const char* reason;
        } refused[] = {
            {"link.imd", kLinkNotWrittenReason},
            {"dangling.imd", kLinkNotWrittenReason},
            {"folder.imd", kNotAFileReason},
        };
        for (const auto& r : refused) {
            FileReplacement file;
            EXPECT_FALSE(file.open(dir_ / r.name, NewFileAccess::OwnerOnly)) << r.name;
            EXPECT_EQ(file.reason(), r.reason) << r.name;
        }
        FileReplacement file;
        ASSERT_TRUE(file.open(dir_ / "new.imd", NewFileAccess::OwnerOnly));
        ASSERT_TRUE(file.write(std::string_view("the next sheet")));
        fs::remove(dir_ / "new.imd");
        fs::create_symlink(notes, dir_ / "new.imd");
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.reason(), kLinkNotWrittenReason);

        EXPECT_EQ(textOf(notes), "notes");
        EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "none.imd"));
        for (const char* link : {"link.imd", "dangling.imd", "new.imd"}) EXPECT_TRUE(fs::is_symlink(dir_ / link));
        EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"dangling.imd", "elsewhere", "folder.imd", "link.imd",
                                                           "new.imd", "older.imd"}));
    }
    file_writes_testing::forceNamedTemporaries(false);
    ::umask(mask);
}

// Lets go of the locks this process holds on the save files in `folder`, as
// a machine sharing a network folder keeps its locks to itself: the other
// machine never sees them.
void keepLocksOnThisMachine(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path open = fs::read_symlink(e.path(), ec);
        if (!ec && open.parent_path() == folder && open.filename().string().starts_with(".pacer-save."))
            ::flock(std::stoi(e.path().filename().string()), LOCK_UN);
    }
}

// One byte through a pipe, with a deadline; false when none came.
bool awaitByte(int fd) {
    pollfd wait{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&wait, 1, 30000) == 1 && ::read(fd, &byte, 1) == 1;
}

// Two programs on two machines save into one folder they share, whose locks
// stay on each machine (a network folder without shared locks, and without
// unnamed files): one machine's save runs its clean-up while the other's
// save is under way, its file unlocked as far as this machine can see. The
// save under way is left alone and both land whole, whichever machine saves
// first. Each machine is a process of its own with a mark of its own.
TEST_F(FileWrites, SavesOfTwoMachinesIntoOneSharedFolderBothLand) {
    std::string whole = "%PDF-1.3\r\n";
    while (whole.size() < 64 * 1024) whole += "a line of the report of the machine under way\r\n";
    const std::string_view firstHalf = std::string_view(whole).substr(0, whole.size() / 2);
    const std::string_view secondHalf = std::string_view(whole).substr(whole.size() / 2);
    // The machine under way is this process or the child; the other saves
    // meanwhile.
    for (const bool childUnderWay : {true, false}) {
        SCOPED_TRACE(childUnderWay ? "the child's save under way" : "this process's save under way");
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
        const fs::path underWay = dir_ / "under-way.pdf";
        const fs::path meanwhile = dir_ / "meanwhile.pdf";
        file_writes_testing::forceNamedTemporaries(true);
        int toChild[2], toParent[2];
        ASSERT_EQ(::pipe(toChild), 0);
        ASSERT_EQ(::pipe(toParent), 0);
        FileReplacement mine;
        if (!childUnderWay) {
            file_writes_testing::actAsMachine("machineb");
            ASSERT_TRUE(mine.open(underWay));
            ASSERT_TRUE(mine.write(firstHalf));
            keepLocksOnThisMachine(dir_);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            file_writes_testing::actAsMachine("machinea");
            bool ok = false;
            if (childUnderWay) {
                FileReplacement file;
                ok = file.open(underWay) && file.write(firstHalf);
                keepLocksOnThisMachine(dir_);
                (void)!::write(toParent[1], "r", 1);
                ok = awaitByte(toChild[0]) && ok && file.write(secondHalf) && file.commit();
            } else {
                ok = replaceWith(meanwhile, "saved meanwhile");
            }
            ::_exit(ok ? 0 : 1);
        }
        if (childUnderWay) {
            ASSERT_TRUE(awaitByte(toParent[0]));
            file_writes_testing::actAsMachine("machineb");
            EXPECT_TRUE(replaceWith(meanwhile, "saved meanwhile"));
            (void)!::write(toChild[1], "g", 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other machine's save failed";
        if (!childUnderWay) {
            ASSERT_TRUE(mine.write(secondHalf));
            EXPECT_TRUE(mine.commit()) << mine.reason();
        }
        for (const int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
        file_writes_testing::actAsMachine("");
        file_writes_testing::forceNamedTemporaries(false);
        EXPECT_EQ(textOf(underWay), whole);
        EXPECT_EQ(textOf(meanwhile), "saved meanwhile");
        EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"meanwhile.pdf", "under-way.pdf"}));
    }
}

// A save whose temporary file another program removed before it took the
// target's place fails, and says so by that file's name rather than with
// words that seem to speak of the target; the older file stays.
TEST_F(FileWrites, ASaveWhoseTemporaryFileWasRemovedSaysSo) {
    using file_writes_testing::Moment;
    const fs::path target = dir_ / "r0.pdf";
    writeBytes(target, {'o', 'l', 'd'});
    file_writes_testing::forceNamedTemporaries(true);
    std::string removed;
    file_writes_testing::watchReplacements([&](Moment m, std::uintmax_t) {
        if (m != Moment::Whole) return;
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (!e.path().filename().string().starts_with(".pacer-save.")) continue;
            removed = e.path().filename().string();
            fs::remove(e.path());
        }
    });
    FileReplacement file;
    ASSERT_TRUE(file.open(target));
    ASSERT_TRUE(file.write(std::string_view("the new report")));
    EXPECT_FALSE(file.commit());
    file_writes_testing::watchReplacements({});
    file_writes_testing::forceNamedTemporaries(false);
    ASSERT_FALSE(removed.empty());
    EXPECT_NE(file.reason().find(removed), std::string::npos) << file.reason();
    EXPECT_NE(file.reason().find("removed"), std::string::npos) << file.reason();
    EXPECT_EQ(textOf(target), "old");
    EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"r0.pdf"});
}

// A folder whose path is near the system's limit takes every name that fits
// there (a target path of 4,086 characters): the temporary file's name beside
// it never makes the save fail, new or over an older file, as a document or
// as patient data.
TEST_F(FileWrites, AFolderPathNearTheSystemsLimitTakesEveryNameThatFits) {
    const std::string name = "r.pdf";
    const std::size_t folderLength = 4086 - 1 - name.size();
    fs::path folder = dir_;
    std::size_t left = folderLength - folder.string().size();  // each component with its slash
    for (; left > 402; left -= 201) folder /= std::string(200, 'd');
    folder /= std::string((left - 2) / 2, 'e');
    folder /= std::string(left - 2 - (left - 2) / 2, 'f');
    fs::create_directories(folder);
    const fs::path target = folder / name;
    ASSERT_EQ(target.string().size(), 4086u);
    for (const bool named : {false, true}) {
        file_writes_testing::forceNamedTemporaries(named);
        for (const NewFileAccess access : {NewFileAccess::Default, NewFileAccess::OwnerOnly}) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") +
                         (access == NewFileAccess::OwnerOnly ? ", owner only" : ", default"));
            for (const char* text : {"the first report", "the report over it"}) {
                FileReplacement file;
                ASSERT_TRUE(file.open(target, access)) << file.reason();
                ASSERT_TRUE(file.write(std::string_view(text)));
                ASSERT_TRUE(file.commit()) << file.reason();
                EXPECT_EQ(textOf(target), text);
            }
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{name});
            fs::remove(target);
        }
    }
    file_writes_testing::forceNamedTemporaries(false);
}

}  // namespace
