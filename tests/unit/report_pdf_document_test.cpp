// The PDF report as a whole, read back by tools we did not write: qpdf checks
// the file, pdftotext reads the texts, pdfimages lists the strip pictures
// page by page. Strips are painted without Qt here (the window tests paint
// them with QPainter).
#include "reports/report_pdf_document.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <regex>

#include <sys/stat.h>

#include "file_size_limit.h"
#include "killed_child.h"
#include "pdf_test_support.h"
#include "platform/file_writes_testing.h"
#include "report_test_support.h"

using namespace reporttest;
using pdftest::haveTool;
using pdftest::run;

namespace {

// Shared setup for the report tests. inputs() points the output at report.pdf in the temporary
// folder, and the helpers that look into the PDF open that same fixed name. A test that sends its
// output elsewhere has to read the file itself, as the tests saving into a "Saved" folder do.
class ReportPdf : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so on a machine without
    // the three tools these tests are skipped, not failed. The check comes first because the rest
    // is of no use without them.
    void SetUp() override {
        if (!haveTool("qpdf") || !haveTool("pdftotext") || !haveTool("pdfimages")) GTEST_SKIP() << "PDF tools missing";
        fonts = dir.path / "Fonts";
        fs::create_directories(fonts);
        // The tests work on their own copy of the metric files, so a test can point fontsFolder at
        // a poorer folder without touching the originals.
        for (const char* f : {"Helvetica", "Helvetica-Bold", "Courier"})
            fs::copy_file(fs::path(PACER_FONTS_DIR) / (std::string(f) + ".afm"), fonts / (std::string(f) + ".afm"));
        // The folder has to exist before a save: the tests later ask whether it is empty, and
        // fs::is_empty throws for a missing path.
        fs::create_directories(dir.path / "tmp");
    }

    // Gives a report without log files, which a test then extends. The clock is fixed so that the
    // heading is known and two saves of the same inputs can be compared byte for byte. tm_year
    // counts from 1900 and tm_mon from 0, so 2 is March and the heading reads 05/03/2024 -
    // 09:05:07.
    report::PdfReportInputs inputs(int model, int mode = 0) {
        report::PdfReportInputs in;
        in.sheet = sampleSheet(model);
        in.modeIndex = mode;
        in.output = dir.path / "report.pdf";
        in.fontsFolder = fonts;
        in.tempParent = dir.path / "tmp";
        in.now.tm_year = 2024 - 1900;
        in.now.tm_mon = 2;
        in.now.tm_mday = 5;
        in.now.tm_hour = 9;
        in.now.tm_min = 5;
        in.now.tm_sec = 7;
        return in;
    }

    // Messages are cleared first, so after each call the list holds what this one save reported
    // and a test can check its exact size.
    report::PdfReportResult write(const report::PdfReportInputs& in) {
        messages.clear();
        return report::writePdfReport(in, painter, [this](const pdf::Message& m) { messages.push_back(m); });
    }

    // The "-" sends the text to standard output, and 2>&1 mixes in the tool's complaints, so a PDF
    // that cannot be read shows its error in the failure output. Runs of blanks are not kept
    // reliably; use shownExactly() where they matter.
    std::string text() { return run("pdftotext -layout '" + (dir.path / "report.pdf").string() + "' - 2>&1").first; }

    // The exit status alone is not relied on: the success sentence must be there and no warning
    // may appear, so a file that qpdf can read but grumbles about fails too.
    void expectClean() {
        const auto [out, status] = run("qpdf --check '" + (dir.path / "report.pdf").string() + "' 2>&1");
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    }

    // std::stoi throws if qpdf prints no number, which gtest reports as a failure of the test.
    int pageCount() { return std::stoi(run("qpdf --show-npages '" + (dir.path / "report.pdf").string() + "'").first); }

