#pragma once
// The "Log Browser" menu: opening a saved command log (directly, or through
// the ECG or threshold log of the same name) and the grid's row handlers,
// which load the parameters or statistics an entry holds.
class QTableWidget;

// The menu items "Open Command Log", "Open ECG Log" and "Open Threshold Log"
// (openlog_Click, eclog_Click, thrlog_Click) and the start-up listing
// (open_startup_log) are declared with the main window's calls into the link
// and work on the main window's grid.
#include "link/shell_hooks.h"

// Opens and shows the command log LogFileBase + ".iex": grid, model, serial,
// and the parameters of its first entry or the model's power-on defaults.
void OpenLogFile(QTableWidget* list1);

// The grid's handlers: a double-click loads the row's entry, a click makes
// the current cell bold, leaving a cell makes it plain.
void list1_DblClick(QTableWidget* list1);
void list1_Click(QTableWidget* list1);
void list1_LeaveCell(QTableWidget* list1, int row);

// Connects the grid's signals to the handlers above, once per grid; the
// start-up listing does it for the main window's grid.
void attachCmdLogGrid(QTableWidget* list1);
