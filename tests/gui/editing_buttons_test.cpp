// The main window's parameter buttons and switches: the click point and the
// held state on mouse-down, each picker opened at its button, the selection
// mark, one pop-up at a time, the mode and hysteresis choosers, the feature
// boxes and the toggles.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "program_state.h"
#include "dialogs/options_window.h"
#include "dialogs/picker_window.h"
#include "dialogs/dialogs.h"
#include "editing/editing.h"
#include "editing/editing.h"
#include "model/power_on_defaults.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/flat_button.h"
#include "platform/twips.h"
#include "edit_window_fixture.h"
#include "fake_wand_port.h"
#include "message_double.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"

namespace {

class EditingButtons : public EditWindowFixture<> {
protected:
    // The model's power-on defaults, unchanged, as after loading them: the
    // refresh finds nothing to object to.
    static void load(std::int16_t model) {
        AppState& s = appState();
        const auto d = powerOnDefaultsForModel(model, ParamSet{}, ParamImage{});
        ASSERT_TRUE(d) << model;
        s.ModelCode = model;
        s.ProgrammedParams = d->programmed;
        s.WorkingParams = cancelEdits(d->programmed);
        s.ParaImage = d->image;
        refreshPanel();
    }

    FlatButton* button(const char* name) { return w_->findChild<FlatButton*>(QLatin1String(name)); }

    // A press and release at `at` pixels inside the button, as the user clicks.
    void press(const char* name, QPoint at = QPoint(3, 4)) {
        FlatButton* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        b->show();
        b->parentWidget()->show();
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    // Where the picker of `name` must stand after a click at `at`: the
    // button's own place on the screen, the click point and 200 twips down.
    QPoint expectedPlace(const char* name, QPoint at) {
        return button(name)->mapToGlobal(QPoint(at.x(), at.y() + twipsToPixelsY(200)));
    }

    // One letter per value button from 0 to `last`: b blue, k black, r red,
    // '-' hidden.
    static std::string marks(PickerWindow* p, int last) {
        std::string out;
        for (int i = 0; i <= last; ++i) {
            const FlatButton* b = p->valueButton(i);
            const QColor c = b->foreColor();
            out += !b->isVisibleTo(p) ? '-' : c == QColor(255, 0, 0) ? 'r' : c == QColor(0, 0, 0) ? 'k' : 'b';
        }
        return out;
    }

    // The visible top-level window of this name, or nullptr.
    static QWidget* shownWindow(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
        }
        return nullptr;
    }
};

TEST_F(EditingButtons, MouseDownRecordsThePointAndClearsHeldOnlyWhereItShould) {
    const struct {
        const char* name;
        bool clearsHeld;
    } cases[] = {
        {"lam", true},       {"lvm", true},       {"lavi", true},      {"lav2", true},       {"lhy", true},
        {"lmo", true},       {"lrpp", true},      {"lrvp", true},      {"lsii", true},       {"lstt", true},
        {"lur1", true},      {"lurr", true},      {"butNiteRT", true}, {"butNitehrs", true}, {"butNitemin", true},
        {"butDayhrs", true}, {"butDaymin", true}, {"lp", true},        {"lvp", true},        {"lv2pw", true},
        {"lrbpm", true},     {"lrms", true},      {"lstv", false},     {"lpvarp", false},    {"Lv2a", false},
        {"btAM", false},     {"atrigrt", false},  {"avi(1)", false},   {"dyrt1", false},     {"btrtdup", false},
        {"RRupr", false},    {"RRslp", false},    {"ldyavi", false},   {"lalvi", false},     {"lbp", false},
        {"lbiv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlatButton* b = button(c.name);
        ASSERT_NE(b, nullptr);
        b->parentWidget()->show();
        b->show();
        b->setState(FlatButton::kHeld, true);
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 6));
        EXPECT_EQ(b->held(), !c.clearsHeld);
        b->setDown(false);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-50, -50));
        closePicker();
    }
    EXPECT_DOUBLE_EQ(editingState().ClickX, pixelsToTwipsX(5));
    EXPECT_DOUBLE_EQ(editingState().ClickY, pixelsToTwipsY(6));
}

