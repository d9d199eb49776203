#include "cmdlog/cmdlog_printing.h"

#include <QLabel>
#include <QTableWidget>

#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_print.h"
#include "cmdlog/cmdlog_state.h"
#include "link/link.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {

constexpr std::int16_t kTextRecordValueWrong = 180;

QString q(std::string_view text) { return fromLogBytes(text); }

std::optional<QString> ask(std::string_view title, const std::string& prompt, std::string_view dflt) {
    return askForText(q(title), q(prompt), q(dflt));
}

// The text of one of the main window's labels, as single-byte text.
std::string labelText(const QTableWidget* list1, const char* name) {
    const QWidget* top = mainWindow() ? mainWindow() : list1->window();
    const QLabel* label = top ? top->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? toLogBytes(label->text()) : std::string();
}

void message(const std::string& text) { showMessage(q(text), QStringLiteral("OK"), QString(), QString()); }

// Sends the lines; false (after saying which line got no reply) when one was
// not acknowledged.
bool sendAll(const std::vector<std::string>& lines, int headingBase) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An urgent programming waits: the printout stops after the line on
        // the wire, which is said once the urgent programming is over.
        if (telemetry::urgentProgrammingWaits()) {
            tellCutByUrgentProgramming(
                QStringLiteral("the command log printout stopped before its end, print it again"));
            return false;
        }
        if (!sendPrinterLine(lines[i])) {
            message(noReplyText(headingBase < 0 ? -1 : headingBase + static_cast<int>(i)));
            return false;
        }
    }
    return true;
}

void printThermal(QTableWidget* list1) {
    CommandLog& book = commandLog();
    book.PrnThermal = false;
    // The job holds the link; the watchdog is off for it and runs again at
    // 6 s on every way out, so a lost link is still noticed.
    const PrintJob printing;
    if (!printing.granted()) return;

    const int rows = list1->rowCount();
    const auto answer = ask(kRecordRangeTitle, recordRangePrompt(rows), kRecordRangeDefault);
    const RecordRange range = parseRecordRange(answer ? toLogBytes(*answer) : std::string(), rows);
    if (range.status == RecordRange::Status::Refused) {
        showMessage(QString::fromStdString(numberedText(kTextRecordValueWrong)) + QStringLiteral("!!!"),
                    QStringLiteral("OK"), QString(), QStringLiteral("info"));
    } else if (range.status == RecordRange::Status::Ok) {
        bool sent = sendAll(
            thermalHeadingLines(labelText(list1, "model"), labelText(list1, "sno"), labelText(list1, "bats")), 0);
        for (int row = range.from; sent && row <= range.to; ++row)
            sent = sendAll(thermalRowLines(toLogBytes(gridRowText(list1, row))), -1);
        if (sent) sendPrinterEnd();
    }
}

void printSystem(QTableWidget* list1) {
    commandLog().PrnUsb = false;
    std::vector<std::string> rows;
    for (int row = 0; row < list1->rowCount(); ++row) rows.push_back(toLogBytes(gridRowText(list1, row)));
    const auto lines =
        printerPageLines(labelText(list1, "model"), labelText(list1, "sno"), labelText(list1, "bats"), rows);
    printOnSystemPrinter(lines);
}

}  // namespace

void printMainCommandLog() { printCommandLog(mainLogGrid()); }

void printCommandLog(QTableWidget* list1) {
    if (list1 == nullptr) return;
    CommandLog& book = commandLog();
    book.PrnThermal = false;
    book.PrnUsb = false;
    const auto answer = ask(kPrinterChoiceTitle, printerChoicePrompt(), kPrinterChoiceDefault);
    const LogPrinter choice = answer ? parsePrinterChoice(toLogBytes(*answer)) : LogPrinter::None;
    book.PrnThermal = choice == LogPrinter::Thermal;
    book.PrnUsb = choice == LogPrinter::System;
    if (book.PrnThermal)
        // The printout holds the link: answered while it is busy, it goes
        // once the link can be had.
        telemetry::runPressWhenLinkTakeable(list1, telemetry::PressIntent{"the command log printout", {}, {}, false},
                                            [list1] { printThermal(list1); });
    else if (book.PrnUsb)
        printSystem(list1);
}
