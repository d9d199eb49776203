/*
 * Lays out the statistics of a snapshot as text tables and charts on the report's pages. The older
 * families get one column of counter lines and a graph; the newer ones get a rate page, then a
 * history page whose tables follow one another down a running y. Drawing goes through named steps,
 * while y is moved on mostly between them. Each page is closed by endReportPage, which leaves the
 * canvas in points, so whoever opens the next page has to set millimetres again. The text helpers
 * at the end draw nothing and only turn stored values into strings.
 */
#include "reports/report_stat_pages.h"

#include <array>
#include <numeric>
#include <optional>
#include <utility>

#include "model/model_catalogue.h"
#include "reports/report_chart_histograms.h"
#include "statistics/stat_numbers.h"

namespace report {

namespace {

constexpr int kTableFont = 8;
constexpr int kHeadingFont = 10;
constexpr double kLineStep = 5;  // mm between two table lines
constexpr double kTableLeft = 15;
constexpr double kPageTwoTop = 25;

void headingFont(ReportCanvas& c) { c.setFont(kFontHelvetica, kHeadingFont, kStyleBold); }
void tableFont(ReportCanvas& c) { c.setFont(kFontHelvetica, kTableFont, kStyleRegular); }

// Texts of one line at their x positions.
void writeRow(ReportCanvas& c, double y, std::initializer_list<std::pair<double, std::string>> cells) {
    for (const auto& [x, text] : cells) c.textOut(text, x, y);
}

template <std::size_t N>
std::int64_t sum(const std::array<std::int64_t, N>& values) {
    // The 64-bit start value sets the type of the running total; a plain 0 would add up in int and
    // could overflow on large counters.
    return std::accumulate(values.begin(), values.end(), std::int64_t{0});
}

// ---- Episode date-times: minutes since 1 January 2000, none when invalid.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly; episodeMinutes checks this before
// calling.
int daysInMonth(int month, int year) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Turns a date-time into one number so that two can be subtracted across day, month and year ends.
// For 2/1/01 3:04 the year 2000 gives 366 days and the day adds 1, so the result is (367 * 24 + 3)
// * 60 + 4 = 528664.
std::optional<std::int64_t> episodeMinutes(int day, int month, int yy, int hour, int minute) {
    constexpr int kCentury = 2000;
    // Zero in any date field counts as not set, so no date in the year 2000 itself is accepted.
    if (day == 0 || month == 0 || yy == 0) return std::nullopt;
    // The month has to be checked before daysInMonth is called with it below.
    if (month > 12 || hour > 23 || minute > 59) return std::nullopt;
    const int year = kCentury + yy;
    if (day > daysInMonth(month, year)) return std::nullopt;
    std::int64_t days = 0;
    for (int y = kCentury; y < year; ++y) days += isLeap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m) days += daysInMonth(m, year);
    days += day - 1;
    return (days * 24 + hour) * 60 + minute;
}

std::string episodeText(int day, int month, int yy, int hour, int minute) {
    return std::to_string(day) + "/" + std::to_string(month) + "/" + std::to_string(yy) + "-" + std::to_string(hour) +
           ":" + std::to_string(minute);
}

// One rate row: label at 45, total at 65, share at 85, the five bins from 105.
void writeRateRow(ReportCanvas& c, double y, const char* label, const std::array<std::int64_t, 5>& own,
                  const std::array<std::int64_t, 5>& paced, const std::array<std::int64_t, 5>& sensed) {
    c.textOut(label, 45, y);
    c.textOut(statistics::countText(sum(own)), 65, y);
    // The paced and the sensed row of a chamber divide by the same total, so their two shares add
    // up to 100 apart from rounding.
    c.textOut(rowPercentText(sum(own), sum(paced), sum(sensed)), 85, y);
    // The bins land at 105, 125, 145, 165 and 185, the x positions of the column heads in
    // writeRatePage.
    for (std::size_t i = 0; i < own.size(); ++i) c.textOut(statistics::countText(own[i]), 105 + 20.0 * i, y);
}

// The first page: the rate counts and the rate histograms.
void writeRatePage(ReportCanvas& c, const NewerPageInputs& in, const StatSnapshot& s, double t, ReportSteps& steps) {
    // The model predicates take a 16-bit code, hence the narrowing here and in the other writers.
    const auto m = static_cast<std::int16_t>(in.modelCode);
    double y = t + 5;
    steps.run("rate counts", [&] {
        headingFont(c);
        c.textOut("Pace/Sens COUNTS", kTableLeft, y);
        tableFont(c);
        writeRow(c, t + 10,
                 {{15, "Date/Time"},
                  {45, "P/S"},
                  {65, "Total"},
                  {85, "% Counts"},
                  {105, "<=80 ppm"},
                  {125, "80..100"},
                  {145, "100..120"},
                  {165, "120..140"},
                  {185, ">140 ppm"}});
    });
    y = t + 15;
    // The date shares its line with the first atrial row. When no atrial rows are written it
    // stands alone, because the ventricular part moves down a line before its first row.
    steps.run("rate counts", [&] { c.textOut(s.rateDate, kTableLeft, y); });
    if (isNewerDualChamber(m) && isAtrialStatMode(in.modeIndex)) {
        steps.run("rate counts", [&] { writeRateRow(c, y, "A Pace", s.rate.AP, s.rate.AP, s.rate.AS); });
        y += kLineStep;
        steps.run("rate counts", [&] { writeRateRow(c, y, "A Sens", s.rate.AS, s.rate.AP, s.rate.AS); });
        // With both chambers shown the two histograms get the same y: the atrial rows end at t +
        // 20 and 60 is added, the ventricular rows end at t + 30 and 50 is added, so both are
        // drawn at t + 80. With ventricular rows alone the histogram is at t + 75.
        steps.run("atrial rate histogram", [&] { drawRateHistogram(c, Chamber::Atrial, in.modelCode, s, 20, y + 60); });
    }
    // Set again so that the ventricular rows come out in the table font whatever the atrial
    // histogram left selected.
    steps.run("rate counts", [&] { tableFont(c); });
    const bool single = isNewerSingleChamber(m);
    if (single || isVentricularStatMode(in.modeIndex)) {
        y += kLineStep;
        steps.run("rate counts",
                  [&] { writeRateRow(c, y, single ? "Pace" : "V Pace", s.rate.VP, s.rate.VP, s.rate.VS); });
        y += kLineStep;
        steps.run("rate counts",
                  [&] { writeRateRow(c, y, single ? "Sens" : "V Sens", s.rate.VS, s.rate.VP, s.rate.VS); });
        steps.run("ventricular rate histogram",
                  [&] { drawRateHistogram(c, Chamber::Ventricular, in.modelCode, s, 100, y + 50); });
    }
    steps.run("page footer", [&] { endReportPage(c); });
}

// One episode table (heading, column heads, rows) from line y; returns the
// line after its last row.
double writeEpisodeTable(ReportCanvas& c, const char* heading, const statistics::Episodes& episodes, double y,
                         ReportSteps& steps) {
    steps.run("episodes", [&] {
        headingFont(c);
        c.textOut(heading, kTableLeft, y);
        tableFont(c);
        writeRow(c, y + kLineStep, {{15, "Date/Time"}, {45, "Start"}, {75, "Stop"}, {105, "Duration"}});
    });
    // The rows start two lines below the heading. A table without episodes therefore still returns
    // y + 10, and one with three rows returns y + 25.
    y += 2 * kLineStep;
    for (const EpisodeRowTexts& row : episodeRowTexts(episodes)) {
        steps.run("episodes", [&] {
            writeRow(c, y, {{45, row.start}, {75, row.stop}});
            if (!row.duration.empty()) c.textOut(row.duration, 105, y);
        });
        y += kLineStep;
    }
    return y;
}

// The next page: AV counts, lead impedances, episodes and the other counts.
void writeHistoryPage(ReportCanvas& c, const NewerPageInputs& in, const StatSnapshot& s, ReportSteps& steps) {
    const auto m = static_cast<std::int16_t>(in.modelCode);
    const bool dual = isNewerDualChamber(m);
    // The rate page ended in points, so the unit is set back before anything is placed on the new
    // page.
    steps.run("next page", [&] {
        c.newPage();
        c.setUnit(kUnitMillimetres);
    });
    double y = kPageTwoTop;

    if (dual) {
        steps.run("AV counts", [&] {
            headingFont(c);
            c.textOut("AV Conduction Counts", kTableLeft, 25);
            tableFont(c);
            writeRow(c, 30, {{15, "Date/Time"}, {45, "ASVP"}, {60, "ASVS"}, {75, "APVS"}, {90, "APVP"}});
            writeRow(c, 35,
                     {{15, s.avDate},
                      {45, statistics::countText(s.av[0])},
                      {60, statistics::countText(s.av[1])},
                      {75, statistics::countText(s.av[2])},
                      {90, statistics::countText(s.av[3])}});
        });
        // The impedance heading is placed 30 mm further down: at 65 below the AV table, or at 55
        // when a model without one leaves y at 25.
        y = 35;
        steps.run("AV histogram", [&] { drawAvHistogram(c, in.modelCode, s, 115, 37); });
    }

    // Lead impedances: the columns the model and mode show, from x 50, 15 apart.
    struct LeadColumn {
        const char* heading;
        const std::array<int, statistics::kLeadEntries>* values;
    };
    // The entries point into the snapshot's lead arrays, so the columns must not be used longer
    // than the snapshot lives. The order of the tests below is the order of the columns from left
    // to right.
    std::vector<LeadColumn> columns;
    if (isNewerSingleChamber(m)) columns.push_back({"IMP", &s.lead.V});
    if (dual && isAtrialStatMode(in.modeIndex)) columns.push_back({"A IMP", &s.lead.A});
    if (dual && isVentricularStatMode(in.modeIndex)) columns.push_back({"V IMP", &s.lead.V});
    if (isNewerBiventricular(m)) columns.push_back({"LV IMP", &s.lead.LV});
    const auto columnX = [](std::size_t i) { return 50 + 15.0 * i; };

    y += 30;
    steps.run("lead impedances", [&] {
        headingFont(c);
        c.textOut("Lead Impedance Values (Ohms)", kTableLeft, y);
        tableFont(c);
        c.textOut("Date/Time", 15, y + kLineStep);
        c.textOut("Month", 35, y + kLineStep);
        for (std::size_t i = 0; i < columns.size(); ++i) c.textOut(columns[i].heading, columnX(i), y + kLineStep);
    });
    y += 2 * kLineStep;
    steps.run("lead impedances", [&] {
        // The time goes 3 mm below the date rather than a full line, and both stand beside the
        // first month rows, which start at the same y.
        c.textOut(in.reportDate, 15, y);
        c.textOut(in.reportTime, 15, y + 3);
    });
    for (std::size_t k = 0; k < statistics::kLeadEntries; ++k) {
        steps.run("lead impedances", [&] {
            const int month = s.lead.Mon[k];
            // A month outside 1 to 12 marks an entry without a record. It is also kept away from
            // monthName, and the row still takes up its line.
            if (month < 1 || month > 12) {
                c.textOut("No Rec", 35, y);
                return;
            }
            c.textOut(monthName(month).substr(0, 3) + "-" + std::to_string(s.lead.Yr[k]), 35, y);
            for (std::size_t i = 0; i < columns.size(); ++i)
                c.textOut(impedanceTableText((*columns[i].values)[k]), columnX(i), y);
        });
        y += kLineStep;
    }
    // By now y is the line after the last month row, so the chart's place depends on the number of
    // lead entries.
    steps.run("impedance chart", [&] { drawImpedanceChart(c, in.modelCode, in.modeIndex, s, 105, y + 10); });

    y += 35;
    if (dual) {
        y = writeEpisodeTable(c, "AT Events", s.at, y, steps);
        y += 15;
        y = writeEpisodeTable(c, "AF Events", s.af, y, steps);
    }

    y += 15;
    // The section needs its heading at y, column heads at y + 5 and values at y + 10. With y at
    // 270 the values fall on 280 and still fit; anything lower moves the whole section to a new
    // page.
    if (y + 2 * kLineStep > kLowestTableLine) {
        // Long episode tables: the other counts go on a page of their own.
        steps.run("page footer", [&] { endReportPage(c); });
        steps.run("next page", [&] {
            c.newPage();
            c.setUnit(kUnitMillimetres);
        });
        y = kPageTwoTop;
    }
    steps.run("other counts", [&] {
        headingFont(c);
        c.textOut("Other Counts", kTableLeft, y);
        tableFont(c);
        c.textOut("Date/Time", 15, y + kLineStep);
        c.textOut("Noise Count", 45, y + kLineStep);
        c.textOut("Noise pacing", 70, y + kLineStep);
        if (dual) {
            c.textOut("PVC Counts", 95, y + kLineStep);
            c.textOut("AT Counts", 120, y + kLineStep);
            c.textOut("AF Counts", 145, y + kLineStep);
        }
        const double row = y + 2 * kLineStep;
        c.textOut(s.otherDate, 15, row);
        constexpr std::array<double, 5> kOtherX{45, 70, 95, 120, 145};
        for (std::size_t i = 0; i < kOtherX.size(); ++i) c.textOut(statistics::countText(s.other[i]), kOtherX[i], row);
    });
    steps.run("page footer", [&] { endReportPage(c); });
}

}  // namespace

