// The record of a temporary program on disk: written and read back whole;
// anything cut short, damaged or out of range is refused with a reason,
// never taken for a record; the file is its owner's alone and replaced whole;
// a record that cannot be written says why and leaves none; a damaged one is
// set aside under a name of its own, or, when it cannot be moved, told once.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../gui/unchangeable_path.h"
#include "file_size_limit.h"
#include "services/temporary_record_format.h"

using namespace services;

namespace {

const StoredTempRecord kRecord{28, {28, 0x5C, 0xFF}, "150 BPM"};

TempRecordRead decodeText(const std::string& text) {
    return decodeTempRecord(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

TEST(TemporaryRecordFormat, WrittenAndReadBackWhole) {
    const std::string text = encodeTempRecord(kRecord);
    EXPECT_EQ(text.substr(0, text.rfind("check ")),
              "TEMPORARY PROGRAM 1\nmodel 28\ncode 28\nserial 23807\nrate 150 BPM\n");
    const TempRecordRead read = decodeText(text);
    ASSERT_TRUE(read.record.has_value()) << read.damage;
    EXPECT_EQ(*read.record, kRecord);
    EXPECT_EQ(read.records, std::vector{kRecord});
    EXPECT_TRUE(read.damage.empty());
    // A record of one program is written as ever: one a run of an earlier
    // version left is read as it was written.
    EXPECT_EQ(encodeTempRecords(std::vector{kRecord}), text);

    // Several programs, oldest first, under one check line.
    const StoredTempRecord away{11, {11, 0x03, 0x09}, "70 BPM"};
    const std::string two = encodeTempRecords(std::vector{away, kRecord});
    EXPECT_EQ(two.substr(0, two.rfind("check ")),
              "TEMPORARY PROGRAM 1\nmodel 11\ncode 11\nserial 777\nrate 70 BPM\n"
              "model 28\ncode 28\nserial 23807\nrate 150 BPM\n");
    const TempRecordRead both = decodeText(two);
    ASSERT_TRUE(both.record.has_value()) << both.damage;
    EXPECT_EQ(both.records, (std::vector{away, kRecord}));
    EXPECT_EQ(*both.record, away);
}

// The moment a program started names it: written with it, read back whole,
// beside programs that name none (as an earlier version wrote them); a
// moment out of range is damage.
TEST(TemporaryRecordFormat, TheMomentOfItsStartNamesTheProgram) {
    StoredTempRecord named = kRecord;
    named.since = LogClock{2026, 12, 18, 8, 51, 49};
    const std::string text = encodeTempRecord(named);
    EXPECT_EQ(text.substr(0, text.rfind("check ")),
              "TEMPORARY PROGRAM 1\nmodel 28\ncode 28\nserial 23807\nrate 150 BPM\nstarted 2026-12-18 08:51:49\n");
    const TempRecordRead read = decodeText(text);
    ASSERT_TRUE(read.record.has_value()) << read.damage;
    EXPECT_EQ(*read.record, named);
    EXPECT_FALSE(*read.record == kRecord);  // naming no moment is not naming this one

    const StoredTempRecord away{11, {11, 0x03, 0x09}, "70 BPM"};
    for (const std::vector<StoredTempRecord>& programs :
         {std::vector{away, named}, std::vector{named, away}, std::vector{named, named}}) {
        const TempRecordRead both = decodeText(encodeTempRecords(programs));
        EXPECT_EQ(both.records, programs) << both.damage;
    }
    for (const LogClock& odd : {LogClock{2026, 13, 18, 8, 51, 49}, LogClock{2026, 12, 18, 24, 0, 0},
                                LogClock{2026, 12, 0, 8, 51, 49}}) {
        StoredTempRecord wrong = kRecord;
        wrong.since = odd;
        const TempRecordRead refused = decodeText(encodeTempRecord(wrong));
        EXPECT_FALSE(refused.record.has_value());
        EXPECT_EQ(refused.damage, "a field of it is out of range");
    }
}

TEST(TemporaryRecordFormat, AnythingButASoundRecordIsRefusedWithAReason) {
    const std::string good = encodeTempRecord(kRecord);
    std::string flipped = good;
    flipped[good.find("23807")] = '4';  // a serial changed by a bit of damage
    std::string badCheck = good;
    badCheck[badCheck.size() - 2] = badCheck[badCheck.size() - 2] == '0' ? '1' : '0';
    const struct {
        const char* name;
        std::string text;
        const char* damage;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"cut short", good.substr(0, good.find("serial") + 3), "it is cut short"},
        {"cut at a line end", good.substr(0, good.find("serial")), "it does not have the lines of a record"},
        {"without its last line end", good.substr(0, good.size() - 1), "it is cut short"},
        {"a field damaged", flipped, "its check does not match"},
        {"check damaged", badCheck, "its check does not match"},
        {"no check line", good.substr(0, good.rfind("check ")), "it does not have the lines of a record"},
        {"too long", good + std::string(kStoredTempRecordMaxBytes, 'x') + "\n", "it is too long"},
        {"another file", "hello\nworld\n", "it does not have the lines of a record"},
        {"a program's lines cut", good.substr(0, good.rfind("check ")) + "model 11\n" + good.substr(good.rfind("check ")),
         "it does not have the lines of a record"},
        {"too many programs",
         [] {
             std::vector<StoredTempRecord> many(kStoredTempRecordsMax + 1, kRecord);
             return encodeTempRecords(many);
         }(),
         "it does not have the lines of a record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempRecordRead read = decodeText(c.text);
        EXPECT_FALSE(read.record.has_value());
        EXPECT_EQ(read.damage, c.damage);
    }
    // Fields out of range, with a check that matches them: the writer never writes these.
    for (const auto& [model, serial] : {std::pair{0, 23807}, std::pair{300, 23807}, std::pair{28, 65535}}) {
        SCOPED_TRACE(std::to_string(model) + " " + std::to_string(serial));
        StoredTempRecord odd = kRecord;
        odd.modelCode = static_cast<std::int16_t>(model);
        odd.pacer.serHi = static_cast<std::uint8_t>(serial / 256);
        odd.pacer.serLo = static_cast<std::uint8_t>(serial % 256);
        const TempRecordRead read = decodeText(encodeTempRecord(odd));
        EXPECT_FALSE(read.record.has_value());
        EXPECT_EQ(read.damage, "a field of it is out of range");
    }
}

TEST(TemporaryRecordFormat, TheFileIsItsOwnersAloneAndReplacedWhole) {
    std::string pattern = (std::filesystem::temp_directory_path() / "temporary_record_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::filesystem::path path = dir / tempRecordFileName("ws1");
    EXPECT_EQ(readTempRecordFile(path).state, TempRecordFile::State::None);

    std::string reason;
    ASSERT_TRUE(writeTempRecordFile(path, kRecord, reason)) << reason;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const TempRecordFile read = readTempRecordFile(path);
    ASSERT_EQ(read.state, TempRecordFile::State::Sound);
    EXPECT_EQ(read.record, kRecord);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));

    // A damaged file is told as such, and set aside under its own name.
    { std::ofstream(path, std::ios::trunc) << "TEMPORARY PROGRAM 1\nmodel 2"; }
    const TempRecordFile damaged = readTempRecordFile(path);
    EXPECT_EQ(damaged.state, TempRecordFile::State::Damaged);
    EXPECT_EQ(damaged.damage, "it is cut short");
    const std::filesystem::path aside = setDamagedRecordAside(path).keptAs;
    EXPECT_EQ(aside, path.string() + ".damaged");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(readTempRecordFile(path).state, TempRecordFile::State::None);

    ASSERT_TRUE(writeTempRecordFile(path, kRecord, reason));
    EXPECT_TRUE(removeRecordFile(path));
    EXPECT_EQ(readTempRecordFile(path).state, TempRecordFile::State::None);
    std::filesystem::remove_all(dir);
}

namespace {

std::filesystem::path freshFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "temporary_record_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

// The record cannot be written (the folder is read-only to the program, the
// disk is full, a folder stands where its new file goes): false, with the
// file that failed and the system's words, and no record left behind.
TEST(TemporaryRecordFormat, ARecordThatCannotBeWrittenLeavesNoneAndSaysWhy) {
    const std::filesystem::path dir = freshFolder();
    ASSERT_FALSE(dir.empty());
    const std::filesystem::path path = dir / tempRecordFileName("ws1");
    const std::string fresh = tempRecordFileName("ws1") + ".new: ";
    {
        const Unchangeable readOnly(dir);
        ASSERT_TRUE(readOnly.ok());
        std::string reason;
        EXPECT_FALSE(writeTempRecordFile(path, kRecord, reason));
        EXPECT_EQ(reason.rfind(fresh, 0), 0u) << reason;
    }
    {
        std::filesystem::create_directory(path.string() + ".new");
        std::string reason;
        EXPECT_FALSE(writeTempRecordFile(path, kRecord, reason));
        EXPECT_EQ(reason, fresh + std::strerror(EEXIST));
        std::filesystem::remove(path.string() + ".new");
    }
    {
        const auto child = filelimit::writeWithSizeLimit(16, [&] {
            std::string reason;
            const bool ok = writeTempRecordFile(path, kRecord, reason);
            return filelimit::ChildWrite{ok, reason};
        });
        ASSERT_TRUE(child.has_value());
        EXPECT_FALSE(child->ok);
        EXPECT_EQ(child->error, fresh + std::strerror(EFBIG));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
    std::filesystem::remove_all(dir);
}

// A damaged record is set aside as `.damaged`, or under the first free name
// after it: an earlier one, file or folder, is never replaced and keeps its
// bytes; a record that is a folder is set aside as well.
TEST(TemporaryRecordFormat, ADamagedRecordIsSetAsideUnderANameOfItsOwn) {
    const struct {
        const char* name;
        std::vector<std::string> earlier;  // set aside before, by their suffixes
        bool recordIsFolder;
        std::string keptAs;
    } cases[] = {
        {"first", {}, false, ".damaged"},
        {"one before", {".damaged"}, false, ".damaged.2"},
        {"two before", {".damaged", ".damaged.2"}, false, ".damaged.3"},
        {"a free name between", {".damaged", ".damaged.3"}, false, ".damaged.2"},
        {"a folder beside an earlier file", {".damaged"}, true, ".damaged.2"},
        {"a file beside an earlier folder", {".damaged/"}, false, ".damaged.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = freshFolder();
        ASSERT_FALSE(dir.empty());
        const std::filesystem::path path = dir / tempRecordFileName("ws1");
        for (const std::string& suffix : c.earlier) {
            if (suffix.back() == '/') {
                std::filesystem::create_directories(path.string() + suffix + "inside");
            } else {
                std::ofstream(path.string() + suffix) << "earlier " << suffix;
            }
        }
        if (c.recordIsFolder) {
            std::filesystem::create_directories(path / "inside");
        } else {
            std::ofstream(path) << "TEMPORARY PROGRAM 1\nmodel";
        }
        ASSERT_EQ(readTempRecordFile(path).state, TempRecordFile::State::Damaged);

        const DamagedRecordAside aside = setDamagedRecordAside(path);
        EXPECT_EQ(aside.keptAs, path.string() + c.keptAs);
        EXPECT_TRUE(aside.whyNotMoved.empty()) << aside.whyNotMoved;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        if (c.recordIsFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(aside.keptAs / "inside"));
        } else {
            EXPECT_EQ(contentOf(aside.keptAs), "TEMPORARY PROGRAM 1\nmodel");
        }
        for (const std::string& suffix : c.earlier) {
            if (suffix.back() == '/') {
                EXPECT_TRUE(std::filesystem::is_directory(path.string() + suffix + "inside")) << suffix;
            } else {
                EXPECT_EQ(contentOf(path.string() + suffix), "earlier " + suffix);
            }
        }
        std::filesystem::remove_all(dir);
    }
}

// A record set aside is among the unseen ones until the clinician has seen
// its notice, beside an earlier one still unseen; a note whose record went
// is dropped, and another workstation's records are none of its own.
TEST(TemporaryRecordFormat, ARecordSetAsideStaysUnseenUntilSeen) {
    const std::filesystem::path dir = freshFolder();
    ASSERT_FALSE(dir.empty());
    const std::filesystem::path path = dir / tempRecordFileName("ws1");
    const std::filesystem::path other = dir / tempRecordFileName("ws10");
    std::ofstream(path) << "damaged once";
    const std::filesystem::path first = setDamagedRecordAside(path).keptAs;
    std::ofstream(path) << "damaged again";
    const std::filesystem::path second = setDamagedRecordAside(path).keptAs;
    std::ofstream(other) << "another workstation's";
    ASSERT_FALSE(setDamagedRecordAside(other).keptAs.empty());
    EXPECT_EQ(unseenDamagedRecords(path), (std::vector{first, second}));

    damagedRecordSeen(first);
    EXPECT_EQ(unseenDamagedRecords(path), std::vector{second});
    std::filesystem::remove(second);
    EXPECT_TRUE(unseenDamagedRecords(path).empty());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{first.filename().string(), tempRecordFileName("ws10") + ".damaged",
                                              tempRecordFileName("ws10") + ".damaged.unseen"}));
    std::filesystem::remove_all(dir);
}

// A damaged record that cannot be moved stays where it is. Noted as told,
// the same file is not told again; a changed file is. Where nothing can be
// written in the folder the note cannot be kept, and the file is told again.
TEST(TemporaryRecordFormat, ADamagedRecordThatCannotBeMovedIsToldOnce) {
    const std::filesystem::path dir = freshFolder();
    ASSERT_FALSE(dir.empty());
    const std::filesystem::path path = dir / tempRecordFileName("ws1");
    std::ofstream(path) << "damaged";
    {
        const Unchangeable readOnly(dir);
        ASSERT_TRUE(readOnly.ok());
        for (int start = 0; start < 2; ++start) {
            const DamagedRecordAside aside = setDamagedRecordAside(path);
            EXPECT_TRUE(aside.keptAs.empty());
            EXPECT_FALSE(aside.whyNotMoved.empty());
            EXPECT_FALSE(aside.toldBefore) << "start " << start;
            EXPECT_FALSE(noteUnmovedRecordTold(path));
        }
    }
    if (Unchangeable::filesToo()) {
        std::optional<Unchangeable> unmovable(std::in_place, path);
        ASSERT_TRUE(unmovable->ok());
        const DamagedRecordAside aside = setDamagedRecordAside(path);
        EXPECT_TRUE(aside.keptAs.empty());
        EXPECT_EQ(aside.whyNotMoved, std::strerror(EPERM));
        EXPECT_FALSE(aside.toldBefore);
        EXPECT_TRUE(noteUnmovedRecordTold(path));
        EXPECT_TRUE(setDamagedRecordAside(path).toldBefore);
        // Changed since it was told: told again.
        unmovable.reset();
        std::ofstream(path, std::ios::app) << " more";
        unmovable.emplace(path);
        EXPECT_FALSE(setDamagedRecordAside(path).toldBefore);
    }
    // Once movable it is set aside, and the note goes with it.
    const DamagedRecordAside moved = setDamagedRecordAside(path);
    EXPECT_EQ(moved.keptAs, path.string() + ".damaged");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".reported"));
    std::filesystem::remove_all(dir);
}

