// The statistics parts of the PDF report's pages: the older counts table and
// the newer families' statistics pages as the texts they write and where.
#include "reports/report_stat_pages.h"

#include "report_test_support.h"

using namespace reporttest;
using report::StatSnapshot;

namespace {

// The date and time given here come back in the impedance table, one above the other, and are
// separate from the stamps the snapshot took from the log.
report::NewerPageInputs inputs(int model, int mode) { return {model, mode, "05/03/2024", "09:05:07"}; }

// Episodes with start days `days`: each from 5/3/19 14:30 to 5/3/19 16:35.
statistics::Episodes episodes(std::initializer_list<int> days) {
    // The list value is the day in both stamps, so 3 gives 3/3/19-14:30 to 3/3/19-16:35. A 0 in
    // the list still gets its month, year and times, so only the start day marks that entry as
    // empty.
    statistics::Episodes e;
    std::size_t i = 0;
    for (int d : days) {
        e.StDay[i] = static_cast<std::uint8_t>(d);
        e.StMon[i] = 3, e.StYr[i] = 19, e.StHr[i] = 14, e.StMin[i] = 30;
        e.EndDay[i] = static_cast<std::uint8_t>(d), e.EndMon[i] = 3, e.EndYr[i] = 19, e.EndHr[i] = 16, e.EndMin[i] = 35;
        ++i;
    }
    return e;
}

int pagesEnded(const RecordingCanvas& c) { return static_cast<int>(c.of("endPage").size()); }

}  // namespace

TEST(ReportStatPages, OlderCountLinesByModel) {
    StatSnapshot s;
    // Counters 1 to 8 differ, so each line shows which one it was taken from. The order is not the
    // stored one: "V Sens" reads counter 5, while counter 2 prints as "Noise Count". Counters 8
    // and 9 appear only for models 0 and 2, as the two 140 bpm lines.
    s.statC = {123, 2, 3, 4, 5, 6, 7, 8, 0};
    const auto dual12 = report::olderCountLines(12, s);
    ASSERT_EQ(dual12.size(), 7u);
    EXPECT_EQ(dual12[0], "V Pace -  123");
    EXPECT_EQ(dual12[1], "V Sens -  5");
    EXPECT_EQ(dual12[2], "A Pace -  6");
    EXPECT_EQ(dual12[3], "A Sens -  7");
    EXPECT_EQ(dual12[4], "Noise Count -  2");
    EXPECT_EQ(dual12[5], "Noise Pace Count -  3");
    EXPECT_EQ(dual12[6], "Extra Systole -  4");
    EXPECT_EQ(report::olderCountLines(5, s).size(), 6u);
    for (int model : {0, 2}) {
        const auto single = report::olderCountLines(model, s);
        ASSERT_EQ(single.size(), 9u);
        EXPECT_EQ(single[0], "Pace Counts -  123");
        EXPECT_EQ(single[4], "Sens <140 bpm -  8");
        EXPECT_EQ(single[5], "Sens >140 bpm -  0");  // a counter of 0: a blank and 0
        EXPECT_EQ(single[8], "Extra Systole -  4");
    }
    // The minus sign takes the place of the second blank that stands before a number of 0 or more,
    // so the columns of digits stay aligned.
    s.statC[0] = -5;
    EXPECT_EQ(report::olderCountLines(2, s)[0], "Pace Counts - -5");
}

TEST(ReportStatPages, OlderTableChartAndFooter) {
    RecordingCanvas c;
    report::ReportSteps steps;
    // The first line lands 5 right of and 5 below the corner passed in. Lines are 5 apart, so the
    // sixth stands at 110 + 5 * 5 = 135.
    report::writeOlderStatistics(c, 5, StatSnapshot{}, 10, 105, steps);
    EXPECT_EQ(c.textAt(15, 110), "V Pace -  0");
    EXPECT_EQ(c.textAt(15, 135), "Noise Pace Count -  0");
    // statGraph at (15, 130): its title at x0 + 10, b - 65.
    EXPECT_EQ(c.textAt(75, 155 - 65), "Rate Histogram");
    // The footer: bold 8 in points, the page number centred 10 points up.
    const std::size_t n = c.calls.size();
    // The footer is read back from the end of the call list as font, unit, text and endPage. The
    // size is unsigned, so with fewer than four calls n - 4 would wrap round to a huge index.
    ASSERT_GE(n, 4u);
    EXPECT_EQ(c.calls[n - 4].op, "font");
    EXPECT_EQ(c.calls[n - 4].n, (std::vector<double>{0, 8, 2}));
    EXPECT_EQ(c.calls[n - 3].op, "unit");
    // The unit must change before the page number is written, because its position is given in
    // points on an A4 page of 595.28 by 841.89, not in the millimetres of the tables.
    EXPECT_EQ(c.calls[n - 3].n[0], 0);
    EXPECT_EQ(c.textAt(595.28 / 2, 841.89 - 10), "1");
    EXPECT_EQ(c.calls[n - 1].op, "endPage");
    EXPECT_TRUE(steps.failures().empty());
}

