// Writing and reading command log files: golden bytes of whole files, the
// header rules, appending at the end, and files cut short or full of garbage.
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

#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_hold.h"
#include "cmdlog/cmdlog_path.h"
#include "cmdlog/cmdlog_record.h"
#include "file_size_limit.h"
#include "platform/file_writes.h"
#include "platform/file_writes_testing.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kKey = 0xA1;

class CmdLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cmdlog_file_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::uint8_t> bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    fs::path dir_;
};

std::vector<std::uint8_t> image(std::uint8_t seed) {
    std::vector<std::uint8_t> img(151);
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<std::uint8_t>(seed + i);
    return img;
}

CmdLogRec olderEntry(const std::string& text, std::uint8_t type, const std::vector<std::uint8_t>& img) {
    CmdLogRec rec;
    storeTextField(rec.Text, scrambleText(text));
    copyImageToEntry(rec, img);
    rec.RecType = type;
    return rec;
}

TEST_F(CmdLogFile, HeaderOnlyLogIsThreeBytes) {
    const auto path = dir_ / "65535AM.iex";
    ASSERT_TRUE(writeLogHeader(path, {25, 255, 255}).ok);
    EXPECT_EQ(bytesOf(path), (std::vector<std::uint8_t>{25, 255, 255}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto read = readLogFile(path, kCmdLogRecLen);
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.exists);
    EXPECT_EQ(read.header, (CmdLogHeader{25, 255, 255}));
    EXPECT_TRUE(read.records.empty());
}

TEST_F(CmdLogFile, OlderLogWithTwoEntriesGoldenBytes) {
    const auto path = dir_ / "C1234.iex";
    const auto img1 = image(10);
    const auto img2 = image(90);
    const std::string t1 = "Interrogation OK\r05/03/24-3:7:9 PM";
    const std::string t2 = "Telemetry Error\r05/03/24-3:8:0 PM";

    auto r1 = appendLogEntry(path, kCmdLogRecLen, olderEntry(t1, 1, img1).bytes(), headerOfImage(img1), {});
    ASSERT_TRUE(r1.ok) << r1.error;
    EXPECT_EQ(r1.recordNo, 2);
    // A refusal leaves the header as it was.
    auto r2 = appendLogEntry(path, kCmdLogRecLen, olderEntry(t2, 0, img2).bytes(), std::nullopt, {99, 99, 99});
    ASSERT_TRUE(r2.ok) << r2.error;
    EXPECT_EQ(r2.recordNo, 3);

    const auto b = bytesOf(path);
    ASSERT_EQ(b.size(), 3u * 149u);
    EXPECT_EQ(b[0], img1[7]);
    EXPECT_EQ(b[1], img1[8]);
    EXPECT_EQ(b[2], img1[9]);
    const struct {
        std::size_t at;
        std::string text;
        const std::vector<std::uint8_t>& img;
        std::uint8_t type;
    } entries[] = {{149, t1, img1, 1}, {298, t2, img2, 0}};
    for (const auto& e : entries) {
        for (std::size_t i = 0; i < 60; ++i) {
            const std::uint8_t want = i < e.text.size() ? static_cast<std::uint8_t>(e.text[i]) ^ kKey : 0x20;
            ASSERT_EQ(b[e.at + i], want) << "text byte " << i << " of entry at " << e.at;
        }
        for (std::size_t i = 0; i < 16; ++i) ASSERT_EQ(b[e.at + 60 + i], e.img[19 + i]);
        EXPECT_EQ(b[e.at + 148], e.type);
    }

    const auto read = readLogFile(path, kCmdLogRecLen);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(entryText(read.records[0]), t1);
    EXPECT_EQ(entryText(read.records[1]), t2);
}

TEST_F(CmdLogFile, NewerEntryIs189BytesWithTheImageAt60) {
    const auto path = dir_ / "T77.iex";
    const auto img = image(3);
    CmdLogRecN rec;
    const std::string text = "Programming OK\r05/03/24-15:7:9";
    storeTextField(rec.Text, scrambleText(text));
    copyImageToEntryNewer(rec, img);
    rec.RecType = 2;
    ASSERT_TRUE(appendLogEntry(path, kCmdLogRecNLen, rec.bytes(), headerOfImage(img), {}).ok);
    const auto b = bytesOf(path);
    ASSERT_EQ(b.size(), 2u * 189u);
    for (std::size_t i = 0; i < 128; ++i) ASSERT_EQ(b[189 + 60 + i], img[19 + i]);
    EXPECT_EQ(b[189 + 188], 2);
    EXPECT_EQ(static_cast<std::uint8_t>(b[189] ^ kKey), 'P');
}

TEST_F(CmdLogFile, NewLogAlwaysGetsItsHeader) {
    // A failure entry as the very first entry: the header names the log's
    // own model and serial instead of being left as a gap of zeros.
    const auto path = dir_ / "3390AM.iex";
    const auto entry = olderEntry("Interrogation Error", 0, image(0)).bytes();
    ASSERT_TRUE(appendLogEntry(path, kCmdLogRecLen, entry, std::nullopt, {25, 0x0D, 0x3E}).ok);
    const auto b = bytesOf(path);
    ASSERT_EQ(b.size(), 2u * 149u);
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.begin() + 3)), (std::vector<std::uint8_t>{25, 0x0D, 0x3E}));
    // The next entry does not touch it.
    ASSERT_TRUE(appendLogEntry(path, kCmdLogRecLen, entry, std::nullopt, {1, 2, 3}).ok);
    EXPECT_EQ(bytesOf(path)[0], 25);
}