TEST_F(EditingButtons, EachButtonOpensItsPickerAtTheButton) {
    AppState& s = appState();
    s.ModelCode = 28;
    s.WorkingParams.lmo = 8;
    const struct {
        const char* button;
        const char* picker;
        int selector;
        bool hasSelector;
    } cases[] = {
        {"lmo", "fmd", 0, false},
        {"lhy", "fhy", 0, true},
        {"lam", "Fam", 0, true},
        {"lvm", "Fam", 1, true},
        {"lvp", "Fp", 1, true},
        {"lstv", "Fsn", 1, true},
        {"lrbpm", "Frt", 20, true},
        {"lrms", "Frt", 26, true},
        {"butNiteRT", "Frt", 21, true},
        {"btrtdup", "Frt", 9, true},
        {"lrpp", "Frf", 0, true},
        {"lrvp", "Frf", 1, true},
        {"lpvarp", "Frf", 2, true},
        {"lurr", "Furd", 7, true},
        {"lur1", "Futr", 27, true},
        {"RRupr", "Furd", 8, true},
        {"RRslp", "Frmbeats", 14, true},
        {"RRdntm", "Frmbeats", 15, true},
        {"RRuptm", "Frmbeats", 16, true},
        {"btlvPol", "Futr", 28, true},
        {"avi(2)", "Fav", 7, true},
        {"lavi", "Fav", 0, true},
        {"dyrt2", "Furd", 6, true},
        {"btrtdrate", "frdrt", 8, true},
        {"btrtddt1", "Frmbeats", 11, true},
        {"atrigrt", "Furd", 17, true},
        {"exitcnt", "Frmbeats", 19, true},
        {"butDaymin", "furs", 25, true},
        {"butLdMon", "frmOptions", 0, true},
        {"btAM", "frmOptions", 1, true},
    };
    const QPoint at(4, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        press(c.button, at);
        QWidget* picker = shownWindow(c.picker);
        ASSERT_NE(picker, nullptr);
        if (picker->objectName() != QLatin1String("frmOptions")) {
            EXPECT_EQ(openPickerWindow(), picker);
        }
        // The picker (or the options dialog) keeps what its opener asked it to edit.
        if (auto* options = qobject_cast<OptionsWindow*>(picker)) {
            EXPECT_EQ(options->selector(), c.selector);
        } else if (c.hasSelector) {
            EXPECT_EQ(openPickerWindow()->selector(), c.selector);
        }
        closePicker();
        QApplication::processEvents();
        EXPECT_EQ(shownWindow(c.picker), nullptr);
    }
}

TEST_F(EditingButtons, PickerStandsAtTheClickPointBelowTheButton) {
    appState().ModelCode = 2;
    const QPoint at(6, 5);
    press("lmo", at);
    PickerWindow* picker = openPickerWindow();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->pos(), expectedPlace("lmo", at));
}

// The refractory chooser of a DR model in DDD (basic and upper rate index
// 20, sensed AV delay 140 ms, paced 155 ms): the picker shows 13 values, red
// from 350 ms where the period and the AV delay reach the upper-rate interval.
TEST_F(EditingButtons, RefractoryChooserShowsTheOpenersMarks) {
    AppState& s = appState();
    s.ModelCode = 12;
    s.WorkingParams.lmo = 8;
    s.WorkingParams.lrbpm = 20;
    s.WorkingParams.lurr = 20;
    s.WorkingParams.lav2 = 8;
    s.WorkingParams.lavi = 9;
    s.WorkingParams.lpvarp = 12;
    s.WorkingParams.lrpp = 2;
    s.ProgrammedParams = s.WorkingParams;
    s.ProgrammedParams.lrpp = 7;
    press("lrpp");
    PickerWindow* picker = openPickerWindow();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->objectName(), "Frf");
    EXPECT_EQ(picker->windowTitle(), "Refractory");
    EXPECT_EQ(marks(picker, 15), "bbbbbbrrrrrrr---");  // the programmed 375 ms stays red
    EXPECT_TRUE(picker->valueButton(2)->pressedState());
    EXPECT_TRUE(picker->valueButton(7)->marked());
    EXPECT_EQ(picker->valueButton(6)->caption(), "350");
    EXPECT_EQ(picker->selector(), 0);
}

