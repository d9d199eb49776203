// The Implant Data window: controls and captions, its fields as plain data,
// the validators of the number boxes, the calendar and its buttons.
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "services/implant_data_window.h"

namespace {

// Finds a control by its object name anywhere below the widget and returns null when no child has
// both that name and that type. Most callers use the result unchecked, so renaming a control in
// the window means renaming it here too.
template <typename T>
T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QLatin1String(name));
}

// Each test gets a freshly opened window. The QPointer turns null by itself if closing deletes the
// window, so a test may close it and TearDown still finds a valid state.
class ImplantWindow : public ::testing::Test {
protected:
    void SetUp() override {
        w = new ImplantDataWindow(nullptr);
        w->show();
        // Child boxes receive the keyboard focus only in an active window, and the typing tests
        // depend on that focus.
        w->activateWindow();
    }
    void TearDown() override {
        if (w) w->close();
    }
    // Types into a box as the user does and returns what a refusal said.
    QList<QList<QVariant>> type(const char* box, const QString& keys) {
        // A new spy for each call, so the returned list holds only the refusals caused by these
        // keys. Each entry holds the signal's arguments: the message, then a flag.
        QSignalSpy refused(w, &ImplantDataWindow::inputRefused);
        QLineEdit* e = child<QLineEdit>(w, box);
        e->setFocus();
        // Puts the cursor behind the existing text without selecting it, so the keys append. A box
        // that opens with one space and gets 1.5 ends as a space followed by 1.5.
        e->end(false);
        QTest::keyClicks(e, keys);
        return refused;
    }
    QPointer<ImplantDataWindow> w;
};

}  // namespace

TEST_F(ImplantWindow, ControlsAndCaptions) {
    EXPECT_EQ(w->objectName(), QStringLiteral("frmPinfo"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Implant Data"));
    const struct {
        const char* name;
        const char* caption;
    } labels[] = {
        {"Label1", "Amsel Quvantor ltd"}, {"Label2(0)", "Patient Name"}, {"Label2(3)", "Age"},
        {"Label2(30)", "Implant Date"},   {"Label9", "DD/MM/YY"},        {"Label2(1)", "Dr. Name"},
        {"Label2(22)", "Pacemaker Srno"}, {"Label2(2)", "Hospital"},     {"Label15", "Model"},
        {"Label16", "Serial No."},
    };
    for (const auto& l : labels) {
        QLabel* label = child<QLabel>(w, l.name);
        // ASSERT stops the test here, because the next line dereferences the label.
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), QLatin1String(l.caption)) << l.name;
    }
    EXPECT_EQ(child<QGroupBox>(w, "frThrimpl")->title(), QStringLiteral("Threshold (V)"));
    EXPECT_EQ(child<QGroupBox>(w, "frImpd")->title(), QStringLiteral("Impedance (Ohms)"));
    EXPECT_EQ(child<QGroupBox>(w, "frLead")->title(), QStringLiteral("Lead Srno-Model"));
    EXPECT_EQ(child<QPushButton>(w, "cmdRDinfo")->text(), QStringLiteral("Read"));
    EXPECT_EQ(child<QPushButton>(w, "cmdWRinfo")->text(), QStringLiteral("Write"));
    EXPECT_EQ(child<QPushButton>(w, "cmdCncl")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(child<QPushButton>(w, "cmdCal1")->text(), QStringLiteral("...."));
    EXPECT_EQ(child<QRadioButton>(w, "opMale")->text(), QStringLiteral("Male"));
    EXPECT_TRUE(child<QRadioButton>(w, "opMale")->isChecked());
    EXPECT_EQ(child<QRadioButton>(w, "opFemale")->text(), QStringLiteral("Female"));
    // The serial number box takes no typing; the program fills it through setPacerSerial.
    EXPECT_FALSE(child<QLineEdit>(w, "pacerno")->isEnabled());
    EXPECT_FALSE(child<QCalendarWidget>(w, "cal1")->isVisible());

    const struct {
        const char* name;
        const char* entries[3];
    } lists[] = {
        {"cmbALead", {"No Lead", "P8-7724AB", "P12-7716VB"}},
        {"cmbVLead", {"No Lead", "P8-7724VB", "P12-7716VB"}},
        {"cmbLVLead", {"No Lead", "P8-7724VB", "P12-7716VB"}},
    };
    for (const auto& l : lists) {
        QComboBox* c = child<QComboBox>(w, l.name);
        ASSERT_EQ(c->count(), 3) << l.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c->itemText(i), QLatin1String(l.entries[i]));
        // No entry is selected at first, which differs from entry 0, "No Lead". fields() reports
        // this state as a lead field without a value.
        EXPECT_EQ(c->currentIndex(), -1) << l.name;
    }
}

