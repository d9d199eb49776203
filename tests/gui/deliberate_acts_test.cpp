// One deliberate act, one press, as the application's input filter sees the
// events the window system gives, with their own times: key-downs of one
// key with no release between are its repeats, and once its act pressed a
// command they reach nothing (no second command, no typing into the field
// the focus went to); clicks in a row on other controls are acts of their
// own, however quick.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "event_pump.h"
#include "link/press_acts.h"

namespace {

// Times far from any other test's events (the filter follows the whole
// application), 10 s further for each test.
std::uint64_t freshTime() {
    static std::uint64_t at = 500'000'000;
    at += 10'000;
    return at;
}

// A window of two command buttons and a field; each button's click is a
// press of its own command, counted when the act had not pressed it yet.
class TwoCommands {
public:
    TwoCommands() {
        telemetry::followDeliberateActs();
        auto* layout = new QVBoxLayout(&window);
        for (QPushButton* b : {&first, &second}) {
            b->setParent(&window);
            b->setAutoDefault(true);  // Return clicks it, as in a box
            layout->addWidget(b);
        }
        field.setParent(&window);
        layout->addWidget(&field);
        QObject::connect(&first, &QPushButton::clicked, [this] { press(&first, "the first command", firstPresses); });
        QObject::connect(&second, &QPushButton::clicked,
                         [this] { press(&second, "the second command", secondPresses); });
        window.show();
    }
    ~TwoCommands() { window.hide(); }

    static void key(QWidget* to, QEvent::Type type, int key, const QString& text, std::uint64_t at,
                    bool marked = false) {
        QKeyEvent e(type, key, Qt::NoModifier, text, marked);
        e.setTimestamp(at);
        QApplication::sendEvent(to, &e);
    }
    static void click(QWidget* on, std::uint64_t at) {
        const QPointF local = QRectF(on->rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, local, local, on->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            e.setTimestamp(type == QEvent::MouseButtonPress ? at : at + 40);
            QApplication::sendEvent(on, &e);
        }
        pumpFor(0);
    }

    QWidget window;
    QPushButton first{QStringLiteral("First")};
    QPushButton second{QStringLiteral("Second")};
    QLineEdit field;
    int firstPresses = 0;
    int secondPresses = 0;
    int firstClicks = 0;

private:
    void press(const QObject* context, const char* what, int& presses) {
        if (context == &first) ++firstClicks;
        if (!telemetry::pressedInThisActAlready(context, what)) ++presses;
    }
};

// Return held on a button, its repeats coming as key-downs with no release
// between and no repeat mark: one command, and the button is not clicked
// again. Pressed again after its release: a second one.
TEST(DeliberateActsFollowed, KeyDownsWithoutAReleaseBetweenAreRepeatsThatReachNothing) {
    TwoCommands w;
    const std::uint64_t t = freshTime();
    TwoCommands::key(&w.first, QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), t);
    for (std::uint64_t at = t + 660; at < t + 2000; at += 40)
        TwoCommands::key(&w.first, QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), at);
    TwoCommands::key(&w.first, QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"), t + 2000);
    pumpFor(0);
    EXPECT_EQ(w.firstPresses, 1);
    EXPECT_EQ(w.firstClicks, 1) << "the repeats reached the button";
    TwoCommands::key(&w.first, QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), t + 2300);
    TwoCommands::key(&w.first, QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"), t + 2400);
    pumpFor(0);
    EXPECT_EQ(w.firstPresses, 2);
}

// Space held on a button as an X server repeats it: the key up and down
// again at one time. The click at the first of those releases presses the
// command, and the focus goes to the field (the button is off while its
// command runs): the repeats that follow type nothing into it.
TEST(DeliberateActsFollowed, TheRepeatsOfAKeyThatPressedACommandTypeNothing) {
    TwoCommands w;
    QObject::connect(&w.first, &QPushButton::clicked, &w.field, [&w] { w.first.setEnabled(false); });
    const std::uint64_t t = freshTime();
    const QString space = QStringLiteral(" ");
    TwoCommands::key(&w.first, QEvent::KeyPress, Qt::Key_Space, space, t);
    TwoCommands::key(&w.first, QEvent::KeyRelease, Qt::Key_Space, space, t + 660);
    EXPECT_EQ(w.firstPresses, 1);
    // Down again at the time of each release; then, as a toolkit that
    // marks them, marked pairs; then the key's own release.
    std::uint64_t at = t + 660;
    for (; at < t + 1200; at += 40) {
        TwoCommands::key(&w.field, QEvent::KeyPress, Qt::Key_Space, space, at);
        TwoCommands::key(&w.field, QEvent::KeyRelease, Qt::Key_Space, space, at + 40);
    }
    for (; at < t + 1600; at += 40) {
        TwoCommands::key(&w.field, QEvent::KeyPress, Qt::Key_Space, space, at, true);
        TwoCommands::key(&w.field, QEvent::KeyRelease, Qt::Key_Space, space, at + 40, true);
    }
    TwoCommands::key(&w.field, QEvent::KeyRelease, Qt::Key_Space, space, t + 1650);
    pumpFor(0);
    EXPECT_EQ(w.field.text(), QString()) << "the repeats typed into the field";
    EXPECT_EQ(w.firstPresses, 1);
    // Released: the key types again.
    TwoCommands::key(&w.field, QEvent::KeyPress, Qt::Key_A, QStringLiteral("a"), t + 1800);
    TwoCommands::key(&w.field, QEvent::KeyRelease, Qt::Key_A, QStringLiteral("a"), t + 1850);
    TwoCommands::key(&w.field, QEvent::KeyPress, Qt::Key_Space, space, t + 1900);
    TwoCommands::key(&w.field, QEvent::KeyRelease, Qt::Key_Space, space, t + 1950);
    EXPECT_EQ(w.field.text(), QStringLiteral("a "));
}

// Clicks 180 ms apart, within the double-click interval of the one before:
// on one button they are one act; first, second, first are three, and the
// first command is pressed twice.
TEST(DeliberateActsFollowed, QuickClicksOnOtherControlsAreActsOfTheirOwn) {
    TwoCommands w;
    std::uint64_t t = freshTime();
    TwoCommands::click(&w.first, t);
    TwoCommands::click(&w.first, t += 180);
    EXPECT_EQ(w.firstPresses, 1) << "a double click on one button";
    EXPECT_EQ(w.firstClicks, 2);
    TwoCommands::click(&w.second, t += 180);
    TwoCommands::click(&w.first, t += 180);
    EXPECT_EQ(w.secondPresses, 1);
    EXPECT_EQ(w.firstPresses, 2) << "a click on the first button after the second";
}

}  // namespace
