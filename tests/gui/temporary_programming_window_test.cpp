// The temporary-programming window: its layout per model and mode, the rate
// picker with the temporary rates, the state it shows, and its close.
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "dialogs/picker_models.h"
#include "dialogs/picker_window.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "services/temporary_programming_window.h"

namespace {

// Looks a widget up by object name and type. findChild gives null when either doesn't match, and
// the tests use the result unchecked, so a renamed widget shows up as a crash rather than a failed
// expectation.
template <typename T>
T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QLatin1String(name));
}

// Each test gets a fresh window without a parent. The QPointer turns null once the window is
// destroyed, which TearDown relies on.
class TempWindow : public ::testing::Test {
protected:
    void SetUp() override {
        w = new TemporaryProgrammingWindow(nullptr);
        // Child widgets report isVisible() only while their window is shown, so the visibility
        // checks need this.
        w->show();
    }
    void TearDown() override {
        // closeNow() rather than close(): a test may leave the close held, and close() would then
        // only ask.
        if (w) w->closeNow();
    }
    void setUpFor(std::int16_t model, int mode, const char* caption, bool identified = true) {
        w->setUp(TemporaryWindowSetup{model, mode, caption, identified});
    }
    FlatButton* button(const char* name) { return child<FlatButton>(w, name); }
    QRadioButton* option(const char* name) { return child<QRadioButton>(w, name); }
    QPointer<TemporaryProgrammingWindow> w;
};

}  // namespace

// One window is set up six times in a row, so each block also checks that a setup replaces what
// the one before it, or a click, left behind.
TEST_F(TempWindow, LaysItselfOutPerModelAndMode) {
    EXPECT_EQ(w->objectName(), QStringLiteral("tfrm"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Temporary Program"));

    setUpFor(21, mode::DDI, "DDI");
    EXPECT_EQ(button("temprt")->caption(), QStringLiteral("150 BPM"));
    EXPECT_EQ(button("tempprg")->caption(), QStringLiteral("Program"));
    EXPECT_EQ(button("tempclc")->caption(), QStringLiteral("Exit"));
    EXPECT_TRUE(option("opAtr")->isVisible());
    EXPECT_TRUE(option("opVtr")->isVisible());
    EXPECT_TRUE(option("opVtr")->isChecked());
    EXPECT_FALSE(w->atriumChosen());
    option("opAtr")->click();
    EXPECT_TRUE(w->atriumChosen());
    // TempRate is a code, not the rate in BPM: 150 BPM goes with 204 here, while 60 BPM goes with
    // 14 for model 25 below.
    EXPECT_EQ(w->rate().TempRate, 204);

    setUpFor(28, mode::AAI, "AAI");
    EXPECT_TRUE(option("opAtr")->isVisible());
    EXPECT_FALSE(option("opVtr")->isVisible());
    EXPECT_TRUE(w->atriumChosen());

    // The AAI setup left the atrium chosen, so opVtr being checked here shows that the setup
    // itself moves the choice back.
    setUpFor(16, mode::VVI, "VVI");
    EXPECT_FALSE(option("opAtr")->isVisible());
    EXPECT_TRUE(option("opVtr")->isChecked());

    // Older families: no options, the start paces the ventricle.
    setUpFor(12, mode::DDD, "DDD");
    EXPECT_FALSE(option("opAtr")->isVisible() || option("opVtr")->isVisible());
    EXPECT_FALSE(w->atriumChosen());
    EXPECT_EQ(w->rate().TempRate, 204);

    setUpFor(25, mode::VVIR, "VVIR");
    EXPECT_EQ(button("temprt")->caption(), QStringLiteral("60 BPM"));
    EXPECT_EQ(w->rate().TempRate, 14);

    // No pacemaker identified: Program is off.
    setUpFor(28, mode::DDD, "DDD", false);
    EXPECT_FALSE(button("tempprg")->isEnabled());
    EXPECT_TRUE(button("tempclc")->isEnabled());
}

TEST_F(TempWindow, RatePickerShowsTheTemporaryRates) {
    setUpFor(28, mode::DDD, "DDD");
    // A spy counts only what is emitted after it is made, so it has to exist before the click.
    QSignalSpy chosen(w, &TemporaryProgrammingWindow::rateChosen);
    button("temprt")->click();
    PickerWindow* picker = w->ratePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->objectName(), QStringLiteral("Frt"));
    // Captions are compared exactly, leading space included; the window's own button shows its
    // rate without one.
    EXPECT_EQ(picker->valueButton(14)->caption(), QStringLiteral(" 150"));
    EXPECT_TRUE(picker->valueButton(14)->pressedState());
    // The picker holds more buttons than it shows: 45 is hidden for this model, while model 25
    // below shows even 98.
    EXPECT_FALSE(picker->valueButton(45)->isVisible());

    // One click does it all: the window takes over caption, index and code (button 0 is 80 BPM,
    // code 159), rateChosen goes out once with the index, not the code, and the picker goes away.
    // The local pointer must not be used after this; ask ratePicker() again.
    picker->valueButton(0)->click();
    EXPECT_EQ(button("temprt")->caption(), QStringLiteral("80 BPM"));
    EXPECT_EQ(w->rate().TempRateIdx, 0);
    EXPECT_EQ(w->rate().TempRate, 159);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 0);
    EXPECT_EQ(w->ratePicker(), nullptr);

    // The picker opens again on the chosen rate; Program closes it first.
    button("temprt")->click();
    ASSERT_NE(w->ratePicker(), nullptr);
    EXPECT_TRUE(w->ratePicker()->valueButton(0)->pressedState());
    EXPECT_FALSE(w->ratePicker()->valueButton(14)->pressedState());
    QSignalSpy program(w, &TemporaryProgrammingWindow::programClicked);
    button("tempprg")->click();
    EXPECT_EQ(program.count(), 1);
    EXPECT_EQ(w->ratePicker(), nullptr);

    // The 99 rates of the single-chamber rate-responsive family.
    setUpFor(25, mode::VVIR, "VVIR");
    button("temprt")->click();
    ASSERT_NE(w->ratePicker(), nullptr);
    EXPECT_EQ(w->ratePicker()->valueButton(98)->caption(), QStringLiteral("380"));
    EXPECT_TRUE(w->ratePicker()->valueButton(98)->isVisible());
    w->ratePicker()->valueButton(98)->click();
    EXPECT_EQ(button("temprt")->caption(), QStringLiteral("380 BPM"));
    // In this family the code equals the button's index, 98 for both, unlike model 28, where index
    // 0 gave 159.
    EXPECT_EQ(w->rate().TempRate, 98);
}

