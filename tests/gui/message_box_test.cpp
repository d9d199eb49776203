// The message box: answers, layout of its buttons and icons, and what showing
// it does to the busy window and the wand port.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

#include "fake_wand_port.h"

#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/message_box.h"
#include "link/link_state.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {

// Runs `act` on the box as soon as it is shown, then lets the box return.
// The box is the one behind the asking interface, asked as every folder asks.
int answerBox(const QString& text, const QString& first, const QString& second,
              const std::function<void(MessageBox*)>& act) {
    // The box is made fresh for every question and is shown before its wait
    // lets the first event run: that event answers it.
    QTimer::singleShot(0, [act] {
        if (MessageBox* box = openMessageBox(); box && box->isVisible()) act(box);
    });
    return showMessage(text, first, second, QStringLiteral("info"));
}

TEST(MessageBox, ReturnsWhichButtonOrZeroWhenClosed) {
    struct Case {
        const char* what;
        const char* second;
        std::function<void(MessageBox*)> act;
        int expected;
    };
    const std::vector<Case> cases = {
        {"first of two", "Cancel", [](MessageBox* b) { b->Cretry->click(); }, 1},
        {"second of two", "Cancel", [](MessageBox* b) { b->Ccncl->click(); }, 2},
        {"close box with two buttons", "Cancel", [](MessageBox* b) { b->close(); }, 0},
        {"only button", "", [](MessageBox* b) { b->Cretry->click(); }, 1},
        {"close box with one button", "", [](MessageBox* b) { b->close(); }, 0},
        {"escape key", "Cancel", [](MessageBox* b) { b->reject(); }, 0},
    };
    for (const Case& c : cases) {
        const int got = answerBox(QStringLiteral("Interrogation Error"), QStringLiteral("Retry"),
                                  QString::fromLatin1(c.second), c.act);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(MessageBox::lastResult(), c.expected) << c.what;
        EXPECT_EQ(openMessageBox(), nullptr) << c.what;
    }
}

