// Newer-family statistics: page requests, the multi-page read, the logged
// blocks, lead values in ohms, the grids' rows, clicks and the replay.
#include <gtest/gtest.h>

#include "statistics/newer_stat_grids.h"
#include "statistics/newer_stat_log.h"
#include "statistics/stat_flows.h"
#include "statistics/stat_pages.h"
#include "statistics/stat_pages_read.h"
#include "statistics_test_support.h"

using namespace statistics;
using namespace stattest;

namespace {

// Marks a block with one known byte value, so bytes that an encode or a page read leaves alone can
// be told from bytes it wrote.
StatPageBlock filled(std::uint8_t value) {
    StatPageBlock b;
    b.fill(value);
    return b;
}

// An acceptance of `page` carrying `data` (padded with zeros to the page size).
Bytes pageReply(int page, Bytes data) {
    // resize also cuts longer data to the page size. The length matters because an acceptance
    // whose data does not fit the requested page is not taken as that page's reply.
    data.resize(statPage(page).bytes, 0);
    return frame(4, 7, data);
}

}  // namespace

// Page 0 is checked as the whole wire form, the other pages only at the two offsets that vary. In
// the page 0 string, offset 14 holds C9, block 201, and offset 16 holds 28, a count of 40 bytes.
TEST(NewerStatistics, PageRequests) {
    EXPECT_EQ(wireHex(statPageRequest(kPacer, 0)), "07 0F 27 03 03 05 03 21 01 2C 01 01 01 F4 C9 02 28 70 B3 FF");
    // Block numbers do not follow page numbers: page 2 is block 205, page 3 is 204 and page 6 is
    // 203, and from page 8 on they continue at 211. The mapping has to stay a table, not a sum.
    const struct {
        int page;
        std::uint8_t block, count;
    } pages[] = {{1, 202, 40}, {2, 205, 16}, {3, 204, 30}, {4, 206, 36},  {5, 207, 24},  {6, 203, 15},
                 {7, 208, 36}, {8, 211, 24}, {9, 212, 36}, {10, 213, 24}, {11, 214, 36}, {12, 215, 24}};
    for (const auto& p : pages) {
        const auto r = statPageRequest(kPacer, p.page);
        // Stops the test before offsets 14 and 16 are read from a frame that is too short.
        ASSERT_EQ(r.frame.size(), 17u);
        EXPECT_EQ(r.frame[14], p.block) << p.page;
        EXPECT_EQ(r.frame[16], p.count) << p.page;
    }
}

// Arguments 0 to 5 come in pairs that share a kind, while 6, 7 and 8 each have their own. The page
// lists are in reading order, and the first episode kind steps over page 6, which belongs to the
// other counts.
TEST(NewerStatistics, KindsPagesAndRecordTypes) {
    const struct {
        int arg;
        std::vector<int> pages;
        std::uint8_t type;
    } kinds[] = {{0, {0, 1}, 61}, {1, {0, 1}, 61}, {2, {2}, 62},          {3, {2}, 62},
                 {4, {3}, 63},    {5, {3}, 63},    {6, {4, 5, 7, 8}, 64}, {7, {9, 10, 11, 12}, 65},
                 {8, {6}, 66}};
    for (const auto& k : kinds) {
        const auto kind = statKindOf(k.arg);
        // An argument without a kind gives an empty optional, so this must hold before the kind is
        // dereferenced below.
        ASSERT_TRUE(kind) << k.arg;
        const auto pages = kindPages(*kind);
        EXPECT_EQ(std::vector<int>(pages.begin(), pages.end()), k.pages) << k.arg;
        EXPECT_EQ(kindRecordType(*kind), k.type);
    }
    // 9 is the first argument past the table and gives no kind.
    EXPECT_FALSE(statKindOf(9));
}

