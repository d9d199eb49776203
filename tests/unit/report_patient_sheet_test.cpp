#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <sys/stat.h>

#include "file_size_limit.h"
#include "killed_child.h"
#include "platform/file_writes.h"
#include "platform/file_writes_testing.h"
#include "reports/patient_sheet_file.h"

using namespace report;
namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("patient_sheet_test_" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::vector<std::uint8_t> fileBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> slice(const PatientRecord& r, PatientField f) {
    const auto slot = kPatientFieldSlots[static_cast<std::size_t>(f)];
    return {r.begin() + static_cast<long>(slot.offset), r.begin() + static_cast<long>(slot.offset + slot.width)};
}

PatientSheet fullSheet() {
    PatientSheet s;
    s[PatientField::pname] = "Ann";
    s[PatientField::drname] = "Dr. Okafor";
    s[PatientField::hname] = "St. Mary Hospital";
    s[PatientField::ldsrno] = "AL-1234";
    s[PatientField::Vldsrno] = "VL-5678";
    s[PatientField::LVldsrno] = "LV-9";
    s[PatientField::thrimpl] = "0.8";
    s[PatientField::Vthrimpl] = "1.0";
    s[PatientField::LVthrimpl] = "1.2";
    s[PatientField::thr3mnth] = "2.5";
    s[PatientField::Vthr3mnth] = "6.0";
    s[PatientField::LVthr3mnth] = "4";
    s[PatientField::impldt] = "12/04/21";
    s[PatientField::aimp] = "480";
    s[PatientField::vimp] = ">>1500";
    s[PatientField::lvimp] = "NA";
    s[PatientField::txtRemark] = "Follow-up in 6 months";
    return s;
}

}  // namespace

TEST(PatientSheetFile, FieldsTileTheRecordExactly) {
    std::size_t next = 0;
    for (const auto& slot : kPatientFieldSlots) {
        EXPECT_EQ(slot.offset, next);
        next = slot.offset + slot.width;
    }
    EXPECT_EQ(next, kPatientSheetRecLen);
    EXPECT_EQ(kPatientSheetRecLen, 235u);
}

TEST(PatientSheetFile, GoldenRecordOfAKnownSheet) {
    PatientSheet s;
    s[PatientField::pname] = "Ann";
    const PatientRecord r = encodePatientRecord(s);
    // 'A' ^ 0xA1, 'n' ^ 0xA1, 'n' ^ 0xA1, then twelve blanks.
    const std::vector<std::uint8_t> name = {0xE0, 0xCF, 0xCF, 0x20, 0x20, 0x20, 0x20, 0x20,
                                            0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    EXPECT_EQ(slice(r, PatientField::pname), name);
    for (std::size_t i = 15; i < r.size(); ++i) EXPECT_EQ(r[i], 0x20) << i;

    const PatientRecord full = encodePatientRecord(fullSheet());
    // "480" in the atrial impedance field at 163, eight wide.
    EXPECT_EQ(slice(full, PatientField::aimp),
              (std::vector<std::uint8_t>{0x95, 0x99, 0x91, 0x20, 0x20, 0x20, 0x20, 0x20}));
    // "NA" in the six-wide left-ventricular impedance field at 179.
    EXPECT_EQ(slice(full, PatientField::lvimp), (std::vector<std::uint8_t>{0xEF, 0xE0, 0x20, 0x20, 0x20, 0x20}));
    // The last field fills the record to its end.
    EXPECT_EQ(full[185], 'F' ^ 0xA1);
    EXPECT_EQ(full[234], 0x20);
}

TEST(PatientSheetFile, RoundTripKeepsEveryField) {
    const PatientSheet s = fullSheet();
    const PatientRecord r = encodePatientRecord(s);
    const auto back = decodePatientRecord(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
}

TEST(PatientSheetFile, TextsAreTrimmedAndCutToTheirField) {
    PatientSheet s;
    s[PatientField::pname] = "Abcdefghijklmnopqrst";  // 20 characters
    s[PatientField::drname] = "   Dr Who   ";
    s[PatientField::txtRemark] = std::string(80, 'x');
    const auto back = decodePatientRecord(encodePatientRecord(s));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[PatientField::pname], "Abcdefghijklmno");
    EXPECT_EQ((*back)[PatientField::drname], "Dr Who");
    EXPECT_EQ((*back)[PatientField::txtRemark], std::string(50, 'x'));
}

TEST(PatientSheetFile, ACharacterScramblingToABlankSurvivesAtTheStartOnly) {
    // 0x81 ^ 0xA1 is a blank: as the first character it is kept (only the
    // padding on the right is stripped before unscrambling); as the last
    // one it cannot be told from the padding.
    PatientSheet s;
    s[PatientField::pname] =
        "\x81"
        "Bob";
    s[PatientField::drname] = "Eve\x81";
    s[PatientField::hname] = "A\x81Z";
    const PatientRecord r = encodePatientRecord(s);
    EXPECT_EQ(r[0], 0x20);
    const auto back = decodePatientRecord(r);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[PatientField::pname],
              "\x81"
              "Bob");
    EXPECT_EQ((*back)[PatientField::drname], "Eve");
    EXPECT_EQ((*back)[PatientField::hname], "A\x81Z");
}

