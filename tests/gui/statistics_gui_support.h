#pragma once
// Helpers of the statistics window tests: a temporary folder, the numbered
// texts, printing a page to a PDF file and reading its text back with
// pdftotext, and widget lookups by object name.
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

#include "platform/text_table.h"
#include "statistics/stat_page_printer.h"

namespace statgui {

inline std::string text(int id) { return numberedText(static_cast<std::int16_t>(id)); }

template <class T>
T* child(const QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The page printed on a PDF printer, as pdftotext reads it (layout kept).
inline std::string printedText(const statistics::PageDocument& page, const QImage& picture = QImage()) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    if (!printStatisticsPage(page, printer, picture)) return "(printing failed)";
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(30000)) return "(pdftotext did not finish)";
    return tool.readAllStandardOutput().toStdString();
}

}  // namespace statgui