// Stored values up to 75 share one result, 116 ohms. The curve then restarts lower, at 40 ohms for
// 76, and climbs to the cap of 2000 at 162, so a larger stored byte does not always mean a higher
// impedance.
TEST(NewerStatistics, LeadValuesToOhms) {
    const struct {
        int stored, ohms;
    } cases[] = {{0, 116},   {75, 116},  {76, 40},    {80, 62},    {100, 135},  {120, 241}, {130, 330},
                 {140, 475}, {150, 762}, {160, 1619}, {161, 1809}, {162, 2000}, {255, 2000}};
    for (const auto& c : cases) EXPECT_EQ(leadOhms(c.stored), c.ohms) << c.stored;
    // Runs through the whole flat range, since the table above holds only its two ends.
    for (int r = 0; r <= 75; ++r) EXPECT_EQ(leadOhms(r), 116) << r;
}

// Each record is encoded, decoded by its type and compared as a whole, so fields of the other
// types must come back at their defaults. The values sit at the edges of the stored widths:
// 4294967295 fills four bytes, 16777215 three and 65535 two.
TEST(NewerStatistics, BlocksOfEveryTypeRoundTrip) {
    StatPageData rate;
    rate.recordType = 61;
    rate.rate.AP = {258, 1, 2, 3, 4294967295LL};
    rate.rate.VS = {5, 6, 7, 8, 9};
    StatPageData av;
    av.recordType = 62;
    av.av = {1, 2, 3, 4};
    StatPageData lead;
    lead.recordType = 63;
    // Months 0 and 13 are there on purpose: the block keeps what was stored, and judging a month
    // is left to the grid rows.
    lead.lead.Mon = {3, 4, 0, 13, 12, 1};
    lead.lead.Yr[0] = 24;
    lead.lead.A[0] = 100;
    lead.lead.V[0] = 150;
    lead.lead.LV[5] = 255;
    StatPageData at;
    at.recordType = 64;
    at.episodes.StDay[0] = 31;
    // Index 11 is the last of twelve episode slots. Ten one-byte fields for twelve slots make 120
    // bytes, the sum of the 36, 24, 36 and 24 byte pages.
    at.episodes.EndMin[11] = 59;
    // Both episode types use the same fields, so only the record type differs here.
    StatPageData af = at;
    af.recordType = 65;
    StatPageData other;
    other.recordType = 66;
    other.other = {65535, 4294967295LL, 7, 256, 16777215};
    for (const StatPageData& d : {rate, av, lead, at, af, other}) {
        SCOPED_TRACE(static_cast<int>(d.recordType));
        // A fresh fill for each type keeps the bytes of the previous record from hiding a field
        // that was not written.
        StatPageBlock block = filled(0xEE);
        encodeStatBlock(d, block);
        EXPECT_EQ(decodeStatBlock(d.recordType, block), d);
        EXPECT_EQ(block.back(), 0xEE);  // bytes after the layout keep the staging bytes
    }
    StatPageBlock block = filled(0);
    // The fields are big-endian and 2, 4, 3, 3 and 3 bytes wide, 15 in all, which is the count
    // asked for on page 6. The fourth value, 256, therefore becomes 0, 1, 0.
    encodeStatBlock(other, block);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 15),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 7, 0, 1, 0, 0xFF, 0xFF, 0xFF}));
    // Type 1 is not a statistics record and has no layout, so decoding gives an empty result.
    EXPECT_FALSE(decodeStatBlock(1, block));
}

