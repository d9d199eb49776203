#pragma once
// The main window as the editing tests use it: on the serial double,
// maximised but never activated, so the start-up steps of the first
// activation (discovery, start-up defaults, the timer that switches the
// panel off 100 ms after creation) never replace a test's set half-way or
// lose its clicks; every message box is answered with its first button.
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "dialogs/dialogs.h"
#include "editing/editing.h"
#include "fake_wand_port.h"
#include "message_double.h"
#include "program_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"

template <typename Base = ::testing::Test>
class EditWindowFixture : public Base {
protected:
    void SetUp() override {
        resetProgramState();
        resetSelection();
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        w_ = std::make_unique<MainWindow>(new fakewand::FakeWandPort);
        w_->setQuitOnExit(false);
        answers_ = std::make_unique<ScriptedMessages>(std::initializer_list<int>{1});
        w_->commandsOffTimer->stop();
        w_->skipFirstActivation();
        w_->fpar->setEnabled(true);
        w_->setWindowState(Qt::WindowMaximized);
    }
    void TearDown() override {
        answers_.reset();
        closePicker();
        QApplication::processEvents();
        BusyWindow::unload();
        w_.reset();
        resetSelection();
        MainWindow::setCodePrompt(nullptr);
        resetProgramState();
    }

    std::unique_ptr<MainWindow> w_;
    std::unique_ptr<ScriptedMessages> answers_;
};