// A record kept before records named their workstation is taken by the
// workstation that finds it while it has none of its own: moved as it is
// (sound or damaged, a folder, a link: what it is is judged afterwards),
// the note that it was told going with it. A workstation with a record of
// its own leaves it for a later start; one that cannot be moved stays.
TEST(TemporaryRecordFormat, ARecordNamingNoWorkstationIsTakenByOneWithoutARecord) {
    enum class Kind : std::uint8_t { None, Sound, Damaged, Folder, Link };
    const std::string sound = encodeTempRecord(kRecord);
    const StoredTempRecord ownRecord{25, {25, 0x0D, 0x3D}, "60 BPM"};
    const struct {
        const char* name;
        Kind unnamed;
        bool ownStands;  // the workstation's own record is there
        bool toldNote;   // a note beside the unnamed one that it was told
        UnnamedTempRecord outcome;
    } cases[] = {
        {"sound", Kind::Sound, false, false, UnnamedTempRecord::Taken},
        {"damaged, told before", Kind::Damaged, false, true, UnnamedTempRecord::Taken},
        {"a folder", Kind::Folder, false, false, UnnamedTempRecord::Taken},
        {"a link", Kind::Link, false, false, UnnamedTempRecord::Taken},
        {"own record stands", Kind::Sound, true, false, UnnamedTempRecord::OwnStands},
        {"none, a note left", Kind::None, false, true, UnnamedTempRecord::None},
        {"none, own record stands", Kind::None, true, false, UnnamedTempRecord::OwnStands},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = freshFolder();
        ASSERT_FALSE(dir.empty());
        const std::filesystem::path unnamed = dir / kUnnamedTempRecordFileName;
        const std::filesystem::path own = dir / tempRecordFileName("ws1");
        const std::filesystem::path target = dir / "elsewhere";
        std::ofstream(target) << "elsewhere";
        switch (c.unnamed) {
            case Kind::None:
                break;
            case Kind::Sound:
                std::ofstream(unnamed) << sound;
                break;
            case Kind::Damaged:
                std::ofstream(unnamed) << "TEMPORARY PROGRAM 1\nmodel";
                break;
            case Kind::Folder:
                std::filesystem::create_directories(unnamed / "inside");
                break;
            case Kind::Link:
                std::filesystem::create_symlink(target, unnamed);
                break;
        }
        if (c.toldNote) std::ofstream(unnamed.string() + ".reported") << "noted";
        std::string reason;
        if (c.ownStands) {
            ASSERT_TRUE(writeTempRecordFile(own, ownRecord, reason)) << reason;
        }

        EXPECT_EQ(takeUnnamedTempRecord(unnamed, own), c.outcome);
        EXPECT_EQ(contentOf(target), "elsewhere");
        if (c.ownStands) {
            EXPECT_EQ(readTempRecordFile(own).record, ownRecord);
            EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(unnamed)), c.unnamed != Kind::None);
            std::filesystem::remove_all(dir);
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(unnamed)));
        EXPECT_FALSE(std::filesystem::exists(unnamed.string() + ".reported"));
        const auto status = std::filesystem::symlink_status(own);
        switch (c.unnamed) {
            case Kind::None:
                EXPECT_FALSE(std::filesystem::exists(status));
                break;
            case Kind::Sound:
                EXPECT_EQ(readTempRecordFile(own).record, kRecord);
                break;
            case Kind::Damaged:
                EXPECT_EQ(contentOf(own), "TEMPORARY PROGRAM 1\nmodel");
                break;
            case Kind::Folder:
                EXPECT_TRUE(std::filesystem::is_directory(own / "inside"));
                break;
            case Kind::Link:
                EXPECT_TRUE(std::filesystem::is_symlink(status));
                EXPECT_EQ(readTempRecordFile(own).state, TempRecordFile::State::Damaged);
                break;
        }
        std::filesystem::remove_all(dir);
    }

    if (!Unchangeable::filesToo()) GTEST_SKIP() << "only root can make a file that cannot be moved";
    const std::filesystem::path dir = freshFolder();
    const std::filesystem::path unnamed = dir / kUnnamedTempRecordFileName;
    std::ofstream(unnamed) << sound;
    {
        const Unchangeable unmovable(unnamed);
        ASSERT_TRUE(unmovable.ok());
        EXPECT_EQ(takeUnnamedTempRecord(unnamed, dir / tempRecordFileName("ws1")), UnnamedTempRecord::Unmovable);
        EXPECT_EQ(contentOf(unnamed), sound);
        EXPECT_FALSE(std::filesystem::exists(dir / tempRecordFileName("ws1")));
    }
    std::filesystem::remove_all(dir);
}