// The rate kind needs pages 0 and 1. Each page carries two groups of five 4-byte counts, 40 bytes,
// so AP starts page 0 and VP starts page 1. The first four bytes 0, 0, 1, 2 give 1 x 256 + 2 =
// 258.
TEST(NewerStatisticsRead, RateCountsOfBothPagesCommitTogether) {
    StatPagesRead read(StatKind::Rate, kPacer, filled(0xAB));
    FlowStep s = read.start();
    ASSERT_EQ(s.action, FlowAction::SendRequest);
    EXPECT_EQ(s.request.frame[14], 201);
    s = read.onReply(replyOf(pageReply(0, {0, 0, 1, 2})));
    ASSERT_EQ(s.action, FlowAction::SendRequest);
    EXPECT_EQ(s.request.frame[14], 202);
    // One accepted page of two is not a success yet; the flow only asks for the next page.
    EXPECT_FALSE(read.succeeded());
    s = read.onReply(replyOf(pageReply(1, {0xFF, 0xFF, 0xFF, 0xFF})));
    ASSERT_EQ(s.action, FlowAction::Succeeded);
    EXPECT_EQ(s.logText, "Statistics Read OK:");
    EXPECT_EQ(s.logRecType, 61);
    EXPECT_EQ(read.data().rate.AP[0], 258);
    EXPECT_EQ(read.data().rate.VP[0], 4294967295LL);
    EXPECT_EQ(Bytes(read.block().begin(), read.block().begin() + 4), (Bytes{0, 0, 1, 2}));
    // Two pages of 40 bytes fill offsets 0 to 79, so 80 is the first byte the read must not touch.
    EXPECT_EQ(read.block()[80], 0xAB);  // after the layout: the staging bytes
}

// Three kinds that need a single page each: the first accepted reply already ends the read.
TEST(NewerStatisticsRead, OtherCountsAndLeadValuesOfTheWorkedPages) {
    StatPagesRead other(StatKind::Other, kPacer, filled(0));
    other.start();
    ASSERT_EQ(other.onReply(replyOf(pageReply(6, {1, 2, 0, 0, 0, 5, 0, 0, 7, 0, 1, 0, 0xFF, 0xFF, 0xFF}))).action,
              FlowAction::Succeeded);
    EXPECT_EQ(other.data().other, (OtherCounts{258, 5, 7, 256, 16777215}));
    EXPECT_EQ(other.recordType(), 66);

    StatPagesRead lead(StatKind::Lead, kPacer, filled(0));
    lead.start();
    // Lead entries are stored one after another, five bytes each in the order month, year, A, V,
    // LV. The five zeros are entry 0, so 0x03 is the month of entry 1, followed by 24, 100, 150
    // and 160.
    ASSERT_EQ(lead.onReply(replyOf(pageReply(3, {0, 0, 0, 0, 0, 0x03, 0x18, 0x64, 0x96, 0xA0}))).action,
              FlowAction::Succeeded);
    LeadValues v = lead.data().lead;
    EXPECT_EQ(v.Mon[1], 3);
    EXPECT_EQ(v.Yr[1], 24);
    EXPECT_EQ(v.A[1], 100);  // stored values until converted
    // Converts in place, here on a copy. Running it twice on the same values would treat ohms as
    // stored bytes.
    convertLeadValues(v);
    EXPECT_EQ(v.A[1], 135);
    EXPECT_EQ(v.V[1], 762);
    EXPECT_EQ(v.LV[1], 1619);

    StatPagesRead av(StatKind::Av, kPacer, filled(0x11));
    av.start();
    av.onReply(replyOf(pageReply(2, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4})));
    EXPECT_EQ(av.data().av, (AvCounts{1, 2, 3, 4}));
    // Four 4-byte counts end at offset 15, so offset 16 still holds the staging value.
    EXPECT_EQ(av.block()[16], 0x11);
}