CmdLogRecN newerEntry(const std::string& text, std::uint8_t type, const std::vector<std::uint8_t>& img);

// The bytes of one entry of either layout.
std::vector<std::uint8_t> entryOf(std::size_t recLen, const std::string& text, std::uint8_t type, std::uint8_t seed) {
    if (recLen == kCmdLogRecNLen) {
        const auto b = newerEntry(text, type, image(seed)).bytes();
        return {b.begin(), b.end()};
    }
    const auto b = olderEntry(text, type, image(seed)).bytes();
    return {b.begin(), b.end()};
}

// A writer killed inside its append leaves the log ending inside the entry
// (its journal still holds the entry). The listing shows what stands; the
// next append of that entry puts it whole in the torn one's place: the log
// holds it once, after the entries before it, and nothing torn.
TEST_F(CmdLogFile, ATornLastEntryIsReplacedByTheWholeOne) {
    const struct {
        std::size_t recLen;
        std::size_t cut;  // bytes of the entry the killed write left
        std::uint8_t type;
    } cases[] = {
        {kCmdLogRecLen, 30, 2},  {kCmdLogRecLen, 100, 2},  {kCmdLogRecLen, 148, 2},
        {kCmdLogRecLen, 148, 0},  // only its type missing, a type that reads as the missing byte does
        {kCmdLogRecNLen, 30, 2}, {kCmdLogRecNLen, 100, 2}, {kCmdLogRecNLen, 150, 2}, {kCmdLogRecNLen, 188, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recLen << "-byte records cut at " << c.cut << ", type " << int{c.type});
        const auto path = dir_ / ("C" + std::to_string(c.recLen) + "_" + std::to_string(c.cut) + "_" +
                                  std::to_string(c.type) + ".iex");
        const auto first = entryOf(c.recLen, "Interrogation OK:\r05/12/26-8:25:40", 1, 1);
        ASSERT_TRUE(appendLogEntry(path, c.recLen, first, CmdLogHeader{28, 0x5C, 0xFF}, {}).ok);
        const auto torn = entryOf(c.recLen, "Programming OK:\r05/12/26-8:25:41", c.type, 2);
        std::ofstream(path, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(torn.data()), static_cast<std::streamsize>(c.cut));

        const auto before = readLogFile(path, c.recLen);
        ASSERT_EQ(before.records.size(), 2u);
        EXPECT_EQ(entryText(before.records[1]), entryText(torn).substr(0, std::min<std::size_t>(c.cut, kLogTextLen)));

        const auto r = appendLogEntry(path, c.recLen, torn, CmdLogHeader{28, 0x5C, 0xFF}, {});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.recordNo, 3);
        const auto b = bytesOf(path);
        ASSERT_EQ(b.size(), 3 * c.recLen);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), b.begin() + static_cast<long>(c.recLen)));
        EXPECT_TRUE(std::equal(torn.begin(), torn.end(), b.begin() + static_cast<long>(2 * c.recLen)));
        const auto after = readLogFile(path, c.recLen);
        ASSERT_EQ(after.records.size(), 2u);
        EXPECT_EQ(after.records[1], torn);
        // One record at a time reads the same as the whole listing.
        for (long k = 2; k <= 3; ++k) {
            const auto one = readLogRecord(path, c.recLen, k);
            ASSERT_TRUE(one.has_value()) << k;
            EXPECT_EQ(*one, after.records[static_cast<std::size_t>(k - 2)]);
        }
        EXPECT_FALSE(readLogRecord(path, c.recLen, 4).has_value());
        EXPECT_FALSE(readLogRecord(path, c.recLen, 1).has_value());
    }
    EXPECT_FALSE(readLogRecord(dir_ / "none.iex", kCmdLogRecLen, 2).has_value());
}

