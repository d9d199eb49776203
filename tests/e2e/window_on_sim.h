#pragma once
// The main window started as the program starts it, against the simulated
// wand, with every message box answered by its first button and its text noted.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <memory>

#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "link/link_state.h"
#include "link/receive_handler.h"
#include "platform/serial_port.h"
#include "platform/window_registry.h"
#include "shell/busy_window.h"
#include "model/app_state.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "../gui/message_double.h"
#include "wand_sim_process.h"

// Starts `window` on the simulator's port as the program starts (the
// start-up prompt answered with `codeNumber`); true once the wand was found
// and the start-up's busy window has gone, each within `startUpMs`. A given
// `port` (the window owns it) takes the place of the program's own.
inline bool startMainWindowOnSim(std::unique_ptr<MainWindow>& window, const WandSimProcess& sim, int startUpMs,
                                 const QString& codeNumber = QStringLiteral("65535"), SerialPort* port = nullptr) {
    MainWindow::setCodePrompt([codeNumber] { return std::optional<QString>(codeNumber); });
    qputenv("PACER_WAND_PORT", sim.portPath().toUtf8());
    window = std::make_unique<MainWindow>(port);
    window->setQuitOnExit(false);
    window->load();
    window->onActivated();
    window->show();
    return pumpUntil([] { return wandLink().interfaceFound; }, startUpMs) &&
           pumpUntil([] { return !BusyWindow::isShown(); }, startUpMs);
}

// Ends what startMainWindowOnSim started: the port closed, the window gone,
// the port variable and the prompt's answer taken back.
inline void closeMainWindowOnSim(std::unique_ptr<MainWindow>& window) {
    if (window && window->port) window->port->close();
    window.reset();
    qunsetenv("PACER_WAND_PORT");
    MainWindow::setCodePrompt(nullptr);
}

// The flat button `name` of window `w`; none when either is missing.
inline FlatButton* flatButton(QWidget* w, const char* name) {
    return w ? w->findChild<FlatButton*>(QString::fromLatin1(name)) : nullptr;
}

// Tools / Temporary programming on `window`, as the user opens it; its
// Program and Exit/Cancel buttons. False when the item is off or the window
// lacks them.
inline bool openTemporaryProgrammingFromMenu(MainWindow& window, FlatButton*& program, FlatButton*& end) {
    QAction* item = window.menuItem(QStringLiteral("tbtemp"));
    if (!item || !item->isEnabled()) return false;
    item->trigger();
    QWidget* temp = loadedWindow(QStringLiteral("tfrm"));
    program = flatButton(temp, "tempprg");
    end = flatButton(temp, "tempclc");
    return program && end;
}

// The same, then Program pressed, until the window shows Cancel (the
// pacemaker reports its temporary program active); `end` is the window's
// Exit/Cancel button.
inline bool programTemporaryFromMenu(MainWindow& window, QPointer<FlatButton>& end, int withinMs) {
    FlatButton* program = nullptr;
    FlatButton* endButton = nullptr;
    if (!openTemporaryProgrammingFromMenu(window, program, endButton)) return false;
    end = endButton;
    if (!program->isEnabled()) return false;
    program->click();
    return pumpUntil([&end] { return end && end->caption() == QStringLiteral("Cancel"); }, withinMs);
}

// Clicks `button` as a user's click that arrives while the program is in the
// middle of a receive event of the wand's stream: delivered by the event loop
// the program runs inside its own handling of the event, not after it. The
// stream brings a receive event about every 99 ms; the click goes in at the
// first turn of an event loop nested below the caller's own wait while the
// receive event is on, or while a receive event waits for the rest of its
// burst, or at the end of `withinMs` when no such turn comes. True when it
// landed inside the handling of a receive event.
inline bool clickDuringReceiveEvent(QAbstractButton* button, int withinMs = 1000) {
    const int outer = QThread::currentThread()->loopLevel() + 1;  // the wait below
    bool clicked = false;
    bool nested = false;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Inside the handling of a receive event: in a loop nested below the
        // caller's wait, or while the event waits for the rest of its burst.
        if (clicked || (QThread::currentThread()->loopLevel() <= outer && !receiveEventSettling())) return;
        const SerialPort* port = wandLink().port;
        if (!port || port->receiveThreshold() == 0) return;  // a command polls: no receive event runs
        clicked = nested = true;
        probe.stop();
        button->click();
    });
    probe.start();
    pumpUntil([&] { return clicked; }, withinMs);
    probe.stop();
    if (!clicked) button->click();
    return nested;
}

struct WindowOnSim {
    std::unique_ptr<MainWindow> window;
    // Every message box of the run is answered with its first button, through
    // the asking interface; `boxes` holds their texts.
    ScriptedMessages answers{1};
    QStringList& boxes = answers.texts;

    // Starts the window on the simulator's port; true once the wand was found.
    bool start(WandSimProcess& sim) {
        qputenv("PACER_WAND_PORT", sim.portPath().toLocal8Bit());
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        window = std::make_unique<MainWindow>();
        window->setQuitOnExit(false);
        window->resize(1280, 960);
        window->load();
        window->show();
        window->onActivated();
        return pumpUntil([] { return wandLink().interfaceFound; }, 8000);
    }

    ~WindowOnSim() {
        window.reset();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
    }
};
