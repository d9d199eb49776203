#pragma once
// The printed forms of the listed command log: the record range the user
// asks for, the lines for the interface's thermal printer (25 characters
// wide) and the lines of a page for the system's printer.
#include <string>
#include <string_view>
#include <vector>

// The printer chosen in the "Select Printer" prompt.
enum class LogPrinter { None, Thermal, System };
LogPrinter parsePrinterChoice(std::string_view answer);

// The answer to the "Select Records to Print" prompt against `rows` rows.
struct RecordRange {
    enum class Status { Cancelled, Refused, Ok };
    Status status = Status::Cancelled;
    int from = 0;  // first row, from 0
    int to = -1;   // last row
};
RecordRange parseRecordRange(std::string_view answer, int rows);

// The prompt texts (CR between lines).
std::string printerChoicePrompt();
std::string recordRangePrompt(int rows);
inline constexpr std::string_view kPrinterChoiceTitle = "Select Printer";
inline constexpr std::string_view kPrinterChoiceDefault = "1";
inline constexpr std::string_view kRecordRangeTitle = "Select Records to Print";
inline constexpr std::string_view kRecordRangeDefault = "ALL";

// The thermal printer's line width.
inline constexpr std::size_t kThermalLineWidth = 25;

// The three heading lines of the thermal printer, each ending in LF.
std::vector<std::string> thermalHeadingLines(std::string_view model, std::string_view serial, std::string_view battery);

// The lines of one grid row for the thermal printer, each ending in LF: the
// whole row when it fits 25 characters, else its message (shortened when it
// is longer than 25) and its date and time.
std::vector<std::string> thermalRowLines(std::string_view rowText);

// "No Reply 1" to "No Reply 3" for the heading lines (index 0 to 2), "No Reply"
// for the rows.
std::string noReplyText(int headingIndex);

// The page for the system's printer: every line, without the left margin.
std::vector<std::string> printerPageLines(std::string_view model, std::string_view serial, std::string_view battery,
                                          const std::vector<std::string>& rows);
// Each page line starts at this column (1-based).
inline constexpr int kPrinterPageColumn = 5;
