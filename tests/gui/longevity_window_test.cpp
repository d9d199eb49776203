// The longevity window offscreen: its controls and captions, the rows by
// model and mode, the estimate on loading, on a duty change and on new
// values, and the signals of its buttons.
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

#include "platform/flat_button.h"
#include "services/longevity_window.h"

namespace {

using longevity::ParameterButton;

// Leaves battVolts at the default of LongevityData. The tests see that default as "2.80 V", while
// a voltage they set shows with a leading space, as in " 2.72 V".
LongevityData singleChamber() {
    LongevityData d;
    d.modelCode = 2;
    d.modeCaption = QStringLiteral("VVI");
    d.rate = QStringLiteral(" 70");
    d.pw = QStringLiteral(" .488");
    d.amp = QStringLiteral(" 3.5");
    return d;
}

// Gives all three rows the same pulse width and amplitude, so which rows a case shows can depend
// on model, mode and the two biv flags alone.
LongevityData dualChamber(std::int16_t model, const QString& mode) {
    LongevityData d;
    d.modelCode = model;
    d.modeCaption = mode;
    d.rate = QStringLiteral(" 60");
    d.pw = d.vpw = d.lvpw = QStringLiteral(" .488");
    d.amp = d.vamp = d.lvamp = QStringLiteral(" 3.5");
    return d;
}

class LongevityWindowTest : public ::testing::Test {
protected:
    // The owner has its size and is shown before the window is made, because the first test works
    // out the centred position from the owner's frame. Calling load() is left to each test.
    void SetUp() override {
        owner_.resize(1000, 800);
        owner_.show();
        window_ = new LongevityWindow(&owner_);
    }
    // Deletes through the QPointer. After the closing test it is null and the delete does nothing;
    // otherwise the window leaves its owner's child list here, before owner_ is destroyed.
    void TearDown() override { delete window_.data(); }

