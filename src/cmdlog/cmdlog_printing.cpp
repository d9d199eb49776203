#include "cmdlog/cmdlog_printing.h"

#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QTableWidget>

#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_print.h"
#include "cmdlog/cmdlog_services.h"
#include "model/app_state.h"
#include "shell/message_box.h"
#include "platform/text_table.h"
#include "platform/window_registry.h"

namespace {

constexpr std::int16_t kTextRecordValueWrong = 180;
constexpr int kWatchdogAfterPrintMs = 6000;

QString q(std::string_view text) { return fromLogBytes(text); }

std::optional<QString> ask(std::string_view title, const std::string& prompt, std::string_view dflt) {
    if (auto& box = cmdLogServices().inputBox) return box(q(title), q(prompt), q(dflt));
    bool ok = false;
    QString prompted = q(prompt);
    prompted.replace(u'\r', u'\n');
    const QString answer =
        QInputDialog::getText(mainWindow(), q(title), prompted, QLineEdit::Normal, q(dflt), &ok);
    if (!ok) return std::nullopt;
    return answer;
}

// The text of one of the main window's labels, as single-byte text.
std::string labelText(const QTableWidget* list1, const char* name) {
    const QWidget* top = mainWindow() ? mainWindow() : list1->window();
    const QLabel* label = top ? top->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? toLogBytes(label->text()) : std::string();
}

void message(const std::string& text) { spmsgbox(q(text), QStringLiteral("OK"), QString(), QString()); }

// Sends the lines; false (after saying which line got no reply) when one was
// not acknowledged.
bool sendAll(const std::vector<std::string>& lines, int headingBase) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!snd_prn_line(lines[i])) {
            message(noReplyText(headingBase < 0 ? -1 : headingBase + static_cast<int>(i)));
            return false;
        }
    }
    return true;
}

void printThermal(QTableWidget* list1) {
    AppState& s = appState();
    s.PrnThermal = false;
    auto& services = cmdLogServices();
    if (services.stopWatchdog) services.stopWatchdog();

    const int rows = list1->rowCount();
    const auto answer = ask(kRecordRangeTitle, recordRangePrompt(rows), kRecordRangeDefault);
    const RecordRange range = parseRecordRange(answer ? toLogBytes(*answer) : std::string(), rows);
    if (range.status == RecordRange::Status::Refused) {
        spmsgbox(QString::fromStdString(get_res_str(kTextRecordValueWrong)) + QStringLiteral("!!!"),
                 QStringLiteral("OK"), QString(), QStringLiteral("info"));
    } else if (range.status == RecordRange::Status::Ok) {
        bool sent = sendAll(
            thermalHeadingLines(labelText(list1, "model"), labelText(list1, "sno"), labelText(list1, "bats")),
            0);
        for (int row = range.from; sent && row <= range.to; ++row)
            sent = sendAll(thermalRowLines(toLogBytes(gridRowText(list1, row))), -1);
        if (sent && services.sendPrinterEnd) services.sendPrinterEnd();
    }
    // The watchdog runs again on every way out, so a lost link is still noticed.
    if (services.armWatchdog) services.armWatchdog(kWatchdogAfterPrintMs);
}

void printSystem(QTableWidget* list1) {
    appState().PrnUsb = false;
    std::vector<std::string> rows;
    for (int row = 0; row < list1->rowCount(); ++row) rows.push_back(toLogBytes(gridRowText(list1, row)));
    const auto lines =
        printerPageLines(labelText(list1, "model"), labelText(list1, "sno"), labelText(list1, "bats"), rows);
    if (auto& print = cmdLogServices().printLines)
        print(lines);
    else
        printLogPage(lines);
}

}  // namespace

bool snd_prn_line(const std::string& PrnLine) {
    auto& send = cmdLogServices().sendPrinterLine;
    return send ? send(PrnLine) : false;
}

void printLogPage(const std::vector<std::string>& lines) {
    QPrinter printer;
    QPainter painter;
    if (!painter.begin(&printer)) {
        spmsgbox(QStringLiteral("The printer could not be started."), QStringLiteral("OK"), QString(),
                 QStringLiteral("crit"));
        return;
    }
    const QFontMetrics metrics(painter.font());
    const int left = metrics.horizontalAdvance(QStringLiteral("    "));  // column 5
    const int pageHeight = painter.viewport().height();
    int y = metrics.ascent();
    for (const auto& line : lines) {
        if (y + metrics.descent() > pageHeight) {
            printer.newPage();
            y = metrics.ascent();
        }
        painter.drawText(left, y, q(line));
        y += metrics.lineSpacing();
    }
    painter.end();
}

void prtlog_Click(int) { printCommandLog(mainLogGrid()); }

void printCommandLog(QTableWidget* list1) {
    if (list1 == nullptr) return;
    AppState& s = appState();
    s.PrnThermal = false;
    s.PrnUsb = false;
    const auto answer = ask(kPrinterChoiceTitle, printerChoicePrompt(), kPrinterChoiceDefault);
    const LogPrinter choice = answer ? parsePrinterChoice(toLogBytes(*answer)) : LogPrinter::None;
    s.PrnThermal = choice == LogPrinter::Thermal;
    s.PrnUsb = choice == LogPrinter::System;
    if (s.PrnThermal)
        printThermal(list1);
    else if (s.PrnUsb)
        printSystem(list1);
}
