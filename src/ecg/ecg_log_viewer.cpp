/*
 * Paints a window of log records into an off-screen image, shows that image in a child widget and
 * lays out the controls around it in fixed pixels. load() opens the reader and sets the scroll
 * range; redraw() then turns the scroll position into a record window, gathers drawing operations
 * and paints them into picture_, which the child widget and stripe() both read. printRecords()
 * paints into a band image of its own but shares the reader, the font and prevY_ with redraw().
 * Mouse signals from the picture move the cursor lines and update the labels without repainting
 * the image.
 */
#include "ecg/ecg_log_viewer.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "ecg/ecg_frame.h"
#include "ecg/ecg_recording.h"

namespace {

// Layout of the window, in its pixels.
constexpr int kDesignPictureWidth = 995;
constexpr double kWindowShareOfScreen = 0.6;
constexpr double kPictureShareOfWindow = 2.3 / 3.0;
constexpr int kGap = 6;
constexpr int kPrintButtonWidth = 66;
constexpr int kPrintButtonHeight = 30;
constexpr int kLabelGap = 18;
constexpr int kLabelWidth = 90;

constexpr int kFontPixelHeight = 12;
constexpr int kFontCharWidth = 5;
const QColor kCursorColour(0xFF, 0x00, 0x00);

// DejaVu Sans Mono, installed with the program, so that the texts' height
// and placing do not change with whichever other fixed-pitch faces a machine
// has; the system's fixed-pitch face where it is missing.
QFont fixedPitchFace() {
    QFont face(QStringLiteral("DejaVu Sans Mono"));
    face.setStyleHint(QFont::TypeWriter);
    // QFontInfo names the face that was really matched, while face.family() is only the one asked
    // for, so the two agree just when DejaVu Sans Mono is installed.
    if (QFontInfo(face).family() == face.family()) return face;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// The texts' font, 12 pixels high and 5 wide: that fixed-pitch face
// narrowed until its characters are 5 pixels wide. Every character then
// takes exactly 5 pixels, so "START" takes 25 and an interval text
// ("nnnnms") 30, inside the 33 pixels between events three records apart.
// A proportional face narrowed to an average of 5 pixels still draws digits
// and capitals 6 pixels wide or more, and such texts run into each other.
// The face itself is narrowed, not the painter scaled, so that every advance
// stays on whole pixels. The stretch is checked on a character and a word,
// and the nearest stretch that gives 5 pixels a character is taken.
QFont viewerTextFont() {
    QFont font = logStripFont(kFontPixelHeight, QFont::Medium, fixedPitchFace());
    const qreal natural = QFontMetricsF(font).averageCharWidth();
    if (natural <= 0) return font;
    // With a natural width of 7.2 pixels this gives 500 / 7.2 = 69.4, so 69 percent. The bounds
    // are the range QFont accepts for a stretch.
    const int estimate = qBound(1, qRound(100 * kFontCharWidth / natural), 4000);
    // The word catches what rounding hides in one character: an advance of 5.2 pixels rounds to 5
    // for "0", but "START" then comes to 26, not 25.
    const auto fits = [](const QFont& f) {
        const QFontMetrics m(f);
        return m.horizontalAdvance(QLatin1Char('0')) == kFontCharWidth &&
               m.horizontalAdvance(QStringLiteral("START")) == 5 * kFontCharWidth;
    };
    for (int step = 0; step <= 10; ++step) {
        // From an estimate of 69 the order is 69, 68, 70, 67, 71 and so on up to 10 away, so the
        // first fit is the nearest and a tie goes to the narrower one.
        for (const int stretch : {estimate - step, estimate + step}) {
            if (stretch < 1) continue;
            font.setStretch(stretch);
            if (fits(font)) return font;
        }
    }
    // The search leaves its last trial stretch in the font, so the estimate has to be put back
    // when nothing fitted.
    font.setStretch(estimate);
    return font;
}

// Takes the height from the primary screen's usable area, or 768 where there is no screen. For 768
// the window share is 460.8 pixels and the picture's part of that 353.28, so the picture is 995 by
// 353.
QSize designPictureSize() {
    int screenHeight = 768;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) screenHeight = screen->availableGeometry().height();
    const double windowHeight = screenHeight * kWindowShareOfScreen;
    return QSize(kDesignPictureWidth, static_cast<int>(roundHalfEven(windowHeight * kPictureShareOfWindow)));
}

// A measuring line: a red dotted vertical line, one pixel wide.
class CursorLine : public QWidget {
public:
    CursorLine(QWidget* parent, const char* name) : QWidget(parent) {
        setObjectName(QString::fromLatin1(name));
        // A visible line lies over the picture, exactly where the user grabs it. Letting mouse
        // events through means the picture receives them, with x in its own pixels.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(kCursorColour, 1, Qt::DotLine));
        p.drawLine(0, 0, 0, height() - 1);
    }
};

}  // namespace

