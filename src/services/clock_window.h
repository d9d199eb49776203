#pragma once
// The window "Date and Time" (`frmDTTM`): the PC's date and time, refreshed
// every second, and the pacemaker's clock after a Read. Read and Set are
// reported as signals; the exchanges belong to whoever opened the window.
#include <QDateTime>
#include <QWidget>
#include <functional>

#include "services/clock_block.h"

class QLabel;
class QTimer;
class FlatButton;

class PacemakerClockWindow : public QWidget {
    Q_OBJECT
public:
    // `now` gives the PC's date and time (the system clock when empty).
    explicit PacemakerClockWindow(QWidget* owner, std::function<QDateTime()> now = {});

    // The PC's clock now, as the Set sends it.
    services::PcDateTime pcNow() const;
    // Shows the pacemaker's clock text of a Read.
    void showPacerClock(const QString& text);
    // Read, Set and the close are off while an exchange runs.
    void setExchangeRunning(bool running);

signals:
    void readClicked();
    void setClicked();
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshPcClock();

    std::function<QDateTime()> now_;
    QLabel* pacerHeading_;   // lblPacerDTTM
    QLabel* pacerClock_;     // Label2
    FlatButton* read_;       // btpacerDTTM
    QLabel* systemHeading_;  // lblSystemDTTM
    QLabel* pcClock_;        // Label4
    FlatButton* set_;        // btsysDTTM
    FlatButton* refresh_;    // btrefreshDTTM, never shown
    QTimer* pcClockTimer_;   // Timer1
    bool closedOnce_ = false;
    bool exchangeRunning_ = false;
};