TEST_F(ImplantWindow, FieldsAsTheyOpen) {
    const services::ImplantFields f = w->fields();
    EXPECT_EQ(f.pname, "10 Characters only");
    EXPECT_EQ(f.drname, "10 Characters only");
    EXPECT_EQ(f.hname, "10 Characters only");
    EXPECT_EQ(f.impldt, "DD/MM/YY");
    // The age box opens truly empty, while the other number boxes checked below open with a single
    // space.
    EXPECT_EQ(f.txtAge, "");
    EXPECT_TRUE(f.opMale);
    // This tests whether a value is present, not what it is: a field holding 0 ("No Lead") would
    // count as set and fail here.
    EXPECT_FALSE(f.cmbALead || f.cmbVLead || f.cmbLVLead);
    for (const std::string* box :
         {&f.athr, &f.vthr, &f.lvthr, &f.aimp, &f.vimp, &f.lvimp, &f.txtAldno, &f.txtVldno, &f.txtLVldno})
        EXPECT_EQ(*box, " ");
}

TEST_F(ImplantWindow, FieldsInAndOut) {
    services::ImplantFields f = w->fields();
    // The field holds the single byte FC. The hex escape ends before the "l", which is no hex
    // digit.
    f.pname = "M\xFCller";  // a character of the ANSI code page
    f.txtAge = "45";
    f.opMale = false;
    f.impldt = "5/11/24";
    f.cmbALead = 1;
    f.cmbVLead = 2;
    // One threshold without a leading space and one with it: the comparison below passes only if
    // the window neither trims nor pads what it is given.
    f.athr = "2.5";
    f.lvthr = " 2.5";
    f.txtAldno = " 1234";
    f.aimp = " 500";
    w->showFields(f);
    EXPECT_EQ(child<QLineEdit>(w, "pname")->text(), QString::fromUtf8("M\u00fcller"));
    EXPECT_TRUE(child<QRadioButton>(w, "opFemale")->isChecked());
    // The full round trip, including cmbLVLead, which was never set and has to come back without a
    // value.
    EXPECT_EQ(w->fields(), f);

    // A lead field without an entry leaves its list as it is.
    services::ImplantFields unchanged = f;
    unchanged.cmbALead.reset();
    w->showFields(unchanged);
    EXPECT_EQ(child<QComboBox>(w, "cmbALead")->currentIndex(), 1);

    w->setPacerSerial(QStringLiteral("T 1234"));
    EXPECT_EQ(child<QLineEdit>(w, "pacerno")->text(), QStringLiteral("T 1234"));
    w->showImplantDate(QStringLiteral("5/11/24"));
    EXPECT_EQ(child<QLineEdit>(w, "impldt")->text(), QStringLiteral("5/11/24"));
}

TEST_F(ImplantWindow, ValidatorsJudgeWhatIsTyped) {
    // 3 and 30 pass and the last 0 brings the one refusal. A refusal at an earlier key would leave
    // the later digits in the box instead of the lone space.
    const auto age = type("txtAge", QStringLiteral("300"));
    ASSERT_EQ(age.count(), 1);
    EXPECT_EQ(age[0][0].toString(), QStringLiteral("Invalid Value"));
    // The flag is false for a number out of range and true for a character that is not allowed, as
    // the lvimp case below shows.
    EXPECT_FALSE(age[0][1].toBool());
    EXPECT_EQ(child<QLineEdit>(w, "txtAge")->text(), QStringLiteral(" "));
    EXPECT_EQ(w->focusWidget(), child<QLineEdit>(w, "txtAge"));

    const auto threshold = type("athr", QStringLiteral("25.6"));
    ASSERT_EQ(threshold.count(), 1);
    EXPECT_EQ(threshold[0][0].toString(), QStringLiteral("Invalid Threshold Value"));
    // A refused threshold leaves the box empty, whereas age and impedance go back to one space.
    EXPECT_EQ(child<QLineEdit>(w, "athr")->text(), QString());

    // The 7 is accepted and the x refused, and the refusal clears the whole box, the valid 7
    // included.
    const auto letter = type("lvimp", QStringLiteral("7x"));
    ASSERT_EQ(letter.count(), 1);
    EXPECT_EQ(letter[0][0].toString(), QStringLiteral("Please enter numbers only"));
    EXPECT_TRUE(letter[0][1].toBool());
    EXPECT_EQ(child<QLineEdit>(w, "lvimp")->text(), QStringLiteral(" "));
    EXPECT_EQ(w->focusWidget(), child<QLineEdit>(w, "lvimp"));

    // The decimal point belongs to the threshold boxes only.
    EXPECT_EQ(type("vthr", QStringLiteral("1.5")).count(), 0);
    EXPECT_EQ(child<QLineEdit>(w, "vthr")->text(), QStringLiteral(" 1.5"));
    // Only the point is refused; the digits 1 and 5 add no refusal, hence a count of one.
    EXPECT_EQ(type("txtVldno", QStringLiteral("1.5")).count(), 1);
}