    // JPEG images by page number, from pdfimages -list.
    std::map<int, int> jpegsByPage() {
        const auto [out, status] = run("pdfimages -list '" + (dir.path / "report.pdf").string() + "' 2>&1");
        std::map<int, int> pages;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            int page = 0, num = 0;
            std::string type, width, height, color, comp, bpc, enc;
            // The header and the dashed rule below it do not start with a number, so reading the
            // page fails and they are passed over. Error lines from the tool drop out the same
            // way.
            if (!(f >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc)) continue;
            EXPECT_EQ(enc, "jpeg") << line;
            EXPECT_EQ(width + "x" + height, "573x149") << line;
            // Pages without a picture get no entry. Comparing the whole map therefore also proves
            // that no other page has one: {{2, 4}, {3, 1}} means nothing on page 1.
            ++pages[page];
        }
        return pages;
    }

    // The "x y Td" the writer placed a text with, in points.
    std::pair<double, double> placement(const std::string& shown) {
        const std::string pdfText = pdftest::readFile(dir.path / "report.pdf");
        // The search runs over the raw bytes of the file, so it depends on the page contents being
        // stored uncompressed. The brackets on both sides make it match a whole text and not a
        // part of a longer one; the first match counts.
        const auto at = pdfText.find("(" + shown + ") Tj");
        if (at == std::string::npos) return {-1, -1};
        const auto td = pdfText.rfind(" Td", at);
        // Steps back from the text to the nearest " Td" and then to the start of that line,
        // leaving "x y" to be parsed. Without an earlier line break rfind gives npos, and adding 1
        // wraps it to 0, the start of the file.
        const auto lineStart = pdfText.rfind('\n', td) + 1;
        std::istringstream f(pdfText.substr(lineStart, td - lineStart));
        double x = 0, y = 0;
        f >> x >> y;
        return {x, y};
    }

    // placement() returns -1 for a text it does not find, so this holds for texts placed at x 0 or
    // further right.
    bool shownExactly(const std::string& shown) { return placement(shown).first >= 0; }

    // Each text found after the one before it.
    static void expectInOrder(const std::string& all, const std::vector<std::string>& parts) {
        std::size_t from = 0;
        for (const std::string& p : parts) {
            const auto at = all.find(p, from);
            ASSERT_NE(at, std::string::npos) << "missing or out of order: " << p << "\n" << all;
            // The next search starts behind this match, so one piece of text cannot serve two
            // parts. "Marker/ECG Record" also occurs inside "Threshold Marker/ECG Record"; if the
            // plain heading were missing, the first part would use up the threshold heading and
            // the second would not be found.
            from = at + p.size();
        }
    }

    TempDir dir;
    fs::path fonts;
    SpanPainter painter;
    std::vector<pdf::Message> messages;
};

// PDF positions are in points, 72 to the inch of 25.4 mm, so one millimetre is about 2.835 points.
constexpr double kPointsPerMm = 72 / 25.4;

}  // namespace