// Nothing connects the window to the machine here: the test carries the state over by hand, so
// every step of the machine needs a new showView() before the buttons are checked.
TEST_F(TempWindow, ShowsTheRunsState) {
    setUpFor(28, mode::DDD, "DDD");
    services::TemporaryProgramming machine;
    w->showView(machine.view(true));
    EXPECT_TRUE(button("tempprg")->isEnabled());

    services::TempStartInput in;
    in.modelCode = 28;
    in.modeIndex = mode::DDD;
    in.rate = w->rate();
    machine.start(in);
    w->showView(machine.view(true));
    // Between the start and its first confirmed status neither a second start, another rate nor a
    // cancel can be pressed.
    for (const char* name : {"temprt", "tempprg", "tempclc"}) EXPECT_FALSE(button(name)->isEnabled()) << name;

    // Its first status, and the identification after it naming its
    // pacemaker, which the stream says took the start.
    machine.frame(services::SoundFrame{3, {25, 204}});
    telemetry::TakerVerdict taken;
    taken.told = telemetry::TakerVerdict::Told::Taken;
    // The taker and the pacemaker identified in the next call are both in.pacer, so the verdict
    // names the very pacemaker the start was meant for.
    taken.taker = in.pacer;
    machine.identified(in.pacer, false, false, taken);
    w->showView(machine.view(true));
    EXPECT_EQ(button("tempclc")->caption(), QStringLiteral("Cancel"));
    EXPECT_TRUE(button("tempclc")->isEnabled());
    EXPECT_FALSE(button("tempprg")->isEnabled());
    // The button that reads Exit after a setup now asks for the end of the run. The click only
    // emits endClicked; the machine is not told.
    QSignalSpy end(w, &TemporaryProgrammingWindow::endClicked);
    button("tempclc")->click();
    EXPECT_EQ(end.count(), 1);

    w->flashTitle();
    EXPECT_EQ(w->flashCount(), 1);
}

// While the close is held, close() emits closeRequested and leaves the window up. closeNow() goes
// through although the hold is never released.
TEST_F(TempWindow, HeldCloseOnlyAsks) {
    QSignalSpy asked(w, &TemporaryProgrammingWindow::closeRequested);
    QSignalSpy closed(w, &TemporaryProgrammingWindow::closed);
    w->holdClose(true);
    w->close();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(w->isVisible());
    w->closeNow();
    EXPECT_EQ(closed.count(), 1);
}
