#pragma once
// The "Log Browser" menu: opening a saved command log (directly, or through
// the ECG or threshold log of the same name) and the grid's row handlers,
// which load the parameters or statistics an entry holds.
#include <functional>

class QTableWidget;

// What the user does that changes what a running command reads after its
// wait (the pacemaker in hand, the image and model shown, the windows of
// that pacemaker), or that stores what the window shows under the pacemaker
// in hand, runs only from the top of the event loop with the link free:
// never inside a command's hold of the link or inside any named wait, where
// the command would carry on with what the action left behind.
bool linkFreeAtTop();
// Runs `action` now when linkFreeAtTop() and no press is kept for the link;
// otherwise once the link is free and the presses kept were carried out
// first, from the top of the event loop (what the user asked for, a moment
// later, after what was asked for before it).
// A running temporary program, which holds the link for as long as it runs,
// is ended first when the action changes the pacemaker in hand
// (EndsIt, as a command ends it); one that only stores what the window
// shows runs beside it (RunsBeside).
enum class BesideTemporary { EndsIt, RunsBeside };
void runWithLinkFreeAtTop(std::function<void()> action, BesideTemporary temporary = BesideTemporary::EndsIt);
// Runs `action` now when linkFreeAtTop() and no press is kept for the link;
// otherwise once the presses kept by then were carried out (or said not to
// be) and the link is free, from the top of the event loop.
void runAfterKeptPresses(std::function<void()> action);

// The menu items "Open Command Log", "Open ECG Log" and "Open Threshold Log"
// on the main window's grid: the file is chosen, listed and its parameters
// loaded (the ECG and threshold logs then open in the ECG log viewer). Asked
// for while a command runs, the file dialog opens once the link is free.
void openCommandLog();
void openEcgLog();
void openThresholdLog();

// The listing at start-up: the command log of the current pacemaker gets
// its header when it is new or empty, otherwise its entries are listed in
// the main window's grid, whose row handlers are connected.
void listStartupLog();

// A saved log of another pacemaker than the one in hand (the one interrogated
// in this run) is shown for reading only: the windows that talk to the
// pacemaker close, the pacemaker commands go off, and the state shown before
// is kept aside (AppState::PacemakerInHand). Requests keep the address of the
// pacemaker in hand and no entry is ever written into the log shown.
//
// Ends that reading: the pacemaker in hand comes back as the window showed it
// (identity, parameters, its own log listed) with the pacemaker commands as
// they were, as far as the link allows. Everything that talks to the
// pacemaker or writes a command-log entry calls it first; nothing happens
// when no other pacemaker's log is shown.
void returnToPacemakerInHand();

// The grid's handlers: a double-click loads the row's entry, a click makes
// the current cell bold, leaving a cell makes it plain. A double-click while
// a command runs does nothing: that command may list its own entry, so the
// row clicked would not be the row loaded later.
void loadLogRow(QTableWidget* list1);
void markLogRow(QTableWidget* list1);
void unmarkLogRow(QTableWidget* list1, int row);

// Connects the grid's signals to the handlers above, once per grid; the
// start-up listing does it for the main window's grid.
void attachCmdLogGrid(QTableWidget* list1);
