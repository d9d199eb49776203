// Who holds the link, against the wand simulator: a temporary program that
// was started while the program handled a receive event of the wand's stream
// stays held (no lost-link box, no drop to Exit) until the user cancels it and
// it is ended with its whole sequence; a threshold step retried after the
// wand's "Communication Lost" is taken as accepted when the pacemaker accepts
// it; the pause before the temporary program's end frame is never shorter
// than half a second.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "command_log_mark.h"
#include "commands/commands.h"
#include "model/app_state.h"
#include "pacemaker_sim_fixture.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "platform/window_registry.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "threshold/threshold.h"
#include "threshold/threshold_window.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

constexpr int kStatusMs = 5000;
const QString kLinkLostText = QStringLiteral("Interface connection lost, please check connection");
const QString kEndFrameModel28 = QStringLiteral("1A 03 0C 00 00 45 BD FF");

// The simulator and the main window on its port, the pacemaker interrogated;
// every box answered from the script, also while the test ends (a box left to
// the message box itself would wait for a user).
class LinkHolderOnSim : public PacemakerCommands {
protected:
    void start(int model, const QStringList& simArgs = {}, SerialPort* port = nullptr) {
        ASSERT_NO_FATAL_FAILURE(PacemakerCommands::start(model, QStringLiteral("65535"), simArgs, port));
        ASSERT_NO_FATAL_FAILURE(interrogateFresh());
        ASSERT_EQ(appState().ModelCode, model);
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kStatusMs));
        log_.emplace();  // the log root is shared by the whole run
    }
    void TearDown() override {
        for (const char* name : {"tfrm", "Fthr"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PacemakerCommands::TearDown();
    }

    int logCount(const std::string& text) const { return log_ ? log_->count(text) : 0; }
    // After an end: the pacemaker's ended status has gone out in place of a
    // stream frame and the ECG stream is back, so the next start is not
    // answered by the last program's end.
    bool streamBack() { return sim_->streamGoesOn(2, kStatusMs); }

    // Tools / Temporary programming, as the user opens it; its Program and
    // Exit/Cancel buttons.
    bool openTemporaryProgramming(FlatButton*& program, FlatButton*& end) {
        return openTemporaryProgrammingFromMenu(*w_, program, end);
    }
    bool idle(FlatButton* program, FlatButton* end) {
        return pumpUntil([&] { return program->isEnabled() && end->caption() == QStringLiteral("Exit"); }, kStatusMs);
    }

    // Cancel pressed on the running program: the end is logged once more;
    // `frames` holds what the simulator received after the identification
    // that every end begins with, the lone FF and the end frame first.
    void cancel(FlatButton* end, QJsonArray& frames) {
        const int ends = logCount("Temporary Programming End");
        const int seq = lastSeq();
        end->click();
        ASSERT_TRUE(pumpUntil([&] { return logCount("Temporary Programming End") == ends + 1; }, kStatusMs))
            << boxes_.texts.join('|').toStdString();
        frames = sim_->received(seq);
        ASSERT_GE(frames.size(), 3);
        ASSERT_EQ(frames[0].toObject().value("name").toString(), QStringLiteral("cmd_identify"));
        frames.removeFirst();
        ASSERT_EQ(frames[0].toObject().value("wire").toString(), QStringLiteral("FF"));
        ASSERT_EQ(frames[1].toObject().value("wire").toString(), kEndFrameModel28);
    }

    std::optional<CommandLogMark> log_;
};

// Model 28, Tools / Temporary programming, Program pressed while the program
// handles a receive event of the wand's stream, the temporary program active
// for longer than the stream's watchdog (4.5 s), then Cancel: every cycle
// keeps the program held and ends it (its pacemaker identified) with the
// lone FF, the pause and the end frame, acknowledged and logged. A user's
// click lands inside that handling
// about one time in ten; here it lands there every time.
TEST_F(LinkHolderOnSim, TemporaryProgramStartedDuringAReceiveEventStaysHeldUntilCancelled) {
    constexpr int kCycles = 2;
    constexpr int kActiveMs = 6000;
    ASSERT_NO_FATAL_FAILURE(start(28));
    FlatButton* program = nullptr;
    FlatButton* end = nullptr;
    ASSERT_TRUE(openTemporaryProgramming(program, end));

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        ASSERT_TRUE(idle(program, end));
        clickDuringReceiveEvent(program);
        ASSERT_TRUE(pumpUntil([&] { return end->caption() == QStringLiteral("Cancel"); }, kStatusMs))
            << boxes_.texts.join('|').toStdString();

        // Active for longer than the watchdog of the idle stream: nothing drops it.
        EXPECT_FALSE(pumpUntil([&] { return end->caption() != QStringLiteral("Cancel") || !boxes_.texts.isEmpty(); },
                               kActiveMs));
        ASSERT_FALSE(boxes_.texts.contains(kLinkLostText)) << "the link was reported lost while the program ran";
        ASSERT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        ASSERT_EQ(end->caption(), QStringLiteral("Cancel")) << "the window dropped to Exit by itself";
        ASSERT_TRUE(sim_->ask({{"cmd", "temp"}}).value("active").toBool());

        QJsonArray frames;
        ASSERT_NO_FATAL_FAILURE(cancel(end, frames));
        EXPECT_TRUE(frames[1].toObject().value("reply").toString().startsWith(QStringLiteral("04 01 1A")))
            << frames[1].toObject().value("reply").toString().toStdString();
        EXPECT_FALSE(sim_->ask({{"cmd", "temp"}}).value("active").toBool());
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        ASSERT_TRUE(streamBack());
    }
}