// Changes font and unit before placing the page number, centred and 10 points above the bottom
// edge. Neither is restored, so a caller that goes on has to choose them afresh.
void endReportPage(ReportCanvas& c) {
    c.setFont(kFontHelvetica, kTableFont, kStyleBold);
    c.setUnit(kUnitPoints);
    c.textOut(std::to_string(c.pageNumber()), c.pageWidth() / 2, c.pageHeight() - 10);
    c.endPage();
}

std::vector<std::string> olderCountLines(int modelCode, const StatSnapshot& s) {
    const auto m = static_cast<std::int16_t>(modelCode);
    // The number beside each label is the 1-based counter that s.counter takes, and the lines are
    // in print order, not counter order. In the dual table "V Sens" reads counter 5, which is
    // statC[4].
    std::vector<std::pair<const char*, int>> lines;
    if (isOlderDual(m) || isDualRate(m)) {
        lines = {{"V Pace - ", 1}, {"V Sens - ", 5},      {"A Pace - ", 6},
                 {"A Sens - ", 7}, {"Noise Count - ", 2}, {"Noise Pace Count - ", 3}};
        // Appended last, so dual-rate models print seven lines where the other dual models print
        // six.
        if (isDualRate(m)) lines.push_back({"Extra Systole - ", 4});
    } else {
        lines = {{"Pace Counts - ", 1},   {"Sens <80 bpm - ", 5},     {"Sens <100 bpm - ", 6},
                 {"Sens <120 bpm - ", 7}, {"Sens <140 bpm - ", 8},    {"Sens >140 bpm - ", 9},
                 {"Noise Count - ", 2},   {"Noise Pace Count - ", 3}, {"Extra Systole - ", 4}};
    }
    std::vector<std::string> out;
    for (const auto& [label, k] : lines) out.push_back(label + statistics::countFieldText(s.counter(k)));
    return out;
}

