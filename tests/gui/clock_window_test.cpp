// The "Date and Time" window: its controls and captions, the PC's clock
// refreshed every second, Read and Set as signals, and its close.
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "platform/bounded_wait.h"
#include "event_pump.h"
#include "platform/flat_button.h"
#include "services/clock_window.h"

namespace {

// Captions put the day first with a two-digit year, so 11 December 2026 reads 11/12/26.
const QDateTime kWorkedTime(QDate(2026, 12, 11), QTime(8, 25, 40));

// Gives null when no child has both the name and the type. Most callers use the result at once, so
// a renamed control crashes the test instead of failing a check.
template <typename T>
T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QLatin1String(name));
}

}  // namespace

TEST(ClockWindow, ControlsAndCaptions) {
    // The window takes its clock as a function, so the caption can be compared exactly, whatever
    // the PC's time.
    auto* w = new PacemakerClockWindow(nullptr, [] { return kWorkedTime; });
    w->show();
    EXPECT_EQ(w->objectName(), QStringLiteral("frmDTTM"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Date and Time"));
    EXPECT_EQ(child<QLabel>(w, "lblPacerDTTM")->text(), QStringLiteral("Pacemaker Date and Time"));
    EXPECT_TRUE(child<QLabel>(w, "lblPacerDTTM")->font().bold());
    EXPECT_EQ(child<QLabel>(w, "Label2")->text(), QStringLiteral("Pacemaker Clock Time"));
    EXPECT_EQ(child<FlatButton>(w, "btpacerDTTM")->caption(), QStringLiteral("Read"));
    EXPECT_EQ(child<QLabel>(w, "lblSystemDTTM")->text(), QStringLiteral("System Date and Time"));
    EXPECT_EQ(child<FlatButton>(w, "btsysDTTM")->caption(), QStringLiteral("Set"));
    // The window itself is shown by now, so this button is hidden on its own account.
    EXPECT_FALSE(child<FlatButton>(w, "btrefreshDTTM")->isVisible());
    EXPECT_EQ(child<QLabel>(w, "Label4")->text(), QStringLiteral("11/12/26--08:25:40"));
    QTimer* timer = child<QTimer>(w, "Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    // pcNow reads the same injected clock as the caption does.
    const services::PcDateTime now = w->pcNow();
    EXPECT_EQ(now.year, 2026);
    EXPECT_EQ(now.second, 40);
    w->close();
}

TEST(ClockWindow, PcClockFollowsEverySecond) {
    // The clock function keeps its own share of the counter, so it stays valid as long as the
    // window holds the function.
    auto seconds = std::make_shared<int>(0);
    auto* w = new PacemakerClockWindow(nullptr, [seconds] { return kWorkedTime.addSecs(*seconds); });
    w->show();
    auto* label = child<QLabel>(w, "Label4");
    *seconds = 5;
    // 08:25:40 plus 5 seconds gives 08:25:45 at the next tick; three seconds leave room for late
    // ticks.
    EXPECT_TRUE(pumpUntil([&] { return label->text() == QStringLiteral("11/12/26--08:25:45"); }, 3000));
    w->close();
}

TEST(ClockWindow, ButtonsReportAndCloseStopsTheClock) {
    auto* w = new PacemakerClockWindow(nullptr, [] { return kWorkedTime; });
    w->show();
    QSignalSpy read(w, &PacemakerClockWindow::readClicked);
    QSignalSpy set(w, &PacemakerClockWindow::setClicked);
    QSignalSpy closed(w, &PacemakerClockWindow::closed);
    child<FlatButton>(w, "btpacerDTTM")->click();
    child<FlatButton>(w, "btsysDTTM")->click();
    EXPECT_EQ(read.count(), 1);
    EXPECT_EQ(set.count(), 1);

    w->setExchangeRunning(true);
    EXPECT_FALSE(child<FlatButton>(w, "btpacerDTTM")->isEnabled());
    EXPECT_FALSE(child<FlatButton>(w, "btsysDTTM")->isEnabled());
    // A click on a disabled button emits nothing, so the count stays at 1.
    child<FlatButton>(w, "btpacerDTTM")->click();
    EXPECT_EQ(read.count(), 1);
    w->setExchangeRunning(false);
    EXPECT_TRUE(child<FlatButton>(w, "btsysDTTM")->isEnabled());

    // The text is shown exactly as given, padding blanks included.
    w->showPacerClock(QStringLiteral(" 5/ 12/ 26-- 8: 25: 40"));
    EXPECT_EQ(child<QLabel>(w, "Label2")->text(), QStringLiteral(" 5/ 12/ 26-- 8: 25: 40"));

    QTimer* timer = child<QTimer>(w, "Timer1");
    // Checked inside the signal, so the timer has to be stopped before closed is emitted, not
    // merely some time after it.
    QObject::connect(w, &PacemakerClockWindow::closed, [timer] { EXPECT_FALSE(timer->isActive()); });
    w->close();
    EXPECT_EQ(closed.count(), 1);
}
