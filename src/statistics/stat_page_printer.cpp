/*
 * Replays a page's operations in order through a cursor that holds the current position on the
 * paper. Font changes affect the column width and line height of what follows. A new page is begun
 * only when a line or picture about to be drawn does not fit, so a trailing line feed alone
 * produces no extra page.
 */
#include "statistics/stat_page_printer.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

QString text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// The printer's cursor: a line's baseline and the horizontal position on it.
class PageCursor {
public:
    // QPainter::begin has already opened the first page, so this first newPage only resets the
    // position; started_ makes later calls advance the device.
    PageCursor(QPainter& painter, QPagedPaintDevice& device) : painter_(painter), device_(device) { newPage(); }

    void setFont(int size, bool bold) {
        QFont f = painter_.font();
        if (size > 0) f.setPointSize(size);
        f.setBold(bold);
        painter_.setFont(f);
    }

    // A text at a column (0: where the position is); a column left of the
    // position goes to the next line first. Line breaks inside the text
    // continue at the left edge.
    void print(int column, const QString& s, bool endLine) {
        const QFontMetricsF m(painter_.font());
        if (column > 0) {
            // Column 11 starts ten average character widths from the left edge, so the same column
            // moves when the font changes.
            const double x = (column - 1) * m.averageCharWidth();
            if (x < x_) lineFeed();
            x_ = x;
        }
        // Removing the carriage returns first makes a CR LF pair count as one break.
        const QStringList parts = QString(s).remove(u'\r').split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                lineFeed();
                x_ = 0;
            }
            startLine();
            // y_ is the top of the line while drawText expects the baseline, hence the added
            // ascent.
            painter_.drawText(QPointF(x_, y_ + m.ascent()), parts[i]);
            x_ += m.horizontalAdvance(parts[i]);
        }
        if (endLine) {
            startLine();
            lineFeed();
        }
    }

    void picture(const QImage& image) {
        startLine();
        if (!image.isNull()) {
            // Image pixels count as 1/96 inch: at 600 dpi the scale is 6.25 and a picture 96
            // pixels wide takes 600 device units.
            const double scale = painter_.device()->logicalDpiX() / 96.0;
            const QSizeF size(image.width() * scale, image.height() * scale);
            // The y_ > 0 test keeps a picture taller than the page from leaving an empty page
            // before it.
            if (y_ + size.height() > height() && y_ > 0) newPage();
            painter_.drawImage(QRectF(QPointF(x_, y_), size), image);
            y_ += size.height();
        }
        x_ = 0;
        lineStarted_ = false;
    }

private:
    double height() const { return painter_.viewport().height(); }
    void newPage() {
        if (started_) device_.newPage();
        started_ = true;
        y_ = 0;
        x_ = 0;
    }
    void startLine() {
        // The fit is checked once per line, so further texts on a started line stay on the same
        // page.
        if (lineStarted_) return;
        lineStarted_ = true;
        const QFontMetricsF m(painter_.font());
        if (y_ + m.height() > height() && y_ > 0) newPage();
    }
    void lineFeed() {
        y_ += QFontMetricsF(painter_.font()).lineSpacing();
        x_ = 0;
        lineStarted_ = false;
    }

    QPainter& painter_;
    QPagedPaintDevice& device_;
    double x_ = 0, y_ = 0;
    bool started_ = false;
    bool lineStarted_ = false;
};

}  // namespace

bool printStatisticsPage(const statistics::PageDocument& page, QPagedPaintDevice& device, const QImage& picture) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    PageCursor cursor(painter, device);
    for (const auto& op : page) {
        switch (op.kind) {
            case statistics::PageOp::Kind::Font:
                cursor.setFont(op.size, op.bold);
                break;
            case statistics::PageOp::Kind::Text:
                cursor.print(op.column, text(op.text), op.endLine);
                break;
            case statistics::PageOp::Kind::Picture:
                cursor.picture(picture);
                break;
        }
    }
    return painter.end();
}