// Closing every open dialog (an urgent press) answers each box with what
// commits the user to least: its Cancel or No, no answer where neither
// button declines (a notice is kept instead: see below). A box asked on top of another
// is closed too, innermost first, and the input box is cancelled.
TEST(MessageBox, ClosingEveryOpenDialogAnswersWhatCommitsLeast) {
    const struct {
        const char* first;
        const char* second;
        int expected;
    } cases[] = {
        {"Retry", "Cancel", 2}, {"Yes", "No", 2}, {"YES", "NO", 2}, {"Ok", "Cancel", 2}, {"Cancel", "Retry", 1},
        {"Print", "Save", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.second);
        EXPECT_EQ(leastCommittingAnswer(QString::fromLatin1(c.first), QString::fromLatin1(c.second)), c.expected);
        const int got = answerBox(QStringLiteral("A question"), QString::fromLatin1(c.first),
                                  QString::fromLatin1(c.second), [](MessageBox*) { closeOpenDialogs(); });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(openMessageBox(), nullptr);
    }

    int inner = -1;
    std::optional<QString> typed = QStringLiteral("not asked");
    const int outer = answerBox(QStringLiteral("Outer"), QStringLiteral("Yes"), QStringLiteral("No"), [&](MessageBox*) {
        inner = answerBox(QStringLiteral("Inner"), QStringLiteral("Retry"), QStringLiteral("Cancel"), [&](MessageBox*) {
            QTimer::singleShot(0, [] { closeOpenDialogs(); });
            typed = askForText(QStringLiteral("ECG Recording"), QStringLiteral("Serial"), QStringLiteral("123"));
        });
    });
    EXPECT_EQ(typed, std::nullopt);
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// While nothing may be asked (an urgent programming waits), no dialog shows:
// each is answered at once as closing it would answer it.
TEST(MessageBox, NothingShowsWhileNothingMayBeAsked) {
    const UserDialogs saved = userDialogs();
    userDialogs().askNothing = [] { return true; };
    int turns = 0;  // of any dialog's wait: none opens
    setWaitTurnHook([&turns](WaitPoint, int) { ++turns; });
    EXPECT_EQ(showMessage(QStringLiteral("Q"), QStringLiteral("Yes"), QStringLiteral("No")), 2);
    EXPECT_EQ(showRetryAfterFailure(QStringLiteral("Interrogation Error"), QStringLiteral("info")), 2);
    EXPECT_EQ(askForText(QStringLiteral("T"), QStringLiteral("P"), QStringLiteral("D")), std::nullopt);
    EXPECT_EQ(chooseFileToSave(QStringLiteral("Save As"), QStringLiteral("a.pdf"), QString()), QString());
    EXPECT_EQ(chooseFileToOpen(QStringLiteral("Open"), QString(), QString()), QString());
    EXPECT_FALSE(printPageOnSystemPrinter([](QPagedPaintDevice&) { return true; }));
    setWaitTurnHook(nullptr);
    userDialogs() = saved;
    EXPECT_EQ(turns, 0);
    EXPECT_EQ(openMessageBox(), nullptr);
}

// A notice (one button) is never answered unseen. Closed as it stands for an
// urgent press, or told while nothing may be asked or while a notice must
// wait, it is kept: the code that told it goes on as after its one answer,
// and it shows as it was once nothing stands in the way, oldest first; one
// closed again as it shows comes back first.
TEST(MessageBox, ANoticeIsKeptAndShownLaterNeverAnsweredUnseen) {
    EXPECT_EQ(leastCommittingAnswer(QStringLiteral("OK"), QString()), 1);
    EXPECT_EQ(answerBox(QStringLiteral("Programming OK"), QStringLiteral("OK"), QString(),
                        [](MessageBox*) { closeOpenDialogs(); }),
              1);
    const UserDialogs saved = userDialogs();
    int turns = 0;  // of any dialog's wait: none opens while notices wait
    setWaitTurnHook([&turns](WaitPoint, int) { ++turns; });
    userDialogs().askNothing = [] { return true; };
    EXPECT_EQ(showMessage(QStringLiteral("No Reply 1"), QStringLiteral("OK")), 1);
    userDialogs().askNothing = nullptr;
    bool wait = true;
    userDialogs().noticesWait = [&wait] { return wait; };
    EXPECT_EQ(showMessage(QStringLiteral("No Reply 2"), QStringLiteral("OK"), QString(), QStringLiteral("excl")), 1);
    showKeptNotices();
    setWaitTurnHook(nullptr);
    EXPECT_EQ(turns, 0);
    EXPECT_EQ(keptNotices(), 3);

    wait = false;
    QStringList shown;
    QTimer answering;
    answering.setInterval(0);
    QObject::connect(&answering, &QTimer::timeout, [&shown] {
        MessageBox* box = openMessageBox();
        if (!box || !box->isVisible()) return;
        shown << box->Label1->text() + (box->Iexclam->isVisibleTo(box) ? QStringLiteral(" !") : QString());
        if (shown.size() == 2)
            withdrawNotices();
        else
            box->Cretry->click();
    });
    answering.start();
    showKeptNotices();
    answering.stop();
    userDialogs() = saved;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Programming OK"), QStringLiteral("No Reply 1"),
                                  QStringLiteral("No Reply 1"), QStringLiteral("No Reply 2 !")}));
    EXPECT_EQ(keptNotices(), 0);
    EXPECT_EQ(openMessageBox(), nullptr);
}