// Model 21, a threshold test of the ventricular amplitude running at index 17;
// the wand reports "Communication Lost" (08 02 28 1B), the box is answered
// Retry, the first-step frame goes out again and the pacemaker accepts it
// (04 01 1B): the step is logged as accepted, never as "Threshold Error",
// round after round. The acceptance comes late, as a pacemaker's may: 90 ms
// after the request, then later each round up to well past two periods of the
// wand's stream, which goes on meanwhile (an ECG frame with its marker frame,
// 46 bytes, every 99 ms). The exchange's deadline is seconds away: an
// acceptance behind two stream frames is still this step's answer.
TEST_F(LinkHolderOnSim, StepRetriedAfterCommunicationLostIsTakenAsAccepted) {
    constexpr int kLateMs[] = {90, 130, 170, 210, 250, 290};
    constexpr int kRoundsPerLateness = 2;
    constexpr int kTestedIndex = 17;
    ASSERT_NO_FATAL_FAILURE(start(21));
    QAction* item = w_->menuItem(QStringLiteral("tbthresh"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(win->chamberListVisible());
    win->cmbChamber->setCurrentIndex(1);  // Ventricle: the steps lower lvm
    win->thropamp->click();
    // "Communication Lost" is answered Retry; a "Threshold Error" box is cancelled.
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        return text == QStringLiteral("Communication Lost") ? 1 : 2;
    };
    // Start, then Next until the amplitude under test stands at index 17.
    int accepted = 0;
    do {
        ASSERT_TRUE(win->thrstart->isEnabled());
        win->thrstart->click();
        ++accepted;
        ASSERT_TRUE(
            pumpUntil([&] { return logCount("Threshold  OK:") == accepted && win->thrstart->isEnabled(); }, kStatusMs))
            << boxes_.texts.join('|').toStdString();
    } while (appState().WorkingParams.lvm > kTestedIndex && accepted < 10);
    ASSERT_EQ(appState().WorkingParams.lvm, kTestedIndex);
    ASSERT_TRUE(thresholdTestRunning());

    int round = 0;
    for (const int lateMs : kLateMs) {
        for (int repeat = 0; repeat < kRoundsPerLateness; ++repeat) {
            ++round;
            SCOPED_TRACE(testing::Message() << "round " << round << ", acceptance " << lateMs << " ms late");
            const int seq = lastSeq();
            sim_->ask({{"cmd", "fault"}, {"kind", "late"}, {"code", 27}, {"delay_ms", lateMs}, {"times", 1}});
            sim_->ask({{"cmd", "event"}, {"name", "comm_lost"}});
            ASSERT_TRUE(
                pumpUntil([&] { return boxes_.texts.count(QStringLiteral("Communication Lost")) == round; }, kStatusMs))
                << boxes_.texts.join('|').toStdString();
            // The Retry's first-step frame, and the pacemaker's acceptance of it.
            QJsonObject step;
            ASSERT_TRUE(pumpUntil(
                [&] {
                    for (const auto& f : sim_->received(seq))
                        if (f.toObject().value("type").toInt() == 27) step = f.toObject();
                    return !step.isEmpty();
                },
                kStatusMs));
            EXPECT_TRUE(step.value("payload").toString().startsWith(QStringLiteral("27 03 03 05 03")))
                << "the first-step frame";
            EXPECT_TRUE(step.value("reply").toString().startsWith(QStringLiteral("04 01 1B")))
                << step.value("reply").toString().toStdString();
            ASSERT_TRUE(pumpUntil(
                [&] {
                    return logCount("Threshold  OK:") == accepted + 1 || logCount("Threshold Error") > 0 ||
                           boxes_.texts.contains(QStringLiteral("Threshold Error"));
                },
                kStatusMs));
            ASSERT_EQ(logCount("Threshold Error"), 0) << "an accepted step was logged as an error";
            ASSERT_FALSE(boxes_.texts.contains(QStringLiteral("Threshold Error")))
                << boxes_.texts.join('|').toStdString();
            ASSERT_EQ(logCount("Threshold  OK:"), ++accepted);
            EXPECT_EQ(appState().WorkingParams.lvm, kTestedIndex) << "the Retry sends the value under test again";
            ASSERT_TRUE(pumpUntil([&] { return win->thrstart->isEnabled(); }, kStatusMs));
        }
    }
    EXPECT_TRUE(thresholdTestRunning());
    EXPECT_EQ(boxes_.texts.count(), round);
}

// The program's own serial port, each write stamped as the program makes it.
class WriteStampingPort : public PosixSerialPort {
public:
    struct Write {
        qint64 atNs;
        QByteArray bytes;
    };
    WriteStampingPort() { clock_.start(); }
    bool write(const QByteArray& bytes) override {
        writes.push_back({clock_.nsecsElapsed(), bytes});
        return PosixSerialPort::write(bytes);
    }
    std::vector<Write> writes;

private:
    QElapsedTimer clock_;
};

// Twenty temporary programs on model 28 started and cancelled: between the
// lone FF and the end frame the implant is given at least 500 ms. The pause
// is judged where the program writes, by stamps taken as it writes each to
// its serial port: the program counts the pause from when the FF has left
// the port, after that write, and writes the end frame once it is over. A
// simulator woken late on a loaded machine stamps what it reads late, which
// says nothing of the program; these stamps do not move with it.
TEST_F(LinkHolderOnSim, PauseBeforeTheTemporaryEndFrameIsNeverShorterThanHalfASecond) {
    constexpr int kEnds = 20;
    constexpr qint64 kPauseNs = 500'000'000;
    auto* port = new WriteStampingPort;
    ASSERT_NO_FATAL_FAILURE(start(28, {}, port));
    FlatButton* program = nullptr;
    FlatButton* end = nullptr;
    ASSERT_TRUE(openTemporaryProgramming(program, end));

    std::vector<qint64> pauses;
    for (int i = 0; i < kEnds; ++i) {
        SCOPED_TRACE(testing::Message() << "end " << i);
        ASSERT_TRUE(idle(program, end));
        program->click();
        ASSERT_TRUE(pumpUntil([&] { return end->caption() == QStringLiteral("Cancel"); }, kStatusMs));
        port->writes.clear();
        QJsonArray frames;
        ASSERT_NO_FATAL_FAILURE(cancel(end, frames));
        // The identification, the lone FF written alone, then the end frame.
        ASSERT_GE(port->writes.size(), 3u);
        ASSERT_EQ(port->writes[1].bytes, QByteArray(1, '\xFF'));
        ASSERT_EQ(port->writes[2].bytes.toHex(' ').toUpper(), kEndFrameModel28.toLatin1());
        pauses.push_back(port->writes[2].atNs - port->writes[1].atNs);
        ASSERT_TRUE(streamBack());
    }
    QStringList shown;
    int tooShort = 0;
    for (const qint64 p : pauses) {
        shown << QString::number(static_cast<double>(p) / 1e9, 'f', 4);
        if (p < kPauseNs) ++tooShort;
    }
    EXPECT_EQ(tooShort, 0) << "pauses in seconds: " << shown.join(' ').toStdString();
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
}

}  // namespace
