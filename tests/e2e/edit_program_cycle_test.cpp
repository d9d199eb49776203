// The whole road with the simulated wand: interrogate, pick another basic
// rate through its panel button and picker, program, interrogate again and
// find the new rate programmed in the pacemaker and shown on the panel.
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "../gui/program_state.h"
#include "dialogs/picker_window.h"
#include "dialogs/dialogs.h"
#include "commands/commands.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "model/app_state.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "window_on_sim.h"

namespace {

// Drives the main window's widgets against a simulator process, once per model code, and follows
// one value, lrbpm, through the working parameters, the programmed parameters and the simulator's
// own image. The picker changes the working value alone; programming must then bring the
// programmed value level with it. These values live in the shared appState(), so program state is
// reset both before and after each run.
class EditProgramCycle : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { resetProgramState(); }
};

TEST_P(EditProgramCycle, PickedRateIsProgrammedAndReadBack) {
    const int model = GetParam();
    resetProgramState();
    WandSimProcess sim({QStringLiteral("--model"), QString::number(model)});
    ASSERT_TRUE(sim.started());
    WindowOnSim run;
    ASSERT_TRUE(run.start(sim));
    MainWindow* w_ = run.window.get();
    QStringList& boxes = run.boxes;

    interrogate();
    ASSERT_TRUE(pumpUntil([model] { return appState().ModelCode == model; }, 5000)) << appState().ModelCode;
    ASSERT_TRUE(w_->tbLvprg->isEnabled());
    const int before = appState().ProgrammedParams.lrbpm;
    // Taken from the simulator itself, so the later comparison does not rest on what the program
    // believes it sent.
    const QByteArray imageBefore = sim.ask(QJsonObject{{"cmd", "state"}})["image"].toString().toLatin1();

    // The basic-rate button opens its picker; the value two steps up is picked.
    FlatButton* rate = w_->flat(QStringLiteral("lrbpm"));
    ASSERT_NE(rate, nullptr);
    QTest::mouseClick(rate, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(pumpUntil([] { return openPickerWindow() != nullptr; }, 2000));
    PickerWindow* picker = openPickerWindow();
    int pressed = -1;
    for (int i = 0; i < picker->buttonCount(); ++i)
        if (picker->valueButton(i) && picker->valueButton(i)->pressedState()) pressed = i;
    // Without this stop, a picker with no pressed button would leave -1, and -1 + 2 would click
    // button 1 as if it were two steps up.
    ASSERT_GE(pressed, 0);
    FlatButton* next = picker->valueButton(pressed + 2);
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(3, 3));
    // The wait's result is dropped because the assertion on the picked value fails if it timed
    // out.
    pumpUntil([&] { return appState().WorkingParams.lrbpm != before; }, 1000);
    const int picked = appState().WorkingParams.lrbpm;
    ASSERT_NE(picked, before);
    EXPECT_EQ(rate->foreColor(), QColor(0, 0, 255));
    EXPECT_TRUE(w_->tbLvprg->marked());

    // Only boxes raised from programming onwards may count below.
    boxes.clear();
    program();
    pumpUntil([&] { return appState().ProgrammedParams.lrbpm == picked; }, 1000);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(appState().ProgrammedParams.lrbpm, picked);
    const QByteArray imageAfter = sim.ask(QJsonObject{{"cmd", "state"}})["image"].toString().toLatin1();
    EXPECT_NE(imageAfter, imageBefore);

    // A second interrogation reads the new rate back from the pacemaker.
    appState().WorkingParams.lrbpm = static_cast<std::int16_t>(before);
    // The working rate was just put back to the old one, so the wait below ends only when this
    // interrogation writes the picked rate.
    interrogate();
    pumpUntil([&] { return appState().WorkingParams.lrbpm == picked; }, 1000);
    EXPECT_EQ(appState().ModelCode, model);
    EXPECT_EQ(appState().WorkingParams.lrbpm, picked);
    EXPECT_EQ(appState().ProgrammedParams.lrbpm, picked);
    EXPECT_EQ(rate->foreColor(), QColor(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Models, EditProgramCycle, ::testing::Values(2, 6, 12, 25, 28),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Model 2 becomes "Model2"; GoogleTest needs each suffix to be unique
                             // and alphanumeric.
                             return "Model" + std::to_string(info.param);
                         });

}  // namespace
