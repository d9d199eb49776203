// The threshold window offscreen: its controls by object name, the strip
// and chamber list it shows, the states the test sets, and the signals of
// what the user does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <vector>

#include "platform/flat_button.h"
#include "platform/twips.h"
#include "threshold/threshold_texts.h"
#include "threshold/threshold_window.h"

namespace {

using namespace threshold;

// The keys are the names the window looks captions up by. No two values are equal, so an expected
// text in the strip tests points to exactly one key: "0.5 ms" can only come from lvp, not from lp
// or lv2pw.
QMap<QString, QString> mainCaptions() {
    return {{"lrbpm", "70 BPM"}, {"lmo", "DDD"},     {"lp", "0.4 ms"},   {"lvp", "0.5 ms"},  {"lv2pw", "0.6 ms"},
            {"lam", "2.5 V"},    {"lvm", "3.5 V"},   {"Lv2a", "4.0 V"},  {"lstt", "1.5 mV"}, {"lstv", "2.5 mV"},
            {"lavi", "150 ms"},  {"lav2", "120 ms"}, {"lurr", "130 BPM"}};
}

// Gives each test a newly built window that is already on screen, so no selection, chamber list or
// hold carries over from one test to the next.
class ThresholdWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<ThresholdWindow>();
        w->setCaptions(
            ThresholdWindow::Captions{"Rate", "Mode", "PW", "Amp", "Sens", "Upper Rate", "Start", "End", "Automatic"});
        w->show();
        // isVisible() is false for a child of a window that is not shown, so the visibility checks
        // mean something only after this wait. A failed assertion here also keeps the test body
        // from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override {
        // While the hold is set, close() leaves the window visible and only reports a request, so
        // the hold is lifted before the window is destroyed.
        w->setHoldClose(false);
        w.reset();
    }
    // findChild searches the whole widget tree and returns null if either the object name or the
    // type T does not match. A lookup thus checks both at once.
    template <typename T>
    T* child(const char* name) {
        return w->findChild<T*>(QLatin1String(name));
    }
    // The result is dereferenced without a null check, so the name must exist in the window; the
    // names used here are among those ControlsByNameWithTheirCaptions looks up.
    bool shown(const char* name) { return child<QWidget>(name)->isVisible(); }

    std::unique_ptr<ThresholdWindow> w;
};

TEST_F(ThresholdWindowTest, ControlsByNameWithTheirCaptions) {
    EXPECT_EQ(w->objectName(), "Fthr");
    EXPECT_EQ(w->windowTitle(), "Threshold Measurement");
    for (const char* name :
         {"Label1",   "Label2",  "Label3",   "Label4",     "Label5",   "Label6",  "Label7",  "Label8",
          "thrrate",  "thrmode", "thrpw",    "thrampl",    "thrsens",  "thrpavd", "thrsavd", "thrupr",
          "thropamp", "thrOPPW", "thropsen", "cmbChamber", "thrstart", "thrend",  "chkAuto"})
        EXPECT_NE(child<QWidget>(name), nullptr) << name;
    EXPECT_EQ(child<QLabel>("Label3")->text(), "PW");
    // PAVD and SAVD are not among the captions passed in SetUp, so the window supplies these two
    // itself.
    EXPECT_EQ(child<QLabel>("Label6")->text(), "PAVD");
    EXPECT_EQ(child<QLabel>("Label7")->text(), "SAVD");
    EXPECT_EQ(child<QRadioButton>("thrOPPW")->text(), "PW");
    // Nothing has been selected yet: Amplitude is the initial choice.
    EXPECT_TRUE(child<QRadioButton>("thropamp")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("thropamp")->isEnabled());
    EXPECT_FALSE(shown("chkAuto"));
    EXPECT_FALSE(shown("thrpavd"));
    // The lower area lines up under the strip.
    EXPECT_EQ(w->thrstart->x(), w->thrsens->x());
    // x() and y() are relative to the parent widget, so equal values mean alignment only while the
    // compared controls share a parent.
    EXPECT_EQ(w->thrstart->y(), w->thropamp->y());
    EXPECT_EQ(w->thrend->y(), w->thrOPPW->y());
    EXPECT_EQ(w->chkAuto->y(), w->thropsen->y());
    EXPECT_EQ(w->cmbChamber->x(), w->thrpw->x());
    EXPECT_EQ(w->cmbChamber->y(), w->thropamp->y());
}

