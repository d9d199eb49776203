#pragma once
// The splash window `SplashWindow`: the logo from the program's folder; one
// second after it loads it shows the main window. It stays on top until the
// ECG strip first scrolls or interface discovery fails, which unload it.
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 7815;
    static constexpr int kHeightTwips = 4695;
    static constexpr int kShowMainAfterMs = 1000;

    // `showMain` runs at the timer's tick: it loads and shows the main window.
    // The splash may close and go while it runs (its boxes stand): it runs
    // on a copy of its own, never on the splash's.
    explicit SplashWindow(std::function<void()> showMain);

    // Puts the splash under the other windows (while the start-up prompt
    // asks) or on top of them again.
    void setOnTop(bool onTop);
    // The splash closes (and goes) `ms` from now at the latest; a deadline
    // already set stands.
    void closeWithin(int ms);

    QLabel* splash;
    QTimer* showMainTimer;
    // The deadline closeWithin set, named "closeDeadline"; it goes with the splash.
    QTimer* closeDeadline = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> showMain_;
};

// The splash picture's path: the program's folder followed by "/quv.bmp".
QString splashPicturePath();
