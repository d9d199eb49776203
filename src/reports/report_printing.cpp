/*
 * Turns a sheet into twenty ordered text groups, wraps them in printer frames and steps a caller
 * through sending them. The job does no input or output itself: each call returns a Step, the
 * caller carries it out and reports the outcome with the next call. The groups are built once in
 * the constructor, so later edits to the sheet do not reach a running job. expect_ holds the kind
 * of answer that is due, and an answer that does not fit ends the job as not completed. The page
 * printer's list is independent of all this and is taken straight from the controls.
 */
#include "reports/report_printing.h"

#include "link/printer_lines.h"

namespace report {

namespace {

constexpr char kLf = '\n';
constexpr char kCr = '\r';

// Characters printed of the texts the printout shortens.
constexpr std::size_t kNameChars = 15;       // patient and doctor
constexpr std::size_t kHospitalChars = 20;   // hospital
constexpr std::size_t kShortValueChars = 5;  // battery and the two amplitudes

// Counts bytes and returns a shorter text whole, so no length check is needed at the calls.
std::string first(const std::string& s, std::size_t n) { return s.substr(0, n); }

// Short access to the sheet for the group lines: C reads a Label3 caption, V a Label2 value. A
// name the sheet lacks reads as empty and not shown. It keeps a reference, so the sheet must
// outlive it.
class GroupText {
public:
    explicit GroupText(const ReportSheet& sheet) : sheet_(sheet) {}

    std::string box(std::string_view name) const { return sheet_.textOf(name); }
    std::string C(int n) const { return sheet_.textOf(label3(n)); }
    std::string V(int n) const { return sheet_.textOf(label2(n)); }
    bool shown(int n) const { return sheet_.isVisible(label3(n)); }

