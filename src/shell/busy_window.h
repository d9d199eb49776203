#pragma once
// The busy window `BusyWindow`: a small borderless panel that shows the order in
// progress while an exchange runs and then its result for one second. Its
// timer also carries out a close of the main window that was postponed until
// an exchange had finished (RepeatClose of shellState()). The wiring puts it
// behind showBusy (platform/busy_indicator.h).
#include <QWidget>

class QLabel;
class QTimer;

class BusyWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 3900;
    static constexpr int kHeightTwips = 1230;
    static constexpr int kCloseAfterMs = 1000;

    // The loaded busy window, loading it first when needed.
    static BusyWindow* instance();
    // The loaded busy window, or nullptr when it is not loaded.
    static BusyWindow* loaded();
    // Unloads the busy window when it is loaded (its timer goes with it).
    static void unload();
    // True while the busy window is loaded and visible.
    static bool isShown();

    // Sets the text and shows the window; with closeAfterOneSecond its timer
    // takes it away one second later.
    static void showText(const QString& text, bool closeAfterOneSecond);
    // Starts the one-second close when the window is loaded.
    static void startClosing();
    // True while the window is loaded and its close timer runs.
    static bool isClosing();
    // Brings the loaded window in front again.
    static void raiseIfLoaded();

    QLabel* bbord;
    QTimer* closeTimer;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit BusyWindow(QWidget* owner);
    void onCloseTimer();
};
