// F4 through the window system, as a keyboard makes it, against the wand
// simulator: the program on an X server of the test's own, the key pressed
// and released through XTest (xdotool) and held with the server's own
// auto-repeat, which Qt delivers as release/press pairs and, on a loaded
// machine, often without its repeat mark. Held down on the idle main window
// under two busy loops per core, F4 programs urgently once. Pressed at the
// start-up's "Code" box, it programs urgently once the interface has been
// found, or, without an interface, the clinician is told that urgent
// programming needs it.
#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../gui/event_pump.h"
#include "../gui/program_state.h"
#include "command_log_mark.h"
#include "commands/commands.h"
#include "link/link.h"
#include "model/app_state.h"
#include "pacemaker_sim_fixture.h"
#include "platform/window_registry.h"
#include "real_keys.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/program_start.h"
#include "wand_sim_process.h"
#include "x_server.h"

namespace {

using namespace commandtest;
using namespace realkeys;

constexpr int kModel = 28;
constexpr int kTypeRead = 1;
constexpr int kTypeUrgent = 11;
constexpr int kHeldMs = 2000;
const QString kUrgentOk = QStringLiteral("Urgent Programming OK:");
const QString kNeedsInterface = QStringLiteral("Urgent Programming needs the interface, please check connection");

class RealKeysOnSim : public PacemakerCommands {
protected:
    void SetUp() override {
        ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool";
    }

    std::vector<int> typesSince(int seq) {
        std::vector<int> types;
        for (const auto& f : sim_->received(seq)) types.push_back(f.toObject().value("type").toInt());
        return types;
    }
    long urgentRequestsSince(int seq) {
        const std::vector<int> t = typesSince(seq);
        return std::count(t.begin(), t.end(), kTypeUrgent);
    }
};

// F4 held for two seconds, and on until the urgent programming it started
// has ended and half a second more, on the idle main window, four times,
// under two busy loops per core: each hold sends one urgent request, logs
// one "Urgent Programming OK" and interrogates once.
TEST_F(RealKeysOnSim, F4HeldDownProgramsUrgentlyOnceUnderLoad) {
    ASSERT_NO_FATAL_FAILURE(PacemakerCommands::start(kModel));
    ASSERT_NO_FATAL_FAILURE(interrogateFresh());
    const BusyLoops load;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1) + " of 4, " + std::to_string(load.count()) + " busy loops");
        ASSERT_TRUE(
            pumpUntil([] { return urgentIdle() && !BusyWindow::isShown() && topWorkWaiting() == 0; }, kLoadedMs));
        ASSERT_TRUE(hasKeyboard(w_.get()));
        const CommandLogMark log;
        const int seq = lastSeq();
        // Let go from the event loop, also while the urgent programming runs in its waits.
        QElapsedTimer held;
        qint64 idleSince = -1;
        bool ran = false;
        bool up = false;
        bool upDone = false;
        QTimer release;
        release.setInterval(20);
        QObject::connect(&release, &QTimer::timeout, [&] {
            if (up) return;
            if (telemetry::urgentProgrammingUnderWay()) {
                ran = true;
                idleSince = -1;
            } else if (ran && idleSince < 0) {
                idleSince = held.elapsed();
            }
            const bool runOver = ran && idleSince >= 0 && held.elapsed() - idleSince >= 500;
            if (held.elapsed() < kHeldMs || (!runOver && held.elapsed() < kLoadedMs)) return;
            up = true;
            upDone = xdotool({QStringLiteral("keyup"), QStringLiteral("F4")});
        });
        held.start();
        release.start();
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("F4")}));
        const bool letGo = pumpUntil([&] { return up; }, kLoadedMs + 5000);
        release.stop();
        if (!up) xdotool({QStringLiteral("keyup"), QStringLiteral("F4")});
        ASSERT_TRUE(letGo && upDone);
        EXPECT_TRUE(ran) << "no urgent programming ran";
        ASSERT_TRUE(pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs));
        pumpFor(1500);  // a second urgent request would be out by now
        EXPECT_EQ(urgentRequestsSince(seq), 1) << "held " << held.elapsed() << " ms";
        EXPECT_EQ(log.count(kUrgentOk.toStdString()), 1);
        const std::vector<int> t = typesSince(seq);
        EXPECT_NE(std::find(std::find(t.begin(), t.end(), kTypeUrgent), t.end(), kTypeRead), t.end())
            << "no interrogation after the urgent request";
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join(" | ").toStdString();
    }
}