TEST_F(ImplantWindow, MovingTheFocusNeverBlanksABox) {
    EXPECT_EQ(type("txtAldno", QStringLiteral("1234")).count(), 0);
    // Created after the typing, so it counts only refusals caused by the keys and the focus change
    // below.
    QSignalSpy refused(w, &ImplantDataWindow::inputRefused);
    QLineEdit* serial = child<QLineEdit>(w, "txtAldno");
    QTest::keyClick(serial, Qt::Key_Tab);
    QTest::keyClick(serial, Qt::Key_Shift);
    QTest::keyClick(serial, Qt::Key_Return);
    child<QLineEdit>(w, "vimp")->setFocus();
    EXPECT_EQ(refused.count(), 0);
    EXPECT_EQ(serial->text(), QStringLiteral(" 1234"));
}

TEST_F(ImplantWindow, CalendarFillsTheImplantDate) {
    auto* calendar = child<QCalendarWidget>(w, "cal1");
    QTest::mouseClick(child<QPushButton>(w, "cmdCal1"), Qt::LeftButton);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->geometry().topLeft(), child<QPushButton>(w, "cmdCal1")->pos());
    // Integer halves, so an odd window width rounds down.
    EXPECT_EQ(calendar->width(), w->width() / 2);
    EXPECT_EQ(calendar->height(), w->height() / 2);

    // Emitting the signal directly fixes the date, whichever month the calendar happens to show.
    emit calendar->clicked(QDate(2024, 11, 5));
    EXPECT_EQ(child<QLineEdit>(w, "impldt")->text(), QStringLiteral("5/11/24"));
    EXPECT_FALSE(calendar->isVisible());

    QTest::mouseClick(child<QPushButton>(w, "cmdCal1"), Qt::LeftButton);
    // The year keeps two digits, so 2005 gives 05, while the day 5 gets no leading zero.
    emit calendar->clicked(QDate(2005, 11, 5));
    EXPECT_EQ(child<QLineEdit>(w, "impldt")->text(), QStringLiteral("5/11/05"));

    // A click on the window's background hides an open calendar.
    QTest::mouseClick(child<QPushButton>(w, "cmdCal1"), Qt::LeftButton);
    EXPECT_TRUE(calendar->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 5, w->height() - 5));
    EXPECT_FALSE(calendar->isVisible());
}

TEST_F(ImplantWindow, ButtonsReportAndCancelCloses) {
    QSignalSpy read(w, &ImplantDataWindow::readClicked);
    QSignalSpy write(w, &ImplantDataWindow::writeClicked);
    QSignalSpy closed(w, &ImplantDataWindow::closed);
    QTest::mouseClick(child<QPushButton>(w, "cmdRDinfo"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(w, "cmdWRinfo"), Qt::LeftButton);
    EXPECT_EQ(read.count(), 1);
    EXPECT_EQ(write.count(), 1);
    // While an exchange runs, a click on Write must not report again, so the count stays at 1.
    w->setExchangeRunning(true);
    QTest::mouseClick(child<QPushButton>(w, "cmdWRinfo"), Qt::LeftButton);
    EXPECT_EQ(write.count(), 1);
    w->setExchangeRunning(false);
    w->focusBox(QStringLiteral("vthr"));
    EXPECT_EQ(w->focusWidget(), child<QLineEdit>(w, "vthr"));
    QTest::mouseClick(child<QPushButton>(w, "cmdCncl"), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    // Closing may delete the window, so the null test has to come first. The spies are objects of
    // their own and keep their counts either way.
    EXPECT_TRUE(w.isNull() || !w->isVisible());
}