// Workstations that look for a record naming none at the same moment (each
// a process of its own, let go together): one takes it, the others find it
// gone, and it stands as that one's record alone.
TEST(TemporaryRecordFormat, OfWorkstationsStartingTogetherOneTakesARecordNamingNone) {
    constexpr int kWorkstations = 4;
    constexpr int kRounds = 25;
    const std::string sound = encodeTempRecord(kRecord);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::filesystem::path dir = freshFolder();
        ASSERT_FALSE(dir.empty());
        const std::filesystem::path unnamed = dir / kUnnamedTempRecordFileName;
        std::ofstream(unnamed) << sound;
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int k = 0; k < kWorkstations; ++k) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(start[1]);
                char go = 0;
                (void)!::read(start[0], &go, 1);  // the start: the pipe's other end closed
                const std::filesystem::path own = dir / tempRecordFileName("ws" + std::to_string(k));
                ::_exit(static_cast<int>(takeUnnamedTempRecord(unnamed, own)));
            }
            children.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        int taken = 0;
        int none = 0;
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            const auto outcome = static_cast<UnnamedTempRecord>(WEXITSTATUS(status));
            taken += outcome == UnnamedTempRecord::Taken ? 1 : 0;
            none += outcome == UnnamedTempRecord::None ? 1 : 0;
        }
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(none, kWorkstations - 1);
        int records = 0;
        for (int k = 0; k < kWorkstations; ++k) {
            const std::filesystem::path own = dir / tempRecordFileName("ws" + std::to_string(k));
            if (!std::filesystem::exists(own)) continue;
            ++records;
            EXPECT_EQ(contentOf(own), sound);
        }
        EXPECT_EQ(records, 1);
        EXPECT_FALSE(std::filesystem::exists(unnamed));
        std::filesystem::remove_all(dir);
    }
}