TEST(PatientSheetFile, ShortEmptyAndOverlongFilesRead) {
    const PatientRecord r = encodePatientRecord(fullSheet());
    EXPECT_FALSE(decodePatientRecord({}));

    // Cut inside the doctor's name: the rest reads as padding.
    const auto cut = decodePatientRecord(std::span(r).first(20));
    ASSERT_TRUE(cut);
    EXPECT_EQ((*cut)[PatientField::pname], "Ann");
    EXPECT_EQ((*cut)[PatientField::drname], "Dr. O");
    EXPECT_EQ((*cut)[PatientField::txtRemark], "");

    std::vector<std::uint8_t> longer(r.begin(), r.end());
    longer.resize(600, 0x5A);
    const auto whole = decodePatientRecord(longer);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, fullSheet());
}

TEST(PatientSheetFile, GarbageBytesGiveFieldsNoWiderThanTheirSlots) {
    std::mt19937 gen(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(gen() % 400));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
        const auto sheet = decodePatientRecord(bytes);
        ASSERT_EQ(sheet.has_value(), !bytes.empty());
        if (!sheet) continue;
        for (std::size_t i = 0; i < kPatientFieldCount; ++i)
            EXPECT_LE(sheet->fields[i].size(), kPatientFieldSlots[i].width);
    }
}

TEST(ReportFileNames, PerModelCodeAndSerial) {
    const fs::path root = "/logs";
    struct Case {
        int model;
        std::uint16_t serial;
        const char* ext;
        const char* expected;
    } cases[] = {
        {16, 512, ".imd", "/logs/Trevane/P512.imd"},     {16, 512, ".PDF", "/logs/Trevane/P512.PDF"},
        {25, 3390, ".imd", "/logs/TrevaneR/3390AM.imd"}, {25, 512, ".imd", "/logs/TrevaneR/512.imd"},
        {25, 3390, ".jpg", "/logs/TrevaneR/3390AM.jpg"}, {21, 77, ".imd", "/logs/DaDeza/T77.imd"},
        {28, 4000, ".imd", "/logs/Halvor/C4000.imd"},    {13, 9, ".imd", "/logs/SobraneR/9AM.imd"},
        {2, 1001, ".imd", "/logs/Trevane/1001.imd"},     {12, 65535, ".imd", "/logs/Halvor/65535.imd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultReportName(root, c.model, c.serial, c.ext), fs::path(c.expected)) << c.model;
        if (std::string_view(c.ext) == ".imd") {
            EXPECT_EQ(patientSheetPath(root, c.model, c.serial), fs::path(c.expected)) << c.model;
        }
    }
}

TEST(ReportFileNames, AnUnidentifiedPacemakerHasNoPatientFile) {
    const fs::path root = "/logs";
    for (int model : {0, 14, 15, 17, 46, -1}) {
        EXPECT_FALSE(patientSheetPath(root, model, 512)) << model;
        EXPECT_EQ(defaultReportName(root, model, 512, ".PDF"), root) << model;
    }
}

TEST(PatientSheetFile, WriteThenReadBackAFile) {
    TempDir dir;
    const auto path = patientSheetPath(dir.path(), 16, 512);
    ASSERT_TRUE(path);
    fs::create_directories(path->parent_path());

    EXPECT_EQ(readPatientSheetFile(*path).status, PatientSheetRead::Status::NoFile);
    ASSERT_TRUE(writePatientSheetFile(*path, fullSheet()).ok);
    const auto bytes = fileBytes(*path);
    const PatientRecord expected = encodePatientRecord(fullSheet());
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(expected.begin(), expected.end()));
    EXPECT_FALSE(fs::exists(fs::path(path->string() + ".tmp")));

    const PatientSheetRead read = readPatientSheetFile(*path);
    EXPECT_EQ(read.status, PatientSheetRead::Status::Read);
    EXPECT_EQ(read.sheet, fullSheet());

    // A later save overwrites the whole record: no bytes of a longer, older
    // file are left behind.
    writeBytes(*path, std::vector<std::uint8_t>(400, 0x41));
    PatientSheet other;
    other[PatientField::pname] = "Bo";
    ASSERT_TRUE(writePatientSheetFile(*path, other).ok);
    EXPECT_EQ(fs::file_size(*path), kPatientSheetRecLen);
    EXPECT_EQ(readPatientSheetFile(*path).sheet, other);
}

