#pragma once
// Printing shared by both statistics windows: the printer prompt and its
// answer, the check that a pacemaker is identified, the thermal print job as
// a step machine (one acknowledged line at a time, then the end frame), and
// the page for the system's printer as a list of operations at character
// columns, which the window side renders.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/request_catalogue.h"

namespace statistics {

// ---- The printer prompt: the command log's "Select Printer" prompt
// (printerChoicePrompt, kPrinterChoiceTitle, kPrinterChoiceDefault of
// link/cmdlog_print.h), answered as below.

enum class StatPrinter : std::uint8_t { None, Thermal, Page };
// The typed answer: the value 1 chooses the thermal printer, 2 the page
// printer; anything else (Cancel and an empty answer included) prints nothing.
StatPrinter choosePrinter(std::string_view answer);

// Graph tabs print to the page printer only; the box asks with these.
inline constexpr std::string_view kOnlyPagePrinterText = "Only USB Printer is Available";

// False when the serial label says no pacemaker is identified: its last five
// characters read 65535 (blanks removed), or it reads "......".
bool pacemakerIdentified(std::string_view serialCaption);

// What one press of Print does: the answer to the prompt (none for Cancel)
// and the serial label decide; nothing is printed for an answer other than
// 1 or 2, or when no pacemaker is identified.
StatPrinter decidePrinter(const std::optional<std::string>& answer, std::string_view serialCaption);
// On a graph tab the prompt is "Only USB Printer is Available" with OK and
// CANCEL: OK (button 1) prints the page, anything else nothing.
StatPrinter decideGraphPrinter(int boxAnswer, std::string_view serialCaption);

// ---- The thermal print job
inline constexpr int kWatchdogAfterPrintMs = 6000;
inline constexpr std::string_view kCompanyLine = "Amsel Quvantor Ltd";

struct ThermalStep {
    enum class Kind : std::uint8_t {
        SendLine,  // send `frame` (the line as one printer frame) and report whether it was acknowledged
        SendEnd,   // empty the input, send `frame` (F7 01 01), await nothing; then re-arm the
                   // watchdog at `watchdogMs` and call onEndSent
        NoReply,   // show `message` in a plain box; the job has ended without the end frame and
                   // leaves the watchdog stopped
        Done
    };
    Kind kind = Kind::Done;
    telemetry::Request frame;
    std::string line;
    std::string message;
    int watchdogMs = 0;
};

class ThermalPrintJob {
public:
    // `lines` without their line feed; each is sent followed by one LF.
    explicit ThermalPrintJob(std::vector<std::string> lines);
    // Stop the watchdog, then the first line (or the end frame for no lines).
    ThermalStep start();
    ThermalStep onAck(bool acknowledged);
    ThermalStep onEndSent();
    std::size_t sent() const { return next_; }

private:
    ThermalStep lineStep() const;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// "No Reply 1" for the first line, "No Reply 2" for any later one.
std::string noReplyMessage(std::size_t lineIndex);

// ---- The page for the system's printer

struct PageOp {
    enum class Kind : std::uint8_t {
        Font,     // font size `size` (0: the printer's default size), bold `bold`
        Text,     // `text` at `column` (1-based, in average character widths; 0: where the
                  // position is), then the line ends when `endLine`; a column left of the
                  // position moves to that column on the next line
        Picture,  // the tab's picture at the position, in its own size; the line ends after it
    };
    Kind kind = Kind::Text;
    int column = 0;
    std::string text;
    bool endLine = true;
    int size = 0;
    bool bold = false;
};
using PageDocument = std::vector<PageOp>;

PageOp pageText(std::string text, int column = 0, bool endLine = true);
PageOp pageFont(int size, bool bold);
PageOp pagePicture();
// Every text of a page, in order (for checks and for the tests).
std::vector<std::string> pageTexts(const PageDocument& page);

}  // namespace statistics