// Page 7 is the third of the four pages 4, 5, 7 and 8. Two pages are already accepted when the
// refusals come, which shows that a cancelled read gives up earlier pages too.
TEST(NewerStatisticsRead, CancelOnPageSevenKeepsNothing) {
    StatPagesRead read(StatKind::AtEpisodes, kPacer, filled(0));
    std::vector<int> requested;
    FlowStep s = read.start();
    requested.push_back(s.request.frame[14]);
    s = read.onReply(replyOf(pageReply(4, {5})));
    requested.push_back(s.request.frame[14]);
    s = read.onReply(replyOf(pageReply(5, {10})));
    requested.push_back(s.request.frame[14]);
    // Block 203, page 6, is absent: the read follows the page list of its kind, not consecutive
    // numbers.
    EXPECT_EQ(requested, (std::vector<int>{206, 207, 208}));
    EXPECT_EQ(read.currentPage(), 7);

    s = read.onReply(replyOf(frame(5, 7, {100})));
    ASSERT_EQ(s.action, FlowAction::ShowError);
    EXPECT_EQ(s.logText, "Reading Statistics Error:");
    // The failure is logged with record type 0, not 64, so the entry does not pass for a reading
    // in the replay.
    EXPECT_EQ(s.logRecType, 0);
    // A retry repeats only the page that failed; pages 4 and 5 are not requested again.
    s = read.onRetryAnswer(true);  // Retry asks for page 7 again
    ASSERT_EQ(s.action, FlowAction::SendRequest);
    EXPECT_EQ(s.request.frame[14], 208);
    EXPECT_EQ(read.onReply(replyOf(frame(5, 7, {100}))).action, FlowAction::ShowError);
    s = read.onRetryAnswer(false);
    EXPECT_EQ(s.action, FlowAction::Finished);
    EXPECT_FALSE(read.succeeded());
    EXPECT_EQ(read.data(), StatPageData{});  // nothing of pages 4 and 5 is kept
}

// The replies are judged for page 2, which expects 16 data bytes. The first cases separate a bad
// checksum, a refusal and a missing acceptance; the flow checks at the end show what the read does
// with such a verdict.
TEST(NewerStatisticsRead, PageRepliesThatAreNotTheAcceptance) {
    using V = PageJudgement::Verdict;
    using C = PageJudgement::Cause;
    Bytes damaged = pageReply(2, {1});
    // Flipping one bit after the frame was built leaves its checksum wrong.
    damaged[5] ^= 1;
    // Reason 79 alone leads to NotInterrogated; 78 and 69 are plain refusals. The page 6
    // acceptance has 15 bytes instead of 16 and so does not count. In the last case the right
    // acceptance comes second, so the search must go past a frame of another command.
    const struct {
        const char* name;
        Bytes rx;
        V verdict;
        C cause;
    } cases[] = {
        {"nothing", {}, V::Error, C::BadCrc},
        {"damaged", damaged, V::Error, C::BadCrc},
        {"not interrogated", frame(5, 7, {79}), V::NotInterrogated, C::None},
        {"refused 78", frame(5, 7, {78}), V::Error, C::Refused},
        {"refused, other reason", frame(5, 7, {69}), V::Error, C::Refused},
        {"acceptance of another length", pageReply(6, {1}), V::Error, C::NoAcceptance},
        {"data frame only", frame(3, 7, Bytes(16, 0)), V::Error, C::NoAcceptance},
        {"another command's acceptance", frame(4, 1, Bytes(16, 0)), V::Error, C::NoAcceptance},
        {"acceptance behind another frame", join({frame(4, 1, {2}), pageReply(2, {1})}), V::Accepted, C::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = replyOf(c.rx);
        const auto j = judgeStatPageReply(2, r.rx, r.extracted);
        EXPECT_EQ(j.verdict, c.verdict);
        EXPECT_EQ(j.cause, c.cause);
    }

    // The same refusal 79 inside a read does not offer Retry: it asks whether to interrogate, and
    // a yes is handed back in the step's interrogate flag.
    StatPagesRead read(StatKind::Av, kPacer, filled(0));
    read.start();
    EXPECT_EQ(read.onReply(replyOf(frame(5, 7, {79}))).action, FlowAction::AskInterrogate);
    EXPECT_TRUE(read.onInterrogateAnswer(true).interrogate);
    // A lost link ends in its own action, apart from the error and retry path that a silent or
    // damaged reply takes.
    ExchangeReply lost;
    lost.linkLost = true;
    StatPagesRead silent(StatKind::Rate, kPacer, filled(0));
    silent.start();
    EXPECT_EQ(silent.onReply(lost).action, FlowAction::LinkLost);
}

// Percentages are shares within one chamber. With AP 261 and AS 1 the atrial total is 262, so the
// rows show 99.62 and 0.38, while the ventricular pair has a total of zero and shows 0 instead of
// dividing by it.
TEST(NewerStatisticsGrids, CountsRowsByModelAndMode) {
    RateCounts c;
    c.AP = {261, 0, 0, 0, 0};
    c.AS = {1, 0, 0, 0, 0};
    auto rows = countsRows(c, 28, 8);  // DDD
    EXPECT_EQ(rows[0].label, "A Pace");
    EXPECT_EQ(rows[0].total, " 261");
    EXPECT_EQ(rows[0].percent, "99.62");
    EXPECT_EQ(rows[1].label, "A Sens");
    EXPECT_EQ(rows[1].total, " 1");
    EXPECT_EQ(rows[1].percent, "0.38");
    EXPECT_EQ(rows[2].percent, "0");
    EXPECT_EQ(rows[3].percent, "0");
    EXPECT_EQ(rows[0].bins[0], "261");

    // 1 and 2 of 3 round to two decimals, and the two shares still add up to 100.
    c.AP = {1, 0, 0, 0, 0};
    c.AS = {2, 0, 0, 0, 0};
    rows = countsRows(c, 28, 8);
    EXPECT_EQ(rows[0].percent, "33.33");
    EXPECT_EQ(rows[1].percent, "66.67");
    // The total sums all five bins, 10 + 20 + 30 + 40 + 0. A whole percentage is written without
    // decimals.
    c.AP = {10, 20, 30, 40, 0};
    c.AS = {};
    rows = countsRows(c, 28, 8);
    EXPECT_EQ(rows[0].total, " 100");
    EXPECT_EQ(rows[0].percent, "100");

    // Mode and model decide together which rows are filled. Row positions are fixed: the atrial
    // pair is rows 0 and 1, the ventricular pair rows 2 and 3, even where models 16 and 19 drop
    // the chamber letter.
    const struct {
        int model, mode;
        std::array<const char*, 4> labels;  // "" for a row with only its date
    } cases[] = {
        {21, 4, {"A Pace", "A Sens", "", ""}},
        {16, 4, {"", "", "Pace", "Sens"}},
        {19, 0, {"", "", "Pace", "Sens"}},
        {28, 0, {"", "", "V Pace", "V Sens"}},
        {28, 25, {"", "", "", ""}},
        {21, 14, {"A Pace", "A Sens", "V Pace", "V Sens"}},
        {28, 22, {"A Pace", "A Sens", "", ""}},
    };
    for (const auto& k : cases) {
        const auto r = countsRows(c, k.model, k.mode);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(r[i].label, k.labels[i]) << k.model << " mode " << k.mode << " row " << i;
            EXPECT_EQ(r[i].filled, *k.labels[i] != '\0');
        }
    }
}

