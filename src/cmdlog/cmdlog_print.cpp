/*
 * Interprets the user's typed answers as a printer choice and a row range, and formats grid rows
 * as text for two kinds of printer. Both formats rely on the CR inside a row's text: the thermal
 * form splits the row there into separate LF-ended lines, while the page form replaces the CR with
 * a run of blanks. The functions keep no state and send nothing; the caller asks the questions,
 * picks the rows and delivers the lines.
 */
#include "cmdlog/cmdlog_print.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The value of a text's leading number, 0 when it has none; blanks before
// the number are skipped, a fraction is dropped.
long leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long value = 0;
    constexpr long kCap = 1'000'000'000;  // far beyond any row count
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(kCap, value * 10 + (text[i] - '0'));
    return negative ? -value : value;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: toupper is undefined for a negative char, which a Latin-1
               // letter can be.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string line(std::string_view text) {
    std::string out(text);
    out += kLF;
    return out;
}

// A message too long for one line keeps its first three characters and the
// rest from its first blank on; one without a blank is cut at the line width.
std::string shortenMessage(std::string_view message) {
    if (message.size() <= kThermalLineWidth) return std::string(message);
    const auto blank = message.find(' ');
    if (blank == std::string_view::npos) return std::string(message.substr(0, kThermalLineWidth));
    // "Interrogation of pacemaker" has 26 characters and becomes "Int of pacemaker", with 16.
    return std::string(message.substr(0, 3)) + std::string(message.substr(blank));
}

}  // namespace

LogPrinter parsePrinterChoice(std::string_view answer) {
    const auto a = trimBlanks(answer);
    if (a == "1") return LogPrinter::Thermal;
    if (a == "2") return LogPrinter::System;
    return LogPrinter::None;
}

std::string printerChoicePrompt() {
    return "Enter  '1'  or  '2'  to Select Printer\r1. Thermal Printer\r2. USB Printer ";
}

std::string recordRangePrompt(int rows) {
    // The number shown is also the highest row number parseRecordRange accepts: with 13 rows it is
    // 12, and 0-12 covers them all.
    return "Total no of Records =" + std::to_string(rows - 1) +
           "\rPlease Enter From and To separated by '-' (e.g. 3-12) or Press Enter for ALL";
}

RecordRange parseRecordRange(std::string_view answer, int rows) {
    RecordRange out;
    // An empty answer, which the caller also passes for a cancelled dialog, keeps the status
    // Cancelled. An answer of blanks only goes on and is refused for want of a dash.
    if (answer.empty()) return out;
    if (equalsIgnoreCase(trimBlanks(answer), kRecordRangeDefault)) {
        out.status = RecordRange::Status::Ok;
        out.from = 0;
        // With no rows this gives 0 to -1, an accepted range over which a loop runs zero times.
        out.to = rows - 1;
        return out;
    }
    out.status = RecordRange::Status::Refused;
    // The first dash is the separator, so it is not read as the sign of the first number. "3-12"
    // gives 3 and 12; "3--5" gives -5 as the end and is refused; "5-" reads its missing end as 0
    // and is refused because 0 is below 5.
    const auto dash = answer.find('-');
    if (dash == std::string_view::npos) return out;  // neither ALL nor a range
    const long from = leadingNumber(trimBlanks(answer.substr(0, dash)));
    const long to = leadingNumber(trimBlanks(answer.substr(dash + 1)));
    // Both ends must lie within 0 to rows - 1, which also makes the narrowing to int below
    // lossless.
    if (from < 0 || to < 0 || to < from || from > rows - 1 || to > rows - 1) return out;
    out.status = RecordRange::Status::Ok;
    out.from = static_cast<int>(from);
    out.to = static_cast<int>(to);
    return out;
}

std::vector<std::string> thermalHeadingLines(std::string_view model, std::string_view serial,
                                             std::string_view battery) {
    return {line("MODEL - " + std::string(model)), line("Sr No. - " + std::string(serial)),
            line("Bat - " + std::string(battery))};
}

std::vector<std::string> thermalRowLines(std::string_view rowText) {
    const auto text = trimBlanks(rowText);
    if (text.size() <= kThermalLineWidth) return {line(text)};
    // The search starts at the second character, so the message part before the CR is not empty.
    const auto br = text.size() > 1 ? text.find(kCR, 1) : std::string_view::npos;
    if (br == std::string_view::npos) return {line(shortenMessage(text))};
    return {line(shortenMessage(text.substr(0, br))), line(text.substr(br + 1))};
}

std::string noReplyText(int headingIndex) {
    // Row lines are sent with index -1 and so get the text without a number.
    if (headingIndex >= 0 && headingIndex < 3) return "No Reply " + std::to_string(headingIndex + 1);
    return "No Reply";
}

std::vector<std::string> printerPageLines(std::string_view model, std::string_view serial, std::string_view battery,
                                          const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    out.emplace_back();
    // The serial stands at column (length of the model label + 15); the line
    // itself starts at column 5.
    std::string heading = "MODEL - " + std::string(model);
    const std::size_t serialColumn = model.size() + 15;
    // For a 6-character model the serial column is 21 and pad is 16. The heading has 8 + 6 = 14
    // characters, so two blanks follow, and the serial starts 16 characters after column 5, at
    // column 21.
    const std::size_t pad = serialColumn - static_cast<std::size_t>(kPrinterPageColumn);
    if (heading.size() < pad) heading.append(pad - heading.size(), ' ');
    heading += "Sr No. - " + std::string(serial);
    out.push_back(std::move(heading));
    out.emplace_back(battery);
    out.emplace_back();
    constexpr std::size_t kDateEndColumn = 45;
    for (const auto& row : rows) {
        const auto text = trimBlanks(row);
        // The length counts the message, the CR and the stamp. A 30-character row gets 15 blanks
        // in place of its CR and prints as 44 characters, as does any other row shorter than 45
        // with one CR, so their stamps end in the same column. Longer rows get three blanks.
        const std::string gap =
            text.size() < kDateEndColumn ? std::string(kDateEndColumn - text.size(), ' ') : std::string(3, ' ');
        std::string printed;
        for (char c : text) {
            if (c == kCR)
                printed += gap;
            else
                printed += c;
        }
        out.push_back(std::move(printed));
    }
    return out;
}