// The basic-rate buttons caption the family's rate picker in bpm or ms; the
// caption and the older dual-chamber family's full height stay when the
// picker lays itself out again on activation.
TEST_F(EditingButtons, BasicRatePickerKeepsItsOpenersCaption) {
    AppState& s = appState();
    const struct {
        std::int16_t model;
        const char* button;
        const char* picker;
        int rateSel;
        const char* caption;
    } cases[] = {
        {10, "lrms", "Frtms", 2, "Rate (ms)"},
        {21, "lrbpm", "Frt", 20, "Rate (BPM)"},
        {21, "lrms", "Frt", 26, "Rate (ms)"},
        {3, "lrbpm", "Frt", 0, "Rate (BPM)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        s.ModelCode = c.model;
        press(c.button);
        PickerWindow* picker = openPickerWindow();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->objectName(), QLatin1String(c.picker));
        EXPECT_EQ(picker->selector(), c.rateSel);
        const int height = picker->height();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(picker, &activate);
        EXPECT_EQ(picker->windowTitle(), QLatin1String(c.caption));
        EXPECT_EQ(picker->height(), height);
        closePicker();
    }
}

TEST_F(EditingButtons, ASecondButtonClosesTheFirstPickerAndTakesTheMark) {
    appState().ModelCode = 12;
    press("lmo");
    QPointer<PickerWindow> mode = openPickerWindow();
    ASSERT_TRUE(mode);
    EXPECT_EQ(openPopup(), mode.data());
    EXPECT_TRUE(button("lmo")->selectionMarkShown());

    press("lhy");
    QApplication::processEvents();
    EXPECT_TRUE(!mode || !mode->isVisible());
    ASSERT_NE(openPickerWindow(), nullptr);
    EXPECT_EQ(openPickerWindow()->objectName(), "fhy");
    EXPECT_EQ(openPopup(), openPickerWindow());
    EXPECT_TRUE(button("lhy")->selectionMarkShown());
    EXPECT_FALSE(button("lmo")->selectionMarkShown());

    // A chooser laid out by its opener closes the open one as well.
    press("lrpp");
    ASSERT_NE(openPickerWindow(), nullptr);
    EXPECT_EQ(openPickerWindow()->objectName(), "Frf");
    EXPECT_TRUE(button("lrpp")->selectionMarkShown());
    EXPECT_FALSE(button("lhy")->selectionMarkShown());

    // The main window's activation closes the registered pop-up.
    press("lmo");
    ASSERT_NE(openPickerWindow(), nullptr);
    closeOpenPopup();
    QApplication::processEvents();
    EXPECT_EQ(openPickerWindow(), nullptr);
}

TEST_F(EditingButtons, SelectionMarkOnlyWhileMaximisedAndClearOnlyRemovesIt) {
    appState().ModelCode = 12;
    press("lhy");
    EXPECT_TRUE(button("lhy")->selectionMarkShown());
    markSelectedControl(button("lam"), true);
    EXPECT_FALSE(button("lhy")->selectionMarkShown());
    EXPECT_FALSE(button("lam")->selectionMarkShown());
    EXPECT_EQ(editingState().ClearSelOnly, 0);

    w_->setWindowState(Qt::WindowNoState);
    press("lam");
    EXPECT_FALSE(button("lam")->selectionMarkShown());
    markSelectedControl(nullptr, true);
    EXPECT_EQ(editingState().ClearSelOnly, -1);  // kept for the first call once maximised
}

TEST_F(EditingButtons, ModeChooserOffersTheModelsModes) {
    AppState& s = appState();
    const struct {
        std::int16_t model;
        std::vector<int> shown;
        int renamed;
        const char* caption;
    } cases[] = {
        {8, {0, 1, 2, 3, 9}, 3, "ODO"},
        {5, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}, 7, "ODO"},
        {25, {0, 1, 2, 3, 4, 5, 6, 7, 19, 20, 21, 22, 23, 24, 25}, 25, "OOO"},
        {16, {0, 1, 2, 3, 4, 5, 6, 7, 25}, 25, "OFF"},
        {0, {0, 1, 2, 3, 4, 5, 6, 7}, 7, "OAO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        s.ModelCode = c.model;
        s.WorkingParams.lmo = 2;
        s.ProgrammedParams.lmo = 2;
        press("lmo");
        PickerWindow* picker = openPickerWindow();
        ASSERT_NE(picker, nullptr);
        for (int i = 0; i < 26; ++i) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end();
            EXPECT_EQ(picker->valueButton(i)->isVisibleTo(picker), shown) << i;
        }
        EXPECT_EQ(picker->valueButton(c.renamed)->caption(), QLatin1String(c.caption));
        FlatButton* pending = picker->valueButton(2);
        EXPECT_TRUE(pending->pressedState());
        EXPECT_TRUE(pending->marked());
        EXPECT_EQ(pending->foreColor(), QColor(0, 0, 0));
        EXPECT_EQ(picker->valueButton(0)->foreColor(), QColor(0, 0, 255));
        closePicker();
    }
}

