/*
 * Checks both ways a finished report sheet reaches paper: as twenty numbered text groups sent over
 * the telemetry link to a thermal printer, and as a list of placed texts for a printed page. The
 * thermal tests build one sheet, turn it into groups, and drive the print job with scripted
 * answers. Each answer given to the job returns the next step, so groups, notices and the end
 * frame are recorded in the order in which they occur. The page test compares the printed items
 * with the visible controls of the same sheet.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_print.h"
#include "link/link_frame.h"
#include "report_sheet_test_support.h"
#include "reports/report_printing.h"

using namespace report_test;

namespace {

std::string wireHex(const telemetry::Request& r) {
    const std::string wire = telemetry::wireForm(r.frame);
    std::string out;
    char buf[4];
    // The byte must be unsigned: a plain char above 7F can be negative, would widen to a value
    // such as FFFFFFF5 and then be cut short by the four-byte buffer.
    for (unsigned char c : wire) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// A frame carries two bytes before its text, the second being the payload length, so the text
// starts at index 2. The size test keeps begin() + 2 from running past the end of a shorter frame,
// which counts as having no text.
std::string payloadText(const telemetry::Request& r) {
    return r.frame.size() < 2 ? std::string() : std::string(r.frame.begin() + 2, r.frame.end());
}

// The fixture: model 12 in DDDR with a patient sheet typed in.
ReportSheet fixtureSheet() {
    ReportSource src = namedSource(12, "DDDR");
    // The thermal groups cut voltages to five characters, and these two captions give both
    // outcomes: 3.5 V survives whole, while 10.0 V loses its unit and ends in a blank.
    src.panel.at("lam").caption = "3.5 V";
    src.panel.at("lvm").caption = "10.0 V";
    src.working.chkAutoPol = 1;
    // The tick for chkarc is left alone, which is why the groups expect ARC-Disabled next to AT
    // ENA-Enabled.
    tick(src, "enatachy");
    PatientSheet p;
    // The name and the hospital are longer than their printed fields: the first comes out as 15
    // characters, "Annabel Fitzger", the second as 20, "Saint Bartholomew's " with its last blank.
    p[PatientField::pname] = "Annabel Fitzgeraldine";
    p[PatientField::drname] = "Dr. Okafor";
    p[PatientField::hname] = "Saint Bartholomew's Hospital";
    p[PatientField::ldsrno] = "AL-1234";
    p[PatientField::thrimpl] = "0.8";
    p[PatientField::thr3mnth] = "1.0";
    p[PatientField::impldt] = "12/04/21";
    return buildReportSheet(src, p, "05/03/24");
}

// A scripted link: plays a print job to its end, acknowledging every group
// but those listed, and notes what went out and what was shown.
struct ScriptedRun {
    std::vector<int> groupsSent;
    std::vector<std::string> texts;
    std::vector<std::string> notices;
    bool endSent = false;
    std::string endWire;
    bool completed = false;
    int steps = 0;
};

// Group numbers start at 1, so the default closeAtGroup of 0 leaves the port open. Every answer
// replaces step, which is why each case records the step's contents before answering.
ScriptedRun play(const ReportSheet& sheet, std::set<int> unanswered, bool portOpen = true, int closeAtGroup = 0) {
    ThermalReportJob job(sheet);
    ScriptedRun run;
    using Kind = ThermalReportJob::Step::Kind;
    ThermalReportJob::Step step = job.start(portOpen);
    // A complete run takes 21 steps, twenty groups and the end frame, plus one for each notice;
    // the limit of 100 ends the loop should a job fail to reach Finished.
    while (step.kind != Kind::Finished && ++run.steps < 100) {
        switch (step.kind) {
            case Kind::SendGroup:
                run.groupsSent.push_back(step.group);
                run.texts.push_back(payloadText(step.request));
                EXPECT_EQ(step.text, run.texts.back());
                if (step.group == closeAtGroup)
                    step = job.portClosed();
                else
                    step = unanswered.count(step.group) ? job.notAcknowledged() : job.acknowledged();
                break;
            case Kind::ShowNotice:
                run.notices.push_back(step.text);
                step = job.noticeClosed();
                break;
            case Kind::SendEnd:
                run.endSent = true;
                run.endWire = wireHex(step.request);
                step = job.endSent();
                break;
            case Kind::Finished:
                break;
        }
    }
    run.completed = step.completed;
    return run;
}

}  // namespace

TEST(ReportThermalPrint, GroupTextsOfTheFixtureSheet) {
    const auto groups = thermalReportGroups(fixtureSheet());
    const char* expected[kThermalGroupCount] = {
        "Amsel Quvantor Ltd\n",
        "P Name-Annabel Fitzger\n",
        "Dr.-Dr. Okafor\n",
        "Hospital-\nSaint Bartholomew's \n",
        "Model-Model-12\n",
        "SrNo- 512\nLead-AL-1234\n",
        "Imp DT-12/04/21\nProg DT-05/03/24\n",
        "AIMP-NA\nVIMP-650\n",
        "TH IMPl-0.8\nTH NOW-1.0\nMode-DDDR\nBAT-2.78 \n",
        "Rate-lrbpm\nPPOL-fpol(2)  fpol(3)\n",
        "S POL-fpol(1)\nA Amp-3.5 V\nA PW-lp\n",
        "A Sens-lstt\nA Ref-lrpp\nHYST-lhy\n",
        "V Amp-10.0 \nV PW-lvp\nV Sens-lstv\n",
        "V Ref-lrvp\nUR-lurr\nPAVI-lavi\n",
        "PVARP-lpvarp\n",
        "BLNK-lbp\nUR Behav-Wenkebk\n",
        "S AVI-lav2\nARC-Disabled\nR Rate-RRuprbpm\n",
        "Slope-RRslp\nUp Time-RRuptmS\nDown Time-RRdntmmin\n",
        "AT ENA-Enabled\nATRT-atrigrtbpm\nATCNT E-entrycnt\n",
        "ATCNT EX-exitcnt\nPOL SW-ON\n\r",
    };
    for (std::size_t i = 0; i < kThermalGroupCount; ++i) {
        EXPECT_EQ(groups[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(groups[i].text, expected[i]) << "group " << i + 1;
        EXPECT_TRUE(groups[i].send) << "group " << i + 1;
    }

    // Every group goes out acknowledged, then the end frame.
    const ScriptedRun run = play(fixtureSheet(), {});
    EXPECT_EQ(run.groupsSent.size(), kThermalGroupCount);
    EXPECT_EQ(run.texts.back(), expected[19]);
    EXPECT_TRUE(run.notices.empty());
    EXPECT_TRUE(run.endSent);
    EXPECT_EQ(run.endWire, "F7 01 01 4E 89 FF");
    EXPECT_TRUE(run.completed);
}

TEST(ReportThermalPrint, EmptyGroupsOnlyWhereTheyMustGoOut) {
    ReportSheet sheet = fixtureSheet();
    // Hide every caption of the grid: groups 11 to 13 and 16 to 19 have no line.
    for (int i = 3; i <= 29; ++i)
        if (SheetControl* c = sheet.find(L3(i))) c->visible = false;
    const auto groups = thermalReportGroups(sheet);
    // Group numbers are one higher than the index: group 14, at index 13, goes out although its
    // text is empty, while the groups listed here are skipped.
    for (int g : {11, 12, 13, 16, 17, 18, 19}) EXPECT_FALSE(groups[g - 1].send) << g;
    EXPECT_TRUE(groups[13].send);
    EXPECT_EQ(groups[13].text, "");
    // An empty text still makes a frame, with 00 as its length byte.
    EXPECT_EQ(wireHex(thermalGroupRequest(groups[13].text)), "F5 00 3B F1 FF");
    // The closing carriage return belongs to no caption, so it remains after both lines of group
    // 20 are gone.
    EXPECT_EQ(groups[19].text, "\r");

    const ScriptedRun run = play(sheet, {});
    EXPECT_EQ(run.groupsSent, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 20}));
    EXPECT_TRUE(run.completed);
}

TEST(ReportThermalPrint, MissingAcknowledgementStopsOrGoesOnPerGroup) {
    struct Case {
        int group;
        const char* notice;
        bool goesOn;
    } cases[] = {
        {1, "No Reply 1", false},  {2, "No Reply N1", false},  {3, "No Reply N2", false},  {4, "No Reply N3", false},
        {5, "No Reply 0", false},  {6, "No Reply 0", false},   {7, "No Reply 1", false},   {8, "No Reply 2", false},
        {9, "No Reply 22", false}, {10, "No Reply 23", false}, {11, "No Reply 4", false},  {12, "No Reply 5", false},
        {13, "No Reply 6", false}, {14, "No Reply 7", false},  {15, "No Reply 72", false}, {16, "No Reply 8", true},
        {17, "No Reply 9", true},  {18, "No Reply 10", true},  {19, "No Reply 11", true},  {20, "No Reply 12", false},
    };
    // Each group in turn is the one left unanswered. Groups 16 to 19 show their notice and carry
    // on to group 20 and the end frame; the others stop the job there. The notice does not
    // identify the group: 1 and 7 share No Reply 1, 5 and 6 share No Reply 0.
    for (const Case& c : cases) {
        const ScriptedRun run = play(fixtureSheet(), {c.group});
        EXPECT_EQ(run.notices, std::vector<std::string>{c.notice}) << c.group;
        EXPECT_EQ(run.groupsSent.back(), c.goesOn ? 20 : c.group) << c.group;
        EXPECT_EQ(run.endSent, c.goesOn) << c.group;
        EXPECT_EQ(run.completed, c.goesOn) << c.group;
    }
    const ScriptedRun several = play(fixtureSheet(), {16, 17, 19});
    EXPECT_EQ(several.notices, (std::vector<std::string>{"No Reply 8", "No Reply 9", "No Reply 11"}));
    EXPECT_TRUE(several.endSent);
}

TEST(ReportThermalPrint, ClosedPortSaysNotConnected) {
    const ScriptedRun closed = play(fixtureSheet(), {}, false);
    EXPECT_TRUE(closed.groupsSent.empty());
    EXPECT_EQ(closed.notices, std::vector<std::string>{std::string(kThermalNotConnectedText)});
    EXPECT_FALSE(closed.endSent);

    // The port closing during the job ends it with the same notice, without
    // a "No Reply" box for each group that is left.
    const ScriptedRun lost = play(fixtureSheet(), {}, true, 17);
    EXPECT_EQ(lost.groupsSent.back(), 17);
    EXPECT_EQ(lost.notices, std::vector<std::string>{std::string(kThermalNotConnectedText)});
    EXPECT_FALSE(lost.endSent);
}

TEST(ReportThermalPrint, TextsLongerThanAFrameAreCutToFit) {
    ReportSheet sheet = fixtureSheet();
    sheet.find("ldsrno")->text = std::string(400, 'L');
    const auto groups = thermalReportGroups(sheet);
    // Without this the text might fit the frame, and the checks on cutting would pass without
    // testing anything.
    ASSERT_GT(groups[5].text.size(), telemetry::kMaxTxPayload);
    const telemetry::Request r = thermalGroupRequest(groups[5].text);
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(r.frame.size(), 2 + telemetry::kMaxTxPayload);
    EXPECT_EQ(r.frame[1], telemetry::kMaxTxPayload);
    // The group keeps its full text; the cut is made when the request is built and drops the end.
    EXPECT_EQ(payloadText(r), groups[5].text.substr(0, telemetry::kMaxTxPayload));
    EXPECT_FALSE(telemetry::wireForm(r.frame).empty());

    const ScriptedRun run = play(sheet, {});
    EXPECT_EQ(run.texts[5].size(), telemetry::kMaxTxPayload);
    EXPECT_TRUE(run.completed);
}

TEST(ReportThermalPrint, PrinterChoice) {
    EXPECT_EQ(parsePrinterChoice("1"), LogPrinter::Thermal);
    EXPECT_EQ(parsePrinterChoice(" 2 "), LogPrinter::System);
    for (const char* other : {"3", "abc", ""}) EXPECT_EQ(parsePrinterChoice(other), LogPrinter::None) << other;
    EXPECT_EQ(kPrinterChoiceDefault, "1");
}

TEST(ReportPagePrint, OnlyVisibleCaptionsAndTextsAtTheirPlaces) {
    const ReportSheet sheet = fixtureSheet();
    const auto items = pagePrintItems(sheet);
    std::size_t visible = 0;
    for (const SheetControl& c : sheet.controls) visible += c.visible;
    // An equal count catches a visible control left out, the loop below one that is hidden or
    // misplaced.
    EXPECT_EQ(items.size(), visible);
    for (const PagePrintItem& item : items) {
        const SheetControl* c = sheet.find(item.name);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->visible);
        EXPECT_EQ(item.text, c->text);
        EXPECT_EQ(item.left, c->left);
        EXPECT_EQ(item.top, c->top);
        EXPECT_EQ(item.fontSize, c->fontSize);
    }
    EXPECT_EQ(items.front().name, "Label1");
    EXPECT_EQ(items.front().fontName, "Arial");
    EXPECT_EQ(items.front().fontSize, 12);
    for (const PagePrintItem& item : items) EXPECT_NE(item.name, "lblNITRT");
}
