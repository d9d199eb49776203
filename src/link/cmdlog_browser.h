#pragma once
// The "Log Browser" menu: opening a saved command log (directly, or through
// the ECG or threshold log of the same name) and the grid's row handlers,
// which load the parameters or statistics an entry holds.
class QTableWidget;

// "Open Command Log", "Open ECG Log", "Open Threshold Log".
void openlog_Click(QTableWidget* list1);
void eclog_Click(QTableWidget* list1);
void thrlog_Click(QTableWidget* list1);

// Opens and shows the command log LogFileBase + ".iex": grid, model, serial,
// and the parameters of its first entry or the model's power-on defaults.
void OpenLogFile(QTableWidget* list1);

// The grid's handlers: a double-click loads the row's entry, a click makes
// the current cell bold, leaving a cell makes it plain.
void list1_DblClick(QTableWidget* list1);
void list1_Click(QTableWidget* list1);
void list1_LeaveCell(QTableWidget* list1, int row);

// Connects the grid's signals to the handlers above.
void attachCmdLogGrid(QTableWidget* list1);
