// The option dialogs of the panel (automatic measurement, lead monitor): a
// change made in an options dialog is marked like every other change (blue, Program marked,
// the exit asks to save), and the dialog keeps the ticks the user has not
// confirmed yet when it becomes active again.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "dialogs/dialogs.h"
#include "dialogs/options_window.h"
#include "editing/editing.h"
#include "edit_window_fixture.h"
#include "fake_wand_port.h"
#include "message_double.h"
#include "model/app_state.h"
#include "model/power_on_defaults.h"
#include "panel/panel.h"
#include "platform/flat_button.h"
#include "program_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"

namespace {

constexpr std::int16_t kDdd = 8;

class AutoMeasureOptions : public EditWindowFixture<> {
protected:
    void SetUp() override {
        EditWindowFixture::SetUp();
        w_->show();
    }

    // Model 28 in DDD as an identified pacemaker holds it: both amplitudes
    // inside the measurement band, measurement off, nothing changed.
    void interrogated() {
        AppState& s = appState();
        const auto d = powerOnDefaultsForModel(28, ParamSet{}, ParamImage{});
        ASSERT_TRUE(d);
        ParamSet w = cancelEdits(d->programmed);
        w.lmo = kDdd;
        w.lam = 12;
        w.lvm = 12;
        w.btAMA = 0;
        w.btAMV = 0;
        w.chkVSP = 1;
        s.ModelCode = 28;
        s.PacerSerial = 4660;
        s.PacerSerHi = 0x12;
        s.PacerSerLo = 0x34;
        s.ParaImage = d->image;
        s.WorkingParams = w;
        s.ProgrammedParams = programmedFormOf(w);
        refreshPanel();
        s.ProgrammedParams = programmedFormOf(s.WorkingParams);
        refreshPanel();
        setSessionSaved();
    }

    OptionsWindow* openFromPanel(const QString& button = QStringLiteral("btAM")) {
        FlatButton* opener = w_->flat(button);
        EXPECT_TRUE(opener && opener->isVisibleTo(w_.get()) && opener->isEnabled()) << button.toStdString();
        if (!opener) return nullptr;
        QTest::mouseClick(opener, Qt::LeftButton, {}, QPoint(3, 4));
        QApplication::processEvents();
        return w_->findChild<OptionsWindow*>(QStringLiteral("frmOptions"));
    }
};

TEST_F(AutoMeasureOptions, SwitchTurnedOnIsMarkedAndAskedAboutAtExit) {
    // Both option dialogs of the panel: automatic measurement ("V AM ON" on
    // the AM button) and the lead monitor ("monitor only" on its button).
    struct Case {
        const char* button;
        bool secondBox;
        std::int16_t ParamSet::*field;
        const char* caption;
    };
    const Case cases[] = {
        {"btAM", true, &ParamSet::btAMV, "ON"},
        {"butLdMon", false, &ParamSet::butLdMon, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        TearDown();
        SetUp();
        interrogated();
        FlatButton* opener = w_->flat(QString::fromLatin1(c.button));
        ASSERT_NE(opener, nullptr);
        EXPECT_EQ(opener->foreColor(), QColor(0, 0, 0));
        EXPECT_FALSE(w_->tbLvprg->marked());
        ASSERT_EQ(appState().ChangePending, 0);

        OptionsWindow* options = openFromPanel(QString::fromLatin1(c.button));
        ASSERT_NE(options, nullptr);
        QCheckBox* box = c.secondBox ? options->Chk2 : options->Chk1;
        ASSERT_TRUE(box->isVisible());
        box->setChecked(true);
        QTest::mouseClick(options->cmdOK, Qt::LeftButton);
        QApplication::processEvents();

        const AppState& s = appState();
        ASSERT_EQ(s.WorkingParams.*c.field, 1);
        EXPECT_EQ(s.WorkingParams.lvm, 12) << "inside the band: the amplitude stays";
        if (c.caption) {
            EXPECT_EQ(opener->caption(), QString::fromLatin1(c.caption));
        }
        EXPECT_EQ(opener->foreColor(), QColor(0, 0, 255));
        EXPECT_EQ(s.ChangePending, 1);
        EXPECT_TRUE(w_->tbLvprg->marked());

        // The exit asks to save the change; "NO" ends the program.
        answers_.reset();  // the double in place gives the program's box back first
        answers_ = std::make_unique<ScriptedMessages>(std::initializer_list<int>{2});
        w_->close();
        EXPECT_EQ(answers_->texts, QStringList{QStringLiteral("Do you want to save parameters ?")});
        EXPECT_FALSE(w_->isVisible());
    }
}

TEST_F(AutoMeasureOptions, SwitchingMeasurementOffAgainClearsTheMark) {
    interrogated();
    OptionsWindow* options = openFromPanel();
    ASSERT_NE(options, nullptr);
    options->Chk1->setChecked(true);  // "A AM ON"
    QTest::mouseClick(options->cmdOK, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(appState().WorkingParams.btAMA, 1);
    EXPECT_EQ(w_->flat(QStringLiteral("btAM"))->foreColor(), QColor(0, 0, 255));
    EXPECT_EQ(appState().ChangePending, 1);

    options = openFromPanel();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->Chk1->isChecked());
    options->Chk1->setChecked(false);
    QTest::mouseClick(options->cmdOK, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(appState().WorkingParams.btAMA, 0);
    EXPECT_EQ(w_->flat(QStringLiteral("btAM"))->foreColor(), QColor(0, 0, 0));
    EXPECT_EQ(appState().ChangePending, 0);
    EXPECT_FALSE(w_->tbLvprg->marked());
}

TEST_F(AutoMeasureOptions, UnconfirmedTicksSurviveReactivation) {
    interrogated();
    OptionsWindow* options = openFromPanel();
    ASSERT_NE(options, nullptr);
    ASSERT_FALSE(options->Chk2->isChecked());
    options->Chk2->setChecked(true);

    // The user goes to the main window and comes back to the dialog.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(options, &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(options, &activate);
    QApplication::processEvents();
    EXPECT_TRUE(options->Chk2->isChecked());
    EXPECT_FALSE(options->Chk1->isChecked());

    QTest::mouseClick(options->cmdOK, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(appState().WorkingParams.btAMV, 1);
    EXPECT_EQ(appState().WorkingParams.btAMA, 0);
}

}  // namespace