TEST_F(ReportPdf, OlderReportsWithCountsChartAndStrips) {
    for (int model : {2, 12}) {
        SCOPED_TRACE(model);
        auto in = inputs(model);
        // The values differ from each other so that a swapped count shows. They are not in
        // printing order: 258 is the pace count, 9, 10 and 8 are the noise, noise pace and extra
        // systole counts printed last, and the sensing counts start at the fifth value, 5.
        in.stats.statC = {258, 9, 10, 8, 5, 6, 7, 11, 12};
        in.ecgLog = dir.path / "P512.mex";
        in.thresholdLog = dir.path / "P512.thx";
        // A strip holds 51 records and a page four strips, so 205 records make five strips: four
        // on page 2 and one on page 3. The three threshold records make a single strip on page 4.
        writeEcgLog(in.ecgLog, 205);
        writeThresholdLog(in.thresholdLog, 3);
        const auto r = write(in);
        ASSERT_TRUE(r.saved) << r.error;
        EXPECT_TRUE(r.skipped.empty());
        EXPECT_TRUE(messages.empty());
        expectClean();
        EXPECT_EQ(pageCount(), 4);
        EXPECT_EQ(r.pages, 4);

        const std::string t = text();
        // pdftotext shows two blanks as one; the exact texts are in the content stream.
        EXPECT_NE(t.find("Patient Information Summary 05/03/2024 - 09:05:07"), std::string::npos) << t;
        EXPECT_NE(t.find("Trevane 2, #P512"), std::string::npos);
        EXPECT_TRUE(shownExactly("Patient Information Summary  05/03/2024 - 09:05:07"));
        EXPECT_TRUE(shownExactly("Trevane 2,  #P512"));
        EXPECT_TRUE(shownExactly(model == 2 ? "Sens <80 bpm -  5" : "V Sens -  5"));
        for (const char* shown : {"Patient Name", "Jane Roe", "Mode", "VVI", "Rate", "70 BPM"})
            EXPECT_NE(t.find(shown), std::string::npos) << shown;
        for (const char* hidden : {"LV hidden text", "Hidden low caption", "Amsel Quvantor", "Pacemaker Srno"})
            EXPECT_EQ(t.find(hidden), std::string::npos) << hidden;
        if (model == 2) {
            expectInOrder(t, {"STATISTICS COUNTS", "Pace Counts - 258", "Sens <80 bpm - 5", "Sens <100 bpm - 6",
                              "Sens <120 bpm - 7", "Sens <140 bpm - 11", "Sens >140 bpm - 12", "Noise Count - 9",
                              "Noise Pace Count - 10", "Extra Systole - 8"});
            EXPECT_NE(t.find("Sensing"), std::string::npos);
        } else {
            expectInOrder(t, {"STATISTICS COUNTS", "V Pace - 258", "V Sens - 5", "A Pace - 6", "A Sens - 7",
                              "Noise Count - 9", "Noise Pace Count - 10", "Extra Systole - 8"});
            EXPECT_NE(t.find("A Pace"), std::string::npos);
        }
        EXPECT_NE(t.find("Rate Histogram"), std::string::npos);
        expectInOrder(t, {"Marker/ECG Record", "Threshold Marker/ECG Record"});
        EXPECT_EQ(jpegsByPage(), (std::map<int, int>{{2, 4}, {3, 1}, {4, 1}}));

        // The heading 20 mm below the lowest visible control (60 mm + 25),
        // the first counts line 5 mm lower at x 15 mm (the writer adds its
        // 1-unit left margin).
        const double lowest = report::twipsToMillimetres(3402) + 25;
        const auto heading = placement("STATISTICS COUNTS");
        EXPECT_NEAR(heading.first, 11 * kPointsPerMm, 0.01);
        // PDF heights run upwards from the bottom edge, so the distance from the top is taken from
        // 842, the height of an A4 page in points. Here 60 + 25 + 20 = 105 mm is about 297.7
        // points, which puts the heading at about 544.3.
        EXPECT_NEAR(heading.second, 842 - (lowest + 20) * kPointsPerMm, 0.01);
        const auto first = placement(model == 2 ? "Pace Counts -  258" : "V Pace -  258");
        EXPECT_NEAR(first.first, 16 * kPointsPerMm, 0.01);
        EXPECT_NEAR(first.second, 842 - (lowest + 25) * kPointsPerMm, 0.01);
        EXPECT_TRUE(fs::is_empty(dir.path / "tmp")) << "no temporary picture or folder stays";
    }
}

