// Urgent programming as the clinician presses it, against the wand simulator
// (model 28): F4 as a real key to whichever window or box has the keyboard.
// In every box, dialog and window it brings exactly one urgent request, its
// "Urgent Programming OK" entry and its interrogation; a box that stood is
// closed with its least committing answer and nothing is asked before the
// request goes out. Without the interface the clinician is told, and Retry
// searches and then programs. A write of several blocks that the press cuts
// short is logged, and its window stops showing what was not written.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "../gui/event_pump.h"
#include "cmdlog/cmdlog_browser.h"
#include "cmdlog/cmdlog_printing.h"
#include "command_log_mark.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "ecg/ecg.h"
#include "ecg/ecg_log_record.h"
#include "ecg/ecg_log_viewer.h"
#include "ecg/ecg_log_viewing.h"
#include "ecg/ecg_state.h"
#include "link/link.h"
#include "model/app_state.h"
#include "pacemaker_sim_fixture.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "reports/report_window.h"
#include "reports/reports.h"
#include "services/services.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "threshold/threshold_window.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

constexpr int kModel = 28;
constexpr int kStatusMs = 8000;
constexpr int kStandsWithinMs = 6000;
constexpr int kTypeRead = 1;
constexpr int kTypeWrite = 4;
constexpr int kTypeUrgent = 11;
constexpr int kTypePrinterText = 0xF5;
const QString kUrgentOk = QStringLiteral("Urgent Programming OK:");
const QString kLinkLostText = QStringLiteral("Interface connection lost, please check connection");
const QString kNeedsInterfaceText = QStringLiteral("Urgent Programming needs the interface, please check connection");

// The program's real message box in place of the scripted one, for as long
// as the object lives.
class RealMessageBoxes {
public:
    RealMessageBoxes() : saved_(userDialogs()) {
        userDialogs().ask = askWithMessageBox;
        userDialogs().answerOpenBox = answerShownMessageBox;
    }
    ~RealMessageBoxes() {
        userDialogs().ask = saved_.ask;
        userDialogs().answerOpenBox = saved_.answerOpenBox;
    }
    RealMessageBoxes(const RealMessageBoxes&) = delete;
    RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

private:
    UserDialogs saved_;
};

// F4 pressed as a key on the keyboard: to the widget that has the focus in
// `window` (the window itself when none has), through the application, so
// shortcuts and filters see it as they see a real key.
void pressUrgentKey(QWidget* window) {
    QWidget* target = window->focusWidget();
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window) target = focus;
    QTest::keyClick(target ? target : window, Qt::Key_F4);
}

// The message box being shown with this text, or none.
MessageBox* boxShowing(const QString& text) {
    MessageBox* box = openMessageBox();
    return box && box->isVisible() && box->Label1->text() == messageBoxText(text) ? box : nullptr;
}

// Watches, from the event loop, for `standing` to return the window or box
// F4 is to be pressed in, and presses it there once. Any box or dialog still
// open `giveUpMs` after the watch began is noted and cancelled, so a press
// that is swallowed never leaves the test waiting on a modal box.
class PressWhenStanding {
public:
    PressWhenStanding(std::function<QWidget*()> standing, int giveUpMs = kStandsWithinMs)
        : standing_(std::move(standing)), giveUpMs_(giveUpMs) {
        clock_.start();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    bool pressed() const { return pressed_; }
    // Texts of the boxes and titles of the dialogs cancelled after the time was up.
    QStringList leftStanding;
    // A notice F4 was pressed at, shown again once the urgent programming is
    // over: answered OK here when its text is this one, and counted.
    QString noticeAgain;
    int shownAgain = 0;

private:
    void look() {
        if (!pressed_) {
            if (QWidget* where = standing_()) {
                pressed_ = true;
                pressUrgentKey(where);
                return;
            }
        } else if (MessageBox* again = noticeAgain.isEmpty() ? nullptr : boxShowing(noticeAgain)) {
            ++shownAgain;
            again->Cretry->click();
            return;
        }
        if (clock_.elapsed() < giveUpMs_) return;
        if (MessageBox* box = openMessageBox(); box && box->isVisible()) {
            leftStanding << box->Label1->text();
            box->reject();
        } else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            leftStanding << dialog->windowTitle();
            dialog->reject();
        }
    }

    std::function<QWidget*()> standing_;
    int giveUpMs_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool pressed_ = false;
};

