#pragma once
// What the parameter panel needs from the windows above it: the main
// window's controls and menu items by object name, the patient's name for the
// caption, and whether a threshold test runs. The shell fills these in at
// start-up (shell/wiring.cpp); an empty member finds nothing.
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace panel {

struct Host {
    // The main window, whose caption the refresh writes and which it shows.
    std::function<QWidget*()> window;
    // A control of the main window by object name, or nullptr.
    std::function<QWidget*(const QString& name)> control;
    // A menu item of the main window by object name, or nullptr.
    std::function<QAction*(const QString& name)> menuItem;
    // The patient's name from the current pacemaker's patient sheet.
    std::function<std::optional<QString>()> patientName;
    // A capture-threshold test is running.
    std::function<bool()> thresholdTestRunning;
};

// The one set the panel calls.
Host& host();

}  // namespace panel