    // A name that finds no QLabel gives "<missing>" instead of a null access, so a comparison with
    // the expected text fails and shows why.
    QString text(const char* name) const {
        auto* label = window_->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // Asks whether the control would show if the window did, so it works before show() and also
    // counts a hidden parent frame as hiding the control.
    bool shown(const char* name) const {
        auto* w = window_->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisibleTo(window_);
    }

    QWidget owner_;
    QPointer<LongevityWindow> window_;
};

TEST_F(LongevityWindowTest, ControlsAndCaptionsAfterLoading) {
    EXPECT_EQ(window_->objectName(), QStringLiteral("Flong"));
    // Looked up before load(), so these controls must come from the constructor. A name such as
    // "Label1(2)" is one plain object name, brackets included.
    for (const char* name :
         {"Frame3",     "Cmode",    "Flongrate",  "Combo1",    "lpw",       "Flongpw",    "lvpw",       "FlongVpw",
          "lamp",       "Flongamp", "lvamp",      "FlongVamp", "lvpw1",     "flonglvpw",  "Label1(2)",  "LVamp1",
          "FlongLVamp", "Frame5",   "Label1(15)", "Label3",    "Label4",    "Frame6",     "Label1(17)", "Label2",
          "Cbat",       "Label6",   "Label1(0)",  "Label1(3)", "Label1(9)", "Label1(10)", "Label1(11)"})
        EXPECT_NE(window_->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    // An ASSERT, because itemText(10) below needs the eleventh entry.
    ASSERT_EQ(window_->Combo1->count(), 11);
    EXPECT_EQ(window_->Combo1->itemText(0), QStringLiteral("100%"));
    EXPECT_EQ(window_->Combo1->itemText(10), QStringLiteral("0%"));
    EXPECT_EQ(window_->Combo1->toolTip(), QStringLiteral("Use Scroll"));

    window_->load(singleChamber());
    window_->show();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Life Calculation"));
    EXPECT_EQ(window_->Frame3->title(), QStringLiteral("Parameter"));
    EXPECT_EQ(window_->Frame5->title(), QStringLiteral("Estimated Life"));
    EXPECT_EQ(window_->Frame6->title(), QStringLiteral("Remaining Life"));
    EXPECT_EQ(window_->Cmode->currentText(), QStringLiteral("VVI"));
    EXPECT_EQ(window_->Combo1->currentText(), QStringLiteral("100%"));
    EXPECT_EQ(window_->Flongrate->caption(), QStringLiteral(" 70"));
    EXPECT_EQ(window_->Flongpw->caption(), QStringLiteral(" .488"));
    EXPECT_EQ(window_->Flongamp->caption(), QStringLiteral(" 3.5"));
    // With the default battery voltage the full estimate and the remaining life are the same
    // figure; they part once the voltage drops.
    EXPECT_EQ(text("Label1(15)"), QStringLiteral("7 Years 4 Months"));
    EXPECT_EQ(text("Label1(17)"), QStringLiteral("7 Years 4 Months"));
    EXPECT_EQ(text("Cbat"), QStringLiteral("2.80 V"));
    EXPECT_EQ(text("Label4"), QStringLiteral("2.80 V"));
    // centred on its owner
    const QRect o = owner_.frameGeometry();
    // Half the spare width and height goes to each side: in an owner 1000 wide, a window 400 wide
    // would start 300 from the left edge.
    EXPECT_EQ(window_->pos(),
              QPoint(o.left() + (o.width() - window_->width()) / 2, o.top() + (o.height() - window_->height()) / 2));
}

TEST_F(LongevityWindowTest, RowsFollowModelModeAndBiv) {
    struct Case {
        const char* name;
        LongevityData data;
        bool first, v, lv;
        const char* pwLabel;
    };
    // Works on a copy and sets both flags. Either one is enough for the third row: model 21 below
    // has only the box ticked, model 6 only the caption on.
    auto biv = [](LongevityData d, bool caption, bool box) {
        d.bivCaptionOn = caption;
        d.chkBivTicked = box;
        return d;
    };
    // The mode alone does not decide the rows: DDD shows two rows on model 12 and none on model
    // 10. The label text is checked even where its row is hidden.
    const std::vector<Case> cases = {
        {"2 VVI", singleChamber(), true, false, false, "PW"},
        {"12 DDD", dualChamber(12, QStringLiteral("DDD")), true, true, false, "A PW"},
        {"12 VVIR", dualChamber(12, QStringLiteral("VVIR")), false, true, false, "A PW"},
        {"7 AAI", dualChamber(7, QStringLiteral("AAI")), true, false, false, "A PW"},
        {"10 DDD", dualChamber(10, QStringLiteral("DDD")), false, false, false, "A PW"},
        {"21 DDD biv", biv(dualChamber(21, QStringLiteral("DDD")), false, true), true, true, true, "A PW"},
        {"6 ODO biv", biv(dualChamber(6, QStringLiteral("ODO")), true, false), false, false, true, "A PW"},
    };
    for (const auto& c : cases) {
        // One window takes all the cases in turn, so each load must also undo the rows of the one
        // before: model 10 hides them all, then model 21 needs all three back.
        window_->load(c.data);
        EXPECT_EQ(shown("Flongpw"), c.first) << c.name;
        EXPECT_EQ(shown("Flongamp"), c.first) << c.name;
        EXPECT_EQ(shown("lpw"), c.first) << c.name;
        EXPECT_EQ(shown("FlongVpw"), c.v) << c.name;
        EXPECT_EQ(shown("FlongVamp"), c.v) << c.name;
        EXPECT_EQ(shown("lvamp"), c.v) << c.name;
        EXPECT_EQ(shown("flonglvpw"), c.lv) << c.name;
        EXPECT_EQ(shown("FlongLVamp"), c.lv) << c.name;
        EXPECT_EQ(shown("Label1(2)"), c.lv) << c.name;
        EXPECT_EQ(window_->lpw->text(), QString::fromLatin1(c.pwLabel)) << c.name;
        // the rate row, the duty box and the units stay
        EXPECT_TRUE(shown("Flongrate")) << c.name;
        EXPECT_TRUE(shown("Combo1")) << c.name;
        EXPECT_TRUE(shown("Label1(9)")) << c.name;
    }
}

TEST_F(LongevityWindowTest, DutyChangeRecomputesAndIsReported) {
    window_->load(dualChamber(12, QStringLiteral("DDD")));
    window_->show();
    EXPECT_EQ(text("Label1(15)"), QStringLiteral("5 Years 1 Months"));
    QStringList reported;
    // Connected after load(), so only the change made by the key is collected.
    QObject::connect(window_, &LongevityWindow::dutyChanged, [&](const QString& duty) { reported << duty; });
    window_->Combo1->setFocus();
    // End jumps to the last entry, 0%, in one step, so exactly one report is expected.
    QTest::keyClick(window_->Combo1, Qt::Key_End);
    EXPECT_EQ(window_->Combo1->currentText(), QStringLiteral("0%"));
    EXPECT_EQ(reported, QStringList{QStringLiteral("0%")});
    // 14.6 uA: 1.26 Ah last 9.85 years
    EXPECT_EQ(text("Label1(15)"), QStringLiteral("9 Years 10 Months"));
}

TEST_F(LongevityWindowTest, NewValuesRecomputeWithoutNewLayout) {
    window_->load(singleChamber());
    LongevityData d = singleChamber();
    // A lower voltage shortens only the remaining life, here from 7 years 4 months to 4 years 9
    // months. The full estimate stays, also with the mode changed to AAI.
    d.battVolts = 2.72;
    d.modeCaption = QStringLiteral("AAI");
    window_->recompute(d);
    EXPECT_EQ(text("Label1(15)"), QStringLiteral("7 Years 4 Months"));
    EXPECT_EQ(text("Label1(17)"), QStringLiteral("4 Years 9 Months"));
    EXPECT_EQ(text("Cbat"), QStringLiteral(" 2.72 V"));
    // the mode shown is the one of the last loading
    EXPECT_EQ(window_->Cmode->currentText(), QStringLiteral("VVI"));

    // The rate does enter the full estimate, so it must move away from the earlier figure.
    d.rate = QStringLiteral(" 100");
    window_->recompute(d);
    EXPECT_EQ(window_->Flongrate->caption(), QStringLiteral(" 100"));
    EXPECT_NE(text("Label1(15)"), QStringLiteral("7 Years 4 Months"));
}

TEST_F(LongevityWindowTest, ModelsWithoutRemainingOrCapacity) {
    LongevityData d = dualChamber(5, QStringLiteral("DDD"));
    d.battVolts = 2.75;
    window_->load(d);
    EXPECT_NE(text("Label1(15)"), QStringLiteral("--"));
    // Model 5 has a full estimate but no remaining life, whatever voltage is given.
    EXPECT_EQ(text("Label1(17)"), QStringLiteral("--"));
    EXPECT_EQ(text("Cbat"), QStringLiteral(" 2.75 V"));

    // Loaded into the same window, so the estimate left by model 5 must give way to the dashes.
    LongevityData n = singleChamber();
    n.modelCode = 16;
    window_->load(n);
    EXPECT_EQ(text("Label1(15)"), QStringLiteral("--"));
    EXPECT_EQ(text("Label1(17)"), QStringLiteral("--"));
    EXPECT_EQ(text("Cbat"), QStringLiteral("2.80 V"));
}

TEST_F(LongevityWindowTest, ParameterButtonsReportWhichWasClicked) {
    LongevityData d = dualChamber(21, QStringLiteral("DDD"));
    // With the box ticked, model 21 in DDD shows all three rows, so the buttons of each row can be
    // clicked.
    d.chkBivTicked = true;
    window_->load(d);
    window_->show();
    std::vector<ParameterButton> clicked;
    QObject::connect(window_, &LongevityWindow::parameterButtonClicked,
                     [&](ParameterButton which) { clicked.push_back(which); });
    for (const auto& info : longevity::kParameterButtons) {
        // The name is passed with its length, so it need not end in a null character.
        auto* b = window_->findChild<FlatButton*>(
            QString::fromLatin1(info.objectName.data(), static_cast<int>(info.objectName.size())));
        ASSERT_NE(b, nullptr) << info.objectName;
        QTest::mouseClick(b, Qt::LeftButton);
        // Stops before back(), which is undefined on an empty vector.
        ASSERT_FALSE(clicked.empty()) << info.objectName;
        EXPECT_EQ(clicked.back(), info.which) << info.objectName;
    }
    // Equal counts mean one signal for each click, with no repeats.
    EXPECT_EQ(clicked.size(), longevity::kParameterButtonCount);
    // the buttons edit nothing themselves
    EXPECT_EQ(window_->Flongrate->caption(), QStringLiteral(" 60"));
}

TEST_F(LongevityWindowTest, ClosingUnloadsTheWindow) {
    window_->load(singleChamber());
    window_->show();
    window_->close();
    // the close schedules the deletion; run it as the event loop would
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only the QPointer can tell this: it turns null when the window is destroyed.
    EXPECT_TRUE(window_.isNull());
}

}  // namespace
