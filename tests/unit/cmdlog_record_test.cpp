// Byte layouts of the command log entries, the text scrambler and the date
// and time stamp, against bytes written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_record.h"

namespace {

// The stored key; stored logs depend on it never changing.
constexpr std::uint8_t kKey = 0xA1;

std::vector<std::uint8_t> scrambledField(const std::string& plain, std::size_t width) {
    std::vector<std::uint8_t> out(width, 0x20);
    for (std::size_t i = 0; i < plain.size() && i < width; ++i) out[i] = static_cast<std::uint8_t>(plain[i]) ^ kKey;
    return out;
}

std::vector<std::uint8_t> paraImage() {
    std::vector<std::uint8_t> img(151);
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return img;
}

TEST(CmdLogRecord, OlderEntryPutsEveryFieldAtItsOffset) {
    const auto img = paraImage();
    const std::string text = "Interrogation OK\r05/03/24-3:7:9 PM";
    CmdLogRec rec;
    storeTextField(rec.Text, scrambleText(text));
    copyImageToEntry(rec, img);
    storeTextField(rec.Cnt[0], scrambleText("12345"));
    storeTextField(rec.Cnt[8], scrambleText("7"));
    rec.RecType = LogRecType::Statistics;

    const auto bytes = rec.bytes();
    ASSERT_EQ(bytes.size(), 149u);
    const auto expText = scrambledField(text, 60);
    EXPECT_TRUE(std::equal(expText.begin(), expText.end(), bytes.begin()));
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(bytes[60 + i], img[19 + i]) << "para byte " << i;
    const auto c0 = scrambledField("12345", 8);
    const auto c8 = scrambledField("7", 8);
    EXPECT_TRUE(std::equal(c0.begin(), c0.end(), bytes.begin() + 76));
    EXPECT_TRUE(std::equal(c8.begin(), c8.end(), bytes.begin() + 140));
    EXPECT_EQ(bytes[148], 9);

    const auto back = CmdLogRec::fromBytes(bytes);
    EXPECT_EQ(back.bytes(), bytes);
    EXPECT_EQ(entryText(bytes), text);
}

TEST(CmdLogRecord, NewerEntryHoldsTheImageFrom60AndTypeAt188) {
    const auto img = paraImage();
    CmdLogRecN rec;
    storeTextField(rec.Text, scrambleText("Programming OK\r05/03/24-15:7:9"));
    copyImageToEntryNewer(rec, img);
    rec.RecType = LogRecType::StatPageFirst + 2;
    const auto bytes = rec.bytes();
    ASSERT_EQ(bytes.size(), 189u);
    for (std::size_t i = 0; i < 128; ++i) ASSERT_EQ(bytes[60 + i], img[19 + i]) << "data byte " << i;
    EXPECT_EQ(bytes[188], 63);
    EXPECT_EQ(CmdLogRecN::fromBytes(bytes).bytes(), bytes);
}

TEST(CmdLogRecord, ShortImageAndTruncatedRecordReadAsZero) {
    const std::vector<std::uint8_t> shortImage(25, 0xEE);  // bytes 19 to 24 only
    CmdLogRecN rec;
    copyImageToEntryNewer(rec, shortImage);
    EXPECT_EQ(rec.Data[5], 0xEE);
    EXPECT_EQ(rec.Data[6], 0);
    EXPECT_EQ(rec.Data[127], 0);

    const std::vector<std::uint8_t> cut(70, 0x41);
    const auto older = CmdLogRec::fromBytes(cut);
    EXPECT_EQ(older.Para[9], 0x41);
    EXPECT_EQ(older.Para[10], 0);
    EXPECT_EQ(older.RecType, 0);
    EXPECT_EQ(CmdLogHeader::fromBytes(std::vector<std::uint8_t>{7}), (CmdLogHeader{7, 0, 0}));
}

TEST(CmdLogRecord, HeaderComesFromImageBytes7To9) {
    auto img = paraImage();
    img[7] = 28;
    img[8] = 0x04;
    img[9] = 0xD2;
    const auto head = headerOfImage(img);
    EXPECT_EQ(head, (CmdLogHeader{28, 0x04, 0xD2}));
    EXPECT_EQ(head.serial(), 1234);
    EXPECT_EQ(headerOfImage(std::vector<std::uint8_t>{}), (CmdLogHeader{0, 0, 0}));
}

TEST(CmdLogRecord, TextFieldIsPaddedAndCutAt60) {
    struct Case {
        std::string plain;
        std::string readBack;
    };
    const std::string seventy(70, 'x');
    const std::vector<Case> cases = {
        {"", ""},
        {"  Marker On OK  ", "Marker On OK"},
        {seventy, seventy.substr(0, 60)},
        {"Programming OK\r05/03/24-3:7:9 PM", "Programming OK\r05/03/24-3:7:9 PM"},
    };
    for (const auto& c : cases) {
        CmdLogRec rec;
        storeTextField(rec.Text, scrambleText(c.plain));
        EXPECT_EQ(entryText(rec.bytes()), c.readBack) << c.plain;
    }
    CmdLogRec empty;
    storeTextField(empty.Text, scrambleText(""));
    EXPECT_EQ(fieldText(empty.Text), std::string(60, ' '));
}

TEST(CmdLogRecord, ScramblerRoundTripsEveryPrintableLatin1Character) {
    std::string all;
    for (int c = 0x20; c <= 0x7E; ++c) all += static_cast<char>(c);
    for (int c = 0xA0; c <= 0xFF; ++c) all += static_cast<char>(c);
    // Every character alone (first and last at once), and all of them in a row.
    for (char c : all) {
        const std::string one(1, c);
        EXPECT_EQ(unscrambleText(scrambleText(one)), c == ' ' ? "" : one) << int(static_cast<unsigned char>(c));
        EXPECT_EQ(unscrambleText(scrambleText(" a" + one + "b ")), "a" + one + "b");
    }
    EXPECT_EQ(unscrambleText(scrambleText(all)), all.substr(1));
    // Also after a trip through a padded field.
    CmdLogRec rec;
    const std::string mixed = "\xe9t\xe9 \xff~!" + std::string("\r01/01/24-0:0:0");
    storeTextField(rec.Text, scrambleText(mixed));
    EXPECT_EQ(entryText(rec.bytes()), mixed);
}

TEST(CmdLogRecord, ScramblerXorsWithTheKey) {
    EXPECT_EQ(scrambleText("A"), std::string(1, static_cast<char>('A' ^ kKey)));
    EXPECT_EQ(scrambleText(std::string(1, static_cast<char>(kKey))), std::string(1, '\0'));
    EXPECT_EQ(scrambleText("  AB "), scrambleText("AB"));
}

TEST(CmdLogRecord, DateStamps) {
    struct Case {
        LogClock when;
        bool hours24;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{2024, 3, 5, 15, 7, 9}, false, "05/03/24-3:7:9 PM"},
        {{2024, 3, 5, 15, 7, 9}, true, "05/03/24-15:7:9"},
        {{2009, 12, 31, 0, 0, 0}, false, "31/12/09-12:0:0 AM"},
        {{2009, 12, 31, 0, 0, 0}, true, "31/12/09-0:0:0"},
        {{2030, 1, 1, 12, 59, 59}, false, "01/01/30-12:59:59 PM"},
        {{2030, 1, 1, 11, 10, 5}, false, "01/01/30-11:10:5 AM"},
    };
    for (const auto& c : cases) EXPECT_EQ(logStamp(c.when, c.hours24), c.expected);
    EXPECT_EQ(stampLogMsg("T", {2024, 3, 5, 15, 7, 9}, false), "T\r05/03/24-3:7:9 PM");
}

TEST(CmdLogRecord, EntryKinds) {
    for (int t = 0; t < 256; ++t) {
        EXPECT_EQ(isParameterEntry(static_cast<std::uint8_t>(t)), t == 1 || t == 2 || t == 8) << t;
        EXPECT_EQ(isStatisticsPage(static_cast<std::uint8_t>(t)), t >= 61 && t <= 66) << t;
    }
}

}  // namespace
