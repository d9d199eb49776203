// The main window against the simulated wand as a clinician sees it: the
// enabled states an interrogation leaves, the heart rate on a tall strip, and
// (with PANEL_SHOT_DIR set) a picture of the window per model after
// interrogation.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <map>

#include "../gui/program_state.h"
#include "commands/commands.h"
#include "ecg/ecg_strip.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "shell/main_window.h"
#include "window_on_sim.h"

namespace {

class MainWindowOnSim : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }
};

// Makes the window as large as a full screen of `screen`, lays it out for
// that screen and sets the strip up for its new size.
void layOut(MainWindow& w, QSize screen) {
    w.resize(screen);
    QApplication::processEvents();
    w.adjustToScreen(w.client->size(), screen);
    restartStrip();
}

bool interrogated(WindowOnSim& run, std::int16_t model) {
    interrogate();
    MainWindow& w = *run.window;
    return pumpUntil([&] { return appState().ModelCode == model && !w.isHidden() && w.fpar->isEnabled(); }, 5000);
}

// Every control of the panel by name with whether it takes clicks.
std::map<QString, bool> enabledStates(const MainWindow& w) {
    std::map<QString, bool> states;
    for (const QWidget* c : w.fpar->findChildren<QWidget*>())
        if (!c->objectName().isEmpty()) states[c->objectName()] = c->isEnabled();
    return states;
}

TEST_F(MainWindowOnSim, InterrogationLeavesTheEnabledStatesACancelLeaves) {
    WandSimProcess sim({QStringLiteral("--model"), QStringLiteral("16")});
    ASSERT_TRUE(sim.started());
    WindowOnSim run;
    ASSERT_TRUE(run.start(sim));
    MainWindow& w = *run.window;
    ASSERT_TRUE(interrogated(run, 16));
    ASSERT_EQ(w.flat(QStringLiteral("lmo"))->caption(), QStringLiteral("VVI"));
    ASSERT_TRUE(w.fpar->isEnabled());

    // In VVI the ventricular safety pacing, noise, PVC and AF boxes have
    // nothing to act on, and the rate is set by its beats per minute only.
    for (const char* off : {"chkVSP", "chkNCAP", "chkPVC", "chkAF", "lrms"})
        EXPECT_FALSE(w.control(QString::fromLatin1(off))->isEnabled()) << off;
    // The refresh of the interrogation ran while the panel was off; one made
    // while it is on decides every control the same way.
    const std::map<QString, bool> afterInterrogation = enabledStates(w);
    w.cancelEdits();
    const std::map<QString, bool> afterCancel = enabledStates(w);
    for (const auto& [name, on] : afterCancel) EXPECT_EQ(afterInterrogation.at(name), on) << name.toStdString();
}

TEST_F(MainWindowOnSim, HeartRateShowsOnTheStripOfALargeScreen) {
    WandSimProcess sim(
        {QStringLiteral("--model"), QStringLiteral("25"), QStringLiteral("--rate"), QStringLiteral("70")});
    ASSERT_TRUE(sim.started());
    WindowOnSim run;
    ASSERT_TRUE(run.start(sim));
    MainWindow& w = *run.window;
    layOut(w, QSize(1280, 1024));
    const int stripHeight = w.control(QStringLiteral("Picture1"))->height();
    EXPECT_GE(stripHeight, 320);
    QLabel* hr = w.label(QStringLiteral("lblHR"));
    hr->setText(QString());
    // A few beats of the simulated heart give its rate. (A machine too busy
    // to keep the stream's pace makes the simulator skip frames, which
    // shortens one interval; the next ones count right again.)
    const auto showsTheHeartsRate = [&] { return std::abs(hr->text().toInt() - 70) <= 3; };
    EXPECT_TRUE(pumpUntil(showsTheHeartsRate, 8000)) << "strip " << stripHeight << " px, " << hr->text().toStdString();

    // After an interrogation (the stream pauses meanwhile) the rate settles
    // at the heart's again.
    ASSERT_TRUE(interrogated(run, 25));
    hr->setText(QString());
    EXPECT_TRUE(pumpUntil(showsTheHeartsRate, 8000)) << hr->text().toStdString();
}

TEST_F(MainWindowOnSim, WindowAfterInterrogationForTheShotDirectory) {
    const QByteArray dir = qgetenv("PANEL_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PANEL_SHOT_DIR not set";
    QDir().mkpath(QString::fromLocal8Bit(dir));
    for (const std::int16_t model : {12, 21, 25, 28}) {
        for (const QSize screen : {QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)}) {
            resetProgramState();
            WandSimProcess sim({QStringLiteral("--model"), QString::number(model)});
            ASSERT_TRUE(sim.started());
            WindowOnSim run;
            ASSERT_TRUE(run.start(sim));
            run.window->resize(screen);
            layOut(*run.window, screen);
            ASSERT_TRUE(interrogated(run, model)) << model;
            // The picture once the strip shows a heart rate.
            QLabel* hr = run.window->label(QStringLiteral("lblHR"));
            hr->setText(QString());
            pumpUntil([&] { return hr->text().toInt() > 0; }, 5000);
            // The window as large as the screen it was laid out for.
            run.window->showNormal();
            run.window->resize(screen);
            pumpUntil([&] { return run.window->size() == screen; }, 2000);
            run.window->grab().save(
                QString::fromLocal8Bit(dir) +
                QStringLiteral("/main_%1_%2x%3.png").arg(model).arg(screen.width()).arg(screen.height()));
        }
    }
}

}  // namespace