TEST(ReportStatPages, EpisodeRowsAndDurations) {
    // Day 7 stands behind the 0 and must not appear: reading stops at the gap instead of skipping
    // it.
    statistics::Episodes e = episodes({3, 4, 0, 7});
    const auto rows = report::episodeRowTexts(e);
    ASSERT_EQ(rows.size(), 2u);  // up to the first empty start day
    EXPECT_EQ(rows[0], (report::EpisodeRowTexts{"3/3/19-14:30", "3/3/19-16:35", "2:5"}));

    const struct {
        std::array<int, 10> fields;  // start d m y h min, end d m y h min
        const char* duration;
    } cases[] = {
        {{5, 3, 19, 14, 30, 5, 3, 19, 16, 35}, "2:5"},   {{5, 3, 19, 14, 30, 5, 3, 19, 14, 30}, "0:0"},
        {{5, 3, 19, 14, 30, 0, 0, 0, 0, 0}, ""},          // no end
        {{5, 3, 19, 14, 30, 5, 3, 19, 14, 29}, ""},       // stop before start
        {{31, 12, 19, 23, 50, 1, 1, 20, 0, 10}, "0:20"},  // across the new year
        {{28, 2, 20, 12, 0, 1, 3, 20, 12, 0}, "48:0"},    // 2020 is a leap year
        {{30, 2, 19, 1, 0, 1, 3, 19, 1, 0}, ""},          // no 30 February
        {{5, 3, 19, 24, 0, 5, 3, 19, 23, 0}, ""},         // no hour 24
    };
    // Bad or missing times empty only the duration; the row itself stays, which is why each case
    // expects exactly one. Hours are not folded into days: 28 February to 1 March 2020 at noon is
    // two days, so "48:0". Minutes carry no leading zero.
    for (const auto& c : cases) {
        statistics::Episodes one;
        const auto& f = c.fields;
        one.StDay[0] = f[0], one.StMon[0] = f[1], one.StYr[0] = f[2], one.StHr[0] = f[3], one.StMin[0] = f[4];
        one.EndDay[0] = f[5], one.EndMon[0] = f[6], one.EndYr[0] = f[7], one.EndHr[0] = f[8], one.EndMin[0] = f[9];
        const auto r = report::episodeRowTexts(one);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].duration, c.duration) << r[0].start << " " << r[0].stop;
    }
}

TEST(ReportStatPages, NumberTexts) {
    // The first number is the share and the other two make up the whole: 30 / (30 + 15) is 66.67
    // after rounding to two decimals. Trailing zeros are dropped, as in "50" and "12.5", and an
    // empty total gives "0" rather than a division by zero.
    EXPECT_EQ(report::rowPercentText(30, 30, 15), "66.67");
    EXPECT_EQ(report::rowPercentText(15, 30, 15), "33.33");
    EXPECT_EQ(report::rowPercentText(5, 5, 5), "50");
    EXPECT_EQ(report::rowPercentText(1, 1, 7), "12.5");
    EXPECT_EQ(report::rowPercentText(0, 0, 0), "0");
    EXPECT_EQ(report::rowPercentText(3000000000LL, 3000000000LL, 1000000000LL), "75");  // 64-bit sums
    // Both limits belong to the printed range: 250 and 1500 appear as numbers, and only values
    // beyond them become "<250" or ">1500".
    EXPECT_EQ(report::impedanceTableText(249), "<250");
    EXPECT_EQ(report::impedanceTableText(250), "250");
    EXPECT_EQ(report::impedanceTableText(1500), "1500");
    EXPECT_EQ(report::impedanceTableText(1501), ">1500");
}