class UrgentKeyOnSim : public PacemakerCommands {
protected:
    void start() {
        ASSERT_NO_FATAL_FAILURE(PacemakerCommands::start(kModel));
        ASSERT_NO_FATAL_FAILURE(interrogateFresh());
        ASSERT_TRUE(settled());
    }
    void TearDown() override {
        closeWindows();
        userDialogs().input = saved_.input;
        userDialogs().openFileName = saved_.openFileName;
        PacemakerCommands::TearDown();
    }

    // Nothing holds the link or waits for the top of the event loop (the
    // busy window may still be closing itself).
    bool settled() {
        return pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, kStatusMs);
    }
    static void closeWindows() {
        closeEcgLogViewer();
        for (const char* name : {"tfrm", "Fthr", "fStat_N", "frmPinfo", "Fprin"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::vector<int> typesSince(int seq) {
        std::vector<int> types;
        for (const auto& f : sim_->received(seq)) types.push_back(f.toObject().value("type").toInt());
        return types;
    }
    static long countOf(const std::vector<int>& types, int type) {
        return std::count(types.begin(), types.end(), type);
    }
    // An urgent request went out since `seq` and an interrogation after it.
    bool urgentAndItsInterrogation(int seq) {
        const std::vector<int> t = typesSince(seq);
        const auto urgent = std::find(t.begin(), t.end(), kTypeUrgent);
        return urgent != t.end() && std::find(urgent, t.end(), kTypeRead) != t.end();
    }
    // Exactly one urgent request since `seq`, its entry and its
    // interrogation; then the program is at rest.
    void expectOneUrgentProgramming(int seq, const CommandLogMark& log) {
        EXPECT_TRUE(pumpUntil([&] { return log.count(kUrgentOk.toStdString()) == 1 && urgentAndItsInterrogation(seq); },
                              kStatusMs))
            << "urgent requests: " << countOf(typesSince(seq), kTypeUrgent)
            << ", boxes: " << boxes_.texts.join(" | ").toStdString();
        EXPECT_TRUE(settled());
        pumpFor(200);  // a second urgent request would go out in this time
        EXPECT_EQ(countOf(typesSince(seq), kTypeUrgent), 1);
        EXPECT_EQ(log.count(kUrgentOk.toStdString()), 1);
    }

    // An ECG log of a few records, saved where the log browser finds it, and
    // opened in the viewer.
    QWidget* openEcgLogViewer() {
        const std::filesystem::path saved = std::filesystem::path(logRoot()) / "urgent_key.mex";
        {
            std::ofstream out(saved, std::ios::binary);
            for (int k = 1; k <= 20; ++k) {
                EcgLogRec r;
                for (std::size_t s = 0; s < r.Samples.size(); ++s)
                    r.Samples[s] = static_cast<std::uint8_t>(100 + (k + static_cast<int>(s)) % 40);
                const auto b = toBytes(r);
                out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
            }
        }
        userDialogs().openFileName = [saved](const QString&, const QString&, const QString&) {
            return QString::fromStdString(saved.string());
        };
        openEcgLog();
        userDialogs().openFileName = saved_.openFileName;
        return shownEcgLogViewer();
    }

    UserDialogs saved_ = userDialogs();
};

// The standing modal dialog of this class, or none.
template <typename Dialog>
QWidget* modalDialogOf() {
    return qobject_cast<Dialog*>(QApplication::activeModalWidget());
}

// F4 in each box, dialog and window where it used to do nothing. Each row
// brings the program to where it stands (a modal box blocks there until it
// closes) while the watch presses F4 as soon as it stands; the row's
// command then ends without a further step or question, and exactly one
// urgent programming follows, logged and interrogated. A notice F4 was
// pressed at is not answered in the clinician's place: it is kept, and
// shown again once the urgent programming is over only while it holds
// (an invalid value does not, once urgent programming's read found valid
// values).
TEST_F(UrgentKeyOnSim, F4InEveryBoxDialogAndWindowProgramsUrgentlyOnce) {
    ASSERT_NO_FATAL_FAILURE(start());
    const RealMessageBoxes realBoxes;
    const struct Row {
        const char* where;
        std::function<QWidget*()> standing;  // the box or window F4 is pressed in, once it stands
        std::function<void()> bringUp;       // returns once a box it brings closed, or at once for a window
        bool notice = false;                 // it is a notice, no longer true after the urgent programming
    } rows[] = {
        {"Pacemaker is not Interrogated, Interrogate?",
         [] { return boxShowing(commands::text(commands::kTextNotInterrogated)); },
         [this] {
             sim_->ask({{"cmd", "set"}, {"identified", false}});
             program();
         }},
        {"Pacemaker is programmed with Invalid value, Press Urgent button",
         [] { return boxShowing(QStringLiteral("Pacemaker is programmed with Invalid value, Press Urgent button")); },
         [this] {
             QByteArray image = QByteArray::fromHex(sim_->ask({{"cmd", "state"}}).value("image").toString().toLatin1());
             image[0] = static_cast<char>(0x08);  // a mode byte of no mode
             sim_->ask({{"cmd", "set"}, {"image", QString::fromLatin1(image.toHex(' '))}});
             interrogate();
         },
         true},
        {"the Retry box of a failed interrogation", [] { return boxShowing(QStringLiteral("Interrogation Error")); },
         [this] {
             fault({{"kind", "corrupt_crc"}, {"code", kTypeRead}, {"times", 1}});
             interrogate();
         }},
        {"the threshold test's question", [] { return boxShowing(commands::text(commands::kTextNotInterrogated)); },
         [this] {
             sim_->ask({{"cmd", "set"}, {"identified", false}});
             w_->openThresholdWindow();
             auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
             ASSERT_NE(win, nullptr);
             win->thrstart->click();
         }},
        {"the ECG Recording input box", modalDialogOf<QInputDialog>, [] { switchEcgRecording(); }},
        {"the report's Save As dialog", modalDialogOf<QFileDialog>,
         [this] {
             w_->openPatientSheet();
             auto* report = qobject_cast<ReportWindow*>(loadedWindow(QStringLiteral("Fprin")));
             ASSERT_NE(report, nullptr);
             report->fprnpdf->trigger();
         }},
        // The program stays: F4 answers the close's question No, and the close is dropped.
        {"the close's question", [] { return boxShowing(QStringLiteral("Do you want to save parameters ?")); },
         [this] { w_->close(); }},
        {"the ECG log viewer", [] { return static_cast<QWidget*>(shownEcgLogViewer()); },
         [this] { ASSERT_NE(openEcgLogViewer(), nullptr); }},
        {"the implant data window",
         [] {
             QWidget* window = loadedWindow(QStringLiteral("frmPinfo"));
             if (auto* name = window ? window->findChild<QLineEdit*>(QStringLiteral("pname")) : nullptr)
                 name->setFocus();
             return window;
         },
         [this] { w_->openImplantData(); }},
        {"the statistics window", [] { return loadedWindow(QStringLiteral("fStat_N")); },
         [this] { w_->openStatistics(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        const CommandLogMark log;
        const int seq = lastSeq();
        boxes_.clear();
        {
            PressWhenStanding press(row.standing);
            if (row.notice) press.noticeAgain = QString::fromLatin1(row.where);
            ASSERT_NO_FATAL_FAILURE(row.bringUp());
            ASSERT_TRUE(pumpUntil([&] { return press.pressed(); }, kStandsWithinMs)) << "it never stood";
            expectOneUrgentProgramming(seq, log);
            if (row.notice) {
                EXPECT_TRUE(settled());
                pumpFor(300);  // shown again, it would be up by now
                EXPECT_EQ(press.shownAgain, 0);
            }
            EXPECT_TRUE(press.leftStanding.isEmpty()) << press.leftStanding.join(" | ").toStdString();
            ASSERT_TRUE(w_->isVisible()) << "the program closed";
        }
        closeWindows();
        sim_->ask({{"cmd", "clear_faults"}});
        ASSERT_TRUE(settled());
    }
}

// The wand is pulled: F4 at the lost-link box closes it and tells that
// urgent programming needs the interface. Retry there, with the wand back,
// searches and then programs urgently.
TEST_F(UrgentKeyOnSim, F4AtTheLostLinkBoxTellsAndRetrySearchesThenPrograms) {
    ASSERT_NO_FATAL_FAILURE(start());
    const RealMessageBoxes realBoxes;
    const CommandLogMark log;
    QStringList shown;
    bool retried = false;
    QTimer answer;
    QElapsedTimer standing;  // since the box shown last came
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        MessageBox* box = openMessageBox();
        if (!box || !box->isVisible()) return;
        if (!shown.isEmpty() && shown.back() == box->Label1->text()) {
            // A box the press left standing is cancelled, so the test ends.
            if (standing.elapsed() > kStandsWithinMs) box->reject();
            return;
        }
        standing.start();
        shown << box->Label1->text();
        if (box->Label1->text() == messageBoxText(kLinkLostText)) {
            pressUrgentKey(box);
        } else if (box->Label1->text() == messageBoxText(kNeedsInterfaceText)) {
            sim_->plug();
            retried = true;
            box->Cretry->click();
        } else {
            box->reject();
        }
    });
    answer.start();
    ASSERT_TRUE(sim_->pull());
    ASSERT_TRUE(pumpUntil([&] { return retried; }, kStatusMs)) << shown.join(" | ").toStdString();
    const int seq = 0;
    ASSERT_TRUE(
        pumpUntil([&] { return log.count(kUrgentOk.toStdString()) == 1 && urgentAndItsInterrogation(seq); }, kStatusMs))
        << shown.join(" | ").toStdString();
    answer.stop();
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown, (QStringList{messageBoxText(kLinkLostText), messageBoxText(kNeedsInterfaceText)}));
    EXPECT_EQ(countOf(typesSince(seq), kTypeUrgent), 1);
}

// The command log on the interface's printer, its first line unanswered:
// by a silent wand, and by an interface that streams on but never
// acknowledges the line. F4 pressed while the line waits: the printout
// stops asking nothing ("No Reply 1" is not shown), and the urgent request
// goes out once the line's wait is over.
TEST_F(UrgentKeyOnSim, F4DuringAnUnansweredPrinterLineAsksNothingFirst) {
    ASSERT_NO_FATAL_FAILURE(start());
    userDialogs().input = [](const QString&, const QString&, const QString& dflt) {
        return std::optional<QString>(dflt);  // the thermal printer, every record
    };
    const struct {
        const char* wand;
        QJsonObject unanswered;
    } rows[] = {
        {"silent", {{"cmd", "silent"}, {"on", true}, {"seconds", 1.0}}},
        {"streaming", {{"cmd", "fault"}, {"kind", "ignore"}, {"code", kTypePrinterText}, {"times", 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wand);
        const CommandLogMark log;
        const int seq = lastSeq();
        boxes_.clear();
        bool pressed = false;
        QStringList askedBeforeTheRequest;
        boxes_.onAsk = [&] {
            if (countOf(typesSince(seq), kTypeUrgent) == 0) askedBeforeTheRequest << boxes_.texts.back();
        };
        setWaitTurnHook([&](WaitPoint point, int turn) {
            if (pressed || point != WaitPoint::PrinterAck || turn != 0) return;
            pressed = true;
            pressUrgentKey(w_.get());
        });
        sim_->ask(row.unanswered);
        printMainCommandLog();
        setWaitTurnHook(nullptr);
        ASSERT_TRUE(pressed) << "no line waited";
        expectOneUrgentProgramming(seq, log);
        boxes_.onAsk = nullptr;
        EXPECT_TRUE(askedBeforeTheRequest.isEmpty()) << askedBeforeTheRequest.join(" | ").toStdString();
        EXPECT_EQ(countOf(typesSince(seq), kTypePrinterText), 1) << "the printout went on";
        sim_->ask({{"cmd", "clear_faults"}});
        ASSERT_TRUE(sim_->streamGoesOn(3, kStatusMs));
        ASSERT_TRUE(settled());
    }
}

// Files/Implant Data, Read while a temporary program runs whose pacemaker
// does not hear the end frame; F4 while the command's end waits for its
// acknowledgement: nothing is asked before the urgent request ("Temporary
// programming Error" is not), which goes out once that end's exchange ends.
// It rests on the temporary programming's own handling of an end the press
// takes over (the temporary record's part of this change).
TEST_F(UrgentKeyOnSim, F4DuringACommandsUnheardTemporaryEndAsksNothingFirst) {
    constexpr int kTypeTempEnd = 26;
    ASSERT_NO_FATAL_FAILURE(start());
    QPointer<FlatButton> end;
    ASSERT_TRUE(programTemporaryFromMenu(*w_, end, kStatusMs)) << boxes_.texts.join(" | ").toStdString();
    pumpFor(300);
    fault({{"kind", "ignore"}, {"code", kTypeTempEnd}, {"times", 1}});
    const CommandLogMark log;
    const int seq = lastSeq();
    QStringList askedBeforeTheRequest;
    boxes_.onAsk = [&] {
        if (countOf(typesSince(seq), kTypeUrgent) == 0) askedBeforeTheRequest << boxes_.texts.back();
    };
    w_->menuItem(QStringLiteral("impldt"))->trigger();
    QWidget* implant = loadedWindow(QStringLiteral("frmPinfo"));
    ASSERT_NE(implant, nullptr);
    auto* read = implant->findChild<QAbstractButton*>(QStringLiteral("cmdRDinfo"));
    ASSERT_NE(read, nullptr);
    bool pressed = false;
    setWaitTurnHook([&](WaitPoint point, int turn) {
        if (pressed || point != WaitPoint::TemporaryEnd || turn != 0) return;
        pressed = true;
        pressUrgentKey(implant);
    });
    read->click();
    setWaitTurnHook(nullptr);
    ASSERT_TRUE(pressed) << "the command's end was not awaited";
    expectOneUrgentProgramming(seq, log);
    boxes_.onAsk = nullptr;
    EXPECT_TRUE(askedBeforeTheRequest.isEmpty()) << askedBeforeTheRequest.join(" | ").toStdString();
    const std::vector<int> types = typesSince(seq);
    const auto urgent = std::find(types.begin(), types.end(), kTypeUrgent);
    EXPECT_EQ(std::count(types.begin(), urgent, kTypeRead), 0) << "the implant data's read went on";
    EXPECT_EQ(std::count(types.begin(), urgent, kTypeTempEnd), 1) << "a second end frame before the urgent request";
}

// Files/Implant Data, Read, new names typed, Write; F4 while the first block
// waits for its late answer. That block is written, the other two never go;
// one "Writing Info Error:" entry says the info was not written, and the
// window shows the doctor's and the hospital's blocks as read, not as typed.
TEST_F(UrgentKeyOnSim, AWriteCutShortByF4IsLoggedAndNotShownAsWritten) {
    ASSERT_NO_FATAL_FAILURE(start());
    w_->openImplantData();
    QWidget* window = loadedWindow(QStringLiteral("frmPinfo"));
    ASSERT_NE(window, nullptr);
    auto* read = window->findChild<QAbstractButton*>(QStringLiteral("cmdRDinfo"));
    auto* write = window->findChild<QAbstractButton*>(QStringLiteral("cmdWRinfo"));
    const auto box = [window](const char* name) { return window->findChild<QLineEdit*>(QLatin1String(name)); };
    ASSERT_TRUE(read && write && box("pname") && box("drname") && box("hname"));
    // What the pacemaker holds: the doctor's and the hospital's names.
    const auto named = [](const char* name) {
        QByteArray block(17, '\0');
        block.replace(0, static_cast<int>(qstrlen(name)), name);
        return QString::fromLatin1(block.toHex(' '));
    };
    sim_->ask({{"cmd", "set_implant_block"}, {"block", 217}, {"hex", named("DR OLD")}});
    sim_->ask({{"cmd", "set_implant_block"}, {"block", 218}, {"hex", named("OLD HOSP")}});
    read->click();
    ASSERT_TRUE(settled());
    ASSERT_EQ(box("drname")->text(), QStringLiteral("DR OLD"));
    ASSERT_EQ(box("hname")->text(), QStringLiteral("OLD HOSP"));
    box("pname")->setText(QStringLiteral("ANNA"));
    box("drname")->setText(QStringLiteral("DR NEW"));
    box("hname")->setText(QStringLiteral("NEW HOSP"));

    const CommandLogMark log;
    const int seq = lastSeq();
    fault({{"kind", "late"}, {"code", kTypeWrite}, {"delay_ms", 1200}, {"times", 1}});
    bool pressed = false;
    setWaitTurnHook([&](WaitPoint point, int turn) {
        if (pressed || point != WaitPoint::ExchangeReply || turn != 0 || wandLink().TxBuf[0] != kTypeWrite) return;
        pressed = true;
        box("pname")->setFocus();
        pressUrgentKey(window);
    });
    write->click();
    setWaitTurnHook(nullptr);
    ASSERT_TRUE(pressed);
    expectOneUrgentProgramming(seq, log);

    const QJsonArray writes = sim_->ask({{"cmd", "implant_blocks"}}).value("writes").toArray();
    EXPECT_EQ(writes, (QJsonArray{219})) << "blocks written";
    EXPECT_EQ(log.count("Writing Info Error:"), 1);
    EXPECT_EQ(log.count("Writing Info OK:"), 0);
    // The pacemaker holds the new patient block: said once urgent programming is over.
    EXPECT_EQ(boxes_.texts.join(" | ").toStdString(),
              "Urgent Programming: the implant data write stopped after the patient block; the doctor and hospital "
              "blocks were not written to pacemaker 2828, write them again");
    EXPECT_EQ(box("pname")->text().toStdString(), "ANNA");
    EXPECT_EQ(box("drname")->text().toStdString(), "DR OLD");
    EXPECT_EQ(box("hname")->text().toStdString(), "OLD HOSP");
}

}  // namespace
