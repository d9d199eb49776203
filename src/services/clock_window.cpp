/*
 * Lays out the clock window and keeps its PC time running, while the pacemaker's time changes only
 * when showPacerClock is called. Button presses go out as signals, and the code that opened the
 * window runs the exchange and reports its start and end through setExchangeRunning. That flag
 * locks both buttons and the closing of the window. The PC time shown and the time sent by a Set
 * come from the same source, now_.
 */
#include "services/clock_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

#include "platform/flat_button.h"
#include "platform/twips.h"
#include "services/clock_flow.h"
#include "platform/text_table.h"

namespace {

// Design size of the window in twips; the client area is that less the borders, with the
// title bar on top, so every control of the design stays inside.
constexpr int kWidthTwips = 4545;
constexpr int kHeightTwips = 3270;
constexpr int kBorderTwips = 120;
// Controls are written in Arial 8.25 unless they name another font.
constexpr double kWindowPoints = 8.25;
constexpr int kButtonWidthTwips = 855;
constexpr int kButtonHeightTwips = 495;
constexpr int kPcClockIntervalMs = 1000;
constexpr double kHeadingPoints = 9.75;

// Takes a rectangle in design twips; horizontal and vertical values are converted separately
// because the two scales can differ.
QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}

QString text(int id) { return QString::fromStdString(numberedText(static_cast<std::int16_t>(id))); }

// A label that is not a heading keeps the font it inherits from the parent, so the parent's font
// must be set before this is called.
QLabel* label(QWidget* parent, const char* name, int left, int top, const QString& caption, bool heading) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    if (heading) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(kHeadingPoints);
        f.setBold(true);
        l->setFont(f);
    }
    l->move(twipsToPixelsX(left), twipsToPixelsY(top));
    // Must follow the font and the caption, since the size is measured from both; with the bold
    // font set later, a heading could be cut off.
    l->adjustSize();
    return l;
}

FlatButton* button(QWidget* parent, const char* name, int left, int top, const QString& caption) {
    auto* b = new FlatButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(twipsRect(left, top, kButtonWidthTwips, kButtonHeightTwips));
    return b;
}

services::PcDateTime pcDateTime(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return services::PcDateTime{d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second()};
}

}  // namespace

PacemakerClockWindow::PacemakerClockWindow(QWidget* owner, std::function<QDateTime()> now)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("frmDTTM"));
    // Qt deletes the window once a close is accepted, so a pointer to it must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Date and Time"));
    // Gives a client area of 4425 by 3150 twips. The lowest button ends at 2640 + 495 = 3135 and
    // the right edge of the buttons is 3480 + 855 = 4335, so both still fit.
    setFixedSize(twipsToPixelsX(kWidthTwips - kBorderTwips), twipsToPixelsY(kHeightTwips - kBorderTwips));
    QFont windowFont(QStringLiteral("Arial"));
    windowFont.setPointSizeF(kWindowPoints);
    // Set before the labels are made, because each one measures itself with the inherited font as
    // it is created.
    setFont(windowFont);

    pacerHeading_ = label(this, "lblPacerDTTM", 120, 120, text(services::kTextPacerDateTime), true);
    pacerClock_ = label(this, "Label2", 120, 720, QStringLiteral("Pacemaker Clock Time"), false);
    read_ = button(this, "btpacerDTTM", 3480, 600, text(services::kTextClockRead));
    systemHeading_ = label(this, "lblSystemDTTM", 120, 1560, text(services::kTextSystemDateTime), true);
    pcClock_ = label(this, "Label4", 120, 2160, QString(), false);
    set_ = button(this, "btsysDTTM", 3480, 2040, text(services::kTextClockSet));
    refresh_ = button(this, "btrefreshDTTM", 3480, 2640, QString());
    refresh_->hide();

    pcClockTimer_ = new QTimer(this);
    pcClockTimer_->setObjectName(QStringLiteral("Timer1"));
    pcClockTimer_->setInterval(kPcClockIntervalMs);
    connect(pcClockTimer_, &QTimer::timeout, this, &PacemakerClockWindow::refreshPcClock);
    connect(read_, &FlatButton::clicked, this, &PacemakerClockWindow::readClicked);
    connect(set_, &FlatButton::clicked, this, &PacemakerClockWindow::setClicked);
    // Fills the label at once; otherwise it would stay empty until the first tick, a second later.
    refreshPcClock();
    pcClockTimer_->start();
}

// Reads the source afresh instead of the label, which can be up to a second behind.
services::PcDateTime PacemakerClockWindow::pcNow() const { return pcDateTime(now_()); }

void PacemakerClockWindow::refreshPcClock() {
    // Read once for both parts: two reads around midnight could pair the old date with the new
    // time.
    const QDateTime t = now_();
    // The time of day as the platform writes it: HH:mm:ss.
    const std::string timeText = t.time().toString(Qt::TextDate).toStdString();
    pcClock_->setText(QString::fromStdString(services::pcClockText(pcDateTime(t), timeText)));
    // The label was created with an empty caption and sized for that, so it has to be resized for
    // the new text.
    pcClock_->adjustSize();
}

void PacemakerClockWindow::showPacerClock(const QString& clockText) {
    pacerClock_->setText(clockText);
    pacerClock_->adjustSize();
}

// Every call with true needs a later call with false, or the window can no longer be closed by the
// user. The PC clock keeps ticking meanwhile.
void PacemakerClockWindow::setExchangeRunning(bool running) {
    exchangeRunning_ = running;
    read_->setEnabled(!running);
    set_->setEnabled(!running);
}

void PacemakerClockWindow::closeEvent(QCloseEvent* event) {
    // The exchange in progress finishes first; it is bounded.
    if (exchangeRunning_) {
        // An ignored close leaves the window open and not deleted; it is not repeated later, so
        // the user has to close again after the exchange.
        event->ignore();
        return;
    }
    pcClockTimer_->stop();
    // A further close event must not report the end twice. The signal goes out before the event is
    // accepted, while the window still exists for its receivers.
    if (!closedOnce_) {
        closedOnce_ = true;
        emit closed();
    }
    event->accept();
}