TEST(ReportStatPages, Model19SingleChamberPages) {
    StatSnapshot s;
    // The paces add up to 30 and the senses to 15, which gives the totals and the percentages
    // 66.67 and 33.33 checked below.
    s.rate.VP = {10, 10, 5, 5, 0};
    s.rate.VS = {15, 0, 0, 0, 0};
    s.rateDate = "05/03/24-9:5:7";
    // Three kinds of month: a valid one prints as "Jan-19", while 0 and the out-of-range 13 both
    // print as "No Rec".
    s.lead.Mon = {1, 0, 13, 0, 0, 0};
    s.lead.Yr = {19, 0, 0, 0, 0, 0};
    s.lead.V = {249, 0, 0, 0, 0, 0};
    s.other = {1, 2, 3, 4, 5};
    RecordingCanvas c;
    report::ReportSteps steps;
    const double t = 78;
    report::writeNewerStatistics(c, inputs(19, 0), s, t, steps);
    EXPECT_TRUE(steps.failures().empty());
    EXPECT_EQ(c.textAt(15, t + 5), "Pace/Sens COUNTS");
    EXPECT_EQ(c.textAt(185, t + 10), ">140 ppm");
    // A rate date takes a row of its own and moves the counts down to t + 20. Without a date, as
    // in the model 21 test, they start at t + 15.
    EXPECT_EQ(c.textAt(15, t + 15), "05/03/24-9:5:7");  // the date alone on its line
    EXPECT_EQ(c.textAt(45, t + 15), "<none>");
    EXPECT_EQ(c.textAt(45, t + 20), "Pace");
    EXPECT_EQ(c.textAt(65, t + 20), "30");
    EXPECT_EQ(c.textAt(85, t + 20), "66.67");
    EXPECT_EQ(c.textAt(105, t + 20), "10");
    EXPECT_EQ(c.textAt(45, t + 25), "Sens");
    EXPECT_EQ(c.textAt(85, t + 25), "33.33");
    EXPECT_FALSE(c.hasText("A Pace"));
    EXPECT_FALSE(c.hasText("A Pace (ppm)"));
    EXPECT_EQ(c.textAt(15, t + 75 + 20 - 65), "Rate Histogram");  // the ventricular chart at (100, t + 75)
    EXPECT_TRUE(c.hasText("Pace (ppm)"));

    // Page 2: impedance table at 55 with the single column "IMP".
    EXPECT_FALSE(c.hasText("AV Conduction Counts"));
    EXPECT_EQ(c.text("Lead Impedance Values (Ohms)").page, 2);
    EXPECT_EQ(c.textAt(15, 55), "Lead Impedance Values (Ohms)");
    EXPECT_EQ(c.textAt(50, 60), "IMP");
    EXPECT_EQ(c.textAt(15, 65), "05/03/2024");
    EXPECT_EQ(c.textAt(15, 68), "09:05:07");
    EXPECT_EQ(c.textAt(35, 65), "Jan-19");
    EXPECT_EQ(c.textAt(50, 65), "<250");
    EXPECT_EQ(c.textAt(35, 70), "No Rec");
    EXPECT_EQ(c.textAt(35, 75), "No Rec");  // month 13
    EXPECT_EQ(c.textAt(50, 70), "<none>");
    EXPECT_FALSE(c.hasText("AT Events"));
    // Other counts: 95 + 50; five values under two headings.
    EXPECT_EQ(c.textAt(15, 145), "Other Counts");
    EXPECT_EQ(c.textAt(45, 150), "Noise Count");
    EXPECT_EQ(c.textAt(70, 150), "Noise pacing");
    EXPECT_FALSE(c.hasText("PVC Counts"));
    // The values are 25 apart from 45 on, so the fifth stands at 45 + 4 * 25 = 145, whether or not
    // it has a heading.
    EXPECT_EQ(c.textAt(145, 155), "5");
    // One more page ends than is started: the writer begins on the page it is given and closes the
    // last one itself.
    EXPECT_EQ(pagesEnded(c), 2);
    EXPECT_EQ(c.of("newPage").size(), 1u);
}

TEST(ReportStatPages, Model21AaiAndModel28Off) {
    StatSnapshot s;
    s.rate.AP = {30, 0, 0, 0, 0};
    s.rate.AS = {15, 0, 0, 0, 0};
    s.lead.Mon = {2, 0, 0, 0, 0, 0};
    s.lead.Yr = {24, 0, 0, 0, 0, 0};
    s.lead.A = {1501, 0, 0, 0, 0, 0};
    // 250 is the lowest value printed as a number, 1501 above the first one past the upper limit.
    s.lead.LV = {250, 0, 0, 0, 0, 0};
    RecordingCanvas aai;
    report::ReportSteps steps;
    const double t = 80;
    report::writeNewerStatistics(aai, inputs(21, 4), s, t, steps);
    EXPECT_EQ(aai.textAt(45, t + 15), "A Pace");
    EXPECT_EQ(aai.textAt(85, t + 15), "66.67");
    EXPECT_EQ(aai.textAt(45, t + 20), "A Sens");
    EXPECT_EQ(aai.textAt(85, t + 20), "33.33");
    EXPECT_FALSE(aai.hasText("V Pace"));
    EXPECT_TRUE(aai.hasText("A Pace (ppm)"));
    EXPECT_FALSE(aai.hasText("V Pace (ppm)"));
    EXPECT_EQ(aai.textAt(15, t + 80 - 45), "Rate Histogram");  // the atrial chart at (20, t + 80)
    EXPECT_EQ(aai.textAt(15, 25), "AV Conduction Counts");
    EXPECT_EQ(aai.textAt(50, 70), "A IMP");
    // The headings stand at 70 and the first row at 75, both 10 lower than in the model 19 test.
    EXPECT_EQ(aai.textAt(65, 70), "LV IMP");
    EXPECT_EQ(aai.textAt(35, 75), "Feb-24");
    EXPECT_EQ(aai.textAt(50, 75), ">1500");
    EXPECT_EQ(aai.textAt(65, 75), "250");
    EXPECT_EQ(aai.textAt(120, 195), "AT Counts");

    RecordingCanvas off;
    // The snapshot still holds rate counts, so the missing rows and charts come from the mode
    // alone. The tables of the second page are written all the same.
    report::writeNewerStatistics(off, inputs(28, 25), s, t, steps);
    EXPECT_FALSE(off.hasText("A Pace"));
    EXPECT_FALSE(off.hasText("V Pace"));
    EXPECT_FALSE(off.hasText("Rate Histogram"));
    EXPECT_EQ(off.textAt(15, 70), "Date/Time");
    EXPECT_EQ(off.textAt(35, 70), "Month");
    EXPECT_EQ(off.textAt(50, 70), "<none>");
    EXPECT_EQ(off.textAt(50, 75), "<none>");
    EXPECT_TRUE(steps.failures().empty());
}