TEST_F(CmdLogFile, HeaderRewriteKeepsEntries) {
    const auto path = dir_ / "P77.iex";
    const auto entry = olderEntry("Marker On OK", 0, image(4)).bytes();
    ASSERT_TRUE(appendLogEntry(path, kCmdLogRecLen, entry, CmdLogHeader{16, 0, 77}, {}).ok);
    ASSERT_TRUE(writeLogHeader(path, {16, 1, 2}).ok);
    const auto b = bytesOf(path);
    ASSERT_EQ(b.size(), 2u * 149u);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2], 2);
    EXPECT_TRUE(std::equal(entry.begin(), entry.end(), b.begin() + 149));
}

TEST_F(CmdLogFile, FailuresAreReportedNotHidden) {
    const auto entry = olderEntry("x", 0, image(0)).bytes();
    // The folder of the log is missing.
    auto r = appendLogEntry(dir_ / "missing" / "1.iex", kCmdLogRecLen, entry, std::nullopt, {});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("missing"), std::string::npos) << r.error;
    // A folder where the log should be.
    fs::create_directories(dir_ / "2.iex");
    r = appendLogEntry(dir_ / "2.iex", kCmdLogRecLen, entry, std::nullopt, {});
    EXPECT_FALSE(r.ok);
    // A record of the wrong length is refused before anything is written.
    r = appendLogEntry(dir_ / "3.iex", kCmdLogRecNLen, entry, std::nullopt, {});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(dir_ / "3.iex"));
    // A file that cannot be written.
    if (::geteuid() != 0) {
        const auto ro = dir_ / "4.iex";
        writeBytes(ro, {1, 2, 3});
        fs::permissions(ro, fs::perms::owner_read, fs::perm_options::replace);
        r = appendLogEntry(ro, kCmdLogRecLen, entry, std::nullopt, {});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(bytesOf(ro), (std::vector<std::uint8_t>{1, 2, 3}));
    }
}

// A command log that is a symbolic link, to another file of the user's or
// to a name not there yet, is never written through: neither an entry nor
// the header goes into it, the failure names the log and says why, the
// other file keeps its bytes and the link stays.
TEST_F(CmdLogFile, ALogThatIsALinkIsRefusedAndNamed) {
    const auto entry = olderEntry("Interrogation OK", 0, image(0)).bytes();
    const std::vector<std::uint8_t> other{'m', 'y', ' ', 'n', 'o', 't', 'e', 's', ' ', '1', '\n'};
    writeBytes(dir_ / "notes.txt", other);
    fs::create_symlink(dir_ / "notes.txt", dir_ / "C23807.iex");
    fs::create_symlink(dir_ / "none.iex", dir_ / "C1.iex");
    for (const char* name : {"C23807.iex", "C1.iex"}) {
        SCOPED_TRACE(name);
        const fs::path log = dir_ / name;
        const LogWriteResult results[] = {
            appendLogEntry(log, kCmdLogRecLen, entry, CmdLogHeader{28, 0x5C, 0xFF}, {}),
            appendLogEntry(log, kCmdLogRecLen, entry, std::nullopt, {28, 0x5C, 0xFF}),
            writeLogHeader(log, {28, 0x5C, 0xFF}),
        };
        for (const LogWriteResult& r : results) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.reason, kLinkNotWrittenReason);
            EXPECT_NE(r.error.find(log.string()), std::string::npos) << r.error;
            EXPECT_NE(r.error.find(kLinkNotWrittenReason), std::string::npos) << r.error;
        }
        EXPECT_TRUE(fs::is_symlink(log));
    }
    EXPECT_EQ(bytesOf(dir_ / "notes.txt"), other);
    EXPECT_FALSE(fs::exists(dir_ / "none.iex"));
}

