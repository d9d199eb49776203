#pragma once
// A main window without a wand, started and laid out for a full screen of a
// given size, with a model's power-on set on its panel: the fixture of the
// tests that look at windows as a clinician sees them.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "fake_wand_port.h"
#include "link/link_watchdog.h"
#include "message_double.h"
#include "model/app_state.h"
#include "model/power_on_defaults.h"
#include "panel/panel.h"
#include "program_state.h"
#include "shell/main_window.h"

// A main window on a port that cannot be opened, shown, its first
// activation's start-up steps run now (their boxes answered with the first
// button: without the start-up's folders the first log cannot be made), not
// inside a message box of a test; no interface search or timer follows.
inline std::unique_ptr<MainWindow> mainWindowWithoutWand() {
    auto* port = new fakewand::FakeWandPort;
    port->refuseOpen = true;
    auto w = std::make_unique<MainWindow>(port);
    w->setQuitOnExit(false);
    w->show();
    {
        ScriptedMessages startup{1};
        w->onActivated();
    }
    for (QTimer* t : {w->commandsOffTimer, w->showAgainTimer, w->discoveryTimer, w->communicationLostTimer})
        t->stop();
    w->watchdog->stop();
    return w;
}

class ScreenWindowFixture : public ::testing::Test {
public:
    void SetUp() override {
        resetProgramState();
        w_ = mainWindowWithoutWand();
    }
    void TearDown() override {
        w_.reset();
        resetProgramState();
    }
    // The window as large as a full screen of `screen` and laid out for it.
    void layOut(QSize screen) {
        w_->resize(screen);
        QApplication::processEvents();
        w_->adjustToScreen(w_->client->size(), screen);
    }
    // The model's power-on set, for an identified pacemaker, changed by
    // `adjust` before it is refreshed onto the panel.
    void showModel(std::int16_t model, void (*adjust)(ParamSet&) = nullptr) {
        AppState& st = appState();
        const auto d = powerOnDefaultsForModel(model, ParamSet{}, ParamImage{});
        ASSERT_TRUE(d) << model;
        st.ModelCode = model;
        st.ProgrammedParams = d->programmed;
        if (adjust) adjust(st.ProgrammedParams);
        st.WorkingParams = cancelEdits(st.ProgrammedParams);
        st.ParaImage = d->image;
        st.PacerSerHi = 0x10;
        st.PacerSerLo = 0x20;
        st.PacerSerial = 0x1020;
        ScriptedMessages answers{1};
        refreshPanel();
    }

    std::unique_ptr<MainWindow> w_;
};
