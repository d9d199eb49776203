// Statistics of the PDF report from fixture command logs: the newest entry of
// each kind, older counter fields and newer statistics pages, dates, and an
// empty start for every report.
#include "reports/report_stat_counts.h"

#include "report_test_support.h"
#include "statistics/newer_stat_log.h"
#include "statistics/older_stat_log.h"

using namespace reporttest;
using report::StatSnapshot;

namespace {

const LogClock kMarch5{2024, 3, 5, 9, 5, 7};

// A type-9 entry with the nine counters given.
Bytes olderEntry(std::array<std::int64_t, 9> counters) {
    statistics::OlderCounters c;
    for (int k = 1; k <= 9; ++k) c.set(k, counters[static_cast<std::size_t>(k - 1)]);
    return bytesOf(statistics::olderStatisticsEntry(c, kMarch5, Bytes(150, 0)).bytes());
}

// A message entry of either layout (record type 0).
Bytes messageEntry(std::size_t recLen, const std::string& text) {
    Bytes rec(recLen, 0);
    storeTextField(std::span<std::uint8_t>(rec.data(), kLogTextLen), scrambleText(text));
    return rec;
}

// A newer entry of `type` with its block.
Bytes newerEntry(std::uint8_t type, const statistics::StatPageBlock& block, const LogClock& when = kMarch5) {
    return bytesOf(statistics::newerStatisticsEntry(type, block, when).bytes());
}

statistics::StatPageBlock blockOf(std::initializer_list<std::uint8_t> head) {
    statistics::StatPageBlock b{};
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

}  // namespace

TEST(ReportStatCounts, OlderNewestTypeNineEntryWins) {
    const std::vector<Bytes> entries = {
        olderEntry({1, 2, 3, 4, 5, 6, 7, 8, 9}), messageEntry(kCmdLogRecLen, "Interrogation OK:\r05/03/24-9:5:7 AM"),
        olderEntry({258, 9, 10, 8, 5, 6, 7, 11, 12}),
        messageEntry(kCmdLogRecLen, "Programming OK:\r05/03/24-9:6:0 AM"),  // newer, but not statistics
    };
    const StatSnapshot s = report::statCountsFromEntries(2, entries);
    EXPECT_EQ(s.statC, (std::array<std::int64_t, 9>{258, 9, 10, 8, 5, 6, 7, 11, 12}));
    EXPECT_EQ(s.counter(1), 258);
    EXPECT_EQ(s.counter(9), 12);
}

TEST(ReportStatCounts, OlderCounterTextsAsStoredScrambled) {
    // Field 1: blanks around 1234; field 2: all blanks; field 3: digits then text.
    Bytes rec = olderEntry({0, 0, 0, 0, 0, 0, 0, 0, 0});
    const auto field = [&](int k, std::string_view plain) {
        for (std::size_t i = 0; i < kLogCounterLen; ++i)
            rec[76 + kLogCounterLen * k + i] =
                static_cast<std::uint8_t>((i < plain.size() ? plain[i] : ' ') ^ kLogTextKey);
    };
    field(0, "  1234  ");
    field(1, "        ");
    field(2, "77 beats");
    const StatSnapshot s = report::statCountsFromEntries(12, {rec});
    EXPECT_EQ(s.counter(1), 1234);
    EXPECT_EQ(s.counter(2), 0);
    EXPECT_EQ(s.counter(3), 77);
}

TEST(ReportStatCounts, NewerPagesBigEndianNewestPerTypeWithDates) {
    const statistics::StatPageBlock oldRate = blockOf({0, 0, 0, 99});
    // Rate counts: AP(0) = 0x01020304, AS(4) = 7, VP(2) = 30, VS(0) = 0x80000000 (above 2^31: no overflow).
    statistics::StatPageBlock rate{};
    rate[0] = 1, rate[1] = 2, rate[2] = 3, rate[3] = 4;
    rate[20 + 16 + 3] = 7;
    rate[40 + 8 + 3] = 30;
    rate[60] = 0x80;
    const LogClock later{2024, 3, 6, 14, 30, 0};
    const std::vector<Bytes> entries = {
        newerEntry(61, oldRate),
        newerEntry(62, blockOf({0, 0, 0, 30, 0, 0, 0, 15, 0, 0, 1, 0, 0, 0, 0, 1})),
        newerEntry(63, blockOf({3, 24, 100, 120, 0, 13, 24, 100, 100, 100})),
        newerEntry(64, blockOf({5, 4, 0})),  // AT start days 5, 4, 0
        newerEntry(61, rate, later),         // the newest rate counts
        newerEntry(65, blockOf({9})),
        newerEntry(66, blockOf({0x01, 0x02, 0, 0, 0x01, 0x00, 0, 0, 7, 0, 1, 0, 0, 0, 9})),
        messageEntry(kCmdLogRecNLen, "Marker On OK:\r06/03/24-15:0:0"),  // newest entry of another kind
    };
    const StatSnapshot s = report::statCountsFromEntries(28, entries);
    EXPECT_EQ(s.rate.AP[0], 0x01020304);
    EXPECT_EQ(s.rate.AS[4], 7);
    EXPECT_EQ(s.rate.VP[2], 30);
    EXPECT_EQ(s.rate.VS[0], 0x80000000LL);
    EXPECT_EQ(s.rateDate, "06/03/24-14:30:0");
    EXPECT_EQ(s.av, (statistics::AvCounts{30, 15, 256, 1}));
    EXPECT_EQ(s.avDate, "05/03/24-9:5:7");
    EXPECT_EQ(s.lead.Mon[0], 3);
    EXPECT_EQ(s.lead.Yr[0], 24);
    EXPECT_EQ(s.lead.A[0], statistics::leadOhms(100));  // converted to ohms
    EXPECT_EQ(s.lead.V[0], statistics::leadOhms(120));
    EXPECT_EQ(s.lead.Mon[1], 13);
    EXPECT_EQ(s.at.StDay[0], 5);
    EXPECT_EQ(s.at.StDay[1], 4);
    EXPECT_EQ(s.af.StDay[0], 9);
    // Other counts: 2, 4, 3, 3 and 3 bytes, the AF count included.
    EXPECT_EQ(s.other, (statistics::OtherCounts{0x0102, 0x100, 7, 0x100, 9}));
    EXPECT_EQ(s.otherDate, "05/03/24-9:5:7");
}

TEST(ReportStatCounts, DateTextWithoutCarriageReturnIsOneBlank) {
    Bytes rec = newerEntry(61, blockOf({0, 0, 0, 5}));
    storeTextField(std::span<std::uint8_t>(rec.data(), kLogTextLen), scrambleText("Statistics Read OK: no stamp"));
    const StatSnapshot s = report::statCountsFromEntries(19, {rec});
    EXPECT_EQ(s.rate.AP[0], 5);
    EXPECT_EQ(s.rateDate, " ");
    EXPECT_EQ(s.avDate, "");  // no AV entry: empty, counts 0
    EXPECT_EQ(s.av, (statistics::AvCounts{}));
}

TEST(ReportStatCounts, FilesEachReportStartsEmpty) {
    TempDir dir;
    const fs::path full = dir.path / "R512.iex";
    const fs::path header = dir.path / "R513.iex";
    const fs::path cut = dir.path / "R514.iex";
    const fs::path missing = dir.path / "R515.iex";
    writeBytes(full, commandLog(kCmdLogRecNLen, {newerEntry(62, blockOf({0, 0, 0, 8}))}));
    writeBytes(header, {16, 1, 255});
    // A last entry cut short is not a statistics entry.
    Bytes cutLog = commandLog(kCmdLogRecNLen, {newerEntry(62, blockOf({0, 0, 0, 4}))});
    const Bytes cutEntry = newerEntry(62, blockOf({0, 0, 0, 9}));
    cutLog.insert(cutLog.end(), cutEntry.begin(), cutEntry.begin() + 150);
    writeBytes(cut, cutLog);

    const report::StatLoad a = report::loadStatCounts(21, full);
    EXPECT_FALSE(a.error);
    EXPECT_EQ(a.snapshot.av[0], 8);
    // The next pacemaker's report: nothing of the previous one.
    for (const fs::path& p : {header, missing}) {
        const report::StatLoad b = report::loadStatCounts(21, p);
        EXPECT_FALSE(b.error) << p;
        EXPECT_EQ(b.snapshot, StatSnapshot{}) << p;
    }
    EXPECT_FALSE(fs::exists(missing));  // never created
    EXPECT_EQ(report::loadStatCounts(21, cut).snapshot.av[0], 4);

    // Older layout from a file, and a log that cannot be read.
    const fs::path older = dir.path / "T7.iex";
    writeBytes(older, commandLog(kCmdLogRecLen, {olderEntry({5, 0, 0, 0, 6, 0, 0, 0, 0})}));
    EXPECT_EQ(report::loadStatCounts(3, older).snapshot.counter(5), 6);
    fs::create_directory(dir.path / "folder.iex");
    const report::StatLoad bad = report::loadStatCounts(3, dir.path / "folder.iex");
    EXPECT_TRUE(bad.error);
    EXPECT_EQ(bad.snapshot, StatSnapshot{});
}
