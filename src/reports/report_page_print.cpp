/*
 * Draws the sheet's print items on one page, scaling their twip positions to the printer's pixels.
 * Width and height are scaled separately, so the layout fills the page even when its proportions
 * differ.
 */
#include "reports/report_page_print.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>

#include "reports/report_printing.h"

bool printReportPage(const report::ReportSheet& sheet, QPagedPaintDevice& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRect page = painter.viewport();
    const double sx = static_cast<double>(page.width()) / report::kClientWidthTwips;
    const double sy = static_cast<double>(page.height()) / report::kClientHeightTwips;
    for (const report::PagePrintItem& item : report::pagePrintItems(sheet)) {
        // The length is passed along because a view's text need not end in a zero.
        QFont font(QString::fromLatin1(item.fontName.data(), static_cast<int>(item.fontName.size())));
        font.setPointSizeF(item.fontSize);
        painter.setFont(font);
        const QPointF at(item.left * sx, item.top * sy);
        const QString text = QString::fromLatin1(item.text.data(), static_cast<int>(item.text.size()));
        // The box reaches to the page's right and bottom edges, and text that is still too long is
        // not clipped to it.
        painter.drawText(QRectF(at, QSizeF(page.width() - at.x(), page.height() - at.y())),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
    return painter.end();
}
