/*
 * Tests the JPEG encoder from sampled picture to finished file. Pictures come from a colour
 * function, are sampled into coefficients with SampleHDC, and are then coded by EncodeToMemory or
 * SaveFile. The file is checked byte by byte at its segments, and by decoding it with djpeg and
 * measuring the difference from the same colour function. The later tests are about SaveFile on
 * disk: an existing name, a full disk, a process killed while writing and the file's permissions.
 * Settings come before sampling in these tests unless the effect of a later change is what is
 * tested.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "docwriters/dib_image.h"
#include "docwriters/jpeg_encoder.h"
#include "file_size_limit.h"
#include "jpeg_test_support.h"
#include "platform/file_writes.h"
#include "platform/file_writes_testing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// In the file a segment takes four bytes more than its body: two for the marker and two for the
// length.
struct Segment {
    std::uint8_t Code = 0;
    Bytes Body;  // after the length word
};

// The marker segments of a file up to the first scan header (inclusive).
std::vector<Segment> headerSegments(const Bytes& file) {
    std::vector<Segment> segments;
    // Starts after the two bytes of the start marker, which has no length.
    std::size_t p = 2;
    while (p + 4 <= file.size() && file[p] == 0xFF) {
        // The length has its high byte first and counts its own two bytes. The body therefore runs
        // from p + 4 to p + 2 + length, where the next marker stands: a length of 67 means a body
        // of 65.
        const std::size_t length = 256u * file[p + 2] + file[p + 3];
        segments.push_back({file[p + 1], Bytes(file.begin() + static_cast<std::ptrdiff_t>(p + 4),
                                               file.begin() + static_cast<std::ptrdiff_t>(p + 2 + length))});
        // Coded data follows the scan header without a length word, so the walk cannot go on from
        // here.
        if (file[p + 1] == 0xDA) break;
        p += 2 + length;
    }
    return segments;
}

Bytes encode(int width, int height, bool grey, int quality = 75,
             const std::function<dib::Rgb(int, int)>& colour = jpegtest::SmoothColour) {
    const auto image = jpegtest::MakePicture(width, height, colour);
    jpeg::cJpeg encoder;
    // The factors and the quality are set before sampling: a change of factors discards the
    // coefficients, and the tables written are those the coefficients were made with.
    if (grey) encoder.SetSamplingFrequencies(1, 1, 0, 0, 0, 0);
    encoder.Quality(quality);
    EXPECT_EQ(encoder.SampleHDC(image, width, height, 0, 0), 0);
    return encoder.EncodeToMemory();
}

TEST(JpegFile, SegmentsOfColourAndGreyFiles) {
    struct Case {
        bool grey;
        std::vector<std::uint8_t> codes;
        Bytes frame;
        std::vector<std::uint8_t> huffmanClasses;
        Bytes scan;
    };
    // The frame body is the precision 8, the height 0, 150, the width 2, 88 (2 * 256 + 88 = 600)
    // and the component count, then number, factors and table for each component. In a Huffman
    // class the high digit is 0 for DC and 1 for AC, and the low digit is the table number. A grey
    // file needs only the first table of each kind.
    const Case cases[] = {
        {false,
         {0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA},
         {8, 0, 150, 2, 88, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1},
         {0x00, 0x10, 0x01, 0x11},
         {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}},
        {true, {0xDB, 0xC0, 0xC4, 0xC4, 0xDA}, {8, 0, 150, 2, 88, 1, 1, 0x11, 0}, {0x00, 0x10}, {1, 1, 0x00, 0, 63, 0}},
    };
    for (const auto& c : cases) {
        const Bytes file = encode(600, 150, c.grey);
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);
        EXPECT_EQ(file[file.size() - 2], 0xFF);
        EXPECT_EQ(file[file.size() - 1], 0xD9);

        const auto segments = headerSegments(file);
        std::vector<std::uint8_t> codes;
        std::vector<std::uint8_t> classes;
        for (const auto& s : segments) {
            codes.push_back(s.Code);
            // The first byte of a Huffman segment carries its class and table number, and the
            // order of the segments is checked too.
            if (s.Code == 0xC4) classes.push_back(s.Body[0]);
            if (s.Code == 0xC0) {
                EXPECT_EQ(s.Body, c.frame);
            }
            if (s.Code == 0xDA) {
                EXPECT_EQ(s.Body, c.scan);
            }
            if (s.Code == 0xDB) {
                // One byte for the table number and 64 for the values.
                EXPECT_EQ(s.Body.size(), 65u);
            }
        }
        EXPECT_EQ(codes, c.codes) << (c.grey ? "grey" : "colour");
        EXPECT_EQ(classes, c.huffmanClasses);
    }
    // The quantisation segments carry the tables in zig-zag order.
    const auto segments = headerSegments(encode(8, 8, false));
    // The first byte is the table number. The values after it are the start of the tables for the
    // default quality, 75.
    EXPECT_EQ(Bytes(segments[0].Body.begin(), segments[0].Body.begin() + 5), (Bytes{0, 8, 6, 6, 8}));
    EXPECT_EQ(Bytes(segments[1].Body.begin(), segments[1].Body.begin() + 5), (Bytes{1, 9, 10, 10, 12}));
}

TEST(JpegFile, DjpegDecodesEverySizeToItsSize) {
    if (!jpegtest::HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
    struct Case {
        int width, height;
    };
    // Most of these sizes do not fill whole coding units. With 2x2 luminance a unit is 16x16
    // pixels, so 17x9 needs two units side by side, and the decoder must still cut the padding off
    // again.
    const Case sizes[] = {{1, 1}, {8, 8}, {10, 10}, {17, 9}, {600, 150}, {33, 70}};
    for (const bool grey : {false, true}) {
        for (const auto& s : sizes) {
            // The last letter keeps the grey and the colour file of one size apart in the
            // temporary folder.
            const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height) + (grey ? "g" : "c");
            const auto decoded = jpegtest::DecodeWithDjpeg(encode(s.width, s.height, grey), name);
            ASSERT_TRUE(decoded) << name;
            EXPECT_EQ(decoded->Width, s.width) << name;
            EXPECT_EQ(decoded->Height, s.height) << name;
            EXPECT_EQ(decoded->Channels, grey ? 1 : 3) << name;
            EXPECT_GE(jpegtest::Psnr(*decoded, jpegtest::SmoothColour), 28.0) << name;
        }
    }
}

TEST(JpegFile, SmoothPictureKeepsItsDetailAtDefaultQuality) {
    if (!jpegtest::HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
    const auto decoded = jpegtest::DecodeWithDjpeg(encode(600, 150, false), "psnr");
    ASSERT_TRUE(decoded);
    // The limit is higher here than for the small sizes above, where padded edges weigh more.
    EXPECT_GE(jpegtest::Psnr(*decoded, jpegtest::SmoothColour), 30.0);
}

TEST(JpegFile, SamplingFactorsBeyondOneScanAndNoisyPictures) {
    if (!jpegtest::HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
    // Noise at quality 100 gives long codes, runs of zeros and 0xFF bytes;
    // 4x4 and 4x2 luminance need a scan of their own.
    std::mt19937 random(3);
    // The generator has a fixed seed, so every run codes the same noise. The picture is 64 by 40,
    // and the index below relies on that width.
    std::vector<dib::Rgb> noise(64 * 40);
    for (auto& n : noise)
        n = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
             static_cast<std::uint8_t>(random())};
    const auto noisy = [&](int x, int y) { return noise[static_cast<std::size_t>(y * 64 + x)]; };
    struct Case {
        int h1, v1, h2, v2, h3, v3, quality;
    };
    // A scan that interleaves its components may hold at most 10 blocks in a unit. 4x4 with two
    // 1x1 components makes 16 + 1 + 1 = 18, and 4x2 with 2x2 and 1x1 makes 8 + 4 + 1 = 13, so
    // neither fits into one scan.
    const Case cases[] = {
        {4, 4, 1, 1, 1, 1, 75}, {1, 1, 1, 1, 1, 1, 100}, {2, 1, 1, 1, 1, 1, 90},
        {1, 2, 1, 2, 1, 1, 50}, {4, 2, 2, 2, 1, 1, 75},  {2, 2, 1, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const auto image = jpegtest::MakePicture(64, 40, noisy);
        jpeg::cJpeg encoder;
        ASSERT_TRUE(encoder.SetSamplingFrequencies(c.h1, c.v1, c.h2, c.v2, c.h3, c.v3));
        encoder.Quality(c.quality);
        // Samples a part of the picture 53 by 37 pixels in size, starting at (5, 2). It lies
        // within the 64 by 40 source, and its odd size leaves incomplete blocks at the right and
        // bottom.
        ASSERT_EQ(encoder.SampleHDC(image, 53, 37, 5, 2), 0);
        const std::string name = "noise" + std::to_string(c.h1) + std::to_string(c.v1) + std::to_string(c.h2) +
                                 std::to_string(c.v2) + "q" + std::to_string(c.quality);
        const auto decoded = jpegtest::DecodeWithDjpeg(encoder.EncodeToMemory(), name);
        ASSERT_TRUE(decoded) << name;
        EXPECT_EQ(decoded->Width, 53);
        EXPECT_EQ(decoded->Height, 37);
        // Of the cases only the one with all factors 1 at quality 100 is close enough to the
        // source to be measured against it.
        if (c.quality == 100 && c.h1 == 1) {
            // Every sample at full resolution: only rounding is lost.
            const auto shifted = [&](int x, int y) { return noisy(x + 5, y + 2); };
            EXPECT_GE(jpegtest::Psnr(*decoded, shifted), 40.0);
        }
    }
}

TEST(JpegFile, DummyBlocksHaveTheirEndOfBlockCode) {
    if (!jpegtest::HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
    // A black and white checkerboard leaves the last coefficient of every
    // real luminance block non-zero, so only the padding blocks of the MCUs
    // end with a run of zeros: their end-of-block symbol must still get a code.
    const auto checkerboard = [](int x, int y) {
        const auto v = static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0);
        // Equal channels put the whole pattern into the luminance and leave the colour components
        // flat.
        return dib::Rgb{v, v, v};
    };
    // 24x8 pixels are three luminance blocks, but with the default 2x2 factors they need two units
    // of four blocks each. The other five are padding.
    const auto image = jpegtest::MakePicture(24, 8, checkerboard);
    jpeg::cJpeg encoder;
    encoder.Quality(100);
    ASSERT_EQ(encoder.SampleHDC(image, 24, 8, 0, 0), 0);
    const auto luma = encoder.Coefficients(0);
    // Makes sure of the premise: if a real block ended with a zero it would use the end-of-block
    // symbol itself, and the test would no longer show that the padding blocks are counted. Entry
    // 63 is the highest frequency, the last in zig-zag order as well.
    for (std::size_t b = 0; b < luma.size() / 64; ++b) ASSERT_NE(luma[b * 64 + 63], 0) << "block " << b;

    const Bytes file = encoder.EncodeToMemory();
    // Encoding reports a failure as an empty result, with the reason in LastError.
    ASSERT_FALSE(file.empty()) << encoder.LastError().Description;
    const auto decoded = jpegtest::DecodeWithDjpeg(file, "dummy");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width, 24);
    EXPECT_EQ(decoded->Height, 8);
    EXPECT_GE(jpegtest::Psnr(*decoded, checkerboard), 40.0);
}

TEST(JpegFile, CodedDataStuffsEveryFfByte) {
    // In the coded data every 0xFF is followed by 0x00, so the only marker
    // after the scan header is the end of image.
    const Bytes file = encode(64, 40, false, 100, [](int x, int y) {
        // The casts keep the low byte, so the values wrap round and make sharp edges, which at
        // quality 100 give plenty of coded data.
        return dib::Rgb{static_cast<std::uint8_t>(x * 37 + y * 11), static_cast<std::uint8_t>(x * y),
                        static_cast<std::uint8_t>(255 - x * 5)};
    });
    const auto segments = headerSegments(file);
    std::size_t p = 2;
    // Adds up the segments, each with its four bytes of marker and length, to reach the first byte
    // of coded data.
    for (const auto& s : segments) p += 4 + s.Body.size();
    ASSERT_LT(p, file.size());
    int markers = 0;
    for (std::size_t i = p; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] != 0x00) {
            ++markers;
            EXPECT_EQ(i, file.size() - 2);
        }
        // The byte after an 0xFF belongs to it, as stuffing or as a marker code, so it is stepped
        // over and not taken for the start of another pair.
        if (file[i] == 0xFF) ++i;
    }
    EXPECT_EQ(markers, 1);
}

TEST(JpegFile, QualityChangedAfterSamplingKeepsTheTablesOfTheCoefficients) {
    if (!jpegtest::HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
    const auto image = jpegtest::MakePicture(64, 48, jpegtest::SmoothColour);
    jpeg::cJpeg encoder;
    ASSERT_EQ(encoder.SampleHDC(image, 64, 48, 0, 0), 0);
    // The coefficients are already divided by the tables for quality 75. If the file carried the
    // tables for 5, the decoder would multiply by the wrong numbers, so the file must still begin
    // its first table with 8, 6, 6, 8.
    encoder.Quality(5);
    const Bytes file = encoder.EncodeToMemory();
    const auto segments = headerSegments(file);
    EXPECT_EQ(Bytes(segments[0].Body.begin(), segments[0].Body.begin() + 5), (Bytes{0, 8, 6, 6, 8}));
    const auto decoded = jpegtest::DecodeWithDjpeg(file, "requality");
    ASSERT_TRUE(decoded);
    EXPECT_GE(jpegtest::Psnr(*decoded, jpegtest::SmoothColour), 30.0);
}

// The folder is shared by the tests of this class and is not emptied between them, so each test
// removes the files it needs absent.
class JpegSaveFile : public ::testing::Test {
protected:
    std::filesystem::path dir = jpegtest::TempDir() / "save";
    void SetUp() override { std::filesystem::create_directories(dir); }
};

TEST_F(JpegSaveFile, Results) {
    const auto image = jpegtest::MakePicture(20, 12, jpegtest::SmoothColour);
    jpeg::cJpeg encoder;
    ASSERT_EQ(encoder.SampleHDC(image, 20, 12, 0, 0), 0);

    EXPECT_EQ(encoder.SaveFile(""), jpeg::cJpeg::kEmptyName);

    const auto existing = dir / "existing.jpg";
    jpegtest::WriteFile(existing, {'o', 'l', 'd'});
    EXPECT_EQ(encoder.SaveFile(existing.string()), jpeg::cJpeg::kFileExists);
    // The refusal must come without touching the file that has the name.
    EXPECT_EQ(jpegtest::ReadFile(existing), (Bytes{'o', 'l', 'd'}));

    const auto fresh = dir / "fresh.jpg";
    // Removing a file that is not there is no error, so this also works on the first run.
    std::filesystem::remove(fresh);
    EXPECT_EQ(encoder.SaveFile(fresh.string()), jpeg::cJpeg::kSaved);
    // Saving does not use up the coefficients: the same encoder codes them once more here and
    // gives the same bytes.
    EXPECT_EQ(jpegtest::ReadFile(fresh), encoder.EncodeToMemory());
    // The same coefficients may be written again under another name.
    const auto again = dir / "again.jpg";
    std::filesystem::remove(again);
    EXPECT_EQ(encoder.SaveFile(again.string()), jpeg::cJpeg::kSaved);
    EXPECT_EQ(jpegtest::ReadFile(again), jpegtest::ReadFile(fresh));

    EXPECT_EQ(encoder.SaveFile((dir / "missing" / "x.jpg").string()), jpeg::cJpeg::kFailed);
    EXPECT_NE(encoder.LastError().Number, 0);
    // A missing folder makes the save fail and is not created on the way.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// A disk that fills up while a picture (the report's temporary strip picture
// or an export) is written: the write is cut short at the limit, the error
// is the system's, and no cut picture stays behind.
TEST_F(JpegSaveFile, AFailedWriteLeavesNoPicture) {
    const auto image = jpegtest::MakePicture(64, 48, jpegtest::SmoothColour);
    jpeg::cJpeg encoder;
    ASSERT_EQ(encoder.SampleHDC(image, 64, 48, 0, 0), 0);
    const Bytes whole = encoder.EncodeToMemory();
    const auto path = dir / "strip.jpg";
    // The limits cut the file before its first byte, within the second quantisation table (bytes
    // 71 to 139), and just before its last byte. The last is the hardest to notice, as only half
    // of the end marker is lost.
    for (const std::uintmax_t limit : {std::uintmax_t{0}, std::uintmax_t{100}, whole.size() - 1}) {
        SCOPED_TRACE(limit);
        std::filesystem::remove(path);
        // The error text is taken along with the result inside the limited write, because it
        // belongs to the encoder that did the failing save.
        const auto failed = filelimit::writeWithSizeLimit(limit, [&] {
            const bool saved = encoder.SaveFile(path.string()) == jpeg::cJpeg::kSaved;
            return filelimit::ChildWrite{saved, encoder.LastError().Description};
        });
        ASSERT_TRUE(failed.has_value());
        EXPECT_FALSE(failed->ok);
        // EFBIG is what the system reports for a write beyond the file size limit, so the encoder
        // has to pass the system's own text on.
        EXPECT_EQ(failed->error, std::strerror(EFBIG));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Without the limit the same encoder and name must work, so the failures left neither a
    // changed picture nor a file in the way.
    ASSERT_EQ(encoder.SaveFile(path.string()), jpeg::cJpeg::kSaved);
    EXPECT_EQ(jpegtest::ReadFile(path), whole);
}

TEST_F(JpegSaveFile, NothingSampledIsAnErrorAndWritesNothing) {
    jpeg::cJpeg encoder;
    const auto path = dir / "unsampled.jpg";
    std::filesystem::remove(path);
    EXPECT_EQ(encoder.SaveFile(path.string()), jpeg::cJpeg::kFailed);
    EXPECT_EQ(encoder.LastError().Number, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    // A sampling change invalidates the coefficients sampled before.
    const auto image = jpegtest::MakePicture(8, 8, jpegtest::SmoothColour);
    ASSERT_EQ(encoder.SampleHDC(image, 8, 8, 0, 0), 0);
    // The coefficients were made for the old factors and component count, so they cannot be coded
    // under the new ones. The result is empty until the picture is sampled again.
    ASSERT_TRUE(encoder.SetSamplingFrequencies(1, 1, 0, 0, 0, 0));
    EXPECT_TRUE(encoder.EncodeToMemory().empty());
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory gives its names in no fixed order, so they are sorted to compare with a written
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // Keeps the permission bits and drops the file type, so the result compares directly with an
    // octal mode such as 0600.
    return st.st_mode & 07777;
}

// A picture save killed part-way, as the file would appear or later (here by
// the system, as the picture crosses a file-size limit), with an unnamed
// temporary file and with a named one: no picture, empty or cut, stands
// under the chosen name, and nothing left beside it is readable by others;
// the next save into the folder leaves only whole pictures.
TEST_F(JpegSaveFile, APictureKilledPartWayLeavesNoPicture) {
    const auto image = jpegtest::MakePicture(64, 48, jpegtest::SmoothColour);
    jpeg::cJpeg encoder;
    ASSERT_EQ(encoder.SampleHDC(image, 64, 48, 0, 0), 0);
    const Bytes whole = encoder.EncodeToMemory();
    const auto folder = dir / "killed";
    for (const bool named : {false, true}) {
        for (const std::uintmax_t limit : {std::uintmax_t{0}, std::uintmax_t{100}, whole.size() - 1}) {
            SCOPED_TRACE(std::to_string(limit) + (named ? " bytes, named" : " bytes, unnamed"));
            // Each round starts with an empty folder, so whatever is found in it later comes from
            // this round's killed save.
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            const auto path = folder / "one.jpg";
            // The save has to die with its process, so it runs in a child. The child has the
            // sampled coefficients as its own copy, and the limits and signal settings made there
            // do not reach the test.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                file_writes_testing::forceNamedTemporaries(named);
                // The default action of SIGXFSZ also writes a core file, and a limit of zero
                // prevents that.
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore);
                ::signal(SIGXFSZ, SIG_DFL);
                rlimit lim{};
                ::getrlimit(RLIMIT_FSIZE, &lim);
                // Only the soft limit is lowered. The hard limit is written back as it was read.
                lim.rlim_cur = static_cast<rlim_t>(limit);
                ::setrlimit(RLIMIT_FSIZE, &lim);
                encoder.SaveFile(path.string());
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // A child that finishes its save leaves by _exit with status 0, without running the
            // test program's own clean-up. It then fails here, since nothing was killed and the
            // checks below would prove nothing.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save was not killed";
            // symlink_status looks at the name itself, so even a link that points nowhere would
            // count as a file left behind.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
            // A killed save may leave its temporary file. That is accepted as long as the mask
            // 077, the bits of group and others, finds nothing set.
            for (const std::string& name : NamesIn(folder))
                EXPECT_EQ(ModeOf(folder / name) & 077u, 0u) << name << " is readable by others";
            ASSERT_EQ(encoder.SaveFile((folder / "two.jpg").string()), jpeg::cJpeg::kSaved);
            // The list must hold the new picture alone, so the second save has also removed what
            // the killed one left.
            EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"two.jpg"});
            EXPECT_EQ(jpegtest::ReadFile(folder / "two.jpg"), whole);
        }
    }
}

// A picture is made as asked: its owner's alone as patient data, else as the
// process makes files; and it never takes its name from a file that appeared
// under it while the picture was written, which stays as it was.
TEST_F(JpegSaveFile, APictureTakesItsNameOnlyWhileNoFileHasIt) {
    const auto image = jpegtest::MakePicture(20, 12, jpegtest::SmoothColour);
    jpeg::cJpeg encoder;
    ASSERT_EQ(encoder.SampleHDC(image, 20, 12, 0, 0), 0);
    // Modes depend on the process mask, so it is fixed here: an ordinary new file gets 0666
    // without 022, which is 0644. The old mask is put back at the end.
    const mode_t mask = ::umask(022);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        file_writes_testing::forceNamedTemporaries(named);
        const auto folder = dir / "access";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_EQ(encoder.SaveFile((folder / "patient.jpg").string(), NewFileAccess::OwnerOnly), jpeg::cJpeg::kSaved);
        // Owner-only access gives 0600, with nothing for group and others to begin with.
        EXPECT_EQ(ModeOf(folder / "patient.jpg"), 0600u);
        ASSERT_EQ(encoder.SaveFile((folder / "elsewhere.jpg").string()), jpeg::cJpeg::kSaved);
        EXPECT_EQ(ModeOf(folder / "elsewhere.jpg"), 0644u);

        const auto late = folder / "late.jpg";
        // The hook puts a file under the chosen name at the moment the picture is whole but does
        // not have its name yet. A check for the name made only at the start of the save would
        // miss it.
        file_writes_testing::watchReplacements([&](file_writes_testing::Moment m, std::uintmax_t) {
            if (m == file_writes_testing::Moment::Whole) jpegtest::WriteFile(late, {'l', 'a', 't', 'e'});
        });
        EXPECT_EQ(encoder.SaveFile(late.string()), jpeg::cJpeg::kFileExists);
        // The hook refers to this round's path, so it has to be taken off before the path goes out
        // of scope and before another save runs.
        file_writes_testing::watchReplacements({});
        EXPECT_EQ(jpegtest::ReadFile(late), (Bytes{'l', 'a', 't', 'e'}));
        // Exactly these three names also show that the refused save left no temporary file.
        EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"elsewhere.jpg", "late.jpg", "patient.jpg"}));
    }
    // The setting belongs to the whole process, so it is reset for the tests that run after this
    // one.
    file_writes_testing::forceNamedTemporaries(false);
    ::umask(mask);
}

}  // namespace