TEST_F(ReportPdf, NewerReportsStatisticsPages) {
    const auto newerStats = [] {
        report::StatSnapshot s;
        // AP and AS total 30 and 15, and so do VP (20 + 10) and VS. The totals of either pair
        // therefore give the expected shares: 30 of 45 is 66.67 and 15 of 45 is 33.33.
        s.rate.AP = {30, 0, 0, 0, 0};
        s.rate.AS = {15, 0, 0, 0, 0};
        s.rate.VP = {20, 10, 0, 0, 0};
        s.rate.VS = {15, 0, 0, 0, 0};
        s.rateDate = "05/03/24-9:5:7";
        // One of 400 is 0.25 percent, expected in the report as " .25" with a blank in place of
        // the leading zero.
        s.av = {1, 399, 0, 0};
        // Months 0 and 13 lie outside 1 to 12, next to the valid March and April; the cases look
        // for both "Mar-19" and "No Rec".
        s.lead.Mon = {3, 4, 0, 13, 0, 0};
        s.lead.Yr = {19, 19, 0, 0, 0, 0};
        // The impedances sit on both sides of the printed limits: 249 is to show as "<250" and
        // 1501 as ">1500", while 1500 itself is still printed as a number.
        s.lead.A = {249, 700, 0, 0, 0, 0};
        s.lead.V = {1501, 250, 0, 0, 0, 0};
        s.lead.LV = {1500, 600, 0, 0, 0, 0};
        s.at.StDay[0] = 5, s.at.StMon[0] = 3, s.at.StYr[0] = 19, s.at.StHr[0] = 14, s.at.StMin[0] = 30;
        // From 14:30 to 16:35 is two hours and five minutes, expected as "2:5" because these times
        // are printed without leading zeros.
        s.at.EndDay[0] = 5, s.at.EndMon[0] = 3, s.at.EndYr[0] = 19, s.at.EndHr[0] = 16, s.at.EndMin[0] = 35;
        s.af.StDay[0] = 7, s.af.StMon[0] = 3, s.af.StYr[0] = 19, s.af.StHr[0] = 1, s.af.StMin[0] = 0;
        s.other = {3, 1, 7, 2, 6};
        s.otherDate = "06/03/24-10:0:0";
        return s;
    };
    // The same statistics go into each case, so the differences in the expected texts come from
    // the model and the mode, which decide the tables and columns shown.
    const struct {
        int model, mode, pages;
        std::vector<std::string> present, absent;
    } cases[] = {
        {19,
         0,
         2,
         {"Pace/Sens COUNTS", "Pace", "Sens", "66.67", "33.33", "Lead Impedance Values (Ohms)", "IMP", "Mar-19",
          ">1500", "No Rec", "Other Counts", "Noise Count", "Noise pacing", "Pace (ppm)"},
         {"AV Conduction Counts", "AT Events", "A IMP", "PVC Counts"}},
        {21,
         4,
         2,
         {"A Pace",    "A Sens",     "66.67",        "33.33",        "AV Conduction Counts",
          "ASVP",      " .25",       "A IMP",        "LV IMP",       "<250",
          "1500",      "AT Events",  "5/3/19-14:30", "5/3/19-16:35", "2:5",
          "AF Events", "7/3/19-1:0", "PVC Counts",   "AF Counts",    "06/03/24-10:0:0"},
         {"V Pace", "V IMP"}},
        {28,
         25,
         2,
         {"Pace/Sens COUNTS", "05/03/24-9:5:7", "Lead Impedance Values (Ohms)", "Month", "Mar-19", "No Rec",
          "AT Events", "2:5"},
         {"A Pace", "V Pace", "Rate Histogram", "A IMP", "V IMP", "<250"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        auto in = inputs(c.model, c.mode);
        in.stats = newerStats();
        const auto r = write(in);
        ASSERT_TRUE(r.saved) << r.error;
        EXPECT_TRUE(r.skipped.empty());
        expectClean();
        EXPECT_EQ(pageCount(), c.pages);
        const std::string t = text();
        expectInOrder(t, {"Patient Information Summary", "#P512", "STATISTICS COUNTS", "Pace/Sens COUNTS"});
        for (const auto& p : c.present) EXPECT_NE(t.find(p), std::string::npos) << p << "\n" << t;
        // This must be an exact match. For model 21 "V IMP" has to be absent while "LV IMP" is
        // present, and a plain search of the extracted text would find the first inside the
        // second.
        for (const auto& a : c.absent) EXPECT_FALSE(shownExactly(a)) << a;
        // The sheet 10 mm lower than designed; the heading 8 (16, 19) or 10 mm below it.
        const double lowest = report::twipsToMillimetres(3402) + 10;
        EXPECT_NEAR(placement("STATISTICS COUNTS").second, 842 - (lowest + (c.model == 19 ? 8 : 10)) * kPointsPerMm,
                    0.01);
    }
}

TEST_F(ReportPdf, PageCountWithAndWithoutLogs) {
    // The record counts sit at the limits of 51 records to a strip and four strips to a page: 204
    // fill one page and 205 start another. Models 19 and 28 already take two pages without logs,
    // so for model 28 the log strips start on page 3. A log of one byte adds no page, just like a
    // missing one.
    const struct {
        int model;
        std::int64_t ecg, thr;  // records; -1: no file, -2: a file of 1 byte
        int pages;
        std::map<int, int> jpegs;
    } cases[] = {
        {2, -1, -1, 1, {}},
        {2, -2, -2, 1, {}},
        {2, 1, -1, 2, {{2, 1}}},
        {2, 204, -1, 2, {{2, 4}}},
        {2, 205, -1, 3, {{2, 4}, {3, 1}}},
        {2, -1, 2, 2, {{2, 1}}},  // only the threshold log: its pages follow page 1
        {28, 51, 52, 4, {{3, 1}, {4, 2}}},
        {19, -1, -1, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.ecg) + " " + std::to_string(c.thr));
        auto in = inputs(c.model);
        in.ecgLog = dir.path / "C501.mex";
        in.thresholdLog = dir.path / "C501.thx";
        // The cases share one folder, so the logs of the case before must go, or a case meant to
        // have no log would find one.
        fs::remove(in.ecgLog);
        fs::remove(in.thresholdLog);
        if (c.ecg >= 0) writeEcgLog(in.ecgLog, c.ecg);
        if (c.ecg == -2) writeBytes(in.ecgLog, {1});
        if (c.thr >= 0) writeThresholdLog(in.thresholdLog, c.thr);
        if (c.thr == -2) writeBytes(in.thresholdLog, {1});
        const auto r = write(in);
        ASSERT_TRUE(r.saved) << r.error;
        expectClean();
        EXPECT_EQ(pageCount(), c.pages);
        EXPECT_EQ(jpegsByPage(), c.jpegs);
        EXPECT_EQ(fs::exists(in.ecgLog), c.ecg != -1) << "a missing log is never created";
        const std::string t = text();
        if (c.thr == 2) {
            EXPECT_NE(t.find("Threshold Marker/ECG Record"), std::string::npos);
        }
    }
}

TEST_F(ReportPdf, SetUpFailuresAreReportedAndNothingCountsAsSaved) {
    // No metric files at all, and a folder without the bold font.
    const fs::path empty = dir.path / "NoFonts";
    // Having the regular font is not enough: this folder lacks the bold one and must fail like an
    // empty or a missing folder.
    const fs::path noBold = dir.path / "RegularOnly";
    fs::create_directories(empty);
    fs::create_directories(noBold);
    fs::copy_file(fonts / "Helvetica.afm", noBold / "Helvetica.afm");
    for (const fs::path& folder : {empty, noBold, dir.path / "Missing"}) {
        SCOPED_TRACE(folder.string());
        auto in = inputs(2);
        in.fontsFolder = folder;
        const auto r = write(in);
        EXPECT_FALSE(r.saved);
        EXPECT_FALSE(r.error.empty());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, report::kPdfReportTitle);
        EXPECT_TRUE(messages[0].critical);
        // rfind with position 0 can match at the very start only, so this checks that the message
        // begins with the fixed text; the reason may follow it.
        EXPECT_EQ(messages[0].text.rfind(report::kPdfNotWrittenText, 0), 0u) << messages[0].text;
        EXPECT_FALSE(fs::exists(in.output));
    }
    // An existing report stays as it was when the fonts are missing.
    auto keep = inputs(2);
    writeBytes(keep.output, {'o', 'l', 'd'});
    keep.fontsFolder = empty;
    EXPECT_FALSE(write(keep).saved);
    EXPECT_EQ(pdftest::readFile(keep.output), "old");

    // A file that cannot be created.
    auto in = inputs(2);
    in.output = dir.path / "no" / "such" / "report.pdf";
    const auto r = write(in);
    EXPECT_FALSE(r.saved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("report.pdf"), std::string::npos);
}