TEST(MessageBox, ShowsTextAndCaptionsAsPlainText) {
    MessageBox box(nullptr);
    box.prepare(QStringLiteral("<b>Pacemaker</b> & co\rline two"), QStringLiteral("Yes"), QStringLiteral("No"),
                QStringLiteral("info"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Information"));
    EXPECT_EQ(box.Label1->textFormat(), Qt::PlainText);
    EXPECT_EQ(box.Label1->text(), QStringLiteral("<b>Pacemaker</b> & co\nline two"));
    EXPECT_EQ(box.Cretry->text(), QStringLiteral("Yes"));
    EXPECT_EQ(box.Ccncl->text(), QStringLiteral("No"));
    EXPECT_TRUE(box.Cretry->isDefault());
}

TEST(MessageBox, OneButtonIsCentredTwoStandAtAThird) {
    struct Case {
        const char* text;
        const char* second;
    };
    for (const Case& c : {Case{"Programming OK", ""}, Case{"Do you want to save parameters ?", "NO"}, Case{"x", ""},
                          Case{"x", "Cancel"}}) {
        MessageBox box(nullptr);
        box.prepare(QString::fromLatin1(c.text), QStringLiteral("OK"), QString::fromLatin1(c.second),
                    QStringLiteral("info"));
        const int w = box.width();
        const int bw = box.Cretry->width();
        if (*c.second == '\0') {
            EXPECT_FALSE(box.Ccncl->isVisibleTo(&box)) << c.text;
            EXPECT_LE(std::abs(box.Cretry->x() - (w - bw) / 2), 0) << c.text;
        } else {
            EXPECT_TRUE(box.Ccncl->isVisibleTo(&box)) << c.text;
            EXPECT_EQ(box.Cretry->x(), (w - bw) / 3) << c.text;
            EXPECT_EQ(box.Ccncl->x(), box.Cretry->x() + bw + 6) << c.text;
            EXPECT_LE(box.Ccncl->x() + bw, w) << c.text << ": second button inside the box";
        }
        // Buttons stand 6 pixels under the text.
        EXPECT_EQ(box.Cretry->y(), box.Label1->y() + box.Label1->height() + 6) << c.text;
    }
}

TEST(MessageBox, IconByExactNameOnly) {
    struct Case {
        const char* name;
        const char* shown;  // object name of the icon shown, or "" for none
    };
    const Case cases[] = {{"info", "Iinfo"}, {"crit", "Icritical"}, {"excl", "Iexclam"},
                          {"Info", ""},      {"exclaim", ""},       {"", ""}};
    MessageBox reference(nullptr);
    reference.prepare(QStringLiteral("Telemetry Error"), QStringLiteral("OK"), QString(), QStringLiteral("info"));
    for (const Case& c : cases) {
        MessageBox box(nullptr);
        box.prepare(QStringLiteral("Telemetry Error"), QStringLiteral("OK"), QString(), QString::fromLatin1(c.name));
        for (QLabel* icon : {box.Iinfo, box.Icritical, box.Iexclam}) {
            EXPECT_EQ(icon->isVisibleTo(&box), icon->objectName() == QLatin1String(c.shown))
                << c.name << " " << icon->objectName().toStdString();
            EXPECT_EQ(icon->pos(), QPoint(9, 9));
        }
        // The layout does not depend on whether an icon shows.
        EXPECT_EQ(box.Label1->geometry(), reference.Label1->geometry()) << c.name;
        EXPECT_EQ(box.size(), reference.size()) << c.name;
    }
}

TEST(MessageBox, ShowingItSetsThresholdAndClosesBusyWindow) {
    fakewand::FakeWandPort port;
    wandLink().port = &port;
    port.setReceiveThreshold(0);
    BusyWindow::showText(QStringLiteral("Interrogation OK"), true);
    ASSERT_TRUE(BusyWindow::isShown());

    int thresholdSeen = -1;
    bool busyLoadedSeen = true;
    const int got = answerBox(QStringLiteral("Interrogation Error"), QStringLiteral("Retry"), QStringLiteral("Cancel"),
                              [&](MessageBox* b) {
                                  thresholdSeen = port.receiveThreshold();
                                  busyLoadedSeen = isWindowLoaded(QStringLiteral("Fbbord"));
                                  b->Ccncl->click();
                              });
    wandLink().port = nullptr;
    EXPECT_EQ(got, 2);
    EXPECT_EQ(thresholdSeen, 46);
    EXPECT_FALSE(busyLoadedSeen);
    EXPECT_EQ(BusyWindow::loaded(), nullptr);
}

TEST(MessageBox, WithoutPortStillShows) {
    wandLink().port = nullptr;
    EXPECT_EQ(answerBox(QStringLiteral("Interface not Found"), QStringLiteral("Retry"), QStringLiteral("Cancel"),
                        [](MessageBox* b) { b->Cretry->click(); }),
              1);
}

}  // namespace
