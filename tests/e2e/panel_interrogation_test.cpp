// Interrogating the simulated pacemaker of several models shows each panel
// laid out for its model: serial with its letter, model texts, the frames
// the model shows and hides, the battery, and the mode name of its family.
// With PANEL_SHOT_DIR set, a picture of the window is saved per model.
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "../gui/message_double.h"
#include "../gui/program_state.h"
#include "commands/commands.h"
#include "panel/panel.h"
#include "model/value_tables.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "window_on_sim.h"

namespace {

// Checks what the panel shows after an interrogation. The parameterised test starts a simulator
// with serial 4321 for each row of expectations, brings up the window step by step, waits for the
// model to be read and compares labels, frames and buttons with the row. The separate status test
// first changes the simulator's image, then checks that the status messages come up in order and
// are not repeated by a later refresh. Both work on the program's global state, which is reset
// before and after each test.
struct Expect {
    int model;
    // Stands before the serial on the panel: "C" gives "C 4321", an empty letter leaves " 4321"
    // with its blank.
    const char* letter;
    const char* label;
    // A frame in neither list is not checked, such as Fpolarity for model 12.
    std::vector<const char*> shownFrames;
    std::vector<const char*> hiddenFrames;
};

class PanelInterrogation : public ::testing::TestWithParam<Expect> {
protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override {
        // The window goes first, so that the state is not reset underneath it.
        w_.reset();
        qunsetenv("PACER_WAND_PORT");
        resetProgramState();
    }
    std::unique_ptr<MainWindow> w_;
};

// isHidden tells whether the frame itself was hidden, whereas isVisible would also depend on its
// parents being on screen. A name without a frame counts as not shown.
bool frameShown(MainWindow& w, const char* name) {
    QGroupBox* g = w.frame(QString::fromLatin1(name));
    return g && !g->isHidden();
}

TEST_P(PanelInterrogation, ShowsThePanelOfTheModel) {
    const Expect& e = GetParam();
    WandSimProcess sim(
        {QStringLiteral("--model"), QString::number(e.model), QStringLiteral("--serial"), QStringLiteral("4321")});
    ASSERT_TRUE(sim.started());
    // The window finds the wand as it does at start-up: by the port named in
    // the environment, then the stream and the stop exchange.
    qputenv("PACER_WAND_PORT", sim.portPath().toLocal8Bit());
    // Set before load, so that the start-up prompt is answered without a dialog.
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    w_ = std::make_unique<MainWindow>();
    w_->setQuitOnExit(false);
    w_->resize(1280, 960);

    // Any message box of the run is answered with its first button.
    ScriptedMessages boxes{1};
    w_->load();
    w_->show();
    w_->onActivated();
    // The search for the wand runs in the event loop; interrogating has to wait until the link is
    // found.
    ASSERT_TRUE(pumpUntil([] { return wandLink().interfaceFound; }, 8000));
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return appState().ModelCode == GetParam().model; }, 5000)) << appState().ModelCode;
    // The condition is never true, so this just runs the event loop for 300 ms and lets pending
    // panel updates finish before the labels are read.
    pumpUntil([] { return false; }, 300);

    MainWindow& w = *w_;
    const AppState& st = appState();
    EXPECT_EQ(w.label(QStringLiteral("sno"))->text(), QString::fromLatin1(e.letter) + QStringLiteral(" 4321"));
    EXPECT_EQ(w.label(QStringLiteral("model"))->text(), QString::fromLatin1(e.label));
    for (const char* f : e.shownFrames) EXPECT_TRUE(frameShown(w, f)) << f;
    for (const char* f : e.hiddenFrames) EXPECT_FALSE(frameShown(w, f)) << f;
    const QString bats = w.label(QStringLiteral("bats"))->text();
    // Neither empty nor one of the two placeholders: the battery label must hold a reading.
    EXPECT_FALSE(bats.isEmpty());
    EXPECT_NE(bats, QStringLiteral("---"));
    EXPECT_NE(bats, QStringLiteral("......"));
    // Right after the interrogation nothing differs from the pacemaker.
    EXPECT_EQ(st.ChangePending, 0);
    EXPECT_FALSE(w.tbLvprg->marked());
    EXPECT_FALSE(w.windowTitle().contains(QStringLiteral("*")));
    // Black is the colour of a value that equals the pacemaker's.
    for (const char* b : {"lrbpm", "lmo", "fpol(1)"})
        EXPECT_EQ(w.flat(QString::fromLatin1(b))->foreColor(), QColor(0, 0, 0)) << b;
    const QString lmo = w.flat(QStringLiteral("lmo"))->caption();
    EXPECT_TRUE(std::find(ModeNames.begin(), ModeNames.end(), lmo.toStdString()) != ModeNames.end() ||
                lmo == QStringLiteral("OOO"))
        << lmo.toStdString();
    EXPECT_TRUE(w.flat(QStringLiteral("lrbpm"))->caption().endsWith(QStringLiteral(" BPM")));

    const QByteArray dir = qgetenv("PANEL_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        w.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/model_%1.png").arg(e.model));
    }
    // The prompt is static and would outlive this window.
    MainWindow::setCodePrompt(nullptr);
}

