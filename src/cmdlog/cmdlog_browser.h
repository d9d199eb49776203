#pragma once
// The "Log Browser" menu: opening a saved command log (directly, or through
// the ECG or threshold log of the same name) and the grid's row handlers,
// which load the parameters or statistics an entry holds.
class QTableWidget;

// The menu items "Open Command Log", "Open ECG Log" and "Open Threshold Log"
// on the main window's grid: the file is chosen, listed and its parameters
// loaded (the ECG and threshold logs then open in the ECG log viewer).
void openCommandLog();
void openEcgLog();
void openThresholdLog();

// The listing at start-up: the command log of the current pacemaker gets
// its header when it is new or empty, otherwise its entries are listed in
// the main window's grid, whose row handlers are connected.
void listStartupLog();

// Opens and shows the command log LogFileBase + ".iex": grid, model, serial,
// and the parameters of its first entry or the model's power-on defaults.
void openChosenLog(QTableWidget* list1);

// The grid's handlers: a double-click loads the row's entry, a click makes
// the current cell bold, leaving a cell makes it plain.
void loadLogRow(QTableWidget* list1);
void markLogRow(QTableWidget* list1);
void unmarkLogRow(QTableWidget* list1, int row);

// Connects the grid's signals to the handlers above, once per grid; the
// start-up listing does it for the main window's grid.
void attachCmdLogGrid(QTableWidget* list1);
