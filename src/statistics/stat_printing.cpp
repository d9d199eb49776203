/*
 * Decides where a printout goes and hands out its work in pieces. The prompt's answer and the
 * serial label choose the printer together, and either can turn the choice into none.
 * ThermalPrintJob sends nothing itself: start gives the first step, the caller carries it out and
 * reports through onAck, which gives the next one, up to the end frame and onEndSent. The page
 * helpers build the operations that the window side renders.
 */
#include "statistics/stat_printing.h"

#include <algorithm>

#include "link/printer_lines.h"
#include "statistics/stat_numbers.h"

namespace statistics {

namespace {
constexpr std::string_view kNoPacemakerSerial = "65535";
constexpr std::string_view kUnknownSerialCaption = "......";
constexpr char kLineFeed = '\n';
}  // namespace

StatPrinter choosePrinter(std::string_view answer) {
    const std::string a = trimBlanks(answer);
    if (a.empty()) return StatPrinter::None;
    // The number has to equal 1 or 2 exactly; a value between them chooses no printer.
    const double v = leadingNumber(a);
    if (v == 1.0) return StatPrinter::Thermal;
    if (v == 2.0) return StatPrinter::Page;
    return StatPrinter::None;
}

bool pacemakerIdentified(std::string_view serialCaption) {
    if (serialCaption == kUnknownSerialCaption) return false;
    const std::string s = trimBlanks(serialCaption);
    // Blanks at the end are gone before the last five characters are taken, so a label such as "No
    // 65535 " still counts as no pacemaker.
    const std::string last = s.size() > kNoPacemakerSerial.size() ? s.substr(s.size() - kNoPacemakerSerial.size()) : s;
    return trimBlanks(last) != kNoPacemakerSerial;
}

StatPrinter decidePrinter(const std::optional<std::string>& answer, std::string_view serialCaption) {
    if (!answer) return StatPrinter::None;
    const StatPrinter p = choosePrinter(*answer);
    return pacemakerIdentified(serialCaption) ? p : StatPrinter::None;
}

StatPrinter decideGraphPrinter(int boxAnswer, std::string_view serialCaption) {
    if (boxAnswer != 1) return StatPrinter::None;
    return pacemakerIdentified(serialCaption) ? StatPrinter::Page : StatPrinter::None;
}

ThermalPrintJob::ThermalPrintJob(std::vector<std::string> lines) : lines_(std::move(lines)) {}

// Builds the step for next_ without moving it; only onAck advances. An empty list therefore gives
// the end frame at once.
ThermalStep ThermalPrintJob::lineStep() const {
    ThermalStep s;
    if (next_ >= lines_.size()) {
        s.kind = ThermalStep::Kind::SendEnd;
        s.frame = telemetry::fixedRequest(telemetry::Command::PrinterEnd);
        s.watchdogMs = kWatchdogAfterPrintMs;
        return s;
    }
    s.kind = ThermalStep::Kind::SendLine;
    s.line = lines_[next_] + kLineFeed;
    // A line longer than one printer frame holds is cut at the frame's size.
    if (s.line.size() > telemetry::kMaxPrinterChunk) s.line.resize(telemetry::kMaxPrinterChunk);
    std::vector<std::uint8_t> chars(s.line.begin(), s.line.end());
    s.frame = telemetry::printerLineRequest(chars);
    return s;
}

ThermalStep ThermalPrintJob::start() {
    next_ = 0;
    return lineStep();
}

// With three lines, next_ runs 0, 1, 2 and reaches 3 on the last acknowledgement, which yields the
// end frame. A report after that gets Done.
ThermalStep ThermalPrintJob::onAck(bool acknowledged) {
    if (next_ >= lines_.size()) return {};
    if (!acknowledged) {
        ThermalStep s;
        s.kind = ThermalStep::Kind::NoReply;
        // The message depends on which line failed, so it is made before next_ is overwritten. The
        // new value lies past the end, and a later onAck cannot resume the job.
        s.message = noReplyMessage(next_);
        next_ = lines_.size() + 1;
        return s;
    }
    ++next_;
    return lineStep();
}

ThermalStep ThermalPrintJob::onEndSent() { return {}; }

std::string noReplyMessage(std::size_t lineIndex) { return lineIndex == 0 ? "No Reply 1" : "No Reply 2"; }

PageOp pageText(std::string text, int column, bool endLine) {
    PageOp op;
    op.kind = PageOp::Kind::Text;
    op.text = std::move(text);
    op.column = column;
    op.endLine = endLine;
    return op;
}

PageOp pageFont(int size, bool bold) {
    PageOp op;
    op.kind = PageOp::Kind::Font;
    op.size = size;
    op.bold = bold;
    return op;
}

PageOp pagePicture() {
    PageOp op;
    op.kind = PageOp::Kind::Picture;
    return op;
}

std::vector<std::string> pageTexts(const PageDocument& page) {
    std::vector<std::string> out;
    for (const auto& op : page)
        if (op.kind == PageOp::Kind::Text) out.push_back(op.text);
    return out;
}

}  // namespace statistics