// The AV counts are shown in the reverse of their stored order, so 1, 2, 3, 4 gives 4, 3, 2, 1;
// the other counts keep their order.
TEST(NewerStatisticsGrids, AvOtherEpisodeAndImpedanceRows) {
    EXPECT_EQ(avRow({1, 2, 3, 4}), (std::array<std::string, 4>{"4", "3", "2", "1"}));
    EXPECT_EQ(otherRow({258, 5, 7, 256, 16777215}), (std::array<std::string, 5>{"258", "5", "7", "256", "16777215"}));
    EXPECT_EQ(otherHeadings(21)[5], "AF Counts");
    EXPECT_EQ(otherHeadings(19)[3], "");

    Episodes e;
    // Fills slot i from ten numbers: day, month, year, hour and minute of the start, then the same
    // five of the end.
    auto set = [&e](std::size_t i, std::array<int, 10> f) {
        e.StDay[i] = f[0];
        e.StMon[i] = f[1];
        e.StYr[i] = f[2];
        e.StHr[i] = f[3];
        e.StMin[i] = f[4];
        e.EndDay[i] = f[5];
        e.EndMon[i] = f[6];
        e.EndYr[i] = f[7];
        e.EndHr[i] = f[8];
        e.EndMin[i] = f[9];
    };
    set(0, {31, 12, 19, 23, 50, 1, 1, 20, 0, 10});
    set(1, {5, 3, 19, 10, 7, 0, 0, 0, 0, 0});     // no end
    set(2, {28, 2, 20, 23, 0, 1, 3, 20, 1, 30});  // across the leap day
    set(3, {2, 2, 20, 10, 0, 1, 2, 20, 10, 0});   // end before start
    set(4, {1, 13, 20, 10, 0, 1, 1, 21, 10, 0});  // month 13
    set(5, {9, 9, 21, 9, 9, 9, 9, 21, 9, 9});     // equal start and end
    set(7, {1, 1, 21, 0, 0, 1, 1, 21, 0, 1});     // behind the first empty slot
    // Slot 6 was never set, so the rows stop there and slot 7 is not reached, which leaves six
    // rows.
    const auto rows = episodeRows(e);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].start, " 31/ 12/ 19- 23: 50");
    EXPECT_EQ(rows[0].end, " 1/ 1/ 20- 0: 10");
    // 23:50 on 31 December to 0:10 on 1 January is 20 minutes, so the dates must take part in the
    // difference.
    EXPECT_EQ(rows[0].duration, " 0: 20");
    EXPECT_EQ(rows[1].start, " 5/ 3/ 19- 10: 7");
    EXPECT_EQ(rows[1].end, " 0/ 0/ 0- 0: 0");
    EXPECT_EQ(rows[1].duration, "");
    // Hours are not split into days: 28 February 23:00 to 29 February 23:00 is 24 hours, and 2:30
    // more reaches 1 March 1:30.
    EXPECT_EQ(rows[2].duration, " 26: 30");
    // An end before its start gives a blank duration, never a negative one, as do a missing end
    // and an impossible month.
    EXPECT_EQ(rows[3].duration, "");
    EXPECT_EQ(rows[4].duration, "");
    EXPECT_EQ(rows[5].duration, " 0: 0");

    LeadValues ohms;
    ohms.Mon = {0, 3, 0, 0, 0, 0};
    ohms.Yr[1] = 24;
    ohms.A[1] = 135;
    ohms.V[1] = 762;
    ohms.LV[1] = 1619;
    const auto imp = impedanceRows(ohms, 21, 8, true);
    // Month 0 marks an entry without a record, and its value cells stay unset rather than empty
    // text.
    EXPECT_EQ(imp[0].monthYear, "No Rec");
    EXPECT_FALSE(imp[0].v);
    EXPECT_EQ(imp[1].monthYear, "March-24");
    EXPECT_EQ(imp[1].a, "LOW");
    EXPECT_EQ(imp[1].v, " 762");
    EXPECT_EQ(imp[1].lv, "HIGH");
    // The LV cell depends on the last argument, bi-ventricular pacing, even on a model that has
    // the column.
    EXPECT_FALSE(impedanceRows(ohms, 21, 8, false)[1].lv);
    EXPECT_FALSE(impedanceRows(ohms, 28, 0, true)[1].a);  // VVI: no atrial cell
    EXPECT_TRUE(impedanceRows(ohms, 16, 4, false)[1].v);  // single chamber: always the ventricle
    EXPECT_FALSE(impedanceRows(ohms, 16, 4, false)[1].a);
    // 250 and 1500 still count as in range. Numbers carry a leading space, LOW and HIGH do not, so
    // comparisons must be exact.
    EXPECT_EQ(impedanceText(250), " 250");
    EXPECT_EQ(impedanceText(1500), " 1500");
    EXPECT_EQ(impedanceText(249), "LOW");
    EXPECT_EQ(impedanceText(1501), "HIGH");
    EXPECT_FALSE(impedanceHeadings(19)[2]);
    EXPECT_EQ(impedanceHeadings(21)[4], "LV Impd ");
}

