// The record of a temporary program on disk: written and read back whole;
// anything cut short, damaged or out of range is refused with a reason,
// never taken for a record; the file is its owner's alone and replaced whole.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    EXPECT_TRUE(read.damage.empty());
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
        {"too long", good + std::string(300, 'x') + "\n", "it is too long"},
        {"another file", "hello\nworld\n", "it does not have the lines of a record"},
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
    const std::filesystem::path path = dir / kTempRecordFileName;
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
    const std::filesystem::path aside = setDamagedTempRecordAside(path);
    EXPECT_EQ(aside, path.string() + ".damaged");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(readTempRecordFile(path).state, TempRecordFile::State::None);

    ASSERT_TRUE(writeTempRecordFile(path, kRecord, reason));
    EXPECT_TRUE(removeTempRecordFile(path));
    EXPECT_EQ(readTempRecordFile(path).state, TempRecordFile::State::None);
    std::filesystem::remove_all(dir);
}