TEST(PanelInterrogationStatus, BatteryAndStatusBitsOfTheImageAreShownOnce) {
    resetProgramState();
    WandSimProcess sim(
        {QStringLiteral("--model"), QStringLiteral("28"), QStringLiteral("--serial"), QStringLiteral("1234")});
    ASSERT_TRUE(sim.started());
    // Elements 19 to 43: V noise in element 19, magnet in element 22, battery code 130 in element 43.
    QByteArray image = QByteArray::fromHex(sim.ask({{"cmd", "state"}})["image"].toString().remove(' ').toLatin1());
    // The index is the element number less 19, so 25 bytes reach from element 19 to element 43 at
    // index 24.
    ASSERT_EQ(image.size(), 25);
    // The two status bits are or-ed in, which keeps the other bits of their bytes; the battery
    // code below replaces its whole byte.
    image[0] = static_cast<char>(image[0] | 1);
    image[3] = static_cast<char>(image[3] | 128);
    image[24] = static_cast<char>(130);
    sim.ask({{"cmd", "set"}, {"image", QString::fromLatin1(image.toHex(' '))}});

    WindowOnSim run;
    ASSERT_TRUE(run.start(sim));
    MainWindow* w = run.window.get();
    QStringList& texts = run.boxes;
    // Drops the boxes of the start-up, leaving only those the interrogation raises.
    texts.clear();
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return appState().ModelCode == 28; }, 5000));
    pumpUntil([] { return false; }, 300);
    const int magnet = texts.indexOf(QStringLiteral("Magnet Switch On"));
    const int noise = texts.indexOf(QStringLiteral("V Noise Detected"));
    EXPECT_GE(magnet, 0) << texts.join('|').toStdString();
    // indexOf gives -1 for a missing text, so together with the check above this demands both
    // messages, the magnet's first.
    EXPECT_GT(noise, magnet) << texts.join('|').toStdString();
    EXPECT_EQ(w->label(QStringLiteral("bats"))->text(), QStringLiteral("2.51 ERI"));
    EXPECT_TRUE(w->label(QStringLiteral("bats"))->styleSheet().contains(QStringLiteral("rgb(0, 0, 255)")));
    // The status is back to 0 once its messages have been shown, which fits the silent refresh
    // below.
    EXPECT_EQ(appState().PacerStatus, 0);
    EXPECT_DOUBLE_EQ(appState().BattVolts, 2.51);
    // A later refresh of the same image is silent.
    texts.clear();
    refreshPanel();
    EXPECT_FALSE(texts.contains(QStringLiteral("Magnet Switch On")));
    run.window.reset();
    resetProgramState();
}

// Each row runs as a test of its own, named after its model, such as Model28; the names must be
// unique, so a model can have one row only.
INSTANTIATE_TEST_SUITE_P(
    Models, PanelInterrogation,
    ::testing::Values(
        Expect{2,
               "",
               "Trevane +",
               {"Frate", "Fram", "Frpw", "Frsen", "Frref", "Frhys", "Fpolarity"},
               {"frvm", "Frvpw", "Frvsen", "Frvref", "Fravd", "Frblk", "PVARP", "fdyavi", "FrmAM", "frmFeatures"}},
        Expect{6,
               "",
               "Parvex",
               {"Fram", "frvm", "Frsen", "Frvsen", "Fbv", "Fpolarity"},
               {"fdyavi", "frmFeatures", "frmRR", "frmNight", "frmAT"}},
        Expect{12,
               "",
               "Halvor-DR",
               {"Fram", "frvm", "Frsen", "Frvsen", "Frhys"},
               {"FrmAM", "frmFeatures", "frmNight", "fdyavi", "Fbv"}},
        Expect{25,
               "",
               "Trevane-R",
               {"Frate", "Fram", "FrmAM", "Frhys"},
               {"frvm", "Fravd", "Frblk", "PVARP", "frmFeatures", "frmNight", "frmAT"}},
        Expect{28, "C", "Halvor-DR+", {"Fram", "frvm", "FrmAM", "frmFeatures", "frmNight"}, {"Fbv", "fdyavi"}}),
    [](const ::testing::TestParamInfo<Expect>& info) { return "Model" + std::to_string(info.param.model); });

}  // namespace