CmdLogRecN newerEntry(const std::string& text, std::uint8_t type, const std::vector<std::uint8_t>& img) {
    CmdLogRecN rec;
    storeTextField(rec.Text, scrambleText(text));
    copyImageToEntryNewer(rec, img);
    rec.RecType = type;
    return rec;
}

// A disk that fills up while an entry is appended: the write is cut short
// at the limit. The log stays byte for byte as it was (header included),
// the failure is reported, and once writing works again the next entry is
// whole, of its own type, right after the earlier ones.
TEST_F(CmdLogFile, AFailedAppendLeavesTheFileAsItWas) {
    // Model 28's log of 20 entries is 3969 bytes: the next 189-byte entry
    // crosses the 4096-byte page.
    constexpr std::size_t kEntries = 20;
    const std::size_t whole = (kEntries + 1) * kCmdLogRecNLen;
    struct Case {
        const char* name;
        std::size_t recLen;
        std::size_t cutByCrash;  // bytes of a record a crash left at the end
        std::uintmax_t limit;    // the file may not grow past this length
        bool rewriteHeader;
        std::uint8_t type;
    };
    const Case cases[] = {
        {"no byte fits", kCmdLogRecNLen, 0, whole, true, 1},
        {"cut at the page, 127 bytes fit", kCmdLogRecNLen, 0, 4096, true, 1},
        {"cut at the page, header kept", kCmdLogRecNLen, 0, 4096, false, 2},
        {"cut in the text", kCmdLogRecNLen, 0, whole + 10, true, 2},
        {"one byte short of the type", kCmdLogRecNLen, 0, whole + kCmdLogRecNLen - 1, true, 1},
        {"statistics page cut", kCmdLogRecNLen, 0, 4096, false, 61},
        {"older layout cut", kCmdLogRecLen, 0, (kEntries + 1) * kCmdLogRecLen + 100, true, 9},
        {"crash fragment, cut in the entry over it", kCmdLogRecNLen, 50, whole + 100, true, 1},
        {"crash fragment, one byte short of the type", kCmdLogRecNLen, 50, whole + kCmdLogRecNLen - 1, true, 2},
        {"older crash fragment, cut in the text", kCmdLogRecLen, 120, (kEntries + 1) * kCmdLogRecLen + 40, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool newer = c.recLen == kCmdLogRecNLen;
        const auto path = dir_ / (std::string(c.name) + ".iex");
        auto entry = [&](const std::string& text, std::uint8_t type, std::uint8_t seed) {
            const auto img = image(seed);
            if (newer) {
                const auto b = newerEntry(text, type, img).bytes();
                return std::vector<std::uint8_t>(b.begin(), b.end());
            }
            const auto b = olderEntry(text, type, img).bytes();
            return std::vector<std::uint8_t>(b.begin(), b.end());
        };
        for (std::size_t k = 0; k < kEntries; ++k)
            ASSERT_TRUE(appendLogEntry(path, c.recLen, entry("Marker On OK", 5, static_cast<std::uint8_t>(k)),
                                       CmdLogHeader{28, 4, 210}, {})
                            .ok);
        if (c.cutByCrash != 0) {
            const auto cut = entry("Cut by a crash", 0, 200);
            std::ofstream(path, std::ios::binary | std::ios::app)
                .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(c.cutByCrash));
        }
        const auto before = bytesOf(path);
        const auto listedBefore = readLogFile(path, c.recLen).records;

        const std::string text = c.type == 2 ? "Programming OK\r05/03/24-15:7:9" : "Interrogation OK\r05/03/24-15:7:9";
        const auto lost = entry(text, c.type, 77);
        const std::optional<CmdLogHeader> header =
            c.rewriteHeader ? std::optional<CmdLogHeader>(CmdLogHeader{28, 9, 9}) : std::nullopt;
        const auto failed = filelimit::writeWithSizeLimit(c.limit, [&] {
            const LogWriteResult r = appendLogEntry(path, c.recLen, lost, header, {});
            return filelimit::ChildWrite{r.ok, r.error};
        });
        ASSERT_TRUE(failed.has_value());
        EXPECT_FALSE(failed->ok);
        EXPECT_EQ(failed->error, "Cannot write the log file " + path.string() + ": " + std::strerror(EFBIG));
        const auto left = bytesOf(path);
        EXPECT_EQ(left.size(), before.size());
        if (left != before) {
            ADD_FAILURE() << "the failed append changed the file";
            continue;
        }

        // Space again: the next entry is whole and of its own type, after
        // the whole entries (in the place of a record a crash cut short).
        const auto next = entry(text, c.type, 78);
        const LogWriteResult r = appendLogEntry(path, c.recLen, next, header, {});
        ASSERT_TRUE(r.ok) << r.error;
        const std::size_t slots = before.size() / c.recLen;
        EXPECT_EQ(r.recordNo, static_cast<long>(slots + 1));
        const auto after = bytesOf(path);
        ASSERT_EQ(after.size(), (slots + 1) * c.recLen);
        const std::vector<std::uint8_t> head(after.begin(), after.begin() + 3);
        const std::vector<std::uint8_t> wantHead =
            c.rewriteHeader ? std::vector<std::uint8_t>{28, 9, 9} : std::vector<std::uint8_t>{28, 4, 210};
        EXPECT_EQ(head, wantHead);
        EXPECT_TRUE(std::equal(before.begin() + 3, before.begin() + static_cast<long>(slots * c.recLen),
                               after.begin() + 3));
        EXPECT_TRUE(std::equal(next.begin(), next.end(), after.end() - static_cast<long>(c.recLen)));
        const auto listed = readLogFile(path, c.recLen);
        ASSERT_EQ(listed.records.size(), kEntries + 1);
        EXPECT_TRUE(std::equal(listedBefore.begin(), listedBefore.begin() + kEntries, listed.records.begin()));
        EXPECT_EQ(listed.records.back().back(), c.type);
        EXPECT_EQ(entryText(listed.records.back()), text);
    }
}