    // A line of `text` when caption label `n` is visible.
    static void lineIf(std::string& out, bool present, const std::string& text) {
        // Adds nothing at all when absent, not even a line feed, so a group whose lines are all
        // absent stays empty and can be skipped.
        if (present) out += text + kLf;
    }

private:
    const ReportSheet& sheet_;
};

}  // namespace

// t[i] becomes group i + 1. Caption and value numbers do not run in step: caption 3 goes with
// value 5, caption 12 with value 17. Check both numbers when moving a line.
std::array<ThermalGroup, kThermalGroupCount> thermalReportGroups(const ReportSheet& sheet) {
    const GroupText g(sheet);
    std::array<std::string, kThermalGroupCount> t;
    auto line = [](std::string& out, const std::string& text) { out += text + kLf; };

    line(t[0], "Amsel Quvantor Ltd");
    line(t[1], "P Name-" + first(g.box("pname"), kNameChars));
    line(t[2], "Dr.-" + first(g.box("drname"), kNameChars));
    line(t[3], "Hospital-");
    line(t[3], first(g.box("hname"), kHospitalChars));
    line(t[4], "Model-" + g.V(kModelLabel));
    line(t[5], "SrNo-" + g.box(kSerialBox));
    line(t[5], "Lead-" + g.box("ldsrno"));
    line(t[6], "Imp DT-" + g.box("impldt"));
    line(t[6], "Prog DT-" + g.box(kFollowUpDate));
    line(t[7], "AIMP-" + g.box("aimp"));
    line(t[7], "VIMP-" + g.box("vimp"));
    line(t[8], "TH IMPl-" + g.box("thrimpl"));
    line(t[8], "TH NOW-" + g.box("thr3mnth"));
    line(t[8], g.C(0) + "-" + g.V(kModeLabel));
    line(t[8], g.C(1) + "-" + first(g.V(kBatteryLabel), kShortValueChars));
    line(t[9], g.C(2) + "-" + g.V(4));
    // The second value joins the same line, and its own value label decides, not a caption label.
    line(t[9], "PPOL-" + g.V(19) + (sheet.isVisible(label2(21)) ? "  " + g.V(21) : std::string()));
    // From here on a line depends on its caption label being visible, so groups 11 to 19 can end
    // up empty. The ten groups above always have text.
    GroupText::lineIf(t[10], g.shown(18), "S POL-" + g.V(20));
    GroupText::lineIf(t[10], g.shown(3), g.C(3) + "-" + first(g.V(5), kShortValueChars));
    GroupText::lineIf(t[10], g.shown(4), g.C(4) + "-" + g.V(6));
    GroupText::lineIf(t[11], g.shown(5), g.C(5) + "-" + g.V(7));
    GroupText::lineIf(t[11], g.shown(6), g.C(6) + "-" + g.V(8));
    GroupText::lineIf(t[11], g.shown(7), "HYST-" + g.V(9));
    GroupText::lineIf(t[12], g.shown(8), g.C(8) + "-" + first(g.V(11), kShortValueChars));
    GroupText::lineIf(t[12], g.shown(9), g.C(9) + "-" + g.V(12));
    GroupText::lineIf(t[12], g.shown(10), g.C(10) + "-" + g.V(13));
    GroupText::lineIf(t[13], g.shown(11), g.C(11) + "-" + g.V(14));
    GroupText::lineIf(t[13], g.shown(16), "UR-" + g.V(10));
    GroupText::lineIf(t[13], g.shown(12), "PAVI-" + g.V(17));
    GroupText::lineIf(t[14], g.shown(14), g.C(14) + "-" + g.V(15));
    GroupText::lineIf(t[15], g.shown(15), "BLNK-" + g.V(18));
    GroupText::lineIf(t[15], g.shown(13), g.C(13) + "-" + g.V(16));
    GroupText::lineIf(t[16], g.shown(19), "S AVI-" + g.V(33));
    GroupText::lineIf(t[16], g.shown(20), g.C(20) + "-" + g.V(34));
    GroupText::lineIf(t[16], g.shown(21), g.C(21) + "-" + g.V(35));
    GroupText::lineIf(t[17], g.shown(22), g.C(22) + "-" + g.V(36));
    GroupText::lineIf(t[17], g.shown(23), g.C(23) + "-" + g.V(37));
    GroupText::lineIf(t[17], g.shown(24), g.C(24) + "-" + g.V(38));
    GroupText::lineIf(t[18], g.shown(29), "AT ENA-" + g.V(39));
    GroupText::lineIf(t[18], g.shown(28), "ATRT-" + g.V(40));
    GroupText::lineIf(t[18], g.shown(27), "ATCNT E-" + g.V(41));
    GroupText::lineIf(t[19], g.shown(26), "ATCNT EX-" + g.V(42));
    GroupText::lineIf(t[19], g.shown(25), "POL SW-" + g.V(32));
    // Added after the conditional lines so that it closes the whole printout; with neither line
    // shown, the last group is this single character.
    t[19] += kCr;

    // Per group: sent even when empty, its notice, whether a missing
    // acknowledgement stops the job.
    struct Rule {
        bool alwaysSent;
        std::string_view noReply;
        bool stop;
    };
    // Row i belongs to t[i], so the two must be changed together. The notice numbers are not group
    // numbers: groups 5 and 6 both show "No Reply 0", and group 13 shows "No Reply 6".
    constexpr std::array<Rule, kThermalGroupCount> kRules = {{
        {false, "No Reply 1", true},   {false, "No Reply N1", true}, {false, "No Reply N2", true},
        {false, "No Reply N3", true},  {false, "No Reply 0", true},  {false, "No Reply 0", true},
        {false, "No Reply 1", true},   {false, "No Reply 2", true},  {false, "No Reply 22", true},
        {false, "No Reply 23", true},  {false, "No Reply 4", true},  {false, "No Reply 5", true},
        {false, "No Reply 6", true},   {true, "No Reply 7", true},   {true, "No Reply 72", true},
        {false, "No Reply 8", false},  {false, "No Reply 9", false}, {false, "No Reply 10", false},
        {false, "No Reply 11", false}, {true, "No Reply 12", true},
    }};

    std::array<ThermalGroup, kThermalGroupCount> groups;
    for (std::size_t i = 0; i < kThermalGroupCount; ++i) {
        ThermalGroup& group = groups[i];
        group.number = static_cast<int>(i) + 1;
        group.text = std::move(t[i]);
        // Must test group.text, as t[i] has just been moved from.
        group.send = kRules[i].alwaysSent || !group.text.empty();
        group.noReply = std::string(kRules[i].noReply);
        group.stopOnNoReply = kRules[i].stop;
    }
    return groups;
}

// Text beyond the frame's capacity is dropped, not carried into a second frame.
telemetry::Request thermalGroupRequest(std::string_view text) {
    const std::string_view fits = text.substr(0, std::min(text.size(), telemetry::kMaxPrinterChunk));
    return telemetry::printerLineRequest(std::span(reinterpret_cast<const std::uint8_t*>(fits.data()), fits.size()));
}

telemetry::Request thermalEndRequest() { return telemetry::fixedRequest(telemetry::Command::PrinterEnd); }

// ---- The print job

ThermalReportJob::ThermalReportJob(const ReportSheet& sheet) : groups_(thermalReportGroups(sheet)) {}

ThermalReportJob::Step ThermalReportJob::start(bool portOpen) {
    current_ = 0;
    if (!portOpen) {
        expect_ = Expect::Notice;
        // Closing this notice ends the job, as no group has been sent that it could go on from.
        stopAfterNotice_ = true;
        Step s;
        s.kind = Step::Kind::ShowNotice;
        s.text = std::string(kThermalNotConnectedText);
        return s;
    }
    return nextGroupFrom(0);
}

// Passes over groups that are not to be sent. If groups 11 to 13 are empty, a call with index 10
// stops at index 13, which is group 14.
ThermalReportJob::Step ThermalReportJob::nextGroupFrom(std::size_t index) {
    while (index < groups_.size() && !groups_[index].send) ++index;
    // The answer to this step finds its group through current_, so it has to point at the group
    // being sent.
    current_ = index;
    if (index >= groups_.size()) {
        // Only reached when the last group was not to be sent, which never
        // happens: it always goes out. Ending here keeps the job bounded.
        return finished(false);
    }
    expect_ = Expect::Ack;
    Step s;
    s.kind = Step::Kind::SendGroup;
    s.group = groups_[index].number;
    s.request = thermalGroupRequest(groups_[index].text);
    // The frame opens with two bytes, F5 00 in the empty one, and the text follows them.
    s.text.assign(s.request.frame.begin() + 2, s.request.frame.end());  // the text as sent, cut to fit
    return s;
}

ThermalReportJob::Step ThermalReportJob::acknowledged() {
    if (expect_ != Expect::Ack) return finished(false);
    // Reached with index 19, the twentieth group, so the end frame follows only an acknowledged
    // last group.
    if (current_ + 1 >= groups_.size()) {
        expect_ = Expect::End;
        Step s;
        s.kind = Step::Kind::SendEnd;
        s.request = thermalEndRequest();
        return s;
    }
    return nextGroupFrom(current_ + 1);
}

ThermalReportJob::Step ThermalReportJob::notAcknowledged() {
    if (expect_ != Expect::Ack) return finished(false);
    const ThermalGroup& group = groups_[current_];
    expect_ = Expect::Notice;
    // Kept for noticeClosed(). Group 16 without a reply gives false, and the job goes on to group
    // 17 without sending 16 again.
    stopAfterNotice_ = group.stopOnNoReply;
    Step s;
    s.kind = Step::Kind::ShowNotice;
    s.group = group.number;
    s.text = group.noReply;
    return s;
}

// Ends the job whatever the group's own rule says. The step's group stays 0, which marks the
// notice as being about the connection.
ThermalReportJob::Step ThermalReportJob::portClosed() {
    if (expect_ != Expect::Ack) return finished(false);
    expect_ = Expect::Notice;
    stopAfterNotice_ = true;
    Step s;
    s.kind = Step::Kind::ShowNotice;
    s.text = std::string(kThermalNotConnectedText);
    return s;
}

ThermalReportJob::Step ThermalReportJob::noticeClosed() {
    if (expect_ != Expect::Notice || stopAfterNotice_) return finished(false);
    return nextGroupFrom(current_ + 1);
}

// The comparison is made before finished() clears expect_. Completed does not mean that every
// group was acknowledged, since groups 16 to 19 may have been passed over after a notice.
ThermalReportJob::Step ThermalReportJob::endSent() { return finished(expect_ == Expect::End); }

ThermalReportJob::Step ThermalReportJob::finished(bool completed) {
    // Any answer that comes after this yields another unfinished end, until start() is called
    // again.
    expect_ = Expect::Nothing;
    Step s;
    s.kind = Step::Kind::Finished;
    s.completed = completed;
    return s;
}

// ---- Page printer

std::vector<PagePrintItem> pagePrintItems(const ReportSheet& sheet) {
    std::vector<PagePrintItem> items;
    for (const SheetControl& c : sheet.controls) {
        // Hidden controls are dropped, but unlike the PDF no control is left out by name;
        // positions stay in twips.
        if (!c.visible) continue;
        items.push_back({c.name, c.text, c.left, c.top, c.fontName, c.fontSize});
    }
    return items;
}

}  // namespace report