// ---- EcgLogPicture

EcgLogPicture::EcgLogPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ecglog"));
    // Moves must arrive with no button held too, because the pointer's shape changes as soon as it
    // is over a line.
    setMouseTracking(true);
}

// The image is borrowed from the viewer, not owned. Whoever frees it must call setImage(nullptr)
// first; the picture then paints plain white.
void EcgLogPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (image_ && !image_->isNull())
        p.drawImage(0, 0, *image_);
    else
        p.fillRect(rect(), Qt::white);
}

void EcgLogPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit pressed(event->position().toPoint().x());
}

void EcgLogPicture::mouseMoveEvent(QMouseEvent* event) { emit moved(event->position().toPoint().x()); }

void EcgLogPicture::mouseReleaseEvent(QMouseEvent*) { emit released(); }

// ---- EcgLogViewer

EcgLogViewer::EcgLogViewer(QWidget* parent, QSize pictureSize) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FIdx"));
    // Closing also deletes the viewer, so code that keeps a pointer to it needs a QPointer or must
    // drop the pointer on closed().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ECG Log"));
    if (pictureSize.isEmpty()) pictureSize = designPictureSize();
    geom_ = viewerGeometry(pictureSize.width(), pictureSize.height());
    // No record has been drawn yet, so the baseline stands in for the previous trace point.
    prevY_ = geom_.base;

    ecglog_ = new EcgLogPicture(this);
    ecglog_->setGeometry(0, 0, geom_.width, geom_.height);
    // The lines are children of the picture, not of the window, so a cursor position can be used
    // as their x unchanged.
    line1_ = new CursorLine(ecglog_, "Line1");
    line2_ = new CursorLine(ecglog_, "Line2");

    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->setObjectName(QStringLiteral("HScroll1"));
    const int scrollTop = geom_.height + kGap;
    scroll_->setGeometry(0, scrollTop, geom_.width, scroll_->sizeHint().height());
    scroll_->setSingleStep(kScrollSmallChange);
    scroll_->setPageStep(kScrollLargeChange);
    scroll_->hide();

    print_ = new QPushButton(QStringLiteral("&Print"), this);
    print_->setObjectName(QStringLiteral("ecgPrint"));
    const int buttonTop = scrollTop + scroll_->height() + kGap;
    print_->setGeometry(kGap, buttonTop, kPrintButtonWidth, kPrintButtonHeight);
    lblms_ = new QLabel(QStringLiteral("1000 ms"), this);
    lblms_->setObjectName(QStringLiteral("lblms"));
    // QRect::right() is the last pixel inside the rectangle, hence the + 1: the button covers 6 to
    // 71, so this label starts at 71 + 1 + 18 = 90 and the next one at 198.
    lblms_->setGeometry(print_->geometry().right() + 1 + kLabelGap, buttonTop, kLabelWidth, kPrintButtonHeight);
    lblbpm_ = new QLabel(QStringLiteral("1000 ms"), this);
    lblbpm_->setObjectName(QStringLiteral("lblbpm"));
    lblbpm_->setGeometry(lblms_->geometry().right() + 1 + kLabelGap, buttonTop, kLabelWidth, kPrintButtonHeight);
    setFixedSize(geom_.width, buttonTop + kPrintButtonHeight + kGap);

    font_ = viewerTextFont();
    // A QImage with a zero side is null and cannot be painted on, so each side is at least 1.
    // stripe() relies on the 32-bit format when it reads rows as QRgb.
    picture_ = QImage(std::max(geom_.width, 1), std::max(geom_.height, 1), QImage::Format_RGB32);
    picture_.fill(Qt::white);
    ecglog_->setImage(&picture_);

    connect(scroll_, &QScrollBar::valueChanged, this, [this] { redraw(); });
    connect(print_, &QPushButton::clicked, this, &EcgLogViewer::printRequested);
    connect(ecglog_, &EcgLogPicture::pressed, this, &EcgLogViewer::pressOnPicture);
    connect(ecglog_, &EcgLogPicture::moved, this, &EcgLogViewer::moveOnPicture);
    connect(ecglog_, &EcgLogPicture::released, this, &EcgLogViewer::release);
}

