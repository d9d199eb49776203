// The longevity window through the main window against the wand simulator:
// opened from the toolbar with the panel's values of the interrogated
// pacemaker, a picker opened from its button storing a value that the window
// then estimates with, and another model chosen while it is open.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "../gui/command_test_support.h"
#include "../gui/program_state.h"
#include "commands/commands.h"
#include "dialogs/dialogs.h"
#include "dialogs/picker_window.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "platform/window_registry.h"
#include "services/longevity_window.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

constexpr int kStartUpMs = 5000;
constexpr int kToolbarLongevity = 14;
constexpr int kMenuItemModel12 = 10;

class LongevityOnSim : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", "2"});
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(startMainWindowOnSim(w_, *sim_, kStartUpMs));
        interrogate();
        ASSERT_EQ(appState().ModelCode, 2);
    }
    void TearDown() override {
        closePicker();
        if (QWidget* flong = loadedWindow(QStringLiteral("Flong"))) unloadWindow(flong);
        BusyWindow::unload();
        closeMainWindowOnSim(w_);
        sim_.reset();
        resetProgramState();
    }

    LongevityWindow* longevityWindow() { return qobject_cast<LongevityWindow*>(loadedWindow(QStringLiteral("Flong"))); }

    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
    BoxScript boxes_;
};

TEST_F(LongevityOnSim, OpensWithThePanelValuesAndEstimatesAgainAfterAPickFromIt) {
    w_->toolButton(kToolbarLongevity)->trigger();
    LongevityWindow* flong = longevityWindow();
    ASSERT_NE(flong, nullptr);
    EXPECT_TRUE(flong->isVisible());
    EXPECT_EQ(flong->parentWidget(), w_.get());

    const LongevityTexts panel = longevityTexts();  // as the window opened
    EXPECT_EQ(flong->Cmode->currentText(), w_->flat(QStringLiteral("lmo"))->caption());
    EXPECT_EQ(flong->Flongrate->caption(), panel.rate);
    EXPECT_EQ(flong->Flongpw->caption(), panel.pw);
    EXPECT_EQ(flong->Flongamp->caption(), panel.amp);
    // The simulator's model 2: VVI, 70 bpm, 5.0 V, 0.5 ms, battery at 2.79 V.
    EXPECT_EQ(panel.rate, " 70");
    const QString before = flong->estimatedLife->text();
    EXPECT_EQ(before, "6 Years 2 Months");
    EXPECT_EQ(flong->Cbat->text(), " 2.79 V");

    // The window's rate button opens the main window's rate picker; the value
    // stored there reaches the window, which estimates with it.
    QTest::mouseClick(flong->Flongrate, Qt::LeftButton);
    PickerWindow* picker = openPickerWindow();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->origin(), PickerOrigin::Longevity);
    // The fastest rate this model's picker offers: 120 bpm.
    auto* fastest = picker->findChild<FlatButton*>(QStringLiteral("sp(44)"));
    ASSERT_NE(fastest, nullptr);
    ASSERT_TRUE(fastest->isVisible());
    QTest::mouseClick(fastest, Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_EQ(openPickerWindow(), nullptr);
    EXPECT_EQ(flong->Flongrate->caption(), longevityTexts().rate);
    EXPECT_NE(flong->Flongrate->caption(), panel.rate);
    EXPECT_EQ(flong->estimatedLife->text(), "4 Years 4 Months");
    EXPECT_EQ(flong->remainingLife->text(), "4 Years 4 Months");
}

TEST_F(LongevityOnSim, AnotherModelChosenWhileOpenLaysTheWindowOutAgain) {
    w_->menuItem(QStringLiteral("life"))->trigger();
    LongevityWindow* flong = longevityWindow();
    ASSERT_NE(flong, nullptr);
    EXPECT_FALSE(flong->FlongVpw->isVisible());

    w_->selectModel(kMenuItemModel12);
    ASSERT_EQ(appState().ModelCode, 12);
    EXPECT_EQ(longevityWindow(), flong);
    EXPECT_EQ(flong->Cmode->currentText(), w_->flat(QStringLiteral("lmo"))->caption());
    EXPECT_EQ(flong->Cmode->currentText(), "DDD");
    EXPECT_EQ(flong->lpw->text(), "A PW");
    EXPECT_TRUE(flong->FlongVpw->isVisible());
    EXPECT_EQ(flong->Flongrate->caption(), longevityTexts().rate);
    // The chosen model's defaults with no battery reading: nothing used up yet.
    EXPECT_EQ(flong->remainingLife->text(), flong->estimatedLife->text());
}

}  // namespace
