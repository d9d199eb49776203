#pragma once
// The program's start-up order: the splash first; one second later it loads
// the main window, shows it maximised and runs its first activation, which
// sets the program up and starts the search for the programming interface.
// When the log folder is not there (and the clinician does not have it
// made), or another run of the program on this workstation uses it, the
// main window's load says so and the program ends instead.
#include <QPointer>

class MainWindow;
class SplashWindow;

// Shows the splash and returns it; the program is wired first (wireProgram). `mainWindow` (which must outlive the
// start-up) receives the main window once the splash's timer has made it.
SplashWindow* startProgram(QPointer<MainWindow>& mainWindow);
