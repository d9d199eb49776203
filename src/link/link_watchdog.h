#pragma once
// The link watchdog: one timer that fires when the wand has gone quiet. The
// receive handler re-arms it after every receive event, each pacemaker command
// stops it while polling and re-arms it when done. When it fires, or when an
// exchange finds its port gone, it reports `lost`; attachLiveLink connects
// the link-loss handling there.
#include <QObject>
#include <QString>
#include <QTimer>

constexpr int kWatchdogAfterCommandMs = 10000;
constexpr int kWatchdogAfterPrintMs = 6000;
constexpr int kWatchdogAfterReceiveMs = 4500;

class LinkWatchdog : public QObject {
    Q_OBJECT
public:
    explicit LinkWatchdog(QObject* parent = nullptr);

    void stop();
    // Starts (or restarts) the countdown of `intervalMs`.
    void arm(int intervalMs);
    // A countdown under way runs for at least `intervalMs` from now (one
    // with more time left goes on as it is); a stopped watchdog stays stopped.
    void extend(int intervalMs);
    bool isArmed() const { return timer_.isActive(); }
    int interval() const { return timer_.interval(); }

    // The link is gone: stops the timer and reports it once.
    void linkLost(const QString& reason);

signals:
    // The link-loss handling; `reason` is empty when the timer ran out.
    void lost(const QString& reason);

private:
    QTimer timer_;
};