// The patient sheet is patient data: saved new or over an older sheet that
// others could read, it is its owner's alone; a sheet that is a symbolic
// link (to another file of the user's, or to a name not there yet) is never
// replaced nor written through: the save fails naming the sheet and why,
// and the other file keeps its bytes.
TEST(PatientSheetFile, TheSheetIsTheOwnersAloneAndNeverWrittenThroughALink) {
    TempDir dir;
    const mode_t mask = ::umask(022);
    const auto path = patientSheetPath(dir.path(), 16, 512);
    ASSERT_TRUE(path);
    fs::create_directories(path->parent_path());
    for (const bool older : {false, true}) {
        if (older) fs::permissions(*path, static_cast<fs::perms>(0644), fs::perm_options::replace);
        ASSERT_TRUE(writePatientSheetFile(*path, fullSheet()).ok);
        struct stat st {};
        ASSERT_EQ(::stat(path->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << (older ? "over an older sheet" : "a new sheet");
    }
    ::umask(mask);

    const std::vector<std::uint8_t> other{'u', 'n', 'r', 'e', 'l', 'a', 't', 'e', 'd'};
    writeBytes(dir.path() / "notes.txt", other);
    for (const fs::path& to : {dir.path() / "notes.txt", dir.path() / "none.imd"}) {
        SCOPED_TRACE(to);
        fs::remove(*path);
        fs::create_symlink(to, *path);
        const PatientSheetWrite w = writePatientSheetFile(*path, fullSheet());
        EXPECT_FALSE(w.ok);
        EXPECT_NE(w.error.find(path->string()), std::string::npos) << w.error;
        EXPECT_NE(w.error.find(kLinkNotWrittenReason), std::string::npos) << w.error;
        EXPECT_TRUE(fs::is_symlink(*path));
    }
    EXPECT_EQ(fileBytes(dir.path() / "notes.txt"), other);
    EXPECT_FALSE(fs::exists(dir.path() / "none.imd"));
}

// A disk that fills up while the sheet is saved: the write is cut short at
// the limit. The sheet on disk stays as it was (or there stays none), no
// temporary file is left, and the next save once writing works is whole.
TEST(PatientSheetFile, AFailedSaveLeavesTheFileAsItWas) {
    TempDir dir;
    PatientSheet other;
    other[PatientField::pname] = "Bo";
    for (const bool hadSheet : {true, false}) {
        for (const std::uintmax_t limit : {std::uintmax_t{0}, std::uintmax_t{100}, kPatientSheetRecLen - 1}) {
            SCOPED_TRACE(std::string(hadSheet ? "saved sheet, " : "no sheet yet, ") + std::to_string(limit));
            const fs::path path = dir.path() / "C512.imd";
            fs::remove(path);
            if (hadSheet) {
                ASSERT_TRUE(writePatientSheetFile(path, fullSheet()).ok);
            }
            const auto before = fileBytes(path);
            const auto failed = filelimit::writeWithSizeLimit(limit, [&] {
                const PatientSheetWrite w = writePatientSheetFile(path, other);
                return filelimit::ChildWrite{w.ok, w.error};
            });
            ASSERT_TRUE(failed.has_value());
            EXPECT_FALSE(failed->ok);
            EXPECT_FALSE(failed->error.empty());
            EXPECT_EQ(fs::exists(path), hadSheet);
            EXPECT_EQ(fileBytes(path), before);
            EXPECT_FALSE(fs::exists(fs::path(path.string() + ".tmp")));

            ASSERT_TRUE(writePatientSheetFile(path, other).ok);
            EXPECT_EQ(readPatientSheetFile(path).sheet, other);
        }
    }
}

// A save of the sheet killed (SIGKILL) once its record is whole on the disk
// but before it takes the older sheet's place, with unnamed and with named
// temporary files (as on a file system without unnamed ones): the older
// sheet stays, nothing beside it is readable by anyone but its owner (with
// unnamed files nothing is there at all), and the next save leaves only the
// sheet. A new sheet is readable by its owner only.
TEST(PatientSheetFile, ASaveKilledPartWayLeavesTheSheetAndNothingPastTheNextSave) {
    TempDir dir;
    const fs::path path = dir.path() / "C512.imd";
    PatientSheet other;
    other[PatientField::pname] = "Bo";
    const auto names = [&] {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(dir.path())) all.push_back(e.path().filename().string());
        return all;
    };
    const auto access = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return static_cast<unsigned>(st.st_mode & 0777);
    };
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        fs::remove(path);
        ASSERT_TRUE(writePatientSheetFile(path, fullSheet()).ok);
        EXPECT_EQ(access(path), 0600u);
        killtest::StoppedChild child([&](const killtest::Stop& stop) {
            file_writes_testing::forceNamedTemporaries(named);
            file_writes_testing::watchReplacements([&](file_writes_testing::Moment m, std::uintmax_t) {
                if (m == file_writes_testing::Moment::Whole) stop();
            });
            writePatientSheetFile(path, other);
        });
        ASSERT_TRUE(child.stopped());
        ASSERT_TRUE(child.kill());
        EXPECT_EQ(readPatientSheetFile(path).sheet, fullSheet());
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(access(e.path()) & 077u, 0u) << e.path().filename() << " is readable by others";
        if (!named) {
            EXPECT_EQ(names(), std::vector<std::string>{"C512.imd"});
        }

        ASSERT_TRUE(writePatientSheetFile(path, other).ok);
        EXPECT_EQ(readPatientSheetFile(path).sheet, other);
        EXPECT_EQ(names(), std::vector<std::string>{"C512.imd"});
    }
}