// A save that runs out of room part-way (files limited in size in a child
// process, as on a full disk) leaves the chosen file as it was: an older
// report byte for byte, a new name absent; the box names the failure, and no
// temporary file is left in the folder. Without the limit the same save
// replaces the older report whole.
TEST_F(ReportPdf, ASaveThatFailsPartWayKeepsTheFileItWouldReplace) {
    const fs::path folder = dir.path / "Saved";
    fs::create_directories(folder);
    auto in = inputs(28);
    in.ecgLog = dir.path / "C501.mex";
    writeEcgLog(in.ecgLog, 60);
    in.output = folder / "full.pdf";
    // A complete save first gives the bytes to compare with and the size from which the limits
    // below are worked out. It is removed so that the folder listing shows nothing but what the
    // later saves leave.
    ASSERT_TRUE(write(in).saved);
    const std::string full = pdftest::readFile(in.output);
    const std::uintmax_t whole = full.size();
    fs::remove(in.output);
    in.output = folder / "report.pdf";
    const std::string older = "%PDF-1.3 the older report, which must survive\r\n%%EOF\r\n";
    const auto names = [&] {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(folder)) all.push_back(e.path().filename().string());
        return all;
    };
    const struct {
        const char* name;
        bool older;
        std::uintmax_t limit;
    } cases[] = {
        {"over an older report, room for its start only", true, 600},
        {"over an older report, room for all but its last byte", true, whole - 1},
        {"under a new name", false, whole / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.older)
            pdftest::writeFile(in.output, older);
        else
            fs::remove(in.output);
        const auto child = filelimit::writeWithSizeLimit(c.limit, [&] {
            const report::PdfReportResult r = write(in);
            std::string shown;
            // The messages collected in the child process stay in its memory, so they travel back
            // as one string. "!" marks a critical message and "|" ends each one, so the comparison
            // below also proves that there was exactly one and that it was critical.
            for (const pdf::Message& m : messages) shown += (m.critical ? "!" : "") + m.text + "|";
            return filelimit::ChildWrite{r.saved, shown};
        });
        ASSERT_TRUE(child.has_value());
        EXPECT_FALSE(child->ok);
        EXPECT_EQ(child->error, "!" + std::string(report::kPdfNotWrittenText) + "\r\ncannot write " +
                                    in.output.string() + ": " + std::strerror(EFBIG) + "|");
        if (c.older) {
            EXPECT_EQ(pdftest::readFile(in.output), older);
            EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});
        } else {
            EXPECT_FALSE(fs::exists(in.output));
            EXPECT_TRUE(names().empty());
        }
        EXPECT_TRUE(fs::is_empty(dir.path / "tmp")) << "strip pictures left behind";
    }
    // With room the same save replaces the older report.
    pdftest::writeFile(in.output, older);
    ASSERT_TRUE(write(in).saved);
    // EXPECT_TRUE on the comparison keeps gtest from printing two whole PDF files when they
    // differ.
    EXPECT_TRUE(pdftest::readFile(in.output) == full) << "not the report written before";
    EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});
}