EcgLogViewer::~EcgLogViewer() = default;

bool EcgLogViewer::load(const std::filesystem::path& path, EcgLogLayout layout) {
    layout_ = layout;
    std::string why;
    reader_ = EcgLogReader::open(path, layout, &why);
    if (!reader_) {
        error_ = QString::fromLatin1(kLogOpenFailedText.data(), static_cast<qsizetype>(kLogOpenFailedText.size())) +
                 QString::fromStdString(path.string());
        return false;
    }
    if (picture_.isNull()) emit failed(QStringLiteral("Bitmap Error"));
    caption_ = QString::fromStdString(viewerCaption(path.string(), layout));
    setWindowTitle(caption_);
    N_ = reader_->count();
    P_ = pageCount(N_, geom_.W);
    const ScrollBarSetup bar = scrollBarSetup(N_, geom_.W);
    {
        // Setting the range or value could emit valueChanged and run redraw() with half the setup
        // done, moving prevY_ on as well. With the signals blocked, the single redraw() below
        // draws the first window, even if the value did not change.
        const QSignalBlocker quiet(scroll_);
        scroll_->setRange(0, bar.max);
        scroll_->setValue(0);
    }
    scroll_->setVisible(bar.visible);
    redraw();
    return true;
}

void EcgLogViewer::redraw() {
    // closeEvent() empties the picture, so a late call ends here.
    if (picture_.isNull()) return;
    picture_.fill(Qt::white);
    window_ = recordWindow(scroll_->value(), N_, geom_.W, window_);
    std::vector<LogStripOp> ops;
    appendLogStripGrid(geom_, kViewerGridFirstX, ops);
    int x = 0;
    if (reader_) {
        for (std::int64_t k = window_.first; k <= window_.last; ++k) {
            const std::optional<ThrLogRec> rec = reader_->read(k);
            // A record that cannot be read ends the trace; the rest of the picture keeps only its
            // grid.
            if (!rec) break;
            appendLogStripRecord(*rec, layout_, x, geom_, kViewerStripStyle, prevY_, ops);
            x += kPixelsPerRecord;
            if (x >= geom_.width) x = 0;
        }
    }
    texts_ = paintLogStrip(picture_, ops, font_);
    ecglog_->update();
}

// Copies the stripe's columns into a small row-by-row ink map, one byte a pixel, and packs that.
// An empty picture gives a map with no rows.
Stripe EcgLogViewer::stripe(int k) const {
    // Only the stripe's eight columns are looked at.
    const int h = picture_.height();
    const int x0 = kStripeWidth * k;
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(kStripeWidth) * static_cast<std::size_t>(std::max(h, 0)));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture_.constScanLine(y));
        for (int c = 0; c < kStripeWidth; ++c) {
            const int x = x0 + c;
            // The last stripe may reach past the picture: at a width of 995, stripe 124 covers
            // columns 992 to 999, and 995 to 999 stay blank. The mask drops the unused top byte,
            // so every colour other than pure white counts as ink.
            if (x >= 0 && x < picture_.width())
                ink[static_cast<std::size_t>(y) * kStripeWidth + c] = (row[x] & 0xFFFFFF) != 0xFFFFFF;
        }
    }
    // The map holds this one stripe only, so its index in the map is 0, whatever k is.
    return packStripe(InkPicture{kStripeWidth, h, ink}, 0, geom_.base, geom_.markY);
}

