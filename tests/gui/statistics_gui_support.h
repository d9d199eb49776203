#pragma once
// Helpers of the statistics window tests: a temporary folder, the numbered
// texts, printing a page to a PDF file and reading its text back with
// pdftotext, widget lookups by object name, and the readings of a pacemaker
// whose every count holds the largest value its field can hold.
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link/reply_extraction.h"
#include "platform/text_table.h"
#include "statistics/older_statistics.h"
#include "statistics/stat_page_printer.h"
#include "statistics/stat_pages.h"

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

// An older family's statistics read whose reply carries 0xFF in every data
// byte, decoded as the read decodes it: each counter of the model's reply
// shape at the largest value of its field (16777215 in three bytes,
// 4294967295 in four, the sum of five such in the long shape's paced count).
inline statistics::OlderCounters largestOlderCounters(int modelCode) {
    using statistics::OlderShape;
    const auto shape = statistics::olderShape(modelCode);
    EXPECT_TRUE(shape) << modelCode;
    // Each reply frame's length byte (echo and data) and status.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> frames;
    if (shape == OlderShape::Dual)
        frames = {{28, telemetry::kStatusAccepted}};
    else if (shape == OlderShape::Long)
        frames = {{18, telemetry::kStatusData}, {18, telemetry::kStatusData}, {19, telemetry::kStatusAccepted}};
    else
        frames = {{13, telemetry::kStatusData}, {13, telemetry::kStatusData}, {13, telemetry::kStatusAccepted}};
    telemetry::RxBuffer rx{};
    std::size_t at = 0;
    for (const auto& [length, status] : frames) {
        std::vector<std::uint8_t> f = {status, length, 7};
        f.insert(f.end(), length - 1u, 0xFF);
        const std::uint16_t crc = telemetry::crc16(f);
        f.insert(f.end(), {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8), 0xFF});
        for (std::uint8_t b : f) rx[at++] = b;
    }
    const auto read = statistics::judgeOlderStatReply(modelCode, rx, static_cast<int>(at), {});
    EXPECT_EQ(read.verdict, statistics::OlderReadJudgement::Verdict::Decoded) << modelCode;
    return read.counters;
}

// A newer family's reading of every kind from pages of 0xFF bytes: each count
// at the largest value of its field, lead values in ohms.
inline std::vector<statistics::StatPageData> largestNewerReadings() {
    std::vector<statistics::StatPageData> out;
    statistics::StatPageBlock full;
    full.fill(0xFF);
    for (std::uint8_t type = 61; type <= 66; ++type) {
        auto data = statistics::decodeStatBlock(type, full);
        EXPECT_TRUE(data) << int(type);
        if (!data) continue;
        if (type == 63) statistics::convertLeadValues(data->lead);
        out.push_back(*data);
    }
    return out;
}

}  // namespace statgui