// The program started as the executable starts it, its "Code" box answered
// by keys: F4 at the box, then Return. With the wand there, once the
// interface has been found, one urgent request goes out, logged and
// interrogated; without it, the clinician is told that urgent programming
// needs the interface (and "Interface not Found" is not asked first).
TEST(RealKeysAtStartUp, F4AtTheCodeBoxProgramsOnceTheInterfaceIsFoundOrTells) {
    ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool";
    for (const bool wandThere : {true, false}) {
        SCOPED_TRACE(wandThere ? "wand there" : "no wand");
        resetProgramState();
        std::unique_ptr<WandSimProcess> sim;
        if (wandThere) {
            sim = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(kModel)});
            ASSERT_TRUE(sim->started());
            qputenv("PACER_WAND_PORT", sim->portPath().toUtf8());
        } else {
            qputenv("PACER_WAND_PORT", "/nonexistent/wand");
        }
        MainWindow::setCodePrompt(nullptr);  // the program's own input box
        QStringList shown;                   // texts of the message boxes, in order
        QElapsedTimer standing;              // since the box shown last came
        QTimer boxes;
        boxes.setInterval(10);
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            MessageBox* box = openMessageBox();
            if (!box || !box->isVisible()) return;
            const QString text = box->Label1->text();
            if (shown.isEmpty() || shown.back() != text) {
                shown << text;
                standing.start();
            }
            // Told: Cancel, the test is done. Any other box is cancelled a
            // while later, so a program that asks it never holds the test.
            if (text == messageBoxText(kNeedsInterface) || standing.elapsed() > 10000) box->reject();
        });
        boxes.start();

        CodeBoxKeys codeBox;
        QPointer<MainWindow> program;
        startProgram(program);
        const bool up = pumpUntil([&] { return program && program->activatedOnce(); }, kLoadedMs);
        codeBox.stop();
        ASSERT_TRUE(codeBox.answered()) << "F4, then Return, at the Code box";
        ASSERT_TRUE(up);
        program->setQuitOnExit(false);
        EXPECT_EQ(appState().CodeNumber, 65535);
        if (wandThere) {
            // The urgent request, then its interrogation (its entry goes into
            // the log of the start-up's pacemaker 65535, the one in hand).
            QStringList types;
            EXPECT_TRUE(pumpUntil(
                [&] {
                    types.clear();
                    bool urgent = false;
                    bool readAfter = false;
                    for (const auto& f : sim->received(0)) {
                        const int type = f.toObject().value("type").toInt();
                        types << QString::number(type);
                        urgent = urgent || type == kTypeUrgent;
                        readAfter = readAfter || (urgent && type == kTypeRead);
                    }
                    return readAfter;
                },
                kLoadedMs))
                << "frames: " << types.join(' ').toStdString() << "; boxes: " << shown.join(" | ").toStdString();
            ASSERT_TRUE(pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs));
            pumpFor(1000);
            long urgent = 0;
            for (const auto& f : sim->received(0)) urgent += f.toObject().value("type").toInt() == kTypeUrgent;
            EXPECT_EQ(urgent, 1);
            EXPECT_TRUE(wandLink().interfaceFound);
            EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(pumpUntil([&] { return shown.contains(messageBoxText(kNeedsInterface)); }, kLoadedMs))
                << "boxes: " << shown.join(" | ").toStdString();
            pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs);
            EXPECT_EQ(shown.join(" | ").toStdString(), messageBoxText(kNeedsInterface).toStdString());
        }
        boxes.stop();
        closeStartedProgram(program);
        sim.reset();
        resetProgramState();
    }
}

}  // namespace