// Builds the title from caption_ each time, so repeated calls do not pile up the suffix.
void EcgLogViewer::setSending(bool sending) {
    setWindowTitle(sending ? caption_ + QString::fromLatin1(kThermalSendingCaption.data(),
                                                            static_cast<qsizetype>(kThermalSendingCaption.size()))
                           : caption_);
}

bool EcgLogViewer::printRecords(QPrinter& printer, std::int64_t first, std::int64_t last) {
    QPainter p;
    if (!p.begin(&printer)) return false;
    const int sw = p.device()->width();
    const int sh = p.device()->height();
    const PageLayout L = layoutPages(first, last, N_, geom_.width, sw, sh, P_);
    QFont captionFont = p.font();
    captionFont.setPointSize(L.captionPointSize);
    // One band image serves every band and is cleared before each, which leaves the picture on
    // screen untouched.
    QImage band(std::max(geom_.width, 1), std::max(geom_.height, 1), QImage::Format_RGB32);
    auto printText = [&](double x, double y, const QString& text) {
        p.setFont(captionFont);
        p.setPen(Qt::black);
        // drawText() takes the baseline, while the layout gives the top of the text. The ascent is
        // measured for the printer, whose resolution differs from the screen's.
        p.drawText(QPointF(x, y + QFontMetricsF(captionFont, p.device()).ascent()), text);
    };
    bool firstPage = true;
    for (const PrintPage& page : L.pages) {
        // begin() has already opened the first page; calling newPage() for it too would put out a
        // blank sheet.
        if (!firstPage) printer.newPage();
        firstPage = false;
        printText(L.captionX, L.captionY, caption_);
        for (const PrintBand& b : page.bands) {
            band.fill(Qt::white);
            std::vector<LogStripOp> ops;
            for (const PrintedRecord& r : b.records) {
                // With the reader gone or a record unreadable, only this band's records end; the
                // page still gets its remaining bands, caption and footer.
                const std::optional<ThrLogRec> rec = reader_ ? reader_->read(r.record) : std::nullopt;
                if (!rec) break;
                appendLogStripRecord(*rec, layout_, r.x, geom_, kViewerStripStyle, prevY_, ops);
            }
            paintLogStrip(band, ops, font_);
            const QRect target(L.bandLeft, static_cast<int>(roundHalfEven(b.y)), L.bandWidth,
                               static_cast<int>(roundHalfEven(L.bandHeight)));
            // Scales the band from picture pixels to the printer's resolution.
            p.drawImage(target, band);
        }
        printText(L.footerX, L.footerY, QString::fromStdString(page.footer));
    }
    return p.end();
}

void EcgLogViewer::showCursors() {
    const int h = ecglog_->height();
    line1_->setGeometry(cursors_.line1(), 0, 1, h);
    line2_->setGeometry(cursors_.line2(), 0, 1, h);
    line1_->setVisible(cursors_.visible());
    line2_->setVisible(cursors_.visible());
    if (cursors_.visible()) {
        line1_->raise();
        line2_->raise();
    }
}

void EcgLogViewer::pressOnPicture(int x) {
    cursors_.press(x);
    showCursors();
}

void EcgLogViewer::moveOnPicture(int x) {
    // A held line keeps the sizing shape even when the pointer is no longer over it.
    ecglog_->setCursor(cursors_.overLine(x) || cursors_.held() != ViewerCursors::Held::None ? Qt::SizeHorCursor
                                                                                            : Qt::ArrowCursor);
    // The move comes before the readout, so the labels show the interval at the new position.
    cursors_.move(x, ecglog_->width());
    const CursorReadout r = cursors_.readout();
    lblms_->setText(QString::fromStdString(r.msText));
    lblbpm_->setText(QString::fromStdString(r.bpmText));
    showCursors();
}

void EcgLogViewer::release() { cursors_.release(); }

void EcgLogViewer::closeEvent(QCloseEvent* event) {
    // Let go of the log, the pictures and the font as the window goes.
    reader_.reset();
    // Dropped before picture_ is emptied, so the child never holds a pointer to an image being let
    // go.
    ecglog_->setImage(nullptr);
    picture_ = QImage();
    texts_.clear();
    font_ = QFont();
    QWidget::closeEvent(event);
    // Sent last, when the reader is already released; the deletion that WA_DeleteOnClose asks for
    // follows after this handler.
    emit closed();
}
