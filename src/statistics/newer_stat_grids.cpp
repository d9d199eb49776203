/*
 * Turns stored pacemaker statistics into the text of grid cells, without touching a grid itself.
 * Callers pass one reading's raw counts, episodes or lead values, with a model code and mode index
 * where these decide which cells apply, and get back rows of strings in column order. Rows and
 * cells that do not apply stay in place but empty, so the fixed number of rows per reading holds,
 * and blockFirstRow relies on it to map a clicked row to its block. The functions keep no state
 * between calls and can run in any order.
 */
#include "statistics/newer_stat_grids.h"

#include <algorithm>

#include "model/model_catalogue.h"
#include "statistics/stat_numbers.h"

namespace statistics {

// Column 0 is the date, which CountsRow does not carry. The last five headings must stay in the
// order of the rate bins, because fillRow copies the bins by index.
const std::array<std::string_view, kCountsColumns> kCountsHeadings = {
    "Date/Time", "P/S", "Total", "% Counts", "<=80 ppm", "80..100", "100..120", "120..140", ">140 ppm"};
const std::array<std::string_view, 5> kAvHeadings = {"Date/Time", "AP/VP", "AP/VS", "AS/VS", "AS/VP"};
const std::array<std::string_view, kEpisodeColumns> kEpisodeHeadings = {
    "Date/Time", "Start Time\r\n(dd/mm/yy hr:min)", "End Time \r\n(dd/mm/yy hr:min)", "Duration \r\n(hr:min)"};

namespace {

// Both ends belong to the range.
bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

std::int64_t sum(const std::array<std::int64_t, kRateBins>& a) {
    std::int64_t s = 0;
    for (auto v : a) s += v;
    return s;
}

// Leaves percent empty: a share needs the sums of both the pace and the sense row, so fillPercent
// sets it afterwards.
void fillRow(CountsRow& row, const char* label, const std::array<std::int64_t, kRateBins>& bins) {
    row.filled = true;
    row.label = label;
    row.total = countFieldText(sum(bins));
    for (std::size_t b = 0; b < kRateBins; ++b) row.bins[b] = countText(bins[b]);
}

// The pace and sense rows' shares of their chamber.
void fillPercent(CountsRow& pace, CountsRow& sense, std::int64_t p, std::int64_t s) {
    // With nothing counted in the chamber there is no total to divide by, so both shares read "0",
    // without decimals.
    if (p + s == 0) {
        pace.percent = sense.percent = "0";
        return;
    }
    const double total = static_cast<double>(p + s);
    pace.percent = decimalText(percentage(static_cast<double>(p), total, 2), 2);
    sense.percent = decimalText(percentage(static_cast<double>(s), total, 2), 2);
}

// Two-digit numbers of the episode fields, each with the sign position's blank.
std::string n(int v) { return countFieldText(v); }

// Only formats: the fields are not checked, so an incomplete date still shows its zeros while
// instant() refuses it for the duration.
std::string episodeText(std::uint8_t d, std::uint8_t m, std::uint8_t y, std::uint8_t h, std::uint8_t mi) {
    return n(d) + "/" + n(m) + "/" + n(y) + "-" + n(h) + ":" + n(mi);
}

// Days from 1 January 1970 of a proleptic Gregorian date.
long daysFromCivil(long y, unsigned m, unsigned d) {
    // Counts years from March, so January and February belong to the year before and a leap day
    // falls at the year's end. 1 January 1970 becomes year 1969, era 4, year 369 of the era, day
    // 306 of the year: 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The month must be 1 to 12, since it indexes the table; instant() checks that first.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

constexpr int kCentury = 2000;  // two-digit years are taken in the current century

// Minutes since 1970 of a stored date and time; none when it is incomplete
// (day, month or year 0) or no valid date and time.
std::optional<long> instant(int day, int month, int year, int hour, int minute) {
    if (day == 0 || month == 0 || year == 0) return std::nullopt;
    const int fullYear = kCentury + year;
    // The order matters: month > 12 is tested before daysInMonth uses the month as an index, and
    // the zero test above has excluded month 0. 29 February of year 24 passes, of year 23 it does
    // not.
    if (month > 12 || day > daysInMonth(fullYear, month) || hour > 23 || minute > 59) return std::nullopt;
    return daysFromCivil(fullYear, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 1440L + hour * 60L +
           minute;
}

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::array<CountsRow, kCountsRowsPerReading> countsRows(const RateCounts& c, int modelCode, int lmo) {
    std::array<CountsRow, kCountsRowsPerReading> rows{};
    // The mode index picks the chambers: 4 to 7 and 22 to 24 the atrium, 0 to 3 and 19 to 21 the
    // ventricle, 8 to 18 both. A single-chamber model gets the ventricular rows whatever the mode.
    const bool atrial = isNewerDualChamber(modelCode) && (inRange(lmo, 4, 7) || inRange(lmo, 22, 24));
    const bool ventricular = isNewerSingleChamber(modelCode) || inRange(lmo, 0, 3) || inRange(lmo, 19, 21);
    const bool dual = inRange(lmo, 8, 18);
    if (atrial) {
        fillRow(rows[0], "A Pace", c.AP);
        fillRow(rows[1], "A Sens", c.AS);
    }
    if (ventricular) {
        const bool single = isNewerSingleChamber(modelCode);
        fillRow(rows[2], single ? "Pace" : "V Pace", c.VP);
        fillRow(rows[3], single ? "Sens" : "V Sens", c.VS);
    }
    if (dual) {
        fillRow(rows[0], "A Pace", c.AP);
        fillRow(rows[1], "A Sens", c.AS);
        fillRow(rows[2], "V Pace", c.VP);
        fillRow(rows[3], "V Sens", c.VS);
    }
    // Rows are filled in pairs, so the pace row's flag also answers for the sense row below it.
    // Each chamber is its own 100 percent.
    if (rows[0].filled) fillPercent(rows[0], rows[1], sum(c.AP), sum(c.AS));
    if (rows[2].filled) fillPercent(rows[2], rows[3], sum(c.VP), sum(c.VS));
    return rows;
}

// The counts are stored in the reverse of the column order: index 3 is AP/VP and index 0 is AS/VP,
// as kAvHeadings lists them.
std::array<std::string, 4> avRow(const AvCounts& av) {
    return {countText(av[3]), countText(av[2]), countText(av[1]), countText(av[0])};
}

std::array<std::string, kOtherColumns> otherHeadings(int modelCode) {
    std::array<std::string, kOtherColumns> h = {"Date/Time", "Noise Count", "Noise pacing", "", "", ""};
    if (isNewerDualChamber(modelCode)) {
        h[3] = "PVC Counts";
        h[4] = "AT Counts";
        h[5] = "AF Counts";
    }
    return h;
}

std::array<std::string, 5> otherRow(const OtherCounts& o) {
    return {countText(o[0]), countText(o[1]), countText(o[2]), countText(o[3]), countText(o[4])};
}

std::vector<EpisodeRow> episodeRows(const Episodes& e) {
    std::vector<EpisodeRow> rows;
    // The slot limit is tested before the day is read, so a full table ends the loop without
    // reading past it.
    for (std::size_t i = 0; i < kEpisodeSlots && e.StDay[i] != 0; ++i) {
        EpisodeRow r;
        r.start = episodeText(e.StDay[i], e.StMon[i], e.StYr[i], e.StHr[i], e.StMin[i]);
        r.end = episodeText(e.EndDay[i], e.EndMon[i], e.EndYr[i], e.EndHr[i], e.EndMin[i]);
        const auto from = instant(e.StDay[i], e.StMon[i], e.StYr[i], e.StHr[i], e.StMin[i]);
        const auto to = instant(e.EndDay[i], e.EndMon[i], e.EndYr[i], e.EndHr[i], e.EndMin[i]);
        // An incomplete or invalid date, or an end before the start, leaves the duration empty but
        // keeps the row. Hours are not cut at 24: 1530 minutes give 25 hours and 30 minutes.
        if (from && to && *to >= *from) {
            const long d = *to - *from;
            r.duration = countFieldText(d / 60) + ":" + countFieldText(d % 60);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

std::array<std::optional<std::string>, kImpedanceColumns> impedanceHeadings(int modelCode) {
    std::array<std::optional<std::string>, kImpedanceColumns> h;
    h[0] = "Date/Time";
    h[1] = "Month-Year ";
    if (isNewerDualChamber(modelCode)) h[2] = "A Impd ";
    h[3] = "V Impd ";
    if (isNewerBiventricular(modelCode)) h[4] = "LV Impd ";
    return h;
}

// The limits themselves are still shown as numbers: 250 and 1500 are neither LOW nor HIGH.
std::string impedanceText(int ohms) {
    constexpr int kLow = 250, kHigh = 1500;
    if (ohms < kLow) return "LOW";
    if (ohms > kHigh) return "HIGH";
    return countFieldText(ohms);
}

// Not the same sets as the ranges in countsRows: mode 7 fills atrial count rows there but gets no
// atrial impedance here, and 9, 12 and 15 are also left out.
bool isAtrialPacingMode(int m) {
    static constexpr int kModes[] = {4, 5, 6, 8, 10, 11, 13, 14, 16, 17, 18, 22, 23, 24};
    return std::find(std::begin(kModes), std::end(kModes), m) != std::end(kModes);
}

// Modes 3 and 12 are left out, although countsRows fills ventricular rows for both.
bool isVentricularPacingMode(int m) {
    static constexpr int kModes[] = {0, 1, 2, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    return std::find(std::begin(kModes), std::end(kModes), m) != std::end(kModes);
}

std::array<ImpedanceRow, kLeadEntries> impedanceRows(const LeadValues& ohms, int modelCode, int lmo,
                                                     bool biventricular) {
    std::array<ImpedanceRow, kLeadEntries> rows{};
    for (std::size_t i = 0; i < kLeadEntries; ++i) {
        ImpedanceRow& r = rows[i];
        const int month = ohms.Mon[i];
        // Also guards the index into kMonths. An entry without a valid month keeps its row, so
        // later entries do not move up, and its impedance cells stay unset.
        if (month < 1 || month > 12) {
            r.monthYear = "No Rec";
            continue;
        }
        r.monthYear = std::string(kMonths[month - 1]) + "-" + countText(ohms.Yr[i]);
        if (isNewerDualChamber(modelCode) && isAtrialPacingMode(lmo)) r.a = impedanceText(ohms.A[i]);
        if (isNewerSingleChamber(modelCode) || isVentricularPacingMode(lmo)) r.v = impedanceText(ohms.V[i]);
        if (isNewerBiventricular(modelCode) && biventricular) r.lv = impedanceText(ohms.LV[i]);
    }
    return rows;
}

int blockFirstRow(int row, int rowsPerReading) {
    if (rowsPerReading < 1 || row < 1) return 1;
    // Rounds up to the reading's number, counted from 1. With 4 rows per reading, row 6 gives k =
    // 9 / 4 = 2 and first row 5; row 4 still gives 1. Heading row 0 was already sent to row 1.
    const int k = (row + rowsPerReading - 1) / rowsPerReading;  // first k with row <= k x rows
    return rowsPerReading * (k - 1) + 1;
}

}  // namespace statistics
