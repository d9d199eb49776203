#include "shell/splash_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "platform/twips.h"
#include "platform/window_registry.h"
#include "model/command_state.h"

QString splashPicturePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quv.bmp"); }

SplashWindow::SplashWindow(std::function<void()> showMain)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      showMain_(std::move(showMain)) {
    setObjectName(QStringLiteral("Fautosplash"));
    setFixedSize(twipsToPixelsX(kWidthTwips), twipsToPixelsY(kHeightTwips));
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
    splash = new QLabel(this);
    splash->setObjectName(QStringLiteral("splash"));
    splash->setGeometry(rect());
    splash->setScaledContents(true);
    const QPixmap picture(splashPicturePath());
    if (picture.isNull()) {
        // Without its picture the splash still says what is starting.
        splash->setAlignment(Qt::AlignCenter);
        splash->setText(QStringLiteral("Pacemaker Programmer"));
        splash->setStyleSheet(QStringLiteral("background: white; color: rgb(0, 0, 128); font: bold 20pt 'Arial';"));
    } else {
        splash->setPixmap(picture);
    }

    showMainTimer = new QTimer(this);
    showMainTimer->setObjectName(QStringLiteral("Timer2"));
    showMainTimer->setInterval(kShowMainAfterMs);
    connect(showMainTimer, &QTimer::timeout, this, [this] {
        showMainTimer->stop();
        // The start-up's boxes run their own event loops: the splash can
        // close and be deleted before this returns (the discovery's
        // deadline), and its members with it.
        if (const std::function<void()> showMain = showMain_) showMain();
    });
    showMainTimer->start();
}

void SplashWindow::setOnTop(bool onTop) {
    // A splash already closed (its deletion still to come) stays closed.
    if (windowUnloaded(this)) return;
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    show();
    if (onTop)
        raise();
    else
        lower();
}

void SplashWindow::closeWithin(int ms) {
    if (closeDeadline && closeDeadline->isActive()) return;
    if (!closeDeadline) {
        closeDeadline = new QTimer(this);
        closeDeadline->setObjectName(QStringLiteral("closeDeadline"));
        closeDeadline->setSingleShot(true);
        connect(closeDeadline, &QTimer::timeout, this, [this] { unloadWindow(this); });
    }
    closeDeadline->start(ms);
}

void SplashWindow::closeEvent(QCloseEvent* event) {
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // Interrogate and the panel come on; the pacemaker commands stay off
    // until an interrogation succeeds.
    setCommandState(false, true);
    event->accept();
}
