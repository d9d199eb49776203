/*
 * Prints in two independent ways: text lines laid out by font metrics over as many pages as they
 * take, or a single page drawn by the caller's function, whose result is handed back.
 */
#include "platform/system_printer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "platform/user_dialogs.h"

void printTextPage(const std::vector<std::string>& lines) {
    QPrinter printer;
    QPainter painter;
    if (!painter.begin(&printer)) {
        showMessage(QStringLiteral("The printer could not be started."), QStringLiteral("OK"), QString(),
                    QStringLiteral("crit"));
        return;
    }
    const QFontMetrics metrics(painter.font());
    const int left = metrics.horizontalAdvance(QStringLiteral("    "));  // column 5
    const int pageHeight = painter.viewport().height();
    // y is a text baseline: it starts one ascent below the page's top, and the test in the loop
    // adds the descent so that no line is cut at the bottom.
    int y = metrics.ascent();
    for (const auto& line : lines) {
        if (y + metrics.descent() > pageHeight) {
            printer.newPage();
            y = metrics.ascent();
        }
        painter.drawText(left, y, QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
        y += metrics.lineSpacing();
    }
    painter.end();
}

bool printPageOnDefaultPrinter(const std::function<bool(QPagedPaintDevice& printer)>& paint) {
    QPrinter printer;
    if (!printer.isValid()) return false;
    return paint(printer);
}