TEST_F(ThresholdWindowTest, ChamberListByModel) {
    w->setChamberList(chamberListFor(21, true));
    EXPECT_TRUE(shown("cmbChamber"));
    ASSERT_EQ(w->cmbChamber->count(), 3);
    EXPECT_EQ(w->cmbChamber->itemText(2), "Left Ventricle");
    // No index was set, so filling the list must itself select the ventricle.
    EXPECT_EQ(w->chamberIndex(), kVentricle);
    // The same window is reused to show that a model without a choice empties the combo box as
    // well as hiding it, and that the index then reads kNoChamber instead of the earlier
    // selection.
    w->setChamberList(chamberListFor(25, false));
    EXPECT_FALSE(shown("cmbChamber"));
    EXPECT_EQ(w->cmbChamber->count(), 0);
    EXPECT_EQ(w->chamberIndex(), kNoChamber);
}

TEST_F(ThresholdWindowTest, StripShowsTheMainWindowsCaptions) {
    w->setChamberList(chamberListFor(12, false));
    w->showStrip(updategrid({12, kModeDDD, kVentricle, 0, Tested::Amplitude}), mainCaptions());
    EXPECT_EQ(w->thrrate->text(), "70 BPM");
    EXPECT_EQ(w->thrmode->text(), "DDD");
    // With the ventricle chosen, pulse width, amplitude and sensitivity come from lvp, lvm and
    // lstv; the atrial sensitivity would have read 1.5 mV.
    EXPECT_EQ(w->thrpw->text(), "0.5 ms");
    EXPECT_EQ(w->thrampl->text(), "3.5 V");
    EXPECT_EQ(w->thrsens->text(), "2.5 mV");
    EXPECT_EQ(w->thrpavd->text(), "150 ms");
    EXPECT_EQ(w->thrsavd->text(), "120 ms");
    EXPECT_EQ(w->thrupr->text(), "130 BPM");
    for (const char* name : {"Label3", "Label6", "Label8", "thrpavd", "thrupr", "cmbChamber"})
        EXPECT_TRUE(shown(name)) << name;
    EXPECT_FALSE(shown("chkAuto"));

    // VDD with the atrium: the atrial sensitivity only; Sensing the only choice.
    w->selectOption(Tested::Sensing);
    // The tested option is passed to updategrid separately from the window's own selection, so
    // selectOption and this argument have to be kept in step by the caller.
    w->showStrip(updategrid({12, kModeVDD, kAtrium, 0, Tested::Sensing}), mainCaptions());
    EXPECT_EQ(w->thrsens->text(), "1.5 mV");
    for (const char* name : {"thrpw", "thrampl", "thrpavd", "thrsavd", "thrupr", "thropamp", "thrOPPW", "Label6"})
        EXPECT_FALSE(shown(name)) << name;
    // The SAVD label is shown here although thrsavd is hidden, so a label's visibility cannot be
    // inferred from its field.
    EXPECT_TRUE(shown("Label7"));
    EXPECT_TRUE(shown("chkAuto"));

    // A Dual mode the test does not serve: no rate, nothing to start.
    w->showStrip(updategrid({5, 2, kVentricle, 20, Tested::Amplitude}), mainCaptions());
    EXPECT_FALSE(shown("thrrate"));
    EXPECT_FALSE(shown("Label1"));
    EXPECT_TRUE(shown("thrmode"));
    EXPECT_FALSE(w->thrstart->isEnabled());
}

TEST_F(ThresholdWindowTest, TestedOptionMustBeShownAndSelected) {
    w->setChamberList(chamberListFor(21, true));
    w->selectOption(Tested::Sensing);
    w->setAutoChecked(true);
    w->showStrip(updategrid({21, kModeDDD, kVentricle, 0, Tested::Sensing}), mainCaptions());
    EXPECT_EQ(w->testedOption(), Tested::Sensing);
    EXPECT_TRUE(w->autoChecked());
    // The left ventricle hides Sensing: still selected, no longer tested.
    w->setChamberIndex(kLeftVentricle);
    w->showStrip(updategrid({21, kModeDDD, kLeftVentricle, 0, Tested::Sensing}), mainCaptions());
    EXPECT_EQ(w->selectedOption(), Tested::Sensing);
    // selectedOption reports the checked button even when it is hidden, while testedOption also
    // requires it to be shown, and so falls back to None.
    EXPECT_EQ(w->testedOption(), Tested::None);
    EXPECT_TRUE(shown("chkAuto"));
    // Choosing Amplitude unchecks Automatic.
    w->selectOption(Tested::Amplitude);
    w->showStrip(updategrid({21, kModeDDD, kLeftVentricle, 0, Tested::Amplitude}), mainCaptions());
    EXPECT_FALSE(w->autoChecked());
    EXPECT_FALSE(shown("chkAuto"));
}

