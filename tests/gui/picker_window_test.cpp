/*
 * Drives the value pickers and the options dialog on a small main window and checks what their
 * buttons leave in the shared application state. A test sets the model code and working set first,
 * since an opened window shows its values from them, then opens it with an id, a selector and a
 * position. Clicks go through real mouse events, and messages are caught by the fixture's answer
 * function, so no test waits for a user. The last test follows two picks on through encoding and
 * decoding.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>

#include "program_state.h"
#include "dialogs/options_window.h"
#include "platform/user_dialogs.h"
#include "shell/wiring.h"
#include "dialogs/picker_window.h"
#include "dialogs/dialogs.h"
#include "platform/flat_button.h"
#include "model/app_state.h"

namespace {

// A main window with the panel buttons the pickers read and mark.
class PickerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application state is shared by the whole process, so it is reset before and after
        // each test; otherwise values picked in one test would show as pending in the next.
        resetProgramState();
        main_ = std::make_unique<QWidget>();
        main_->setObjectName(QStringLiteral("auto1"));
        // Only these openers exist here. panel() returns null for any other name, so a test that
        // sets or reads another button must add it to this list first.
        for (const char* name : {"lam", "lvm", "lp", "lvp", "lrbpm", "lrms", "lmo", "lhy", "lurr"}) {
            auto* b = new FlatButton(main_.get());
            b->setObjectName(QLatin1String(name));
        }
        main_->show();
        answers_.clear();
        // A pick's message is answered through the asking interface.
        userDialogs().ask = [this](const QString& text, const QString&, const QString&, const QString& icon) {
            // Text and icon are joined with a bar so that one string comparison covers both, as in
            // "VSP will be ON\r\n|info".
            shown_.push_back(text + QLatin1Char('|') + icon);
            // Queued answers are used front first. With none queued the answer is 1, which
            // accepts, so a test has to queue a 0 to refuse a message.
            const int answer = answers_.empty() ? 1 : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            return answer;
        };
    }
    // The order matters: the picker is closed and its pending events run while the main window it
    // was opened on still exists. The answer function captures this fixture, so it must not be
    // called once the test is over.
    void TearDown() override {
        closePicker();
        QApplication::processEvents();
        wireProgram();
        main_.reset();
        resetProgramState();
    }

    FlatButton* panel(const char* name) { return main_->findChild<FlatButton*>(QLatin1String(name)); }

    // Clicks value button `name` of the open picker.
    void clickValue(const char* name) {
        PickerWindow* w = openPickerWindow();
        // A fatal assertion returns only from this helper. The calling test carries on, and its
        // own expectations then fail as well.
        ASSERT_NE(w, nullptr);
        auto* b = w->findChild<FlatButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> main_;
    // Answers still to be given, next one first; empty means every message is accepted.
    std::vector<int> answers_;
    // Messages raised so far in the test, in order. It is not cleared between steps, so a size
    // check also covers the steps before it.
    QStringList shown_;
};

// Value i of this scale is 30 + 2 * i bpm: 10 gives 50, 44 gives 118, 45 gives 120. Red starts at
// 45, the first rate that is not below the upper rate of 120 bpm, and 182 is past the last visible
// value. The pending value, 10, is pressed; the programmed one, 15, is marked and black.
TEST_F(PickerWindowTest, RatePickerShowsTheOfferedValuesWithTheirColours) {
    AppState& s = appState();
    s.ModelCode = 28;
    s.WorkingParams.lmo = 8;    // DDD
    s.WorkingParams.lurr = 20;  // 120 bpm
    s.WorkingParams.lrbpm = 10;
    s.ProgrammedParams.lrbpm = 15;
    PickerWindow* w = openPicker(PickerId::Rate, 20, main_.get(), QPoint(10, 10));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "Frt");
    EXPECT_TRUE(w->isVisible());
    const struct {
        int index;
        const char* caption;
        bool visible, pressed, marked;
        QColor colour;
    } cases[] = {
        {0, "30", true, false, false, QColor(0, 0, 255)},    {10, "50", true, true, false, QColor(0, 0, 255)},
        {15, "60", true, false, true, QColor(0, 0, 0)},      {44, "118", true, false, false, QColor(0, 0, 255)},
        {45, "120", true, false, false, QColor(255, 0, 0)},  {75, "180", true, false, false, QColor(255, 0, 0)},
        {76, "182", false, false, false, QColor(255, 0, 0)},
    };
    for (const auto& c : cases) {
        auto* b = w->findChild<FlatButton*>(QStringLiteral("sp(%1)").arg(c.index));
        ASSERT_NE(b, nullptr) << c.index;
        EXPECT_EQ(b->caption(), c.caption) << c.index;
        EXPECT_EQ(b->isVisible(), c.visible) << c.index;
        EXPECT_EQ(b->state(FlatButton::kPressed), c.pressed) << c.index;
        EXPECT_EQ(b->state(FlatButton::kMarked), c.marked) << c.index;
        EXPECT_EQ(b->foreColor(), c.colour) << c.index;
    }
}

TEST_F(PickerWindowTest, APickStoresClosesAndClearsTheOpener) {
    AppState& s = appState();
    s.ModelCode = 28;
    // The picker is opened by a direct call and not by a click on the panel, so the states a click
    // would leave on the opener are set by hand. The pick has to clear both.
    panel("lrbpm")->setState(FlatButton::kPressed, true);
    panel("lrbpm")->setState(FlatButton::kHeld, true);
    openPicker(PickerId::Rate, 20, main_.get(), QPoint(10, 10));
    clickValue("sp(25)");
    EXPECT_EQ(s.WorkingParams.lrbpm, 25);
    // A pick changes the working set alone; the programmed set keeps its reset value until
    // something is programmed.
    EXPECT_EQ(s.ProgrammedParams.lrbpm, 0);
    EXPECT_EQ(openPickerWindow(), nullptr);
    EXPECT_FALSE(panel("lrbpm")->state(FlatButton::kPressed));
    EXPECT_FALSE(panel("lrbpm")->state(FlatButton::kHeld));

    // The mode picker stores the mode and holds its opener until it closes.
    s.ModelCode = 25;
    // Picking this mode has to switch the setting off and say so. The single message counted below
    // also shows that the rate pick before it raised none.
    s.WorkingParams.btAM = kTrue;
    openPicker(PickerId::Mode, 0, main_.get(), QPoint(10, 10));
    clickValue("sm(1)");
    EXPECT_EQ(s.WorkingParams.lmo, 1);
    EXPECT_EQ(s.WorkingParams.btAM, 0);
    ASSERT_EQ(shown_.size(), 1);
    EXPECT_EQ(shown_[0], "AM will be OFF, Please check Amplitude is at safe value|info");
}

TEST_F(PickerWindowTest, OpeningAnotherPickerClosesTheFirst) {
    AppState& s = appState();
    s.ModelCode = 28;
    PickerWindow* rate = openPicker(PickerId::Rate, 20, main_.get(), QPoint(10, 10));
    // The guarded pointer is taken while the first window is still alive. It turns null if the
    // window is deleted, so the check below holds whether the first picker is destroyed or merely
    // hidden.
    QPointer<PickerWindow> first(rate);
    PickerWindow* mode = openPicker(PickerId::Mode, 0, main_.get(), QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(openPickerWindow(), mode);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(s.WorkingParams, ParamSet{});
}

TEST_F(PickerWindowTest, ReopeningTheOpenPickerStartsFromItsDesignState) {
    AppState& s = appState();
    s.ModelCode = 28;
    PickerWindow* w = openPicker(PickerId::Amplitude, 0, main_.get(), QPoint(10, 10));
    EXPECT_FALSE(w->valueButton(40)->isVisible());
    EXPECT_EQ(w->windowTitle(), "A Amp");
    s.ModelCode = 2;
    // The same window object is handed back, so whatever the first opening hid or captioned has to
    // be undone. Button 40, hidden for model 28, must be visible again for model 2, and the title
    // must lose its chamber letter.
    PickerWindow* again = openPicker(PickerId::Amplitude, 0, main_.get(), QPoint(10, 10));
    EXPECT_EQ(again, w);
    EXPECT_TRUE(w->valueButton(40)->isVisible());
    EXPECT_EQ(w->valueButton(0)->caption(), "0.2");
    EXPECT_EQ(w->windowTitle(), "Amp");
}

TEST_F(PickerWindowTest, RefusedAmplitudeWarningTakesBackOnlyThisClick) {
    AppState& s = appState();
    s.ModelCode = 28;
    s.WorkingParams.lam = 12;
    s.WorkingParams.lvm = 12;
    s.WorkingParams.btAMA = 1;
    s.WorkingParams.lrbpm = 30;  // an earlier accepted edit stays
    s.ProgrammedParams.lam = 10;
    // The copy already holds the rate edit of 30. Restoring the programmed set, or a blank one,
    // after a refusal would therefore fail the comparison; only the amplitude click may be undone.
    const ParamSet before = s.WorkingParams;
    answers_ = {0};
    openPicker(PickerId::Amplitude, 0, main_.get(), QPoint(10, 10));
    clickValue("sa(7)");
    EXPECT_EQ(s.WorkingParams, before);
    ASSERT_EQ(shown_.size(), 1);
    EXPECT_EQ(shown_[0], "A AM will be OFF\r\n|excl");

    // The same pick, now accepted: the amplitude goes from 12 to 7 and btAMA drops to 0, while the
    // earlier rate edit still stands.
    answers_ = {1};
    panel("lam")->setState(FlatButton::kPressed, true);
    openPicker(PickerId::Amplitude, 0, main_.get(), QPoint(10, 10));
    clickValue("sa(7)");
    EXPECT_EQ(s.WorkingParams.lam, 7);
    EXPECT_EQ(s.WorkingParams.btAMA, 0);
    EXPECT_EQ(s.WorkingParams.lrbpm, 30);
    EXPECT_FALSE(panel("lam")->state(FlatButton::kHeld));  // cleared again by the unload
}

TEST_F(PickerWindowTest, CloseBoxStoresNothingAndResetsTheSelector) {
    AppState& s = appState();
    s.ModelCode = 2;
    panel("lhy")->setState(FlatButton::kPressed, true);
    openPicker(PickerId::Hysteresis, 0, main_.get(), QPoint(10, 10));
    openPickerWindow()->setSelector(3);
    openPickerWindow()->close();
    // Closing may leave work in the event queue, so it is run before the state and the open picker
    // are looked at.
    QApplication::processEvents();
    EXPECT_EQ(s.WorkingParams, ParamSet{});
    EXPECT_FALSE(panel("lhy")->state(FlatButton::kPressed));
    EXPECT_EQ(openPickerWindow(), nullptr);
    // The selector went with the window: the next picker edits what its opener says.
    openPicker(PickerId::Hysteresis, 0, main_.get(), QPoint(10, 10));
    EXPECT_EQ(openPickerWindow()->selector(), 0);
}

TEST_F(PickerWindowTest, PlacedAtTheMouseAndKeptInsideTheScreen) {
    appState().ModelCode = 28;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The requested point lies 500 pixels beyond the bottom right corner, so the window has to be
    // moved back. The frame geometry is compared because it includes the title bar and borders.
    PickerWindow* w = openPicker(PickerId::Rate, 20, main_.get(), area.bottomRight() + QPoint(500, 500));
    EXPECT_TRUE(area.contains(w->frameGeometry().topLeft()));
    EXPECT_LE(w->frameGeometry().right(), area.right());
    EXPECT_LE(w->frameGeometry().bottom(), area.bottom());

    w = openPicker(PickerId::Rate, 20, main_.get(), area.topLeft() + QPoint(40, 30));
    EXPECT_EQ(w->frameGeometry().topLeft(), area.topLeft() + QPoint(40, 30));

    // At a button: the mouse-down point and 200 twips further down.
    FlatButton* lrbpm = panel("lrbpm");
    lrbpm->move(50, 60);
    // A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel and 200 twips come to 13.3, cut to
    // 13.
    EXPECT_EQ(pickerPlacement(lrbpm, QPointF(0, 0)), lrbpm->mapToGlobal(QPoint(0, 0)) + QPoint(0, 13));
}

TEST_F(PickerWindowTest, TemporaryRateWritesTheTemporaryWindow) {
    AppState& s = appState();
    s.ModelCode = 12;
    QWidget temporaryWindow;
    temporaryWindow.setObjectName(QStringLiteral("tfrm"));
    auto* temprt = new QPushButton(&temporaryWindow);
    temprt->setObjectName(QStringLiteral("temprt"));
    temporaryWindow.show();
    // Selector 3 sends the pick to the temporary window instead of the working set. The scale
    // differs too: button 4 is 100 bpm here, while on the model 28 basic rate scale it would be
    // 38.
    openPicker(PickerId::Rate, 3, &temporaryWindow, QPoint(10, 10));
    clickValue("sp(4)");
    EXPECT_EQ(temprt->text(), "100 BPM");
    EXPECT_EQ(s.TempRate, 179);
    EXPECT_EQ(s.TempRateIdx, 4);
    EXPECT_EQ(s.WorkingParams, ParamSet{});
}
}  // namespace

namespace {
TEST_F(PickerWindowTest, OptionsDialogStoresOnOkOnlyAndClosesTheOpenPicker) {
    AppState& s = appState();
    s.ModelCode = 21;
    s.WorkingParams.lmo = 8;   // DDD
    s.WorkingParams.lam = 20;  // 5.0 V
    s.WorkingParams.lvm = 5;   // 1.3 V
    openPicker(PickerId::Amplitude, 0, main_.get(), QPoint(10, 10));
    OptionsWindow* options = openOptions(1, main_.get(), QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(openPickerWindow(), nullptr);
    EXPECT_EQ(options->windowTitle(), "Auto Measure (AM)");
    EXPECT_EQ(options->Label1->text(), "A Amplitude will be 4.4V \nV Amplitude will be 2.0V ");

    options->Chk1->setChecked(true);
    options->Chk2->setChecked(true);
    const ParamSet before = s.WorkingParams;
    QTest::mouseClick(options->cmdCancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(s.WorkingParams, before);

    // Cancel ended the first dialog, so a new one is opened and the boxes are ticked again before
    // OK.
    options = openOptions(1, main_.get(), QPoint(10, 10));
    options->Chk1->setChecked(true);
    options->Chk2->setChecked(true);
    QTest::mouseClick(options->cmdOK, Qt::LeftButton);
    QApplication::processEvents();
    // OK stores the amplitudes announced in the label: the A value falls from 20 to 18 and the V
    // value rises from 5 to 8. It also turns on VSP, which is the one message of the test; opening
    // and cancelling raised none.
    EXPECT_EQ(s.WorkingParams.lam, 18);
    EXPECT_EQ(s.WorkingParams.lvm, 8);
    EXPECT_EQ(s.WorkingParams.btAMA, 1);
    EXPECT_EQ(s.WorkingParams.btAMV, 1);
    EXPECT_EQ(s.WorkingParams.chkVSP, 1);
    ASSERT_EQ(shown_.size(), 1);
    EXPECT_EQ(shown_[0], "VSP will be ON\r\n|info");
}

TEST_F(PickerWindowTest, VvIntervalBoxesStoreAndKeepThePickerOpen) {
    AppState& s = appState();
    s.ModelCode = 21;
    s.WorkingParams.chkLvFst = 1;
    PickerWindow* w = openPicker(PickerId::AvDelay, 8, main_.get(), QPoint(10, 10));
    auto* first = w->findChild<QCheckBox*>(QStringLiteral("chkLvFst"));
    auto* only = w->findChild<QCheckBox*>(QStringLiteral("chkLVOnly"));
    ASSERT_TRUE(first && only);
    EXPECT_TRUE(first->isChecked());
    EXPECT_FALSE(only->isChecked());
    EXPECT_EQ(w->windowTitle(), "VV Interval");
    EXPECT_FALSE(w->valueButton(8)->isVisible());
    // A box writes to the working set at once and leaves the window open, unlike a value button.
    // The value click that follows needs the picker to be still open.
    QTest::mouseClick(only, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(s.WorkingParams.chkLVOnly, 1);
    EXPECT_EQ(openPickerWindow(), w);
    clickValue("sav(3)");
    EXPECT_EQ(s.WorkingParams.lalvi, 3);
}
}  // namespace

#include "model/model_state.h"
#include "model/param_codec.h"

namespace {
// Model 28 from the Models menu; the basic rate and the mode picked in their
// pickers reach the encoded image.
TEST_F(PickerWindowTest, PickedRateAndModeAreEncodedForProgramming) {
    AppState& s = appState();
    // The selection takes a position in the Models menu, not a model code, hence the conversion.
    // It can come back empty, so it is checked before it is dereferenced.
    const auto selection = selectModel(modelMenuIndex(28), s.WorkingParams, s.ParaImage);
    ASSERT_TRUE(selection.has_value());
    applyModelSelection(s, *selection);
    ASSERT_EQ(s.ModelCode, 28);
    // Encoding writes into the state's own image, so a copy is kept to show that the picks changed
    // it.
    const ParamImage before = s.ParaImage;

    openPicker(PickerId::Rate, 20, main_.get(), QPoint(10, 10));
    clickValue("sp(35)");  // 100 bpm
    openPicker(PickerId::Mode, 0, main_.get(), QPoint(10, 10));
    clickValue("sm(14)");  // DDDR
    EXPECT_EQ(s.WorkingParams.lrbpm, 35);
    EXPECT_EQ(s.WorkingParams.lmo, 14);
    EXPECT_TRUE(changesPending(s.WorkingParams, s.ProgrammedParams));

    const EncodeResult encoded = encodeFromState(s, 65535, false);
    ASSERT_TRUE(encoded.ok);
    EXPECT_NE(s.ParaImage, before);
    // Decoding starts from a blank set and uses the serial number given to the encoder. Rate 35
    // (30 + 2 * 35 = 100 bpm) and mode 14 can then only have come from the image, not from the
    // working set.
    const DecodeResult back = decodeParameters(28, 65535, s.ParaImage, ParamSet{});
    ASSERT_TRUE(back.decoded);
    EXPECT_EQ(back.working.lrbpm, 35);
    EXPECT_EQ(back.working.lmo, 14);
}
}  // namespace
