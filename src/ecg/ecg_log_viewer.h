#pragma once
// The ECG log viewer (FIdx): a saved ECG or threshold log shown as a strip of
// trace with pace and sense markers, one window of records at a time, with a
// scroll bar, two measuring cursors that show the interval between them in
// ms and bpm, and a Print button. It takes a log's path and reports the
// Print button through a signal; the printouts are driven from outside
// (printRecords for a page printer, stripe for the thermal printer). The
// log stays open for reading while the window is shown and is let go, with
// the window's pictures and font, when it closes.
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "ecg/ecg_log_printing.h"
#include "ecg/ecg_log_reader.h"
#include "ecg/ecg_log_view.h"
#include "ecg/log_strip_painter.h"

class QLabel;
class QPrinter;
class QPushButton;
class QScrollBar;

// The viewer's picture `ecglog`: shows the drawn window of records and
// hands mouse presses, moves and releases to the viewer.
class EcgLogPicture : public QWidget {
    Q_OBJECT
public:
    explicit EcgLogPicture(QWidget* parent);
    void setImage(const QImage* image) { image_ = image; }

signals:
    void pressed(int x);
    void moved(int x);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QImage* image_ = nullptr;
};

class EcgLogViewer : public QWidget {
    Q_OBJECT
public:
    // A viewer whose picture has `pictureSize` pixels; an empty size takes
    // the width the window is designed with and a height from the screen's.
    explicit EcgLogViewer(QWidget* parent = nullptr, QSize pictureSize = {});
    ~EcgLogViewer() override;

    // Opens the log and draws its first window. False when the log cannot be
    // opened (the reason in errorText()); nothing is shown then.
    bool load(const std::filesystem::path& path, EcgLogLayout layout);
    QString errorText() const { return error_; }

    bool logOpen() const { return reader_ && reader_->isOpen(); }
    EcgLogLayout layout() const { return layout_; }
    std::int64_t recordCount() const { return N_; }
    std::int64_t pages() const { return P_; }  // P of the printout
    std::int64_t seconds() const { return logSeconds(N_); }
    const ViewerGeometry& geometry() const { return geom_; }
    RecordWindow shownRecords() const { return window_; }
    QString caption() const { return caption_; }

    // The picture as it is shown, and where its texts landed.
    const QImage& picture() const { return picture_; }
    const std::vector<LogStripTextPlace>& drawnTexts() const { return texts_; }
    const QFont& textFont() const { return font_; }
    // Stripe k of the shown picture for the thermal printer.
    Stripe stripe(int k) const;
    int stripes() const { return stripeCount(geom_.width); }
    // While a thermal printout is being sent the caption says so.
    void setSending(bool sending);

    // Prints records first to last (stopping at the log's end) on `printer`,
    // three bands to a page, each page with the caption and its footer.
    // False when the printer cannot be drawn on.
    bool printRecords(QPrinter& printer, std::int64_t first, std::int64_t last);

    // Redraws the window from the scroll bar's position.
    void redraw();

signals:
    // The Print button was pressed.
    void printRequested();
    // A failure to show, e.g. "Bitmap Error".
    void failed(const QString& text);
    // The window has closed and let go of its log.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void pressOnPicture(int x);
    void moveOnPicture(int x);
    void showCursors();
    void release();

    ViewerGeometry geom_;
    EcgLogLayout layout_ = EcgLogLayout::Ecg;
    std::optional<EcgLogReader> reader_;
    std::int64_t N_ = 0;
    std::int64_t P_ = 1;
    RecordWindow window_;
    int prevY_ = 0;  // the previous trace point, carried from record to record and redraw to redraw
    QImage picture_;
    std::vector<LogStripTextPlace> texts_;
    QFont font_;
    QString caption_;
    QString error_;
    ViewerCursors cursors_;

    EcgLogPicture* ecglog_ = nullptr;
    QWidget* line1_ = nullptr;
    QWidget* line2_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QPushButton* print_ = nullptr;
    QLabel* lblms_ = nullptr;
    QLabel* lblbpm_ = nullptr;
};
