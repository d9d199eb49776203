#pragma once
// "Print Command Log": the rows of the grid, headed by the model, serial
// number and battery labels of the main window, on the interface's thermal
// printer (a range of rows) or on the system's printer (all rows).
class QTableWidget;

// Prints the rows of `list1` after asking for the printer.
void printCommandLog(QTableWidget* list1);

// The menu item "Print Command Log": prints the main window's grid.
void printMainCommandLog();