// Rows count from 1 because row 0 holds the headings. Row 7 in blocks of 4 gives (7 - 1) / 4 = 1
// whole block before it, so 1 x 4 + 1 = 5. A click on row 0 goes to the first reading.
TEST(NewerStatisticsGrids, ClickMovesToTheFirstRowOfTheReading) {
    EXPECT_EQ(blockFirstRow(7, 4), 5);
    EXPECT_EQ(blockFirstRow(4, 4), 1);
    EXPECT_EQ(blockFirstRow(1, 4), 1);
    EXPECT_EQ(blockFirstRow(12, 6), 7);
    EXPECT_EQ(blockFirstRow(13, 6), 13);
    EXPECT_EQ(blockFirstRow(0, 4), 1);
}

TEST(NewerStatisticsGrids, ReplayOfTheLoggedRecords) {
    // Builds the raw bytes of a log record. The type is set on a copy because the encoder picks
    // its layout from recordType, and the text is scrambled as the replay expects to find it.
    auto record = [](std::uint8_t type, const StatPageData& d, const std::string& text) {
        CmdLogRecN rec;
        rec.RecType = type;
        StatPageBlock block{};
        StatPageData typed = d;
        typed.recordType = type;
        encodeStatBlock(typed, block);
        std::copy(block.begin(), block.end(), rec.Data.begin());
        storeTextField(rec.Text, scrambleText(text));
        const auto b = rec.bytes();
        return std::vector<std::uint8_t>(b.begin(), b.end());
    };
    StatPageData d;
    d.rate.AP[0] = 7;
    d.lead.Mon[0] = 1;
    d.lead.V[0] = 150;
    // Five records give three readings: type 2 is no statistics record, and the last one, 50 bytes
    // instead of 189, is too short to be read.
    const std::vector<std::vector<std::uint8_t>> records = {
        record(61, d, "Statistics Read OK:\r05/03/24-15:7:9"), record(2, d, "Programming OK:\r05/03/24-15:8:9"),
        record(63, d, "Statistics Read OK:\r06/03/24-1:2:3"), record(66, d, "Statistics Read OK:"),
        std::vector<std::uint8_t>(50, 61)};
    const NewerHistory h = newerHistoryFromRecords(records);
    ASSERT_EQ(h.readings.size(), 3u);
    EXPECT_EQ(h.readings[0].data.recordType, 61);
    EXPECT_EQ(h.readings[0].data.rate.AP[0], 7);
    EXPECT_EQ(h.readings[0].stamp, "05/03/24-15:7:9");
    EXPECT_EQ(h.readings[1].data.lead.V[0], 762);  // lead values come in ohms
    // The stamp is the text after the carriage return; without one it is a single space.
    EXPECT_EQ(h.readings[2].stamp, " ");
}

// The entry is 60 text bytes, 128 data bytes and the record type at offset 188. Logged records are
// read back by these offsets, so moving a field would break the replay.
TEST(NewerStatisticsGrids, LoggedEntryByteForByte) {
    StatPageBlock block;
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
    const auto bytes = newerStatisticsEntry(63, block, LogClock{2024, 3, 5, 15, 7, 9}).bytes();
    ASSERT_EQ(bytes.size(), 189u);
    // The date is padded to two digits, the time is not. The text has 35 characters, and the 25
    // bytes after it are plain spaces, without the XOR applied to the text.
    const std::string text = "Statistics Read OK:\r05/03/24-15:7:9";
    for (std::size_t i = 0; i < 60; ++i)
        EXPECT_EQ(bytes[i], i < text.size() ? static_cast<std::uint8_t>(text[i] ^ 0xA1) : ' ') << i;
    for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(bytes[60 + i], i) << i;
    EXPECT_EQ(bytes[188], 63);
    // Feeds the written bytes to the replay, so writer and reader are held to the same layout.
    const auto back = newerHistoryFromRecords({std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    ASSERT_EQ(back.readings.size(), 1u);
    EXPECT_EQ(back.readings[0].stamp, "05/03/24-15:7:9");
}