// A new log or a header whose write fails leaves no file behind.
TEST_F(CmdLogFile, AFailedFirstWriteLeavesNoLog) {
    const auto entry = newerEntry("Interrogation OK", 1, image(5)).bytes();
    for (const std::uintmax_t limit : {0u, 2u, 3u, 100u, 300u}) {
        SCOPED_TRACE(limit);
        const auto path = dir_ / ("C" + std::to_string(limit) + ".iex");
        const auto failed = filelimit::writeWithSizeLimit(limit, [&] {
            const LogWriteResult r = appendLogEntry(path, kCmdLogRecNLen, entry, CmdLogHeader{28, 0, 1}, {});
            return filelimit::ChildWrite{r.ok, r.error};
        });
        ASSERT_TRUE(failed.has_value());
        EXPECT_FALSE(failed->ok);
        EXPECT_FALSE(fs::exists(path));
    }
    const auto header = dir_ / "H.iex";
    const auto failed = filelimit::writeWithSizeLimit(2, [&] {
        const LogWriteResult r = writeLogHeader(header, {28, 0, 1});
        return filelimit::ChildWrite{r.ok, r.error};
    });
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->ok);
    EXPECT_FALSE(fs::exists(header));
}

TEST_F(CmdLogFile, ReadersSurviveShortAndMissingFiles) {
    const struct {
        std::vector<std::uint8_t> content;
        bool empty;
        CmdLogHeader header;
        std::size_t entries;
    } cases[] = {
        {{}, true, {0, 0, 0}, 0},
        {{28}, false, {28, 0, 0}, 0},
        {{28, 4, 210}, false, {28, 4, 210}, 0},
        {std::vector<std::uint8_t>(150, 0xFF), false, {255, 255, 255}, 1},
        {std::vector<std::uint8_t>(149 * 5 - 1, 0x41), false, {0x41, 0x41, 0x41}, 4},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto path = dir_ / ("f" + std::to_string(n++) + ".iex");
        writeBytes(path, c.content);
        const auto head = readLogHeader(path);
        EXPECT_TRUE(head.ok);
        EXPECT_EQ(head.empty, c.empty);
        EXPECT_EQ(head.header, c.header);
        const auto all = readLogFile(path, kCmdLogRecLen);
        EXPECT_TRUE(all.ok);
        EXPECT_EQ(all.records.size(), c.entries) << c.content.size();
        for (const auto& rec : all.records) EXPECT_EQ(rec.size(), 149u);
    }
    const auto none = readLogFile(dir_ / "nothing.iex", kCmdLogRecLen);
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.exists);
    EXPECT_FALSE(readLogHeader(dir_ / "nothing.iex").exists);
    fs::create_directories(dir_ / "dir.iex");
    EXPECT_FALSE(readLogFile(dir_ / "dir.iex", kCmdLogRecLen).ok);
}