// A report saved over an older one and killed (SIGKILL) part-way, with
// unnamed and with named temporary files (as on a file system without
// unnamed ones), while its strip pictures are made and once half of it is
// written. A report saved meanwhile leaves the running one's files alone.
// After the kill the older report stays byte for byte, nothing the killed
// save left is readable by anyone but its owner (with unnamed files nothing
// is left beside the report at all), and the next save leaves the new
// report alone in its folder and no picture folder behind.
TEST_F(ReportPdf, ASaveKilledPartWayKeepsTheOlderReportAndLeavesNothingPastTheNextSave) {
    using file_writes_testing::Moment;
    const fs::path folder = dir.path / "Saved";
    const fs::path pictures = dir.path / "tmp";
    fs::create_directories(folder);
    auto in = inputs(28);
    in.ecgLog = dir.path / "C501.mex";
    writeEcgLog(in.ecgLog, 60);
    in.output = folder / "report.pdf";
    ASSERT_TRUE(write(in).saved);
    const std::string full = pdftest::readFile(in.output);
    const std::string older = "%PDF-1.3 the older report, which must survive\r\n%%EOF\r\n";
    const auto names = [](const fs::path& f) {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(f)) all.push_back(e.path().filename().string());
        return all;
    };
    // Any permission bit for the group or for others counts, not just reading. lstat looks at the
    // entry itself and does not follow a link.
    const auto othersMayRead = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return (st.st_mode & 077) != 0;
    };
    const struct {
        const char* what;
        bool named;
        bool whilePictures;  // else once half is written
    } cases[] = {
        {"unnamed, while its pictures are made", false, true},
        {"unnamed, half written", false, false},
        {"named, while its pictures are made", true, true},
        {"named, half written", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pdftest::writeFile(in.output, older);
        killtest::StoppedChild child([&](const killtest::Stop& stop) {
            // The named-file switch and the watcher are set inside the child's code, so the saves
            // made by the test itself run without them.
            file_writes_testing::forceNamedTemporaries(c.named);
            file_writes_testing::watchReplacements([&](Moment m, std::uintmax_t written) {
                // The size of the finished report serves as the measure: the child stops at the
                // first write that takes it past half.
                if (!c.whilePictures && m == Moment::Written && written > full.size() / 2) stop();
            });
            // Stops as the first strip picture is painted.
            struct StoppingPainter : SpanPainter {
                const killtest::Stop* stop = nullptr;
                bool paint(const std::vector<LogStripOp>& ops, int width, int height, dib::cImage& out) override {
                    // Stops before anything is painted, when the picture folder exists but the
                    // report is not yet complete. Without a stop set, this painter behaves like
                    // the plain one, so both kinds of case share it.
                    if (stop != nullptr) (*stop)();
                    return SpanPainter::paint(ops, width, height, out);
                }
            } stopping;
            if (c.whilePictures) stopping.stop = &stop;
            report::writePdfReport(in, stopping, {});
        });
        ASSERT_TRUE(child.stopped());
        // A report saved meanwhile into the same folders leaves the one under
        // way alone.
        const std::vector<std::string> underWay = names(folder);
        auto meanwhile = in;
        meanwhile.output = folder / "meanwhile.pdf";
        ASSERT_TRUE(write(meanwhile).saved);
        // Compared with the listing taken while the child is stopped, meanwhile.pdf must be the
        // one addition. If the second save had cleared away a named temporary file of the first,
        // the count would be one short.
        EXPECT_EQ(names(folder).size(), underWay.size() + 1) << "the save under way lost its file";
        if (c.whilePictures) {
            EXPECT_FALSE(fs::is_empty(pictures)) << "the save under way lost its picture folder";
        }
        // Removed before the checks below, which expect report.pdf to be alone in the folder.
        fs::remove(meanwhile.output);
        ASSERT_TRUE(child.kill());
        EXPECT_EQ(pdftest::readFile(in.output), older);
        for (const fs::path& f : {folder, pictures}) {
            for (const auto& e : fs::recursive_directory_iterator(f)) {
                // The older report is left out because the test wrote it itself, with ordinary
                // permissions.
                if (e.path() != in.output) {
                    EXPECT_FALSE(othersMayRead(e.path())) << e.path();
                }
            }
        }
        if (!c.named) {
            EXPECT_EQ(names(folder), std::vector<std::string>{"report.pdf"});
        }
        if (c.whilePictures) {
            // Proves that the killed save really left something behind, without which the empty
            // folder after the next save would show nothing.
            EXPECT_FALSE(fs::is_empty(pictures)) << "killed before its pictures were made";
        }

        ASSERT_TRUE(write(in).saved);
        EXPECT_TRUE(pdftest::readFile(in.output) == full) << "not the report written before";
        EXPECT_EQ(names(folder), std::vector<std::string>{"report.pdf"});
        EXPECT_TRUE(fs::is_empty(pictures)) << "the killed report's picture folder is left";
    }
}