TEST(PatientSheetFile, EmptyMissingAndUnreadableFiles) {
    TempDir dir;
    const fs::path empty = dir.path() / "empty.imd";
    writeBytes(empty, {});
    EXPECT_EQ(readPatientSheetFile(empty).status, PatientSheetRead::Status::NoFile);

    const fs::path folder = dir.path() / "folder.imd";
    fs::create_directories(folder);
    const auto read = readPatientSheetFile(folder);
    EXPECT_EQ(read.status, PatientSheetRead::Status::Failed);
    EXPECT_FALSE(read.error.empty());

    // A missing folder: the save fails and says so, and leaves nothing behind.
    const fs::path nowhere = dir.path() / "no such folder" / "P1.imd";
    const auto write = writePatientSheetFile(nowhere, fullSheet());
    EXPECT_FALSE(write.ok);
    EXPECT_FALSE(write.error.empty());
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

TEST(PatientSheetOfAPacemaker, AnUnidentifiedPacemakerIsNeitherReadNorSaved) {
    TempDir dir;
    // Another pacemaker's sheet, the one the previous file name pointed at.
    const auto other = patientSheetPath(dir.path(), 16, 512);
    fs::create_directories(other->parent_path());
    ASSERT_TRUE(writePatientSheetFile(*other, fullSheet()).ok);
    const auto before = fileBytes(*other);

    PatientSheet typed;
    typed[PatientField::pname] = "Someone Else";
    for (int model : {0, 14, 46}) {
        const PatientSheetLoad load = loadPatientSheet(dir.path(), model, 512);
        EXPECT_EQ(load.status, PatientSheetLoad::Status::Unidentified) << model;
        EXPECT_EQ(load.sheet, PatientSheet{}) << model;
        const PatientSheetSave save = savePatientSheet(dir.path(), model, 512, typed);
        EXPECT_EQ(save.status, PatientSheetSave::Status::Unidentified) << model;
    }
    EXPECT_EQ(fileBytes(*other), before);
    // Nothing was written anywhere under the root but the other pacemaker's file.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST(PatientSheetOfAPacemaker, SaveThenLoadByModelAndSerial) {
    TempDir dir;
    EXPECT_EQ(loadPatientSheet(dir.path(), 25, 3390).status, PatientSheetLoad::Status::NoFile);
    // The family folder is missing: the save fails and says so.
    const PatientSheetSave failed = savePatientSheet(dir.path(), 25, 3390, fullSheet());
    EXPECT_EQ(failed.status, PatientSheetSave::Status::Failed);
    EXPECT_FALSE(failed.error.empty());

    fs::create_directories(dir.path() / "TrevaneR");
    const PatientSheetSave saved = savePatientSheet(dir.path(), 25, 3390, fullSheet());
    EXPECT_EQ(saved.status, PatientSheetSave::Status::Saved);
    EXPECT_EQ(saved.path, dir.path() / "TrevaneR" / "3390AM.imd");
    const PatientSheetLoad load = loadPatientSheet(dir.path(), 25, 3390);
    EXPECT_EQ(load.status, PatientSheetLoad::Status::Read);
    EXPECT_EQ(load.sheet, fullSheet());
    // The earlier series of the same model has a file of its own.
    EXPECT_EQ(loadPatientSheet(dir.path(), 25, 512).status, PatientSheetLoad::Status::NoFile);
}