// A hold beside the log that names this very process is this writer's own
// (a removal of it failed, as a network folder's transient error fails one):
// the next entry never waits for it, and the hold goes after that entry. A
// removal that fails is tried again at the next take of any log.
TEST_F(CmdLogFile, ThisWritersOwnHoldNeverMakesItWait) {
    const fs::path log = dir_ / "C1234.iex";
    const fs::path other = dir_ / "C4321.iex";
    const auto append = [](const fs::path& path, const std::string& text) {
        return tryAppendLogEntry(path, kCmdLogRecLen, olderEntry(text, 0, image(1)).bytes(), std::nullopt,
                                 CmdLogHeader{28, 4, 210});
    };
    const auto entries = [](const fs::path& path) { return readLogFile(path, kCmdLogRecLen).records.size(); };

    // Left standing by this process: taken again at once, removed after.
    std::ofstream(logHoldFile(log)) << logHoldText(thisLogWriter());
    const LogWriteResult written = append(log, "after its own hold");
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_FALSE(written.waiting) << "an entry waited for its own writer";
    EXPECT_FALSE(fs::exists(logHoldFile(log)));
    EXPECT_EQ(entries(log), 1u);

    // Its removal fails once: the next entry of that log, or of another, goes
    // at once, and the hold is gone afterwards.
    for (const bool sameLog : {true, false}) {
        SCOPED_TRACE(sameLog ? "the same log" : "another log");
        int fails = 1;
        file_writes_testing::failRenames(
            [&fails](const fs::path& from) { return from.extension() == ".lock" && fails-- > 0 ? EIO : 0; });
        ASSERT_TRUE(append(log, "its hold not removed").ok);
        ASSERT_TRUE(fs::exists(logHoldFile(log)));
        const LogWriteResult next = append(sameLog ? log : other, "the next");
        file_writes_testing::failRenames({});
        EXPECT_TRUE(next.ok) << next.error;
        EXPECT_FALSE(next.waiting) << "an entry waited for its own writer";
        EXPECT_FALSE(fs::exists(logHoldFile(log)));
        EXPECT_FALSE(fs::exists(logHoldFile(other)));
    }
    EXPECT_EQ(entries(log), 4u);
    EXPECT_EQ(entries(other), 1u);
}

TEST(CmdLogEntryCount, CountsEveryStartedRecord) {
    const struct {
        std::uintmax_t size;
        std::size_t len;
        std::size_t count;
        std::size_t whole;
    } cases[] = {{0, 149, 0, 0},   {3, 149, 0, 0},   {149, 149, 0, 0}, {150, 149, 1, 0}, {298, 149, 1, 1},
                 {299, 149, 2, 1}, {447, 149, 2, 2}, {378, 189, 1, 1}, {379, 189, 2, 1}, {100, 0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(logEntryCount(c.size, c.len), c.count) << c.size << "/" << c.len;
        EXPECT_EQ(wholeLogEntries(c.size, c.len), c.whole) << c.size << "/" << c.len;
    }
    EXPECT_FALSE(logEndsInsideEntry(3, 149));
    EXPECT_FALSE(logEndsInsideEntry(149, 149));
    EXPECT_FALSE(logEndsInsideEntry(447, 149));
    EXPECT_TRUE(logEndsInsideEntry(448, 149));
    EXPECT_TRUE(logEndsInsideEntry(446, 149));
    EXPECT_FALSE(logEndsInsideEntry(378, 189));
}

}  // namespace
