/*
 * Checks how an ECG frame becomes a fixed-length log record and how that record reaches the file.
 * Event codes and positions are packed by eventBytes, placed in a record, turned into bytes by
 * toBytes and appended by writeFrameRecord, which advances the caller's record counter only on
 * success. That counter comes from recordCounterStart and has to be carried from one write to the
 * next. Late events are the exception to plain appending, since they also change the record
 * before. The file tests each work in a temporary directory of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ecg/ecg_log_record.h"
#include "ecg/marker_decoder.h"
#include "ecg/record_file.h"
#include "file_size_limit.h"
#include "platform/file_writes.h"

namespace {

// Gives a test its own directory and deletes it with its contents when the test function returns,
// including an early return from a failed ASSERT.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // The random number keeps test processes running at the same time out of each other's
        // files.
        path_ = std::filesystem::temp_directory_path() / ("ecg_log_test_" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    // Only builds the path; nothing is created, so tests can also name files that are meant to be
    // missing.
    std::filesystem::path file(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A file that can't be opened reads as an empty vector, so callers compare sizes or contents
// instead of checking for an error.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

EcgLogRec recordWithSamples(std::uint8_t first) {
    EcgLogRec r;
    // Consecutive values make a shifted or swapped sample visible; they wrap at 256 because of the
    // cast.
    for (std::size_t k = 0; k < r.Samples.size(); ++k) r.Samples[k] = static_cast<std::uint8_t>(first + k);
    return r;
}

}  // namespace

TEST(EcgLogRecord, ByteExactLayouts) {
    EcgLogRec r = recordWithSamples(10);
    // These need to be variables, because eventBytes takes both by reference and may reduce them
    // to the values that are drawn.
    int vEvent = kEventVP;
    long long vPos = 4;
    const EventBytes ev = eventBytes(kEventAP, 2, vEvent, vPos, BivSettings{true, 3, true, false});
    r.AEvent = ev.AEvent;
    r.APos = ev.APos;
    r.VEvent = ev.VEvent;
    r.VPos = ev.VPos;
    setTextField(r.TxtA, "45");
    setTextField(r.TxtV, "12345");  // five digits keep their first four
    const auto bytes = toBytes(r);
    ASSERT_EQ(bytes.size(), 45u);
    // Layout of the 45 bytes: samples at 0 to 32, AEvent 33, APos 34, VEvent 35, VPos 36, then two
    // text fields of four characters at 37 and 41. The first sample is 10, so the last is 10 + 32
    // = 42.
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[32], 42);
    EXPECT_EQ(bytes[33], 3);
    EXPECT_EQ(bytes[34], 2);
    EXPECT_EQ(bytes[35], 0xC4);
    EXPECT_EQ(bytes[36], 0x34);
    // Short text is padded with spaces and long text is cut, so a field has no terminating zero.
    EXPECT_EQ(std::string(bytes.begin() + 37, bytes.end()), "45  1234");

    ThrLogRec t;
    t.Ecg = r;
    setTextField(t.ThrVal, "2.5 Volt");
    const auto thr = toBytes(t);
    // A threshold record is the ECG record unchanged plus a six-character value, 45 + 6 = 51
    // bytes.
    ASSERT_EQ(thr.size(), 51u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), thr.begin()));
    EXPECT_EQ(std::string(thr.begin() + 45, thr.end()), "2.5 Vo");
    setTextField(t.ThrVal, "1.5");
    const auto padded = toBytes(t);
    EXPECT_EQ(std::string(padded.begin() + 45, padded.end()), "1.5   ");

    // Read back, and a truncated record reads as zeros where it ends.
    const ThrLogRec back = thrLogRecFromBytes(thr);
    EXPECT_EQ(toBytes(back), thr);
    const EcgLogRec cut = ecgLogRecFromBytes(std::span(bytes).first(34));
    // The 34 bytes end just after AEvent at offset 33. Fields past the end become zero, so the
    // text holds zero bytes and not the padding spaces.
    EXPECT_EQ(cut.AEvent, 3);
    EXPECT_EQ(cut.VEvent, 0);
    EXPECT_EQ(cut.TxtA[0], '\0');
}

TEST(EcgLogRecord, EventBytesWithAndWithoutBiventricularPacing) {
    struct Case {
        const char* what;
        int vEvent;
        long long vPos;
        BivSettings biv;
        std::uint8_t code, pos;
        int drawnEvent;
        long long drawnPos;
    };
    // With biventricular pacing on, a ventricular code gains 0x80, plus 0x40 and 0x20 for the last
    // two settings, so 4 becomes 0xC4, 0xA4 or 0xE4. The position byte holds the delay index in
    // its upper four bits and the position in the lower four: index 3 and position 4 give 0x34,
    // position 21 keeps 21 - 16 = 5, and index 19 keeps 3. Without pacing or without an event the
    // code is unchanged, and a position above 255 is stored as 255.
    const Case cases[] = {
        {"plain VP", 4, 7, {false, 3, true, true}, 4, 7, 4, 7},
        {"biv, LV first", 4, 4, {true, 3, true, false}, 0xC4, 0x34, 4, 4},
        {"biv, LV only", 4, 4, {true, 3, false, true}, 0xA4, 0x34, 4, 4},
        {"biv, both", 0x84, 4, {true, 1, true, true}, 0xE4, 0x14, 4, 4},
        {"biv, position beyond four bits", 2, 21, {true, 0, false, false}, 0x82, 0x05, 2, 5},
        {"biv, delay index beyond four bits is masked", 4, 4, {true, 19, true, false}, 0xC4, 0x34, 4, 4},
        {"biv, no ventricular event", 0, 9, {true, 3, true, false}, 0, 9, 0, 9},
        {"position beyond a byte", 2, 300, {false, 0, false, false}, 2, 255, 2, 300},
    };
    for (const Case& c : cases) {
        int vEvent = c.vEvent;
        long long vPos = c.vPos;
        const EventBytes ev = eventBytes(1, 5, vEvent, vPos, c.biv);
        EXPECT_EQ(ev.VEvent, c.code) << c.what;
        EXPECT_EQ(ev.VPos, c.pos) << c.what;
        // The caller draws from the reduced values, so 0x84 comes back as 4 and position 21 as 5,
        // while the unpaced 300 is clamped only in the stored byte.
        EXPECT_EQ(vEvent, c.drawnEvent) << c.what;
        EXPECT_EQ(vPos, c.drawnPos) << c.what;
        EXPECT_EQ(ev.AEvent, 1);
        EXPECT_EQ(ev.APos, 5);
    }
}

TEST(EcgLogFile, NewLogStartsAtRecordThree) {
    TempDir dir;
    const auto log = dir.file("p.mex");
    // The counter names the last record used, counted from 1, and is raised by each write.
    // Starting at 2 puts the first frame in record 3.
    std::int64_t recNo = recordCounterStart(log, kEcgLogRecLen);
    EXPECT_EQ(recNo, 2);
    ASSERT_TRUE(writeFrameRecord(log, recNo, toBytes(recordWithSamples(1)), {}));
    ASSERT_TRUE(writeFrameRecord(log, recNo, toBytes(recordWithSamples(2)), {}));
    EXPECT_EQ(recNo, 4);
    const auto bytes = fileBytes(log);
    ASSERT_EQ(bytes.size(), 4 * kEcgLogRecLen);
    // Records 1 and 2 are never written as frames, and the gap has to read as zeros.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 2 * kEcgLogRecLen, [](auto b) { return b == 0; }));
    EXPECT_EQ(bytes[2 * kEcgLogRecLen], 1);
    EXPECT_EQ(bytes[3 * kEcgLogRecLen], 2);
}

TEST(EcgLogFile, CounterFromExistingFile) {
    TempDir dir;
    struct Case {
        std::size_t bytes;
        std::size_t recLen;
        std::int64_t counter;
    };
    // The counter is the number of whole records plus one, but at least 2. 5 * 45 + 20 = 245 bytes
    // hold five whole records and give 6; the 20 spare bytes don't count. 357 bytes give 8 with
    // either record length, as 357 / 45 also rounds down to 7.
    for (const Case& c : {Case{0, 45, 2}, Case{45, 45, 2}, Case{90, 45, 3}, Case{5 * 45 + 20, 45, 6},
                          Case{7 * 51, 51, 8}, Case{7 * 51, 45, 8}}) {
        const auto f = dir.file("c.thx");
        // The temporary stream closes at the end of this statement, so the full size is on disk
        // before the counter is worked out.
        std::ofstream(f, std::ios::binary | std::ios::trunc) << std::string(c.bytes, 'x');
        EXPECT_EQ(recordCounterStart(f, c.recLen), c.counter) << c.bytes << "/" << c.recLen;
    }
    EXPECT_EQ(recordCounterStart(dir.file("missing.mex"), 45), 2);
}

// A late event was drawn in the previous frame's columns: its event bytes and
// text go to the previous record, which keeps its samples; the frame's own
// record follows with its own samples.
TEST(EcgLogFile, LateEventMovesToThePreviousRecord) {
    TempDir dir;
    const auto log = dir.file("late.mex");
    std::int64_t recNo = 2;
    EcgLogRec first = recordWithSamples(1);
    ASSERT_TRUE(writeFrameRecord(log, recNo, toBytes(first), {}));

    std::uint8_t previousSamples = 1;
    struct Case {
        LateEvents late;
        std::uint8_t prevA, prevV, curA, curV;
    };
    // The cases build on one log, and each one's previous record is the current record of the case
    // before. The second case leaves an atrial event there, and the third must keep that 3 while
    // adding the ventricular 4.
    for (const Case& c :
         {Case{{true, false}, 3, 0, 0, 4}, Case{{false, true}, 0, 4, 3, 0}, Case{{true, true}, 3, 4, 0, 0}}) {
        const std::uint8_t samples = static_cast<std::uint8_t>(previousSamples + 50);
        EcgLogRec late = recordWithSamples(samples);
        late.AEvent = 3;
        late.APos = 2;
        late.VEvent = 4;
        late.VPos = 6;
        setTextField(late.TxtA, "812");
        setTextField(late.TxtV, "640");
        // The counter still names the previous frame's record here, which is where the late events
        // have to end up.
        const std::int64_t before = recNo;
        ASSERT_TRUE(writeFrameRecord(log, recNo, toBytes(late), c.late));
        EXPECT_EQ(recNo, before + 1);
        const EcgLogRec prev = ecgLogRecFromBytes(*getRecord(log, kEcgLogRecLen, before));
        const EcgLogRec cur = ecgLogRecFromBytes(*getRecord(log, kEcgLogRecLen, recNo));
        EXPECT_EQ(prev.Samples[0], previousSamples);  // the previous frame keeps its own samples
        EXPECT_EQ(cur.Samples[0], samples);
        previousSamples = samples;
        EXPECT_EQ(prev.AEvent, c.prevA);
        EXPECT_EQ(prev.VEvent, c.prevV);
        EXPECT_EQ(cur.AEvent, c.curA);
        EXPECT_EQ(cur.VEvent, c.curV);
        if (c.late.atrial) {
            EXPECT_EQ(prev.APos, 2);
            EXPECT_EQ(std::string(prev.TxtA.begin(), prev.TxtA.end()), "812 ");
            EXPECT_EQ(cur.APos, 0);
        }
        if (c.late.ventricular) {
            EXPECT_EQ(prev.VPos, 6);
            EXPECT_EQ(std::string(prev.TxtV.begin(), prev.TxtV.end()), "640 ");
        }
    }
    // The counter began at 2 and four frames were written, so late events change a record but
    // never add one.
    EXPECT_EQ(fileBytes(log).size(), 6 * kEcgLogRecLen);
}

TEST(EcgLogFile, UnwritableFileIsReported) {
    TempDir dir;
    std::int64_t recNo = 2;
    // The parent directory doesn't exist, so the file can't be created, and the counter must not
    // move past a record that was never stored.
    EXPECT_FALSE(writeFrameRecord(dir.file("no_such_dir/x.mex"), recNo, toBytes(EcgLogRec{}), {}));
    EXPECT_EQ(recNo, 2);
    EXPECT_FALSE(getRecord(dir.file("no_such_dir/x.mex"), 45, 1));
}

// A disk that fills up while a frame's record is written: the write is cut
// short at the limit. The log stays byte for byte as it was (the previous
// record keeps the late events out as well) and its counter stays; once
// writing works again the same frame lands whole where it belongs. The ECG
// log and the threshold log share the writer.
TEST(EcgLogFile, AFailedWriteLeavesTheLogAsItWas) {
    TempDir dir;
    struct Case {
        const char* name;
        std::size_t recLen;
        LateEvents late;
        std::size_t limitPastEnd;  // how many more bytes the file may take
    };
    // Each limit is smaller than one record, so the new record can't fit. The previous record lies
    // below the limit and could still be changed, so the late cases show whether such a change is
    // kept out or undone.
    const Case cases[] = {
        {"ECG log, no byte fits", kEcgLogRecLen, {}, 0},
        {"ECG log, cut in the record", kEcgLogRecLen, {}, 20},
        {"ECG log with a late event, cut in the record", kEcgLogRecLen, {true, false}, 44},
        {"ECG log with late events, nothing fits", kEcgLogRecLen, {true, true}, 0},
        {"threshold log, cut in the record", kThrLogRecLen, {}, 30},
        {"threshold log with a late event, cut", kThrLogRecLen, {false, true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = dir.file(c.recLen == kThrLogRecLen ? "t.thx" : "e.mex");
        // The names are shared between cases, so the old log is removed to start each one from an
        // empty file.
        std::filesystem::remove(log);
        auto frame = [&](std::uint8_t seed) {
            std::vector<std::uint8_t> r(c.recLen);
            for (std::size_t k = 0; k < r.size(); ++k) r[k] = static_cast<std::uint8_t>(seed + k);
            return r;
        };
        std::int64_t recNo = recordCounterStart(log, c.recLen);
        // Five frames after the two empty records leave seven records, 315 bytes for the ECG log
        // or 357 for the threshold log.
        for (std::uint8_t k = 1; k <= 5; ++k) ASSERT_TRUE(writeFrameRecord(log, recNo, frame(k), {}));
        const auto before = fileBytes(log);
        const std::int64_t recBefore = recNo;

        const auto failed = filelimit::writeWithSizeLimit(before.size() + c.limitPastEnd, [&] {
            // Works on a copy, so the outer counter is still right for the retry below. Whether
            // the copy moved is reported through the error text.
            std::int64_t childRecNo = recNo;
            const bool ok = writeFrameRecord(log, childRecNo, frame(100), c.late);
            return filelimit::ChildWrite{ok, ok || childRecNo == recNo ? "" : "counter moved"};
        });
        ASSERT_TRUE(failed.has_value());
        EXPECT_FALSE(failed->ok);
        EXPECT_EQ(failed->error, "");
        ASSERT_EQ(fileBytes(log), before);

        std::vector<std::uint8_t> expected = frame(100);
        ASSERT_TRUE(writeFrameRecord(log, recNo, expected, c.late));
        EXPECT_EQ(recNo, recBefore + 1);
        ASSERT_EQ(fileBytes(log).size(), before.size() + c.recLen);
        // Only the code and position are cleared in the frame's own record. Its text bytes stay as
        // they were, so a late event's text is found in both records.
        if (c.late.atrial) expected[kOffAEvent] = expected[kOffAPos] = 0;
        if (c.late.ventricular) expected[kOffVEvent] = expected[kOffVPos] = 0;
        EXPECT_EQ(getRecord(log, c.recLen, recNo), expected);
    }
}

// The ECG and threshold logs hold patient data: a log the writer creates is
// its owner's alone, and a log that is a symbolic link (to another file of
// the user's, or to a name not there yet) is never written through: opening
// it and writing a frame's record fail with the reason, the other file keeps
// its bytes and the counter stays.
TEST(EcgLogFile, LogsAreTheOwnersAloneAndNeverWrittenThroughALink) {
    TempDir dir;
    // With this mask an ordinary 0666 creation would end up as 0644, so finding 0600 proves that
    // the narrow mode was requested. The mask applies to the whole process, so the old one is kept
    // to be put back.
    const mode_t mask = ::umask(022);
    for (const char* name : {"C23807.mex", "C23807.thx"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(openRecordFile(dir.file(name)));
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0);
        // 07777 keeps the permission and special bits and drops the file type that st_mode also
        // holds.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    std::int64_t recNo = 2;
    // Here the log is first created by the frame writer, not by a separate open, and must get the
    // same mode.
    ASSERT_TRUE(writeFrameRecord(dir.file("new.mex"), recNo, toBytes(recordWithSamples(1)), {}));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("new.mex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ::umask(mask);

    const std::vector<std::uint8_t> other(11, 0x2A);
    {
        // The inner block closes the stream, so the bytes are written out before the links are
        // tried.
        std::ofstream out(dir.file("notes.txt"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
    }
    std::filesystem::create_symlink(dir.file("notes.txt"), dir.file("linked.mex"));
    // Creating a file through a dangling link would make its target, which the last check of this
    // test rules out.
    std::filesystem::create_symlink(dir.file("none.thx"), dir.file("dangling.thx"));
    for (const char* link : {"linked.mex", "dangling.thx"}) {
        SCOPED_TRACE(link);
        std::string why;
        EXPECT_FALSE(openRecordFile(dir.file(link), &why));
        EXPECT_EQ(why, kLinkNotWrittenReason);
        // Cleared so that the second call has to supply the reason itself.
        why.clear();
        std::int64_t counter = 2;
        EXPECT_FALSE(writeFrameRecord(dir.file(link), counter, toBytes(recordWithSamples(1)), {}, &why));
        EXPECT_EQ(why, kLinkNotWrittenReason);
        EXPECT_EQ(counter, 2);
        // The link must also survive as a link and not be replaced by a new regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link)));
    }
    EXPECT_EQ(fileBytes(dir.file("notes.txt")), other);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.thx")));
}