TEST_F(ReportPdf, PartsThatFailAreLeftOutAndNamed) {
    auto in = inputs(2);
    in.ecgLog = dir.path / "P512.mex";
    writeEcgLog(in.ecgLog, 10);
    // An error for the statistics stands in for their values; the report is still to be saved,
    // with that part named in skipped.
    in.statsError = "cannot read the command log";
    struct FailingPainter : report::StripPainter {
        bool paint(const std::vector<LogStripOp>&, int, int, dib::cImage&) override { return false; }
    } failing;
    // write() uses the fixture's working painter, so this test calls the writer directly and has
    // to clear the messages itself.
    messages.clear();
    const auto r = report::writePdfReport(in, failing, [this](const pdf::Message& m) { messages.push_back(m); });
    ASSERT_TRUE(r.saved) << r.error;
    expectClean();
    EXPECT_EQ(pageCount(), 2);  // the strip page keeps its heading and number
    // Two separate parts fail here, the statistics and the strips, and they are listed in report
    // order. Since the report is saved all the same, there is one message for it, and it is not
    // critical.
    ASSERT_EQ(r.skipped.size(), 2u);
    EXPECT_EQ(r.skipped[0].rfind("statistics:", 0), 0u);
    EXPECT_EQ(r.skipped[1].rfind("Marker/ECG Record:", 0), 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].critical);
    EXPECT_NE(messages[0].text.find("Marker/ECG Record"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.path / "tmp"));
}