TEST(ReportStatPages, EpisodeTablesAndOtherCountsPlacement) {
    // No episodes: the other counts' values at 200 on page 2.
    StatSnapshot none;
    RecordingCanvas a;
    report::ReportSteps steps;
    report::writeNewerStatistics(a, inputs(28, 8), none, 80, steps);
    EXPECT_EQ(a.textAt(15, 140), "AT Events");
    EXPECT_EQ(a.textAt(105, 145), "Duration");
    EXPECT_EQ(a.textAt(15, 165), "AF Events");
    EXPECT_EQ(a.textAt(15, 190), "Other Counts");
    EXPECT_EQ(a.textAt(45, 200), "0");
    EXPECT_EQ(a.text("Other Counts").page, 2);

    // Two AT rows (start days 3, 4, 0, 7), one AF row: 5 mm lower each.
    StatSnapshot some;
    some.at = episodes({3, 4, 0, 7});
    some.af = episodes({9});
    // Only the end date is cleared. The stop text still prints the raw fields as "0/0/0-16:35",
    // but no duration can be worked out from them.
    some.af.EndDay[0] = some.af.EndMon[0] = some.af.EndYr[0] = 0;
    RecordingCanvas b;
    report::writeNewerStatistics(b, inputs(21, 8), some, 80, steps);
    EXPECT_EQ(b.textAt(45, 150), "3/3/19-14:30");
    EXPECT_EQ(b.textAt(75, 150), "3/3/19-16:35");
    EXPECT_EQ(b.textAt(105, 150), "2:5");
    EXPECT_EQ(b.textAt(45, 155), "4/3/19-14:30");
    EXPECT_EQ(b.textAt(45, 160), "<none>");
    EXPECT_EQ(b.textAt(15, 175), "AF Events");
    EXPECT_EQ(b.textAt(45, 185), "9/3/19-14:30");
    EXPECT_EQ(b.textAt(75, 185), "0/0/0-16:35");
    EXPECT_EQ(b.textAt(105, 185), "<none>");
    EXPECT_EQ(b.textAt(15, 205), "Other Counts");
    EXPECT_EQ(b.textAt(45, 215), "0");

    // Twelve AT and twelve AF episodes: the other counts would stand at 320;
    // they start a new page at its top instead.
    StatSnapshot full;
    full.at = episodes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    full.af = episodes({13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    full.other = {3, 1, 7, 2, 1};
    RecordingCanvas c;
    report::writeNewerStatistics(c, inputs(28, 8), full, 80, steps);
    // With no AT rows the first AF row would stand at 175. Twelve AT rows add 60 and eleven more
    // AF rows 55, which makes 290.
    EXPECT_EQ(c.textAt(105, 290), "2:5");  // the last AF row still on page 2
    EXPECT_EQ(c.text("Other Counts").page, 3);
    // Title and values keep their distance of 10 on the new page, 25 and 35 instead of 190 and
    // 200.
    EXPECT_EQ(c.textAt(15, 25, 3), "Other Counts");
    EXPECT_EQ(c.textAt(45, 35, 3), "3");
    EXPECT_EQ(c.textAt(145, 35, 3), "1");
    EXPECT_EQ(pagesEnded(c), 3);
    for (const Call& n : c.of("newPage")) EXPECT_NE(n.page, 1);
    EXPECT_TRUE(steps.failures().empty());
}