TEST_F(EditingButtons, HysteresisChooserMarksRateAndNightConflicts) {
    AppState& s = appState();
    s.ModelCode = 24;
    s.RateHysOn = -1;
    s.WorkingParams.lrbpm = 10;  // 50 bpm: 24 bpm and more fall below 30
    s.WorkingParams.lhy = 2;
    s.ProgrammedParams.lhy = 1;
    press("lhy");
    PickerWindow* picker = openPickerWindow();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowTitle(), "Hysteresis BPM");
    EXPECT_EQ(marks(picker, 15), "bkbbbbrrrrrrrrrr");
    EXPECT_TRUE(picker->valueButton(2)->pressedState());
    EXPECT_EQ(picker->valueButton(5)->caption(), " 20 bpm");
    closePicker();

    // With the night rate enabled at 36 bpm, 8 bpm already falls below 30.
    s.WorkingParams.butNiteRT = 3;
    auto* night = w_->findChild<QCheckBox*>(QStringLiteral("chkNite"));
    ASSERT_NE(night, nullptr);
    panelDisplay().setChecked(QStringLiteral("chkNite"), true);  // the panel ticks it
    press("lhy");
    ASSERT_NE(openPickerWindow(), nullptr);
    EXPECT_EQ(marks(openPickerWindow(), 15), "bkrrrrrrrrrrrrrr");
}

