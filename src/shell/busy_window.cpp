/*
 * Keeps at most one busy panel, made at first use and reused until it is unloaded. showText()
 * fills it and paints it at once; a timer tick, set going there or by startClosing(), unloads it
 * and then closes the main window if RepeatClose is set. Only instance() and showText() create the
 * panel; the other static calls work on one that is already loaded.
 */
#include "shell/busy_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "platform/twips.h"
#include "platform/window_registry.h"
#include "shell/shell_state.h"

namespace {
// Goes null by itself when the window is destroyed, for instance along with its owner, so the
// static calls never reach a dead panel.
QPointer<BusyWindow> current;
constexpr int kEdgePx = 3;
}  // namespace

BusyWindow::BusyWindow(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Fbbord"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(twipsToPixelsX(kWidthTwips), twipsToPixelsY(kHeightTwips));

    bbord = new QLabel(this);
    bbord->setObjectName(QStringLiteral("bbord"));
    bbord->setTextFormat(Qt::PlainText);
    bbord->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    bbord->setFont(font);
    bbord->setGeometry(twipsToPixelsX(120), twipsToPixelsY(480), twipsToPixelsX(3615), twipsToPixelsY(495));

    closeTimer = new QTimer(this);
    closeTimer->setObjectName(QStringLiteral("Timer1"));
    closeTimer->setInterval(kCloseAfterMs);
    closeTimer->setSingleShot(false);
    connect(closeTimer, &QTimer::timeout, this, &BusyWindow::onCloseTimer);

    // Centred on the main window, or on the screen when that would put the
    // left edge off the screen.
    const QWidget* main = mainWindow();
    const QScreen* screen = QGuiApplication::primaryScreen();
    QPoint topLeft;
    if (main) {
        const QRect m = main->frameGeometry();
        topLeft = QPoint(m.x() + (m.width() - width()) / 2, m.y() + (m.height() - height()) / 2);
    }
    // A main window at x = 10 and 200 wide, with a panel 260 wide, gives 10 + (200 - 260) / 2 =
    // -20, so the screen's centre is taken instead.
    if ((!main || topLeft.x() < 0) && screen) {
        const QRect s = screen->geometry();
        topLeft = QPoint(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    move(topLeft);
}

BusyWindow* BusyWindow::instance() {
    if (!current) current = new BusyWindow(mainWindow());
    return current;
}

BusyWindow* BusyWindow::loaded() { return current.data(); }

void BusyWindow::unload() {
    if (BusyWindow* w = current.data()) {
        // Emptied before the window is taken down, so a call to instance() from here on makes a
        // new panel instead of returning the one that is going.
        current = nullptr;
        w->closeTimer->stop();
        unloadWindow(w);
    }
}

bool BusyWindow::isShown() { return current && current->isVisible(); }

void BusyWindow::showText(const QString& text, bool closeAfterOneSecond) {
    BusyWindow* w = instance();
    w->bbord->setText(text);
    w->show();
    w->raise();
    // Painted now: work that lets no events run (a report being written)
    // follows the text with the text already shown.
    w->repaint();
    // Starting a running timer begins its second anew, so the latest text gets its full time.
    // Without the flag, a countdown already under way goes on.
    if (closeAfterOneSecond) w->closeTimer->start();
}

void BusyWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // A 3-pixel edge: window-background white at top and left, black at
    // bottom and right.
    const QColor light = palette().color(QPalette::Base);
    p.fillRect(0, 0, width(), kEdgePx, light);
    p.fillRect(0, 0, kEdgePx, height(), light);
    // Drawn after the light edges, so black takes the top right and bottom left corners where the
    // two overlap.
    p.fillRect(0, height() - kEdgePx, width(), kEdgePx, Qt::black);
    p.fillRect(width() - kEdgePx, 0, kEdgePx, height(), Qt::black);
}

void BusyWindow::closeEvent(QCloseEvent* event) {
    // The main window may have been hidden during an exchange.
    if (QWidget* main = mainWindow()) main->setVisible(true);
    event->accept();
}

void BusyWindow::onCloseTimer() {
    closeTimer->stop();
    closeTimer->setInterval(kCloseAfterMs);
    bbord->clear();
    if (shellState().RepeatClose) {
        // Cleared before the close, so one postponed close is carried out once and a later tick
        // does not repeat it.
        shellState().RepeatClose = false;
        // The panel may be gone after this call, so nothing that follows may use a member.
        unload();
        if (QWidget* main = mainWindow()) main->close();
        return;
    }
    unload();
}

void BusyWindow::startClosing() {
    if (BusyWindow* w = current.data()) w->closeTimer->start();
}

bool BusyWindow::isClosing() { return current && current->closeTimer->isActive(); }

void BusyWindow::raiseIfLoaded() {
    if (BusyWindow* w = current.data()) w->raise();
}

ShellState& shellState() {
    static ShellState state;
    return state;
}

// Assigns over the one instance, so references already handed out by shellState() stay valid and
// see the starting values.
void resetShellState() { shellState() = ShellState{}; }
