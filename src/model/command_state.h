#pragma once
// Which commands the user can start: the pacemaker commands (they need an
// identified pacemaker) and Interrogate with the parameter panel. Every
// subsystem that changes it calls setCommandState; the record keeps it
// (AppState::commandState) and the shell shows it on the buttons, toolbar
// and menus through the host it fills in at start-up.
#include <functional>

struct CommandState {
    // The main window's controls start enabled.
    bool pacemakerCommands = true;
    bool interrogation = true;
};

struct CommandStateHost {
    // Shows the state on the main window's buttons, toolbar and menus.
    std::function<void(const CommandState&)> show;
};
CommandStateHost& commandStateHost();

// Stores the command state and shows it. The pacemaker commands stay off
// while another pacemaker's saved log is shown (AppState::PacemakerInHand).
void setCommandState(bool pacemakerCommands, bool interrogation);