TEST_F(ThresholdWindowTest, StatesTheTestSets) {
    w->applyButtons(WindowButtons{kTextNext, false, false, false}, "Next");
    EXPECT_EQ(w->thrstart->text(), "Next");
    EXPECT_FALSE(w->thrstart->isEnabled());
    EXPECT_FALSE(w->thrend->isEnabled());
    EXPECT_FALSE(w->chkAuto->isEnabled());
    // An empty optional leaves that part as it was: the start button keeps "Next" even though
    // another text is passed, and only the end button changes, to enabled.
    w->applyButtons(WindowButtons{std::nullopt, std::nullopt, true, std::nullopt}, QString());
    EXPECT_EQ(w->thrstart->text(), "Next");
    EXPECT_TRUE(w->thrend->isEnabled());

    w->disableChoices();
    for (const char* name : {"thrrate", "thrmode", "thrpw", "thrsens", "thrpavd", "thrsavd", "thrupr", "thropamp",
                             "thrOPPW", "thropsen", "cmbChamber"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(w->thrampl->isEnabled());  // the amplitude stays open to its picker
}

TEST_F(ThresholdWindowTest, SignalsOfTheUsersActions) {
    // All handlers append to one list, so the single comparison at the end checks the order of the
    // signals and also that no unexpected one was sent.
    std::vector<std::string> seen;
    QObject::connect(w.get(), &ThresholdWindow::startClicked, [&] { seen.push_back("start"); });
    QObject::connect(w.get(), &ThresholdWindow::endClicked, [&] { seen.push_back("end"); });
    QObject::connect(w.get(), &ThresholdWindow::autoClicked,
                     [&](bool on) { seen.push_back(on ? "auto on" : "auto off"); });
    QObject::connect(w.get(), &ThresholdWindow::optionChosen,
                     [&](Tested t) { seen.push_back("option " + std::to_string(static_cast<int>(t))); });
    QObject::connect(w.get(), &ThresholdWindow::chamberChosen,
                     [&](int i) { seen.push_back("chamber " + std::to_string(i)); });
    // The starting value of -1 cannot equal a converted click position, so a signal that never
    // arrives fails the checks below.
    double x = -1, y = -1;
    QObject::connect(w.get(), &ThresholdWindow::stripButtonClicked, [&](StripButton b, double cx, double cy) {
        seen.push_back("strip " + std::to_string(static_cast<int>(b)));
        x = cx;
        y = cy;
    });

    w->setChamberList(chamberListFor(12, false));
    w->showStrip(updategrid({12, kModeDDD, kVentricle, 0, Tested::Sensing}), mainCaptions());
    QTest::mouseClick(w->thrstart, Qt::LeftButton);
    QTest::mouseClick(w->thrend, Qt::LeftButton);
    // A radio button reacts only to clicks on its indicator and text, so the click is placed near
    // the left edge; the default centre could miss. The check box below is clicked the same way.
    QTest::mouseClick(w->thrOPPW, Qt::LeftButton, {}, QPoint(6, w->thrOPPW->height() / 2));
    QTest::mouseClick(w->thrampl, Qt::LeftButton, {}, QPoint(4, 6));
    // The signal carries the position within the clicked control, converted from pixels to twips.
    EXPECT_DOUBLE_EQ(x, pixelsToTwipsX(4));
    EXPECT_DOUBLE_EQ(y, pixelsToTwipsY(6));
    QTest::mouseClick(w->thrmode, Qt::LeftButton);  // opens nothing
    QTest::mouseClick(w->thrupr, Qt::LeftButton, {}, QPoint(3, 2));
    EXPECT_DOUBLE_EQ(x, pixelsToTwipsX(3));
    // Automatic is shown only with Sensing selected, so this must come before the click on it.
    // Selecting from code emits no optionChosen: the expected list has just the one option entry,
    // from the click on thrOPPW.
    w->selectOption(Tested::Sensing);
    w->showStrip(updategrid({12, kModeDDD, kVentricle, 0, Tested::Sensing}), mainCaptions());
    QTest::mouseClick(w->chkAuto, Qt::LeftButton, {}, QPoint(6, w->chkAuto->height() / 2));
    // Qt emits activated only when the user picks an entry, so emitting it directly stands in for
    // a pick without opening the popup.
    w->cmbChamber->activated(0);
    QTest::keyClick(w.get(), Qt::Key_Escape);  // the cancel button: the upper rate
    // The click on thrmode leaves no entry between "strip 3" from thrampl and the first "strip 7"
    // from thrupr; the last "strip 7" comes from Escape.
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "end", "option 2", "strip 3", "strip 7", "auto on", "chamber 0",
                                              "strip 7"}));
}

TEST_F(ThresholdWindowTest, HeldCloseIsReportedNotDone) {
    int requests = 0;
    QObject::connect(w.get(), &ThresholdWindow::closeRequested, [&] { ++requests; });
    w->setHoldClose(true);
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(requests, 1);
    w->setHoldClose(false);
    // Without the hold the window really closes and sends no request, so the count stays at 1.
    // Closing only hides the widget, which the fixture still owns, so it can still be queried.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(requests, 1);
}

}  // namespace