void writeOlderStatistics(ReportCanvas& c, int modelCode, const StatSnapshot& s, double x, double y,
                          ReportSteps& steps) {
    const std::vector<std::string> lines = olderCountLines(modelCode, s);
    x += 5;
    steps.run("counts table", [&] { tableFont(c); });
    for (const std::string& line : lines) {
        y += kLineStep;
        steps.run("counts table", [&] { c.textOut(line, x, y); });
    }
    // After the loop y is the line of the last row, not the one after it. Six lines under a
    // heading at 100 end at 130, and the graph is given 125.
    steps.run("rate chart", [&] { drawStatGraph(c, modelCode, s, 15, y - 5); });
    steps.run("page footer", [&] { endReportPage(c); });
}

std::vector<EpisodeRowTexts> episodeRowTexts(const statistics::Episodes& e) {
    std::vector<EpisodeRowTexts> rows;
    // The slot limit is tested first, so that a full table does not read past its last slot.
    for (std::size_t i = 0; i < statistics::kEpisodeSlots && e.StDay[i] != 0; ++i) {
        EpisodeRowTexts r;
        r.start = episodeText(e.StDay[i], e.StMon[i], e.StYr[i], e.StHr[i], e.StMin[i]);
        r.stop = episodeText(e.EndDay[i], e.EndMon[i], e.EndYr[i], e.EndHr[i], e.EndMin[i]);
        const auto from = episodeMinutes(e.StDay[i], e.StMon[i], e.StYr[i], e.StHr[i], e.StMin[i]);
        const auto to = episodeMinutes(e.EndDay[i], e.EndMon[i], e.EndYr[i], e.EndHr[i], e.EndMin[i]);
        // An invalid or reversed pair of times still gives a row with its start and stop texts;
        // only the duration stays empty.
        if (from && to && *to >= *from) {
            const std::int64_t minutes = *to - *from;
            // Hours are not wrapped into days and minutes are not padded: 65 minutes give "1:5"
            // and 25 hours give "25:0".
            r.duration = std::to_string(minutes / 60) + ":" + std::to_string(minutes % 60);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

std::string rowPercentText(std::int64_t own, std::int64_t paced, std::int64_t sensed) {
    const std::int64_t total = paced + sensed;
    // Avoids dividing by zero for a chamber without counts.
    if (total == 0) return "0";
    const double share = static_cast<double>(own) / static_cast<double>(total) * 100.0;
    return statistics::decimalText(statistics::roundHalfEvenTo(share, 2), 2);
}

std::string impedanceTableText(int ohms) {
    constexpr int kLow = 250, kHigh = 1500;
    // The limits themselves are printed as numbers: 250 gives "250", 249 gives "<250", and 1501
    // gives ">1500".
    if (ohms < kLow) return "<250";
    if (ohms > kHigh) return ">1500";
    return std::to_string(ohms);
}

void writeNewerStatistics(ReportCanvas& c, const NewerPageInputs& in, const StatSnapshot& s, double t,
                          ReportSteps& steps) {
    // The order matters: the rate page is written on the page already open and ends it, and the
    // history page then opens its own.
    writeRatePage(c, in, s, t, steps);
    writeHistoryPage(c, in, s, steps);
}

}  // namespace report