TEST_F(EditingButtons, FeatureBoxesStoreTheirFieldsOnTheUsersClickOnly) {
    AppState& s = appState();
    // Each box on a model that has its feature, from that model's defaults;
    // the adaptive-rate box in a rate-responsive mode with an upper rate
    // that allows it, the day-rate box with the night feature on.
    const struct {
        std::int16_t model;
        std::int16_t mode;  // -1: the default mode
        bool night;
        const char* box;
        std::int16_t ParamSet::*field;
        std::int16_t ticked;
    } cases[] = {
        {12, -1, false, "chkPVC", &ParamSet::chkPVC, 1},         {12, -1, false, "chkNCAP", &ParamSet::chkNCAP, 1},
        {12, -1, false, "chkAF", &ParamSet::chkAF, 1},           {21, -1, false, "chkBiv", &ParamSet::lbiv, -1},
        {21, 14, false, "chkarc", &ParamSet::chkarc, -1},        {21, -1, false, "chkRtDrp", &ParamSet::btrtdrp, 1},
        {12, -1, false, "chkAutoPol", &ParamSet::chkAutoPol, 1}, {12, -1, false, "enatachy", &ParamSet::enatachy, 1},
        {21, -1, false, "chkNite", &ParamSet::chkNite, 1},       {21, -1, true, "chkSwdayrt", &ParamSet::chkSwdayrt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        load(c.model);
        if (c.mode >= 0) {
            s.WorkingParams.lmo = c.mode;
            s.WorkingParams.RRupr = 40;
        }
        if (c.night) s.WorkingParams.chkNite = 1;
        if (c.mode >= 0 || c.night) refreshPanel();
        auto* box = w_->findChild<QAbstractButton*>(QLatin1String(c.box));
        ASSERT_NE(box, nullptr);
        box->parentWidget()->show();
        box->show();
        box->setChecked(false);
        s.WorkingParams.*c.field = 0;
        box->setChecked(true);  // the program's own change stores nothing
        EXPECT_EQ(s.WorkingParams.*c.field, 0);
        box->setChecked(false);
        box->click();
        EXPECT_EQ(s.WorkingParams.*c.field, c.ticked);
        box->click();
        EXPECT_EQ(s.WorkingParams.*c.field, 0);
    }
}

TEST_F(EditingButtons, VspStaysOnWithAtrialMeasurementAndSaysSo) {
    AppState& s = appState();
    load(12);
    s.WorkingParams.btAMA = 1;
    s.WorkingParams.lmo = 8;
    s.WorkingParams.chkVSP = 1;
    auto* vsp = w_->findChild<QCheckBox*>(QStringLiteral("chkVSP"));
    ASSERT_NE(vsp, nullptr);
    vsp->parentWidget()->show();
    vsp->setChecked(true);
    vsp->click();
    EXPECT_EQ(s.WorkingParams.chkVSP, 1);
    EXPECT_EQ(answers_->texts, QStringList{QStringLiteral("If A AM is ON then VSP should be ON")});
}

TEST_F(EditingButtons, TogglesSwitchAtOnceAndOpenNothing) {
    AppState& s = appState();
    load(9);
    s.WorkingParams.lam = 29;
    press("btAM");
    EXPECT_EQ(s.WorkingParams.btAM, 0);
    EXPECT_EQ(answers_->texts, QStringList{QStringLiteral("Auto measure will be OFF above 4.5 Volts")});
    EXPECT_EQ(shownWindow("frmOptions"), nullptr);

    s.WorkingParams.fpol1 = 1;
    press("fpol(1)");
    EXPECT_EQ(s.WorkingParams.fpol1, 0);

    load(21);
    press("lbiv");
    EXPECT_EQ(s.WorkingParams.lbiv, -1);
    press("lbiv");
    EXPECT_EQ(s.WorkingParams.lbiv, 0);
    // Rate drop only with bi-ventricular pacing off.
    press("btrtdrp");
    EXPECT_EQ(s.WorkingParams.btrtdrp, 1);

    load(6);
    press("ldyavi");
    EXPECT_EQ(s.WorkingParams.ldyavi, -1);
    EXPECT_TRUE(button("ldyavi")->pressedState());
    EXPECT_EQ(openPickerWindow(), nullptr);

    QAction* afcounts = w_->menuItem(QStringLiteral("AFCNT"));
    ASSERT_NE(afcounts, nullptr);
    afcounts->trigger();
    EXPECT_EQ(s.WorkingParams.chkAF, afcounts->isChecked() ? 1 : 0);
}

TEST_F(EditingButtons, ButtonsWithoutAChoiceForTheModelOpenNothing) {
    AppState& s = appState();
    s.ModelCode = 12;
    press("lur1");
    EXPECT_EQ(openPickerWindow(), nullptr);
    EXPECT_FALSE(button("lur1")->selectionMarkShown());

    s.ModelCode = 2;
    press("RRupr");
    EXPECT_EQ(openPickerWindow(), nullptr);
    press("Lv2a");
    EXPECT_EQ(openPickerWindow(), nullptr);

    // The blanking button opens on its second click at that event's own point;
    // model 9 has no blanking choice.
    s.ModelCode = 6;
    s.WorkingParams.lmo = 8;
    s.WorkingParams.lavi = 3;  // 65 ms: 52 and 68 ms are red
    press("lbp", QPoint(7, 2));
    ASSERT_NE(openPickerWindow(), nullptr);
    EXPECT_EQ(openPickerWindow()->objectName(), "Fbl");
    EXPECT_EQ(openPickerWindow()->valueButton(1)->foreColor(), QColor(0, 0, 255));
    EXPECT_EQ(openPickerWindow()->valueButton(2)->foreColor(), QColor(255, 0, 0));
    closePicker();
    s.ModelCode = 9;
    press("lbp");
    EXPECT_EQ(openPickerWindow(), nullptr);
    EXPECT_TRUE(button("lbp")->selectionMarkShown());
}

TEST_F(EditingButtons, DetailTogglesShowTheirFrames) {
    const struct {
        const char* toggle;
        const char* frame;
    } cases[] = {{"butRR", "fRRPARA"}, {"butAT", "frmatachy"}, {"butNight", "frmNitePara"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toggle);
        auto* t = w_->findChild<QAbstractButton*>(QLatin1String(c.toggle));
        QWidget* frame = w_->findChild<QWidget*>(QLatin1String(c.frame));
        ASSERT_NE(t, nullptr);
        ASSERT_NE(frame, nullptr);
        t->setChecked(true);
        EXPECT_EQ(t->text(), "Hide");
        EXPECT_FALSE(frame->isHidden());
        t->setChecked(false);  // the program's unticking hides it the same way
        EXPECT_EQ(t->text(), "Show");
        EXPECT_TRUE(frame->isHidden());
    }
}

}  // namespace
