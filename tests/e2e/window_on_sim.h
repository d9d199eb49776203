#pragma once
// The main window started as the program starts it, against the simulated
// wand, with every message box answered by its first button and its text noted.
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "platform/bounded_wait.h"
#include "model/app_state.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "wand_sim_process.h"

struct WindowOnSim {
    std::unique_ptr<MainWindow> window;
    QStringList boxes;
    QTimer answer;

    // Starts the window on the simulator's port; true once the wand was found.
    bool start(WandSimProcess& sim) {
        qputenv("PACER_WAND_PORT", sim.portPath().toLocal8Bit());
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        window = std::make_unique<MainWindow>();
        window->setQuitOnExit(false);
        window->resize(1280, 960);
        QObject::connect(&answer, &QTimer::timeout, [this] {
            if (MessageBox* box = openMessageBox(); box && box->isVisible()) {
                boxes << box->Label1->text();
                box->Cretry->click();
            }
        });
        answer.start(20);
        window->load();
        window->show();
        window->onActivated();
        return waitUntil([] { return wandLink().interfaceFound; }, 8000);
    }

    ~WindowOnSim() {
        answer.stop();
        window.reset();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
    }
};
